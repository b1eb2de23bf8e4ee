/* SPDX-License-Identifier: MIT */
/**
 * @file
 * Checks of user-entered network settings, and ARP probing.
 *
 * Every IPv4 address and mask is a 32-bit value in network byte order (its
 * four bytes in memory are the dotted octets in order, as in in_addr).
 * Hardware addresses are 6 bytes. All functions are plain calls on
 * caller-owned buffers: no state, no locks, nothing printed, callable from
 * any thread at once.
 */
#ifndef CAMUTIL_NETCHECK_H
#define CAMUTIL_NETCHECK_H

#include <stdint.h>
#include <camutil/api.h>

CAMUTIL_BEGIN_DECLS

/** 'A', 'B', 'C', 'D' or 'E': the address class by the first octet. */
CAMUTIL_API char ip_network_id(uint32_t addr);
/** 1 unless the first octet is 0, 127 or 240 and above (multicast passes). */
CAMUTIL_API int valid_ip_addr(uint32_t addr);
/** 1 if the first octet is 224 to 239, else 0. */
CAMUTIL_API int is_multi_ip(uint32_t addr);
/** 1 if the mask is non-empty ones from the top with zeros below, else 0. */
CAMUTIL_API int valid_mask(uint32_t mask);
/** 1 if addr is a host address of a proper subnet under mask: a usable,
 * non-multicast address whose network part and host part are neither all
 * zeros nor all ones; else 0. Masks of /31 and /32 never pass. */
CAMUTIL_API int valid_ip_mask_pair(uint32_t addr, uint32_t mask);
/** 0 if MTU 576..1500, address, mask and gateway (0 = none; need not be in
 * the subnet) are acceptable together, else -1. */
CAMUTIL_API int check_valid_param(int32_t mtu, uint32_t addr, uint32_t mask, uint32_t gateway);
/** 1 for a NUL-terminated name of at most 254 characters made of labels of
 * 1 to 63 letters, digits, '_' or '-' joined by single dots, optionally
 * followed by white space (which counts toward the last label's length);
 * 0 otherwise, and for a null text. */
CAMUTIL_API int valid_domain(const char *name);

/**
 * ARP probing: one 60-byte broadcast request for probed_addr is sent from
 * src_addr/src_mac on the interface ifname (any name up to 15 characters),
 * and the call blocks up to timeout_ms for a reply whose sender address is
 * probed_addr. Each call opens and closes its own packet socket (this needs
 * CAP_NET_RAW; close-on-exec). Timeout 0 still sends the request and answers
 * from what is already queued.
 *
 * @retval 0  a station other than safe_mac (null: any station) holds the address
 * @retval 1  no reply in time, the reply came from safe_mac, or the interface,
 *            sending or receiving failed
 * @retval -1 the packet socket could not be opened, or src_mac or ifname is null
 */
CAMUTIL_API int arpping(uint32_t probed_addr, const uint8_t *safe_mac, uint32_t src_addr,
			const uint8_t *src_mac, const char *ifname, uint32_t timeout_ms);
/** arpping that also copies the replying station's hardware address into
 * found_mac (6 bytes, may be null) whenever a reply for probed_addr arrived,
 * even from safe_mac; on every other outcome found_mac is left untouched. */
CAMUTIL_API int arpping_getmac(uint32_t probed_addr, const uint8_t *safe_mac, uint8_t *found_mac,
			       uint32_t src_addr, const uint8_t *src_mac, const char *ifname,
			       uint32_t timeout_ms);

CAMUTIL_END_DECLS

#endif
