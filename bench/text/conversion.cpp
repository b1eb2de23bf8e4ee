// SPDX-License-Identifier: MIT
// Throughput of the text conversions against the C library's iconv on the
// same 1 MiB text (GB2312 form; mostly hanzi with ASCII words between).
// The GB2312 <-> UTF-8 calls take at most 127 characters each, so the text
// goes through them in 127-character chunks; iconv converts it in one call.
// MB/s is counted on each direction's input bytes.
#include <camutil/text.h>

#include "text_corpus.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 1 << 20;

using textbench::Corpus;
using textbench::kChunkCharacters;

const Corpus &corpus()
{
	static const Corpus c = textbench::make_corpus(kTextBytes);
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
