// The library's exported data objects, in a unit of their own: the ASan
// build leaves this unit uninstrumented, since instrumented exported objects
// add ASan's "__odr_asan.<name>" indicators to the dynamic symbols.
#include <camutil/sysutil.h>

extern "C" {

CAMUTIL_API pthread_mutex_t date_mutex = PTHREAD_MUTEX_INITIALIZER;

CAMUTIL_API msg_sync_handler_fn g_msg_sync_handler_cb = nullptr;
CAMUTIL_API int32_t g_rtsp_client_stream_num = 0;
CAMUTIL_API int32_t g_rtsp_client_ip_num = 0;

} // extern "C"
