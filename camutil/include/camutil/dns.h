/* SPDX-License-Identifier: MIT */
/**
 * @file
 * DNS resolver: A/IN queries over UDP, decoded replies, and asynchronous
 * lookups on the event loop with a per-request cache.
 *
 * Calling order: inet_init, then dns_list_init (it registers the 300-second
 * purge timer), a server provider through register_get_dns_server_handle,
 * and a thread in inet_start_loop for replies and timeouts to arrive. Every
 * callback of a lookup runs with the resolver's recursive lock held, on the
 * loop thread for replies and timeouts, on the caller's thread for answers
 * given at once; a callback may call these functions again, including
 * dns_query_free of its own request. Nothing here prints.
 *
 * Before dns_list_init: the codec functions, dns_query_async and the two
 * setters work; dns_query_start still answers dotted-quad names and argument
 * errors, and reports DNS_ERR_NO_SERVER for everything else without sending;
 * dns_query_stop and dns_query_free return -1.
 *
 * Addresses are IPv4 in network byte order throughout.
 */
#ifndef CAMUTIL_DNS_H
#define CAMUTIL_DNS_H

#include <stdint.h>
#include <camutil/api.h>

CAMUTIL_BEGIN_DECLS

/** @name Failure codes passed to dns_failure_cb */
/** @{ */
#define DNS_ERR_NO_MEMORY  1000 /**< an entry or a reply buffer could not be allocated */
#define DNS_ERR_NO_SERVER  1001 /**< no provider, provider failed, or three zero addresses */
#define DNS_ERR_PARAM      1002 /**< null name or success callback, or a name of 128+ characters */
#define DNS_ERR_RECV       1003 /**< reading a reply from the socket failed */
#define DNS_ERR_BAD_REPLY  1004 /**< not a response, or RCODE not 0 */
#define DNS_ERR_NO_ADDRESS 1005 /**< the reply holds no address and none is cached */
#define DNS_ERR_TIMEOUT    1006 /**< five seconds without any address */
#define DNS_ERR_NO_SOCKET  1007 /**< no socket, or not one datagram sent in five seconds */
#define DNS_ERR_ADD_SOCKET 1008 /**< the loop cannot watch the socket (FD_SETSIZE or above) */
#define DNS_ERR_ADD_TIMER  1009 /**< registering the one-second timer failed */
/** @} */

/** Fills up to three server addresses (0 for none); 0 on success. */
typedef int (*get_dns_server_fn)(uint32_t *server1, uint32_t *server2, uint32_t *server3);
/** Receives an address of a lookup and the request's user_data. */
typedef void (*dns_success_cb)(uint32_t addr, uint32_t user_data);
/** Receives the request's user_data and a DNS_ERR_ code. */
typedef void (*dns_failure_cb)(uint32_t user_data, int code);

/**
 * @name Message codec
 * A name's host part is the text before the first NUL or "/".
 */
/** @{ */

/** Sends one A/IN query (recursion desired, a fresh random ID) for the host
 * part of name to UDP port 53 of server over sock. 0 if the datagram was
 * handed to the system; -1 for a null or empty name, a host part over 254
 * characters, a zero server, a negative socket or a failed send. */
CAMUTIL_API int send_dns_query_packet(const char *name, uint32_t server, int sock);
/** Length of the question section for name (host part + 6), 0 for null or "". */
CAMUTIL_API int dns_query_field_length(const char *name);
/** First A address in a reply lying in a buffer of at least 1512 octets, or 0.
 * question_len is dns_query_field_length of the queried name. Never reads
 * past octet 1512 whatever the reply claims. */
CAMUTIL_API uint32_t dns_query_ip(const unsigned char *reply, int question_len);
/** Stores up to max A addresses of the reply (same buffer rule) in answer
 * order; returns how many. max below 1 stores nothing. */
CAMUTIL_API int get_muti_ip_addr_from_response_pkt(const unsigned char *reply, int question_len,
						   uint32_t *addrs, int max);

/** @} */

/**
 * @name Asynchronous lookups
 * A request is keyed by (name, on_success, on_failure,
 * user_data); each key owns one cache entry of up to eight addresses in
 * shuffled order. The cache hands each address out once, to one call, within
 * the records' smallest TTL (at most an hour); the call after the last one
 * handed out asks the servers again. It is not a cache that answers every
 * call until the TTL runs out.
 *
 * Lookups go over UDP only: a truncated reply's records are used, and a
 * truncated reply without any gives DNS_ERR_NO_ADDRESS. Only A records of
 * the name asked, or of an alias the reply's own CNAME records lead to, are
 * taken. Each lookup in flight holds one socket, which the loop's select can
 * watch only below FD_SETSIZE: about a thousand lookups at once, beyond that
 * DNS_ERR_ADD_SOCKET. A send the host refuses is retried with the resends
 * after 1 and 3 seconds.
 */
/** @{ */

/** Sets up the resolver; 0. Call after inet_init; later calls do nothing. */
CAMUTIL_API int dns_list_init(void);
/** Stores the server provider (null unregisters); 0. Any thread. */
CAMUTIL_API int register_get_dns_server_handle(get_dns_server_fn provider);
/** Starts or answers a lookup; always 0. The outcome arrives through
 * on_success or on_failure (may be null) at most once per query: at once for
 * a dotted-quad name, a cached address or a failure found here, else later on
 * the loop thread. Names of 128 characters or more fail with DNS_ERR_PARAM.
 * Any thread. */
CAMUTIL_API int dns_query_start(const char *name, dns_success_cb on_success,
				dns_failure_cb on_failure, uint32_t user_data);
/** Stops the key's query (no callback of it runs once this returns); the entry
 * and its cache stay. 0, or -1 if the key has no entry. Any thread. */
CAMUTIL_API int dns_query_stop(const char *name, dns_success_cb on_success,
			       dns_failure_cb on_failure, uint32_t user_data);
/** Stops the key's query and frees its entry. 0, or -1 if the key has no
 * entry. Any thread, and from the key's own callbacks. */
CAMUTIL_API int dns_query_free(const char *name, dns_success_cb on_success,
			       dns_failure_cb on_failure, uint32_t user_data);
/** Creates a non-blocking UDP socket and sends the query for name to server
 * on it. 0 with the socket stored in *sock (the caller owns it), else -1. */
CAMUTIL_API int dns_query_async(const char *name, uint32_t server, int *sock);

/** Replaces the two fallback resolvers asked after the provider's servers
 * whenever it gives at least one (dotted quads; null for none). The default
 * pair is the CAMUTIL_DNS_FALLBACK CMake value, "8.8.8.8,8.8.4.4" unless the
 * build sets another. 0, or -1 (nothing changed) if a non-null text is not a
 * dotted-quad address. Any thread; applies to queries started afterwards. */
CAMUTIL_API int dns_set_fallback_servers(const char *primary, const char *secondary);

/** @} */

CAMUTIL_END_DECLS

#endif
