/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_UACCESS_H
#define _KSIM_LINUX_UACCESS_H

#include <linux/types.h>
#include <linux/compiler.h>

/* The target kernel's form: the access type comes first. */
#define VERIFY_READ 0
#define VERIFY_WRITE 1
/* The comma operator evaluates type only to discard it, then yields the simulator's answer. */
#define access_ok(type, addr, size) \
	((void)(type), ksim_access_ok((const void *)(addr), (size)))

/* By kernel convention the result counts the bytes left uncopied, so zero means success;
   __must_check makes the compiler warn when a caller drops it. */
static inline unsigned long __must_check
copy_from_user(void *to, const void __user *from, unsigned long n)
{
	return ksim_copy_from_user(to, from, n);
}

static inline unsigned long __must_check
copy_to_user(void __user *to, const void *from, unsigned long n)
{
	return ksim_copy_to_user(to, from, n);
}

#endif
