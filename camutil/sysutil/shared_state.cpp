// SPDX-License-Identifier: MIT
#include <camutil/sysutil.h>

// Each value is one aligned word; the relaxed atomic accesses compile to
// plain loads and stores and keep concurrent readers well-defined.
extern "C" {

CAMUTIL_API msg_sync_handler_fn g_msg_sync_handler_cb = nullptr;
CAMUTIL_API int32_t g_rtsp_client_stream_num = 0;
CAMUTIL_API int32_t g_rtsp_client_ip_num = 0;

void set_msg_sync_handler_cb(msg_sync_handler_fn callback)
{
	__atomic_store_n(&g_msg_sync_handler_cb, callback, __ATOMIC_RELAXED);
}

msg_sync_handler_fn get_msg_sync_handler_cb(void)
{
	return __atomic_load_n(&g_msg_sync_handler_cb, __ATOMIC_RELAXED);
}

void set_rtsp_client_stream_info(int32_t stream_num, int32_t ip_num)
{
	__atomic_store_n(&g_rtsp_client_stream_num, stream_num, __ATOMIC_RELAXED);
	__atomic_store_n(&g_rtsp_client_ip_num, ip_num, __ATOMIC_RELAXED);
}

int32_t get_rtsp_client_stream_num(void)
{
	return __atomic_load_n(&g_rtsp_client_stream_num, __ATOMIC_RELAXED);
}

int32_t get_rtsp_client_ip_num(void)
{
	return __atomic_load_n(&g_rtsp_client_ip_num, __ATOMIC_RELAXED);
}

} // extern "C"
