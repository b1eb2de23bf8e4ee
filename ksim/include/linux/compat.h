#ifndef _KSIM_LINUX_COMPAT_H
#define _KSIM_LINUX_COMPAT_H
/* The stand-in has no 32-bit callers on a 64-bit kernel (no CONFIG_COMPAT). */
#endif
