/* SPDX-License-Identifier: MIT */
/* Marks the names the shared library exports; everything else is hidden. */
#ifndef CAMUTIL_API_H
#define CAMUTIL_API_H

#if defined(CAMUTIL_BUILDING)
#define CAMUTIL_API __attribute__((visibility("default")))
#else
#define CAMUTIL_API
#endif

#ifdef __cplusplus
#define CAMUTIL_BEGIN_DECLS extern "C" {
#define CAMUTIL_END_DECLS   }
#else
#define CAMUTIL_BEGIN_DECLS
#define CAMUTIL_END_DECLS
#endif

#endif
