/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_MODULEPARAM_H
#define _KSIM_LINUX_MODULEPARAM_H

#include <linux/types.h>

/* Turns a module_param line into a static descriptor (name, type tag, address, permissions) and a
   constructor that registers it. The type word is pasted onto two prefixes: int selects
   ksim_ptype_int for a compile-time check and KSIM_PTYPE_int for the tag given to the loader. */
typedef int ksim_ptype_int;
typedef unsigned int ksim_ptype_uint;
typedef short ksim_ptype_short;
typedef unsigned short ksim_ptype_ushort;
/* The check function returns &(value) as a pointer to this type, so a variable of another type
   draws a compiler diagnostic. */
typedef bool ksim_ptype_bool;
typedef char *ksim_ptype_charp;

#define KSIM_PTYPE_int KSIM_PARAM_INT
#define KSIM_PTYPE_uint KSIM_PARAM_UINT
#define KSIM_PTYPE_short KSIM_PARAM_SHORT
#define KSIM_PTYPE_ushort KSIM_PARAM_USHORT
#define KSIM_PTYPE_bool KSIM_PARAM_BOOL
#define KSIM_PTYPE_charp KSIM_PARAM_CHARP

/*
 * Each parameter registers itself with the loader before main(); the loader
 * keeps the built-in value so that every load starts from the defaults.
 */
#define module_param_named(name, value, type, perm) \
	static inline ksim_ptype_##type *__ksim_param_check_##name(void) \
	{ return &(value); } \
	static const struct ksim_param __ksim_param_##name = { \
		#name, KSIM_PTYPE_##type, &(value), (perm) }; \
	__attribute__((constructor)) static void __ksim_param_reg_##name(void) \
	{ (void)__ksim_param_check_##name; \
	  ksim_param_register(&__ksim_param_##name); } \
	extern int __ksim_param_unused_##name

#define module_param(name, type, perm) module_param_named(name, name, type, perm)
/* The text is tied to the parameter by name from a constructor of its own; the trailing extern
   takes the caller's semicolon. */
#define MODULE_PARM_DESC(name, text) \
	__attribute__((constructor)) static void __ksim_param_desc_##name(void) \
	{ ksim_param_describe(#name, text); } \
	extern int __ksim_param_unused_desc_##name

#endif
