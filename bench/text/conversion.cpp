// SPDX-License-Identifier: MIT
// Throughput of the text conversions against the C library's iconv on the
// same 1 MiB text (GB2312 form; mostly hanzi with ASCII words between).
// The GB2312 <-> UTF-8 calls take at most 127 characters each, so the text
// goes through them in 127-character chunks; iconv converts it in one call.
// MB/s is counted on each direction's input bytes.
#include <camutil/text.h>

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures four conversions between three encodings of one text, each with camutil and with iconv.
// The corpus is built once, on first use, and its UTF-8 and UCS-2 forms come from iconv, so
// iconv's output is the reference. Each camutil benchmark converts the text once before its timed
// loop and reports an error if the result differs from that reference. The iconv benchmarks share
// iconv_loop, and all eight end in report, which needs the finished iteration count.
constexpr size_t kTextBytes = 1 << 20;
constexpr int kChunkCharacters = 127;

struct Corpus {
	std::string gb2312;
	std::string utf8;
	std::string ucs2; // low byte first, no terminator
	// 127-character pieces of the text, at the same character boundaries.
	std::vector<std::pair<size_t, size_t>> gb2312_chunks; // offset, length
	std::vector<std::string> utf8_chunks;
};

// Four output bytes per input byte are enough for the conversions used here: a two-byte hanzi
// grows to three bytes of UTF-8, an ASCII byte to two of UTF-16. A failure ends the program, since
// without the reference text nothing can be compared.
std::string iconv_all(const char *to, const char *from, const std::string &in)
{
	iconv_t cd = iconv_open(to, from);
	if (cd == reinterpret_cast<iconv_t>(-1)) {
		perror("iconv_open");
		exit(1);
	}
	std::string out(in.size() * 4 + 16, '\0');
	char *ip = const_cast<char *>(in.data());
	char *op = out.data();
	size_t il = in.size(), ol = out.size();
	if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
		perror("iconv");
		exit(1);
	}
	iconv_close(cd);
	// iconv has lowered ol to the bytes it left unused, so the difference is the length written.
	out.resize(out.size() - ol);
	return out;
}

Corpus make_corpus()
{
	Corpus c;
	// The fixed seed gives every run with the same standard library the same text, which keeps
	// results comparable.
	std::mt19937 rng(5);
	std::uniform_int_distribution<int> percent(0, 99);
	std::uniform_int_distribution<int> lead(0xB0, 0xF7);
	std::uniform_int_distribution<int> trail(0xA1, 0xFE);
	std::uniform_int_distribution<int> letter('a', 'z');
	std::vector<size_t> starts;
	// A character adds at most two bytes, so stopping here keeps the text just under kTextBytes.
	while (c.gb2312.size() < kTextBytes - 2) {
		starts.push_back(c.gb2312.size());
		int p = percent(rng);
		if (p < 80) {
			int l = lead(rng), t = trail(rng);
			// Row 0xD7 of GB2312 has no characters after 0xF9; iconv would reject such a pair and
			// make_corpus would exit.
			if (l == 0xD7 && t > 0xF9)
				t = 0xF9;
			c.gb2312 += static_cast<char>(l);
			c.gb2312 += static_cast<char>(t);
		} else if (p < 83) {
			c.gb2312 += p == 80 ? "\xA1\xA3" : "\xA3\xAC"; // full stop, comma
		} else if (p < 88) {
			c.gb2312 += ' ';
		} else {
			c.gb2312 += static_cast<char>(letter(rng));
		}
	}
	c.utf8 = iconv_all("UTF-8", "GB2312", c.gb2312);
	// Naming the byte order keeps iconv from writing a byte order mark, and every character here
	// takes a single 16-bit unit, so the result equals UCS-2.
	c.ucs2 = iconv_all("UTF-16LE", "GB2312", c.gb2312);

	std::string utf8_check;
	for (size_t i = 0; i < starts.size(); i += kChunkCharacters) {
		size_t begin = starts[i];
		// The last chunk runs to the end of the text: 300 characters would give chunks starting at
		// characters 0, 127 and 254, the last holding 46.
		size_t end = i + kChunkCharacters < starts.size() ? starts[i + kChunkCharacters]
								  : c.gb2312.size();
		c.gb2312_chunks.emplace_back(begin, end - begin);
		c.utf8_chunks.push_back(
			iconv_all("UTF-8", "GB2312", c.gb2312.substr(begin, end - begin)));
		utf8_check += c.utf8_chunks.back();
	}
	if (utf8_check != c.utf8) {
		fprintf(stderr, "chunks do not add up to the text\n");
		exit(1);
	}
	return c;
}

// Benchmarks call this before their timed loops, so the cost of building the corpus stays out of
// the figures.
const Corpus &corpus()
{
	static const Corpus c = make_corpus();
	return c;
}

// Call it after the timed loop, when iterations() holds the full count. kIsRate divides by the
// measured time: 100 iterations over 1,000,000 bytes in 0.5 s give 200 MB/s.
void report(benchmark::State &state, size_t bytes)
{
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
	state.counters["MB/s"] = benchmark::Counter(
		static_cast<double>(state.iterations() * bytes) / 1e6, benchmark::Counter::kIsRate);
}

void iconv_loop(benchmark::State &state, const char *to, const char *from, const std::string &in)
{
	iconv_t cd = iconv_open(to, from);
	std::string out(in.size() * 4 + 16, '\0');
	for (auto _ : state) {
		// iconv advances the pointers and lowers the counts, so each iteration has to set them
		// afresh or it would find no input left.
		char *ip = const_cast<char *>(in.data());
		char *op = out.data();
		size_t il = in.size(), ol = out.size();
		// Null buffers return the descriptor to its initial state, so no iteration depends on the
		// one before.
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
		if (il)
			state.SkipWithError("iconv stopped early");
		benchmark::ClobberMemory();
	}
	iconv_close(cd);
	report(state, in.size());
}

void BM_Gb2312ToUtf8_camutil(benchmark::State &state)
{
	const Corpus &c = corpus();
	// Up to three UTF-8 bytes per character and a terminator: 127 * 3 + 1 = 382.
	char out[kChunkCharacters * 3 + 1];
	std::string check;
	for (auto [offset, length] : c.gb2312_chunks) {
		int n = charsetGB2312ToUTF8String(out, sizeof(out), c.gb2312.data() + offset,
						  static_cast<int>(length));
		// n counts the terminator too, which must not end up between the chunks.
		check.append(out, n - 1);
	}
	if (check != c.utf8)
		state.SkipWithError("output differs from iconv");
	for (auto _ : state) {
		for (auto [offset, length] : c.gb2312_chunks) {
			benchmark::DoNotOptimize(charsetGB2312ToUTF8String(
				out, sizeof(out), c.gb2312.data() + offset,
				static_cast<int>(length)));
			benchmark::ClobberMemory();
		}
	}
	report(state, c.gb2312.size());
}
BENCHMARK(BM_Gb2312ToUtf8_camutil)->Unit(benchmark::kMillisecond);

void BM_Gb2312ToUtf8_iconv(benchmark::State &state)
{
	iconv_loop(state, "UTF-8", "GB2312", corpus().gb2312);
}
BENCHMARK(BM_Gb2312ToUtf8_iconv)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGb2312_camutil(benchmark::State &state)
{
	const Corpus &c = corpus();
	// GB2312 needs at most two bytes per character, so 127 * 2 + 1 = 255 hold a chunk and its
	// terminator.
	char out[kChunkCharacters * 2 + 1];
	std::string check;
	for (const std::string &chunk : c.utf8_chunks) {
		int n = charsetUTF8ToGB2312String(out, sizeof(out), chunk.c_str(),
						  static_cast<int>(chunk.size()));
		check.append(out, n - 1);
	}
	if (check != c.gb2312)
		state.SkipWithError("output differs from iconv");
	for (auto _ : state) {
		for (const std::string &chunk : c.utf8_chunks) {
			benchmark::DoNotOptimize(charsetUTF8ToGB2312String(
				out, sizeof(out), chunk.c_str(), static_cast<int>(chunk.size())));
			benchmark::ClobberMemory();
		}
	}
	// The same text has more bytes in UTF-8 than in GB2312, so MB/s compares the libraries within
	// one direction, not the directions with each other.
	report(state, c.utf8.size());
}
BENCHMARK(BM_Utf8ToGb2312_camutil)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGb2312_iconv(benchmark::State &state)
{
	iconv_loop(state, "GB2312", "UTF-8", corpus().utf8);
}
BENCHMARK(BM_Utf8ToGb2312_iconv)->Unit(benchmark::kMillisecond);

void BM_Utf8ToUcs2_camutil(benchmark::State &state)
{
	const Corpus &c = corpus();
	// The two extra bytes hold the UCS-2 terminator, which the comparison below drops again with n
	// - 2.
	std::vector<unsigned char> out(c.ucs2.size() + 2);
	int outsize = static_cast<int>(out.size());
	int n = charsetUTF8ToUCS2String(out.data(), outsize, c.utf8.c_str(),
					static_cast<int>(c.utf8.size()));
	if (std::string(out.begin(), out.begin() + n - 2) != c.ucs2)
		state.SkipWithError("output differs from iconv");
	for (auto _ : state) {
		benchmark::DoNotOptimize(charsetUTF8ToUCS2String(
			out.data(), outsize, c.utf8.c_str(), static_cast<int>(c.utf8.size())));
		benchmark::ClobberMemory();
	}
	report(state, c.utf8.size());
}
BENCHMARK(BM_Utf8ToUcs2_camutil)->Unit(benchmark::kMillisecond);

void BM_Utf8ToUcs2_iconv(benchmark::State &state)
{
	iconv_loop(state, "UTF-16LE", "UTF-8", corpus().utf8);
}
BENCHMARK(BM_Utf8ToUcs2_iconv)->Unit(benchmark::kMillisecond);

void BM_Ucs2ToUtf8_camutil(benchmark::State &state)
{
	const Corpus &c = corpus();
	// The copy puts a two-byte terminator behind the text; the length passed below leaves it out.
	std::string in = c.ucs2 + std::string(2, '\0');
	auto units = reinterpret_cast<const unsigned char *>(in.data());
	std::string out(c.utf8.size() + 1, '\0');
	int outsize = static_cast<int>(out.size());
	int n = charsetUCS2ToUTF8String(out.data(), outsize, units,
					static_cast<int>(c.ucs2.size()));
	if (out.substr(0, n - 1) != c.utf8)
		state.SkipWithError("output differs from iconv");
	for (auto _ : state) {
		benchmark::DoNotOptimize(charsetUCS2ToUTF8String(out.data(), outsize, units,
								 static_cast<int>(c.ucs2.size())));
		benchmark::ClobberMemory();
	}
	report(state, c.ucs2.size());
}
BENCHMARK(BM_Ucs2ToUtf8_camutil)->Unit(benchmark::kMillisecond);

void BM_Ucs2ToUtf8_iconv(benchmark::State &state)
{
	iconv_loop(state, "UTF-8", "UTF-16LE", corpus().ucs2);
}
BENCHMARK(BM_Ucs2ToUtf8_iconv)->Unit(benchmark::kMillisecond);

} // namespace
