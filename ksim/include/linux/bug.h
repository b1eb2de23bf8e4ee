/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_BUG_H
#define _KSIM_LINUX_BUG_H

#include <ksim_kernel.h>

/* Checks at three strengths: BUILD_BUG_ON stops the build, BUG and BUG_ON end in a call that does
   not return, and WARN_ON logs and carries on. */
#define BUILD_BUG_ON(cond) _Static_assert(!(cond), "BUILD_BUG_ON: " #cond)
#define BUG() ksim_bug(__FILE__, __LINE__, "BUG")
#define BUG_ON(cond) do { if (cond) ksim_bug(__FILE__, __LINE__, #cond); } while (0)
/* Evaluates cond once and yields 0 or 1, so it can stand inside an if. The octal escape ends after
   three digits, leaving byte 1 followed by the character 4, the kernel's warning level prefix. */
#define WARN_ON(cond) ({ int __w = !!(cond); if (__w) printk("\0014" "WARNING at %s:%d\n", __FILE__, __LINE__); __w; })

#endif
