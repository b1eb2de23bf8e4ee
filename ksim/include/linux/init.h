/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_INIT_H
#define _KSIM_LINUX_INIT_H
#define __init
#define __exit
#define __initdata
#endif
