/* SPDX-License-Identifier: MIT */
// Pieces of the stand-in that its own units share.
#ifndef KSIM_SRC_INTERNAL_H
#define KSIM_SRC_INTERNAL_H

#include <string>

#include "../include/ksim_kernel.h"

extern "C" {
void ksim_reset_devices(void);
void ksim_reset_module(void);
int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int ksim_works_busy(void);
int ksim_timers_armed(void);
int ksim_in_atomic(void);
// A system call returns: a signal that did not kill the caller is handled.
void ksim_signal_delivered(void);
// Set by the module's MODULE_* and module_init/module_exit lines, when a
// module is linked in.
extern const char *const ksim_module_license __attribute__((weak));
extern const char *const ksim_module_description __attribute__((weak));
int ksim_module_init(void) __attribute__((weak));
void ksim_module_exit(void) __attribute__((weak));
}

namespace ksim {
// Consumes one armed failure of the named point; true (and *err) when this
// call must fail.
bool should_fail(const char *point, int *err);
void reset_faults();
int open_files_of_module();
} // namespace ksim

#endif
