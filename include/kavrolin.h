/*
 * kavrolin.h -- exports of KavrolinMisc.dll and KavrolinReenter.dll.
 *
 * KavrolinMisc.dll exports all fourteen functions below. KavrolinReenter.dll
 * exports five of them (KVIncrement32, KVDecrement32, KVPadCharsToW,
 * KVTestPropertyAvailable, KVJpegOrientationW) with the same behaviour, and
 * keeps module state of its own: the two DLLs never share anything.
 *
 * Linking: with mingw, link lib<Dll>.dll.a (-lKavrolinMisc); with MSVC, link
 * <Dll>.lib; with CMake, find_package(Kavrolin) and Kavrolin::Misc or
 * Kavrolin::Reenter; with pkg-config, kavrolin-misc or kavrolin-reenter. Or
 * load the DLL with LoadLibraryW and find each function by its plain name
 * (see "Run-time linking" below). The header compiles as C89 and later and as
 * C++98 and later.
 *
 * Conventions, for every function:
 *  - Calling convention WINAPI (__stdcall): arguments pushed last first and
 *    removed by the callee (4 bytes each). The DLLs export the plain names;
 *    Name@N exists only in the x86 import libraries. The x64 DLLs (x64/ in
 *    the package) use the one x64 convention, which __stdcall names there,
 *    and nothing is decorated; this header serves both unchanged.
 *  - Every argument and result is one 32-bit value (a pointer is 64-bit in
 *    the x64 DLLs; counts, lengths and results keep the types below). A
 *    function that writes into a caller's buffer takes the destination
 *    first, then its capacity, then the source and its length.
 *  - Counts are signed, -1 for failure (the bounds cannot fail, and
 *    KVCompressBound is unsigned); KVJpegOrientationW returns negative
 *    KV_EXIF_ codes. Booleans are -1 (true) and 0 (false).
 *    8-bit names are NUL-terminated, paths are 0-terminated UTF-16; buffers
 *    passed with a count carry no terminator and none is written.
 *  - The caller owns every buffer, string and object; a call touches only
 *    the lengths it is given and keeps no pointer after it returns. Source
 *    and destination buffers must not overlap.
 *  - Nothing throws, logs, or reads settings. Failures are results only.
 *
 * Threads: every function may be called from any number of threads at once,
 * in either DLL; no call waits for another. The host still calls an object
 * only from a thread that may use it, as COM requires (KVTestPropertyAvailable
 * calls the object it is given on the calling thread), and two calls that
 * change the same byte (KVIncrement32, KVDecrement32) race like any other
 * unsynchronised writes. Each DLL initialises COM (apartment-threaded,
 * CoInitialize) on the thread that loads it; unloaded on that thread, it
 * uninitialises COM there once, if its initialisation succeeded. Unloaded on
 * another thread, it leaves that thread's COM as the host set it up, and the
 * loading thread keeps the one initialisation.
 *
 * Run-time linking: every function has a pointer type PFN_<name> (for
 * example PFN_KVCompress) for the address GetProcAddress(module, "<name>")
 * returns. Convert it through void (*)(void), which neither -pedantic nor
 * -Wcast-function-type objects to:
 *   PFN_KVCompress compress =
 *       (PFN_KVCompress)(void (*)(void))GetProcAddress(module, "KVCompress");
 */
#ifndef KAVROLIN_H
#define KAVROLIN_H

#include <stddef.h>                /* wchar_t, for C hosts */
#include <stdint.h>

#if defined(_WIN32)
#  define KVAPI __stdcall
typedef wchar_t KVWCHAR;           /* one UTF-16 code unit */
#else
#  define KVAPI                    /* portable builds of the core, for testing */
typedef uint16_t KVWCHAR;
#endif

/* Nothing crosses the boundary as an exception. noexcept exists from C++11
 * and Visual C++ 2015 on (whose __cplusplus stays 199711L without
 * /Zc:__cplusplus); older modes get no noexcept at all. */
#if defined(__cplusplus) && \
    (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1900 && !defined(__clang__)))
#  define KV_NOEXCEPT noexcept
#else
#  define KV_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Byte and character utilities (both DLLs) ------------------------- */

/* KVIncrement32(b)
 *   b: address of one byte (any alignment).
 *   Adds 1 modulo 256 to that byte (255 becomes 0). Only that byte is read
 *   and written: no carry into the bytes after it. Not atomic: keep other
 *   threads off the byte meanwhile. No result. */
void KVAPI KVIncrement32(uint8_t *b) KV_NOEXCEPT;
typedef void (KVAPI *PFN_KVIncrement32)(uint8_t *b);

/* KVDecrement32(b)
 *   As KVIncrement32, subtracting 1 modulo 256 (0 becomes 255); no borrow
 *   from the bytes after it. No result. */
void KVAPI KVDecrement32(uint8_t *b) KV_NOEXCEPT;
typedef void (KVAPI *PFN_KVDecrement32)(uint8_t *b);

/* KVPadCharsToW(dest, source, count)
 *   dest: room for count 16-bit characters; source: count bytes; the two
 *   must not overlap.
 *   Character i becomes source byte i extended with zeros (0x00..0xFF ->
 *   0x0000..0x00FF). A zero byte is copied like any other; no terminator is
 *   written; count 0 touches neither buffer. No result. */
void KVAPI KVPadCharsToW(KVWCHAR *dest, const uint8_t *source, uint32_t count) KV_NOEXCEPT;
typedef void (KVAPI *PFN_KVPadCharsToW)(KVWCHAR *dest, const uint8_t *source, uint32_t count);

/* ---- Automation probe (both DLLs) ------------------------------------- */

struct IDispatch;

/* KVTestPropertyAvailable(object, name)
 *   object: an IDispatch pointer, or NULL. name: NUL-terminated 8-bit text
 *   (names of up to 121 characters can match).
 *   Returns -1 when the object's type information has a property-get member
 *   named exactly `name` (case-sensitive; a dispatch variable counts) and
 *   reading it once with no arguments through IDispatch::Invoke returns
 *   S_OK. A property get with parameters is read so, as automation clients
 *   read it, when every parameter is optional or has a default value (each
 *   is left out: no arguments at all). Returns 0 otherwise, without a
 *   reason: a NULL object or name; no type information, or of a kind other
 *   than a dispatch interface or a coclass; no such member (a method, a
 *   write-only property, another letter case); a property get with a
 *   parameter that must be given (not read: the call has no argument for
 *   it); a read that fails, raises an exception or returns S_FALSE.
 *   Each call reads the type information afresh and caches nothing. The value
 *   read is released; the object is referenced during the call only. For the
 *   lookup and the read the thread's COM message filter is taken down; the
 *   host's filter, if any, is registered again before the call returns.
 *   Threads: any number at once, each on a thread where COM is initialised
 *   and the object may be called (its apartment). A probe that the object's
 *   getter makes into the same DLL while being read is answered on its own
 *   and leaves the outer probe intact. */
int32_t KVAPI KVTestPropertyAvailable(struct IDispatch *object, const char *name) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVTestPropertyAvailable)(struct IDispatch *object, const char *name);

/* ---- JPEG orientation (both DLLs) ------------------------------------- */

/* Results of KVJpegOrientationW other than a value. */
#define KV_EXIF_NO_ORIENTATION  (-1)     /* IFD0 read whole, no SHORT entry with tag 0x0112 */
#define KV_EXIF_FILE_ERROR      (-2)     /* the file cannot be opened (missing, a directory,
                                            no access, a bad name), or the read failed */
#define KV_EXIF_NOT_JPEG        (-1982)  /* 4 bytes or more, not beginning FF D8 */
#define KV_EXIF_NOT_FOUND       (-1983)  /* under 4 bytes; no FF E1 pair with a whole length
                                            field; or the first APP1 payload is not "Exif\0\0" */
#define KV_EXIF_BAD_BYTE_ORDER  (-1984)  /* TIFF byte-order mark neither "II" nor "MM" */
#define KV_EXIF_BAD_LAYOUT      (-1985)  /* APP1 length under 16 or past the bytes read; TIFF
                                            magic not 42; IFD0 not wholly within the bytes read */

/* KVJpegOrientationW(path)
 *   path: 0-terminated UTF-16 file name, passed unchanged to CreateFileW.
 *   Opens the file (sharing read, write and delete), reads at most its first
 *   32768 bytes in one read, closes it, and parses those bytes: the first
 *   FF E1 pair found by a byte scan is taken as the APP1 marker, its payload
 *   must be an EXIF block, and IFD0 of its TIFF structure is searched.
 *   Returns the value of the first entry with tag 0x0112 (Orientation) and
 *   type SHORT in IFD0: 0..65535 as stored (normally 1..8, not checked), so
 *   never negative. Otherwise returns one of the KV_EXIF_ codes above; the
 *   first check that fails decides which. No other directory is followed.
 */
int32_t KVAPI KVJpegOrientationW(const KVWCHAR *path) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVJpegOrientationW)(const KVWCHAR *path);

/* ---- basE91 (KavrolinMisc only) --------------------------------------- */

/* KVbasE91EncodeBound(n)
 *   The capacity, in characters, that KVbasE91Encode and KVbasE91EncodeW
 *   demand for n bytes: n * 1.2292952112497724 + 3.0 in double precision,
 *   truncated, at least 4 (0 -> 4, 3 -> 6, 1000 -> 1232).
 * KVbasE91DecodeBound(n)
 *   The capacity, in bytes, that KVbasE91Decode and KVbasE91DecodeW demand
 *   for n characters: n * 0.8134745 + 2.0 truncated, at least 3 (5 -> 6).
 *   Both never fail and saturate at 0x7FFFFFFF where the value would not
 *   fit.
 *   A capacity of the bound passes the coders' check but is not always
 *   enough: 1413 bytes FF encode to 1740 characters (bound 1739), 33 "A"s
 *   decode to 29 bytes (bound 28). Size buffers by KV_BASE91_ENCODE_MAX and
 *   KV_BASE91_DECODE_MAX below, which always suffice. */
int32_t KVAPI KVbasE91EncodeBound(uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVbasE91EncodeBound)(uint32_t n);
int32_t KVAPI KVbasE91DecodeBound(uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVbasE91DecodeBound)(uint32_t n);

/* KV_BASE91_ENCODE_MAX(n), KV_BASE91_DECODE_MAX(n)
 *   The capacity with which the coders never fail for lack of room: at
 *   least the bound above, and at least the longest output any n bytes
 *   (characters) can give. Encoding: 2 * floor(8n / 13) + 4 characters;
 *   decoding: floor(7n / 8) + 3 bytes. Constant expressions of type int32_t,
 *   computed without overflow for every 32-bit n (n is evaluated more than
 *   once); they saturate at 0x7FFFFFFF past n = 1744830460 (encoding) and
 *   n = 2454267022 (decoding), where no capacity can hold every output.
 *   0 -> 4 and 3; 1413 -> 1742; 33 -> 31. */
#define KV_BASE91_ENCODE_MAX(n) \
    ((int32_t)((uint32_t)(n) <= 1744830460u \
        ? 2u * (8u * ((uint32_t)(n) / 13u) + 8u * ((uint32_t)(n) % 13u) / 13u) + 4u \
        : 0x7FFFFFFFu))
#define KV_BASE91_DECODE_MAX(n) \
    ((int32_t)((uint32_t)(n) / 2u < 1227133511u \
        ? 7u * ((uint32_t)(n) / 8u) + 7u * ((uint32_t)(n) % 8u) / 8u + 3u \
        : 0x7FFFFFFFu))

/* KVbasE91Encode(dest, capacity, source, n)
 *   dest: room for capacity 8-bit characters. source: n bytes.
 *   Writes the basE91 text of the n bytes: characters of the 91-character
 *   alphabet only, no line breaks, no terminator ("test" -> "fPNKd").
 *   Returns the number of characters written, or -1 when capacity is below
 *   KVbasE91EncodeBound(n) (dest untouched) or the text needs more than
 *   capacity characters (dest then holds its beginning). Nothing is written
 *   at or past dest[capacity]; n = 0 returns 0 and reads nothing.
 * KVbasE91EncodeW: the same, each character one 16-bit unit (high byte 0).
 *   No state carries over between calls. */
int32_t KVAPI KVbasE91Encode(char *dest, int32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVbasE91Encode)(char *dest, int32_t capacity, const void *source, uint32_t n);
int32_t KVAPI KVbasE91EncodeW(KVWCHAR *dest, int32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVbasE91EncodeW)(KVWCHAR *dest, int32_t capacity, const void *source, uint32_t n);

/* KVbasE91Decode(dest, capacity, source, n)
 *   dest: room for capacity bytes. source: n characters; n alone delimits
 *   the text (a NUL is a character like any other).
 *   Writes the bytes the text stands for. Characters outside the alphabet
 *   (spaces, line breaks, NUL; for KVbasE91DecodeW every unit above 255) are
 *   skipped wherever they stand; the content never causes a failure.
 *   Returns the number of bytes written, or -1 when capacity is below
 *   KVbasE91DecodeBound(n) (dest untouched) or the bytes need more than
 *   capacity (dest then holds their beginning). Nothing is written at or
 *   past dest[capacity].
 * KVbasE91DecodeW: the same, reading n 16-bit units. */
int32_t KVAPI KVbasE91Decode(void *dest, int32_t capacity, const char *source, uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVbasE91Decode)(void *dest, int32_t capacity, const char *source, uint32_t n);
int32_t KVAPI KVbasE91DecodeW(void *dest, int32_t capacity, const KVWCHAR *source, uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVbasE91DecodeW)(void *dest, int32_t capacity, const KVWCHAR *source, uint32_t n);

/* ---- zlib compression (KavrolinMisc only) ----------------------------- */

/* KVCompressBound(n)
 *   The room with which KVCompress never fails for lack of space:
 *   n + (n >> 12) + (n >> 14) + (n >> 25) + 13, modulo 2^32 (0 -> 13,
 *   4096 -> 4110). Never fails. */
uint32_t KVAPI KVCompressBound(uint32_t n) KV_NOEXCEPT;
typedef uint32_t (KVAPI *PFN_KVCompressBound)(uint32_t n);

/* KVCompress(dest, capacity, source, n)
 *   dest: room for capacity bytes. source: n bytes (n may be 0).
 *   Writes one zlib stream (RFC 1950: deflate at level 9, 32 KiB window, no
 *   dictionary; it begins 78 DA and ends with the Adler-32 of the data).
 *   Returns its length in bytes, or -1 when it does not fit in capacity or
 *   memory runs out; dest then holds unspecified bytes. An empty source
 *   gives the 8 bytes 78 DA 03 00 00 00 00 01. */
int32_t KVAPI KVCompress(void *dest, uint32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVCompress)(void *dest, uint32_t capacity, const void *source, uint32_t n);

/* KVUncompress(dest, capacity, source, n)
 *   dest: room for capacity bytes. source: one whole zlib stream of n bytes
 *   (any level, window up to 32 KiB); bytes after its end are ignored.
 *   Returns the number of bytes written, or -1 when they do not fit in
 *   capacity, or the stream is damaged, cut short, has a wrong Adler-32, is
 *   gzip or raw deflate, needs a preset dictionary, or n is 0. The kinds of
 *   failure are not told apart, and the stream does not record its length:
 *   keep that beside it, or retry with more room. After -1 dest holds
 *   unspecified bytes; source is never written. A stream of empty data into
 *   capacity 0 gives 0, dest being a valid pointer that is not written; a
 *   null dest gives -1 whatever the capacity. */
int32_t KVAPI KVUncompress(void *dest, uint32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;
typedef int32_t (KVAPI *PFN_KVUncompress)(void *dest, uint32_t capacity, const void *source, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif /* KAVROLIN_H */
