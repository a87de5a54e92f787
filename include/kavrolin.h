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

#ifdef __cplusplus
}
#endif

#endif /* KAVROLIN_H */
