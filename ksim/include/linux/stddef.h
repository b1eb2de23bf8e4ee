/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_STDDEF_H
#define _KSIM_LINUX_STDDEF_H
#include <stddef.h>
#include <stdbool.h>
#endif
