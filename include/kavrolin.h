/*
 * kavrolin.h -- exports of KavrolinMisc.dll and KavrolinReenter.dll.
 *
 * Every function uses the standard Windows calling convention (WINAPI,
 * __stdcall): arguments pushed last first, removed by the callee. Names are
 * exported undecorated. Every argument and result is one 32-bit value.
 *
 * Results: counts are signed with -1 for failure; Booleans are -1 (true) and
 * 0 (false). Buffers that travel with a count carry no terminator and none is
 * written. Nothing here throws, logs or keeps a pointer to caller memory.
 *
 * KavrolinReenter.dll exports only KVIncrement32, KVDecrement32,
 * KVPadCharsToW, KVJpegOrientationW and KVTestPropertyAvailable.
 */
#ifndef KAVROLIN_H
#define KAVROLIN_H

#include <stdint.h>

#if defined(_WIN32)
#  define KVAPI __stdcall
typedef wchar_t KVWCHAR;           /* one UTF-16 code unit */
#else
#  define KVAPI                    /* portable builds of the core, for testing */
typedef uint16_t KVWCHAR;
#endif

#ifdef __cplusplus
#  define KV_NOEXCEPT noexcept     /* nothing crosses the boundary as an exception */
extern "C" {
#else
#  define KV_NOEXCEPT
#endif

/* ---- Byte and character utilities (both DLLs) ------------------------- */

/* Adds 1 modulo 256 to the single byte at `b`. No carry into the following
 * bytes; not atomic. */
void KVAPI KVIncrement32(uint8_t *b) KV_NOEXCEPT;

/* Subtracts 1 modulo 256 from the single byte at `b`. No borrow; not atomic. */
void KVAPI KVDecrement32(uint8_t *b) KV_NOEXCEPT;

/* Writes `count` 16-bit characters to `dest`, character i being source byte i
 * extended with zeros (0x00..0xFF -> 0x0000..0x00FF). A zero byte does not end
 * the copy; no terminator is written; count 0 touches neither buffer. The
 * buffers must not overlap. */
void KVAPI KVPadCharsToW(KVWCHAR *dest, const uint8_t *source, uint32_t count) KV_NOEXCEPT;

/* ---- Automation probe (both DLLs) ------------------------------------- */

struct IDispatch;

/* -1 when `object` has a property-get member named exactly `name` (8-bit,
 * case-sensitive, at most 121 characters) and reading it with no arguments
 * returns S_OK; else 0 (also for a null object or name). The object is
 * referenced during the call only. One thread at a time per DLL. */
int32_t KVAPI KVTestPropertyAvailable(struct IDispatch *object, const char *name) KV_NOEXCEPT;

/* ---- JPEG orientation (both DLLs) ------------------------------------- */

#define KV_EXIF_NO_ORIENTATION  (-1)     /* IFD0 read whole, no SHORT tag 0x0112 */
#define KV_EXIF_FILE_ERROR      (-2)     /* open or read failed */
#define KV_EXIF_NOT_JPEG        (-1982)  /* does not begin FF D8 */
#define KV_EXIF_NOT_FOUND       (-1983)  /* no EXIF APP1 segment found */
#define KV_EXIF_BAD_BYTE_ORDER  (-1984)  /* TIFF mark neither II nor MM */
#define KV_EXIF_BAD_LAYOUT      (-1985)  /* segment or IFD0 outside the bytes read */

/* The Orientation value (0..65535, as stored) of IFD0 in the file's first
 * APP1 segment, judged from the first 32768 bytes; or a KV_EXIF_ code. */
int32_t KVAPI KVJpegOrientationW(const KVWCHAR *path) KV_NOEXCEPT;

/* ---- basE91 (KavrolinMisc only) --------------------------------------- */

/* Capacities the coders demand for n input units (at least 4 and 3). */
int32_t KVAPI KVbasE91EncodeBound(uint32_t n) KV_NOEXCEPT;
int32_t KVAPI KVbasE91DecodeBound(uint32_t n) KV_NOEXCEPT;

/* Encode n bytes as basE91 text into `dest` (no terminator). Returns the
 * characters written, or -1 when capacity is below the bound or the text
 * would not fit. One thread at a time per function. */
int32_t KVAPI KVbasE91Encode(char *dest, int32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;
int32_t KVAPI KVbasE91EncodeW(KVWCHAR *dest, int32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;

/* Decode n characters of basE91 text (others skipped) into `dest`. Returns
 * the bytes written, or -1 when capacity is below the bound or the bytes
 * would not fit. One thread at a time per function. */
int32_t KVAPI KVbasE91Decode(void *dest, int32_t capacity, const char *source, uint32_t n) KV_NOEXCEPT;
int32_t KVAPI KVbasE91DecodeW(void *dest, int32_t capacity, const KVWCHAR *source, uint32_t n) KV_NOEXCEPT;

/* ---- zlib compression (KavrolinMisc only) ----------------------------- */

/* compressBound(n): room with which KVCompress never fails for lack of space. */
uint32_t KVAPI KVCompressBound(uint32_t n) KV_NOEXCEPT;

/* Compress n bytes into a zlib stream (level 9). Returns its length or -1. */
int32_t KVAPI KVCompress(void *dest, uint32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;

/* Decompress a whole zlib stream. Returns the bytes written or -1. */
int32_t KVAPI KVUncompress(void *dest, uint32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* KAVROLIN_H */
