// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

#include "tests/sysutil/word_checksum.h"

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string dump_of(const void *addr, unsigned int len)
{
	// mem_dump writes to standard output, so its text can only be had by capturing the stream
	// around the call.
	CaptureStdout();
	mem_dump(addr, len);
	return GetCapturedStdout();
}

std::string address(const void *p)
{
	// At least eight upper-case hex digits, padded with zeros; longer addresses simply take more.
	// Even 16 digits and the NUL fit easily in 32 bytes.
	char text[32];
	snprintf(text, sizeof(text), "%08" PRIXPTR, reinterpret_cast<uintptr_t>(p));
	return text;
}

std::vector<std::string> lines_of(const std::string &text)
{
	// Each line keeps its newline, and text after the last newline is dropped, so the size of the
	// result is the number of complete lines.
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
		lines.push_back(text.substr(start, end - start + 1));
	return lines;
}

TEST(MemDump, LinesAndCells)
{
	// Dump lines start at multiples of 16, so with this alignment an offset into the buffer is
	// also the cell number in its line.
	alignas(16) unsigned char buffer[48];
	for (unsigned i = 0; i < sizeof(buffer); ++i)
		buffer[i] = static_cast<unsigned char>(0x41 + i);
	// These four bytes try the limits of the character column: 0x01 and 0x80 appear as dots, while
	// 0x20 and 0x7F are put out as they are.
	buffer[4] = 0x01;
	buffer[5] = 0x7F;
	buffer[17] = 0x20;
	buffer[18] = 0x80;
	// A line is labelled with its own start, not with the address asked for, so a dump from buffer
	// + 3 still begins with at0. The cells before it are blank, three columns each, which makes
	// nine blanks.
	const std::string at0 = address(buffer), at16 = address(buffer + 16);

	// Four bytes from offset 3: cells 3 to 6, and the character column.
	EXPECT_EQ(dump_of(buffer + 3, 4), at0 + ":  " + std::string(9, ' ') + "44 01 7F 47 " +
						  std::string(3, ' ') + "- " +
						  std::string(24, ' ') + "\t  " + "   D.\x7FG" +
						  "  " + std::string(8, ' ') + "\n");

	// Sixteen aligned bytes, then four more on a second line.
	const std::string full_line = at0 + ":  41 42 43 44 01 7F 47 48 - 49 4A 4B 4C 4D 4E 4F 50 "
					    "\t  ABCD.\x7FGH IJKLMNOP\n";
	EXPECT_EQ(dump_of(buffer, 16), full_line);
	// Unused cells at the end are padded too, to keep the columns in place: twelve blanks for the
	// four cells before the dash and 24 for the eight after it.
	EXPECT_EQ(dump_of(buffer, 20), full_line + at16 + ":  51 20 80 54 " + std::string(12, ' ') +
					       "- " + std::string(24, ' ') + "\t  Q .T" +
					       std::string(4, ' ') + " " + std::string(8, ' ') +
					       "\n");

	// No byte at all still prints the first line, empty.
	EXPECT_EQ(dump_of(buffer + 5, 0), at0 + ":  " + std::string(24, ' ') + "- " +
						  std::string(24, ' ') + "\t  " +
						  std::string(17, ' ') + "\n");
}

TEST(MemDump, LongDumps)
{
	// The 16 spare bytes leave room to move the start up to a multiple of 16. The outer % 16 below
	// turns a shift of 16 into 0 when the data is aligned already; an address ending in 5 is moved
	// by 11.
	std::vector<unsigned char> data(20000 + 16);
	unsigned char *aligned =
		data.data() + (16 - reinterpret_cast<uintptr_t>(data.data()) % 16) % 16;

	const std::string warning = "\r\nWarning:max segment is 16K, show only first 4K.\r\n";
	const std::string shortened = dump_of(aligned, 20000);
	ASSERT_EQ(shortened.compare(0, warning.size(), warning), 0);
	const auto lines = lines_of(shortened.substr(warning.size()));
	// The shortened dump covers 4096 bytes, 256 lines of 16, the last of which starts at offset
	// 4080. From an unaligned start there would be one line more.
	ASSERT_EQ(lines.size(), 256u);
	EXPECT_EQ(lines.back().substr(0, address(aligned).size()), address(aligned + 4080));

	// Up to 16384 bytes are shown whole, without the warning.
	const std::string whole = dump_of(aligned, 4097);
	EXPECT_EQ(whole.find("Warning"), std::string::npos);
	// The byte after the first 4096 takes a line of its own.
	EXPECT_EQ(lines_of(whole).size(), 257u);
	EXPECT_EQ(lines_of(dump_of(aligned, 16384)).size(), 1024u);
}

TEST(Checksum, KnownValuesAndReference)
{
	// An odd last byte is paired with a zero. In little-endian words the sum is 0x6261 + 0x0063 =
	// 0x62C4, and its complement is 0x9D3B. The bytes in memory are compared first because they
	// come out as 3B 9D on either byte order, while the number itself does not.
	const uint16_t abc = checksum("abc", 3);
	unsigned char stored[2];
	memcpy(stored, &abc, 2);
	EXPECT_EQ(stored[0], 0x3B);
	EXPECT_EQ(stored[1], 0x9D);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	EXPECT_EQ(abc, 0x9D3B);
#endif
	// With nothing to add the sum is 0, and its complement has all bits set.
	EXPECT_EQ(checksum("", 0), 0xFFFF);

	// A fixed seed gives the same bytes in every run, so a failure can be repeated. The spare
	// bytes after 4096 keep the longest length inside the buffer at offsets up to 3, which cover
	// unaligned starts.
	std::mt19937 random(7);
	std::vector<unsigned char> data(4096 + 8);
	for (auto &b : data)
		b = static_cast<unsigned char>(random());
	for (size_t offset = 0; offset < 4; ++offset)
		for (size_t len : {1u, 2u, 3u, 5u, 63u, 64u, 1499u, 4096u})
			EXPECT_EQ(checksum(data.data() + offset, static_cast<unsigned>(len)),
				  word_checksum(data.data() + offset, len))
				<< "offset " << offset << " length " << len;

	// Long runs of 0xFFFF words overflow a 32-bit sum after 128 KiB.
	const std::vector<unsigned char> ones(1 << 20, 0xFF);
	// This is 524288 words adding up to nearly eight times 2^32, so the carries must be folded in
	// along the way or kept in a wider sum.
	EXPECT_EQ(checksum(ones.data(), 1 << 20), word_checksum(ones.data(), 1 << 20));
	// Setting the top two bits makes every byte at least 0xC0, so the sum still passes 32 bits,
	// now with words that differ.
	std::vector<unsigned char> mixed(1 << 20);
	for (auto &b : mixed)
		b = static_cast<unsigned char>(random() | 0xC0);
	EXPECT_EQ(checksum(mixed.data(), 1 << 20), word_checksum(mixed.data(), 1 << 20));
}

TEST(Checksum, DataWithItsChecksumSumsToZero)
{
	std::vector<unsigned char> packet = {0x45, 0x00, 0x00, 0x54, 0x12, 0x34, 0x40, 0x00,
					     0x40, 0x01, 0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01};
	// Bytes 10 and 11 are still zero at this point and so add nothing to the sum.
	const uint16_t sum = checksum(packet.data(), static_cast<unsigned>(packet.size()));
	// The result is copied as it lies in memory, without swapping, to an even offset so that it
	// fills one whole word. The words then add up to 0xFFFF, whose complement is 0.
	memcpy(&packet[10], &sum, 2);
	EXPECT_EQ(checksum(packet.data(), static_cast<unsigned>(packet.size())), 0);
}

using Crc8 = boost::crc_optimal<8, 0x31, 0, 0, false, false>;

// Every call starts with a new Crc object, so nothing carries over from one buffer to the next.
template <typename Crc>
unsigned boost_crc(const unsigned char *p, size_t len)
{
	Crc crc;
	crc.process_bytes(p, len);
	return crc.checksum();
}

TEST(Crc, CheckValues)
{
	const char *digits = "123456789";
	EXPECT_EQ(crc16(digits, 9), 0xBB3D);
	// Feeding the text in two parts has to give the same value as feeding it in one.
	EXPECT_EQ(crc16_second("1234", 4, "56789", 5), 0xBB3D);
	EXPECT_EQ(crc8(digits, 9), 0xA2);

	// Unusable input gives 0 and no separate error, so a caller cannot tell it from a real CRC of
	// 0. For crc16_second one empty or missing part is enough: the other part is then not counted
	// either.
	EXPECT_EQ(crc16(nullptr, 9), 0);
	EXPECT_EQ(crc16(digits, 0), 0);
	EXPECT_EQ(crc16(digits, -1), 0);
	EXPECT_EQ(crc8(nullptr, 9), 0);
	EXPECT_EQ(crc8(digits, -1), 0);
	EXPECT_EQ(crc16_second(digits, 4, digits, 0), 0);
	EXPECT_EQ(crc16_second(digits, 0, digits, 4), 0);
	EXPECT_EQ(crc16_second(nullptr, 4, digits, 4), 0);
	EXPECT_EQ(crc16_second(digits, 4, nullptr, 4), 0);
}

TEST(Crc, AgreesWithBoostOnRandomBuffers)
{
	std::mt19937 random(11);
	std::vector<unsigned char> data((1 << 20) + 16);
	for (auto &b : data)
		b = static_cast<unsigned char>(random());
	std::uniform_int_distribution<size_t> length(1, 300), start(0, 15);
	for (int round = 0; round < 500; ++round) {
		// The first round takes a whole mebibyte, the others 1 to 300 bytes. Starts go up to 15,
		// which the 16 spare bytes of the buffer allow for.
		const size_t len = round == 0 ? 1 << 20 : length(random);
		const unsigned char *p = data.data() + start(random);
		const int n = static_cast<int>(len);
		ASSERT_EQ(crc16(p, n), boost_crc<boost::crc_16_type>(p, len)) << len;
		ASSERT_EQ(crc8(p, n), boost_crc<Crc8>(p, len)) << len;
		// A single byte cannot be split into two non-empty parts, and len - 1 would be a division
		// by zero below. The split is between 1 and len - 1, as an empty part would make the
		// result 0.
		if (len > 1) {
			const int split = 1 + static_cast<int>(random() % (len - 1));
			ASSERT_EQ(crc16_second(p, split, p + split, n - split),
				  boost_crc<boost::crc_16_type>(p, len))
				<< len << " split at " << split;
		}
	}
}

struct MacCase {
	const char *text;
	int result;
	std::vector<uint8_t> out; // 0xEE where nothing was written
};

TEST(HardwareAddress, FromText)
{
	const std::vector<uint8_t> mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
	// One dash at most may stand before each pair, even the first, and whatever follows the sixth
	// pair is ignored. A byte is stored only once both its digits are good, and those stored
	// before a failure stay: \"00-1a-2\" leaves two bytes written, \"0g\" none.
	const MacCase cases[] = {
		{"00-1a-2B-3c-4D-5e", 0, mac},
		{"001a2B3c4D5e", 0, mac},
		{"-00-1a-2b-3c-4d-5e", 0, mac},
		{"00-1a2b-3c4d5e", 0, mac},
		{"00-1a-2b-3c-4d-5e:trailing", 0, mac},
		{"00:1a:2b:3c:4d:5e", -1, {0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
		{"00-1a-2", -1, {0x00, 0x1A, 0xEE, 0xEE, 0xEE, 0xEE}},
		{"00--1a-2b-3c-4d-5e", -1, {0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
		{"0g-1a-2b-3c-4d-5e", -1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
		{"", -1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
	};
	for (const auto &c : cases) {
		std::vector<uint8_t> out(6, 0xEE);
		EXPECT_EQ(mac_to_hex(c.text, out.data()), c.result) << c.text;
		EXPECT_EQ(out, c.out) << c.text;
	}
	uint8_t out[6];
	EXPECT_EQ(mac_to_hex(nullptr, out), -1);
	EXPECT_EQ(mac_to_hex("001a2b3c4d5e", nullptr), -1);
}

TEST(HardwareAddress, ToText)
{
	const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
	char text[32];
	memset(text, '#', sizeof(text));
	// Six pairs and five dashes are 17 characters, so with the NUL 18 bytes are needed. A smaller
	// size is refused before the first write, as the untouched '#' shows.
	EXPECT_EQ(hex_to_mac(text, 17, mac), -1);
	EXPECT_EQ(text[0], '#');
	EXPECT_EQ(hex_to_mac(text, 18, mac), 0);
	EXPECT_STREQ(text, "00-1A-2B-3C-4D-5E");
	EXPECT_EQ(hex_to_mac(nullptr, 18, mac), -1);
	EXPECT_EQ(hex_to_mac(text, 18, nullptr), -1);
}

TEST(HexText, FromBytes)
{
	const uint8_t bytes[3] = {0x00, 0xAB, 0xFF};
	char text[8];
	memset(text, '#', sizeof(text));
	// Three bytes need 2 * 3 + 1 = 7 characters; with 6 nothing is written.
	EXPECT_EQ(bytes_to_hex_str(bytes, 3, text, 6), -1);
	EXPECT_EQ(text[0], '#');
	EXPECT_EQ(bytes_to_hex_str(bytes, 3, text, 7), 0);
	EXPECT_STREQ(text, "00ABFF");
	// Zero bytes still need room for the NUL, so a size of 1 is enough and 0 is not.
	EXPECT_EQ(bytes_to_hex_str(bytes, 0, text, 1), 0);
	EXPECT_STREQ(text, "");
	EXPECT_EQ(bytes_to_hex_str(bytes, 0, text, 0), -1);
	// 2n + 1 wraps to 1 in 32 bits; it must still be refused.
	EXPECT_EQ(bytes_to_hex_str(bytes, 0x80000000u, text, 8), -1);
	EXPECT_EQ(bytes_to_hex_str(nullptr, 1, text, 8), -1);
	EXPECT_EQ(bytes_to_hex_str(bytes, 1, nullptr, 8), -1);
}

TEST(HexText, ToBytes)
{
	// A text needs at least 2n digits; extra ones are ignored, and a short text is refused before
	// any write. From a bad digit on, the rest of the n bytes is zero: \"00aXff\" gives 00 A0 00.
	// In the last case 2n wraps to 2 in 32 bits, just the length of \"ab\", and must still be
	// refused.
	struct Case {
		const char *text;
		unsigned int n;
		int result;
		std::vector<uint8_t> out; // of 4 bytes, 0xEE untouched
	} const cases[] = {
		{"00aBfF", 3, 0, {0x00, 0xAB, 0xFF, 0xEE}},
		{"00abffzz", 3, 0, {0x00, 0xAB, 0xFF, 0xEE}},
		{"00abf", 3, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
		{"00aXff", 3, -1, {0x00, 0xA0, 0x00, 0xEE}},
		{"00xaff", 3, -1, {0x00, 0x00, 0x00, 0xEE}},
		{"0:ff", 2, -1, {0x00, 0x00, 0xEE, 0xEE}},
		{"", 0, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
		{"ab", 0x80000001u, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
	};
	for (const auto &c : cases) {
		std::vector<uint8_t> out(4, 0xEE);
		EXPECT_EQ(hex_str_to_bytes(out.data(), c.text, c.n), c.result) << c.text;
		EXPECT_EQ(out, c.out) << c.text;
	}
	uint8_t out[1];
	EXPECT_EQ(hex_str_to_bytes(nullptr, "00", 1), -1);
	EXPECT_EQ(hex_str_to_bytes(out, nullptr, 1), -1);
}

TEST(Utf8Truncate, NeverSplitsACharacter)
{
	// The limit is in bytes. The three-byte character after \"a\" ends at 4, so limits 2 and 3
	// fall back to 1. A run of continuation bytes too long for one character is cut at the limit.
	// 0xFD still counts as the start of a character and is dropped when cut off from what follows;
	// 0xFE does not.
	struct Case {
		const char *text;
		unsigned int limit;
		unsigned int length;
	} const cases[] = {
		{"a\xE2\x82\xAC", 0, 0},
		{"a\xE2\x82\xAC", 1, 1},
		{"a\xE2\x82\xAC", 2, 1},
		{"a\xE2\x82\xAC", 3, 1},
		{"a\xE2\x82\xAC", 4, 4},
		{"a\xE2\x82\xAC", 100, 4},
		{"\xE2\x82\xAC\xE2\x82\xAC", 5, 3},
		{"ab\xF0\x9F\x98\x80", 5, 2},
		{"abcdef", 3, 3},
		{"", 0, 0},
		// Not UTF-8: cut at the limit itself.
		{"a\x80\x80\x80\x80\x80\x80\x80", 6, 6},
		{"\x80\x80\x80", 2, 2},
		{"ab\xFE\x80", 3, 3},
		{"ab\xFF", 2, 2},
		{"a\xC3\xA9\xFD\x80", 4, 3},
	};
	for (const auto &c : cases) {
		// The function cuts the text in place, so each case works on its own copy, and a second
		// copy is kept to show that the part left over is unchanged.
		std::string text = c.text;
		const std::string original = text;
		EXPECT_EQ(utf8_truncate(text.data(), c.limit), c.length)
			<< "limit " << c.limit << " of " << testing::PrintToString(original);
		EXPECT_EQ(strlen(text.c_str()), c.length);
		EXPECT_EQ(original.compare(0, c.length, text.c_str()), 0);
	}
}

TEST(ByteOrder, SixtyFourBits)
{
	// All eight bytes differ, so any wrong order shows. Network order puts 01 first in memory
	// whatever the byte order of the host.
	const uint64_t value = 0x0102030405060708ull;
	const uint64_t network = htonll(value);
	unsigned char bytes[8];
	memcpy(bytes, &network, 8);
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(bytes[i], i + 1);
	EXPECT_EQ(ntohll(network), value);
	// Both functions do the same thing, a swap or nothing depending on the host, so they can stand
	// in for each other.
	EXPECT_EQ(ntohll(value), network);
}

// Only its address matters; it is never called.
void sync_handler() {}

TEST(SharedState, FunctionsAndObjectsAreOneCopy)
{
	// Values go in through the setter and are read from the variables, then one variable is
	// written and read through its getter. This only works if both sides use the same object. The
	// negative count shows that no range is enforced.
	set_rtsp_client_stream_info(3, -4);
	EXPECT_EQ(g_rtsp_client_stream_num, 3);
	EXPECT_EQ(g_rtsp_client_ip_num, -4);
	g_rtsp_client_stream_num = 7;
	EXPECT_EQ(get_rtsp_client_stream_num(), 7);
	EXPECT_EQ(get_rtsp_client_ip_num(), -4);

	set_msg_sync_handler_cb(sync_handler);
	EXPECT_EQ(g_msg_sync_handler_cb, &sync_handler);
	EXPECT_EQ(get_msg_sync_handler_cb(), &sync_handler);
	set_msg_sync_handler_cb(nullptr);
	EXPECT_EQ(get_msg_sync_handler_cb(), nullptr);
	// These counts belong to the whole process, so they are set to zero for whatever runs next.
	set_rtsp_client_stream_info(0, 0);
}

} // namespace
