/* SPDX-License-Identifier: MIT */
/**
 * @file
 * Text encoding: UTF-8, UCS-2 and GB2312 conversion and detection.
 *
 * UCS-2 text is 16-bit code units stored low byte first on every host,
 * ending in a zero code unit; only the Basic Multilingual Plane is handled
 * (no surrogate pairs). U+FFFF (bytes FF FF) stands for what cannot be
 * decoded, and FF FF in GB2312 output for a character GB2312 lacks.
 * GB2312 text is the EUC form: ASCII bytes, and two-byte codes A1A1..F7FE.
 *
 * Every function is a plain call on caller-owned buffers: no state, no lock,
 * no allocation, safe from any thread. Sizes are in bytes. A null required
 * pointer gives 0. Output that does not fit is cut at a character boundary
 * and is always terminated. Only getGB2312SpecialSymbolLocation prints
 * (one line, for a bad row).
 */
#ifndef CAMUTIL_TEXT_H
#define CAMUTIL_TEXT_H

#include <camutil/api.h>

#include <stdint.h>

CAMUTIL_BEGIN_DECLS

/** Unicode value of each of the 7445 GB2312 characters, in code order, each row packed. */
CAMUTIL_API extern const uint16_t gUCS2Table[7445];
/** Per row (entry row - 1): first and last gUCS2Table index; -1, -1 for rows 10 to 15. */
CAMUTIL_API extern const int16_t gSectionTable[87][2];

/**
 * Characters in the NUL-terminated UTF-8 string str, a leading byte order
 * mark not counted; counting stops at the first byte that cannot start a
 * character or whose sequence is cut off (0 if that is the first). 0 for null.
 */
CAMUTIL_API int charsetUTF8StringLen(const char *str);

/**
 * Decodes the character at in into one code unit (2 bytes) at out; returns
 * the input bytes it stands for (1 to 4). 4-byte sequences, continuation
 * bytes and sequences cut by a NUL give U+FFFF. Reads no further than a NUL.
 */
CAMUTIL_API int charsetUTF8ToUCS2(unsigned char *out, const char *in);

/** Encodes cu as 1 to 3 bytes of UTF-8 at out (no NUL); returns the bytes written. */
CAMUTIL_API int charsetUCS2ToUTF8(char *out, uint16_t cu);

/**
 * NUL-terminated UTF-8 in (inlen: its length without the NUL, used to spot
 * a final sequence cut short) to UCS-2 text in out (outsize bytes; an odd
 * size loses its last byte). Skips a byte order mark. Returns the bytes
 * written including the 2-byte terminator, or 0 (nothing written) when
 * outsize < 2. Never reads past in's NUL.
 */
CAMUTIL_API int charsetUTF8ToUCS2String(unsigned char *out, int outsize, const char *in, int inlen);

/**
 * UCS-2 text to a NUL-terminated UTF-8 string.
 *
 * Reads the whole code units inside the inlen bytes at in, up to the first
 * zero unit (a trailing odd byte, or an inlen below 2, reads nothing), and
 * writes them to out (outsize bytes) without splitting a character.
 * @return the bytes written including the NUL, or 0 (nothing written) when
 *         outsize < 1.
 */
CAMUTIL_API int charsetUCS2ToUTF8String(char *out, int outsize, const unsigned char *in, int inlen);

/**
 * Length (1, 2 or 3) of the well-formed UTF-8 sequence at p, or 0; n is the
 * number of bytes readable after p[0]. 0x7F, overlong forms and 4-byte
 * sequences give 0; encoded surrogates are accepted.
 */
CAMUTIL_API int isUTF8Byte(const char *p, int n);

/**
 * 1 if the len bytes at p are taken for UTF-8: a byte order mark (len > 3),
 * or more than len / 4 bytes in well-formed sequences, ASCII included. The
 * last byte never counts: callers depend on it. Else 0.
 */
CAMUTIL_API int isUTF8Bytes(const char *p, int len);

/**
 * 2 if p[0], p[1] fall in a GB2312 symbol or hanzi row by byte ranges alone
 * (gaps inside a row still count), else 0; n is the bytes readable after p[0].
 */
CAMUTIL_API int isGB2312Byte(const char *p, int n);

/**
 * 1 if the len bytes at p are taken for GB2312: at least one GB2312 code and
 * no well-formed 3-byte UTF-8 sequence at a non-ASCII position, and no byte
 * order mark. Pure ASCII gives 0.
 */
CAMUTIL_API int isGB2312Bytes(const char *p, int len);

/**
 * Trail byte of the GB2312 code of gUCS2Table[index], index inside row
 * section_id + 1 (0 to 86; not checked against the row's end). A row out of
 * range prints one line and gives 0xFF.
 */
CAMUTIL_API uint8_t getGB2312SpecialSymbolLocation(int section_id, int index);

/**
 * inlen bytes of GB2312 at in to UCS-2 text in out (outsize bytes, at most
 * 32767 used; an odd size loses its last byte). A byte that starts no
 * character gives U+FFFF and the next byte is read afresh; such a byte at the
 * very end is dropped. Returns the bytes written including the terminator,
 * or 0 (nothing written) for null pointers, inlen <= 0 or outsize < 2.
 */
CAMUTIL_API int charsetGB2312ToUCS2String(unsigned char *out, int outsize, const char *in,
					  int inlen);

/**
 * UCS-2 text at in (to its zero code unit) to a NUL-terminated GB2312 string
 * in out (outsize bytes, at most 32767 used); characters GB2312 lacks become
 * FF FF. Returns the bytes written including the NUL, or 0 (nothing written)
 * for null pointers or outsize < 2.
 */
CAMUTIL_API int charsetUCS2ToGB2312String(char *out, int outsize, const unsigned char *in);

/**
 * At most the first 127 characters of UTF-8 in (taken as by
 * charsetUTF8ToUCS2String) to a NUL-terminated GB2312 string in out; returns
 * as charsetUCS2ToGB2312String, or 0.
 */
CAMUTIL_API int charsetUTF8ToGB2312String(char *out, int outsize, const char *in, int inlen);

/**
 * At most the first 127 characters of inlen bytes of GB2312 at in to a
 * NUL-terminated UTF-8 string in out; returns as charsetUCS2ToUTF8String, or
 * 0 (nothing written) for null pointers, inlen <= 0 or outsize < 2.
 */
CAMUTIL_API int charsetGB2312ToUTF8String(char *out, int outsize, const char *in, int inlen);

CAMUTIL_END_DECLS

#endif
