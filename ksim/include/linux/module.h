/* SPDX-License-Identifier: MIT */
#ifndef _KSIM_LINUX_MODULE_H
#define _KSIM_LINUX_MODULE_H

#include <linux/types.h>
#include <linux/init.h>
#include <linux/moduleparam.h>

/* Gives the loader fixed names to call and read: module_init and module_exit define external
   functions that forward to the module's own, so a program can link just one module that uses
   them. */
extern struct module __this_module;
#define THIS_MODULE (&__this_module)

/* The loader of the stand-in calls these two, as insmod and rmmod would. */
#define module_init(initfn) \
	int ksim_module_init(void); \
	int ksim_module_init(void) { return initfn(); }
#define module_exit(exitfn) \
	void ksim_module_exit(void); \
	void ksim_module_exit(void) { exitfn(); }

#define MODULE_LICENSE(text) \
	const char *const ksim_module_license = (text)
#define MODULE_DESCRIPTION(text) \
	const char *const ksim_module_description = (text)
/* Only declares a name; the text is dropped, and the caller's semicolon ends the declaration. */
#define MODULE_AUTHOR(text) \
	extern const char *const ksim_module_author
#define MODULE_VERSION(text) \
	extern const char *const ksim_module_version

#endif
