/*
 * Compiled, never run: kavrolin.h in one language mode with every warning an
 * error. Each PFN_ type is initialised from its function, so a pointer type
 * that drifts from its declaration fails to compile; from C++11 on every
 * function must be noexcept, and before it the keyword must not appear at all
 * (-pedantic rejects it in C++98/03).
 */
#include <kavrolin.h>

struct kv_exports {
    PFN_KVIncrement32 increment;
    PFN_KVDecrement32 decrement;
    PFN_KVPadCharsToW pad;
    PFN_KVTestPropertyAvailable probe;
    PFN_KVJpegOrientationW orientation;
    PFN_KVbasE91EncodeBound encode_bound;
    PFN_KVbasE91Encode encode;
    PFN_KVbasE91EncodeW encode_w;
    PFN_KVbasE91DecodeBound decode_bound;
    PFN_KVbasE91Decode decode;
    PFN_KVbasE91DecodeW decode_w;
    PFN_KVCompressBound compress_bound;
    PFN_KVCompress compress;
    PFN_KVUncompress uncompress;
};

struct kv_exports kv_header_exports = {
    KVIncrement32, KVDecrement32, KVPadCharsToW, KVTestPropertyAvailable, KVJpegOrientationW,
    KVbasE91EncodeBound, KVbasE91Encode, KVbasE91EncodeW,
    KVbasE91DecodeBound, KVbasE91Decode, KVbasE91DecodeW,
    KVCompressBound, KVCompress, KVUncompress
};

#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(noexcept(KVCompressBound(0)) && noexcept(KVTestPropertyAvailable(nullptr, nullptr)),
              "the exports are declared noexcept");
#endif

/* A character is one UTF-16 code unit on every Windows target. */
typedef char kv_wchar_is_16_bits[sizeof(KVWCHAR) == 2 ? 1 : -1];
