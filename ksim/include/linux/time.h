/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_TIME_H
#define _KSIM_LINUX_TIME_H
#include <linux/time64.h>
#endif
