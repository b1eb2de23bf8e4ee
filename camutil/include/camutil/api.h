/* SPDX-License-Identifier: MIT */
/**
 * @file
 * Marks the names the shared library exports; everything else is hidden.
 */
#ifndef CAMUTIL_API_H
#define CAMUTIL_API_H

#if defined(CAMUTIL_BUILDING)
#define CAMUTIL_API __attribute__((visibility("default")))
#else
/** Marks an exported name: default visibility while the library is built. */
#define CAMUTIL_API
#endif

#ifdef __cplusplus
#define CAMUTIL_BEGIN_DECLS extern "C" {
#define CAMUTIL_END_DECLS   }
#else
/** Opens the declarations that have C linkage in C++. */
#define CAMUTIL_BEGIN_DECLS
/** Closes what CAMUTIL_BEGIN_DECLS opened. */
#define CAMUTIL_END_DECLS
#endif

#endif
