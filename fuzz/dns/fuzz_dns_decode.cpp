// SPDX-License-Identifier: MIT
// The answer decoders and the question check on arbitrary replies in a 1512-octet buffer: the
// first two input octets pick the question length, the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <camutil/dns.h>

#include "dns/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	int question_len = (data[0] << 8 | data[1]) % 1600 - 20;
	data += 2;
	size -= 2;
	// Exactly the size the decoders may assume, so ASan flags any read past it.
	auto *reply = static_cast<unsigned char *>(calloc(1, camutil::dns::kPacketSize));
	memcpy(reply, data, size < camutil::dns::kPacketSize ? size : camutil::dns::kPacketSize);

	uint32_t addrs[9];
	memset(addrs, 0xAB, sizeof addrs);
	int max = static_cast<int>(size % 10) - 1; // -1 to 8
	int n = get_muti_ip_addr_from_response_pkt(reply, question_len, addrs, max);
	if (n < 0 || n > (max < 0 ? 0 : max))
		abort();
	for (int i = n; i < 9; ++i)
		if (addrs[i] != 0xABABABABu)
			abort(); // stored past the count
	uint32_t first = dns_query_ip(reply, question_len);
	(void)first;

	// The length-bounded walk on the datagram alone, as the resolver runs it.
	size_t len = size < camutil::dns::kPacketSize ? size : camutil::dns::kPacketSize;
	auto *exact = static_cast<unsigned char *>(malloc(len ? len : 1));
	memcpy(exact, reply, len);
	camutil::dns::decode_answers(exact, len, question_len, addrs, 8,
				     camutil::dns::OwnerRule::kAnyPointer);
	camutil::dns::decode_answers(exact, len, question_len, addrs, 1,
				     camutil::dns::OwnerRule::kExactC0);
	uint32_t ttls[8];
	if (camutil::dns::decode_in_answers(exact, len, question_len, addrs, ttls, 8) > 8)
		abort();
	(void)camutil::dns::question_matches(exact, len, "host.example");
	free(exact);
	free(reply);
	return 0;
}
