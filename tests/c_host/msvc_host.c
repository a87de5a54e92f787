/*
 * A host built the way an MSVC user builds one: compiled for the MSVC x86 or
 * x64 ABI (clang --target=i686-pc-windows-msvc or x86_64-pc-windows-msvc)
 * against kavrolin.h alone, linked
 * by lld-link against <Dll>.lib from the kit, with no C run time at all (the
 * crash filter's few kernel32 calls aside). Each export is called once; the
 * process exits with the number of the first failed check, 0 when all pass.
 * KV_HOST_CODECS marks KavrolinMisc.
 */
#include <kavrolin.h>

#include "win/crash_filter.h"

static int same(const void *a, const void *b, unsigned n) {
    const unsigned char *x = a, *y = b;
    for (; n > 0; --n)
        if (*x++ != *y++) return 0;
    return 1;
}

int __stdcall start(void) {
    uint32_t word = 511; /* FF 01 00 00 */
    const uint8_t bytes[2] = {0x41, 0xE9};
    KVWCHAR chars[3] = {0xBEEF, 0xBEEF, 0xBEEF};
    const KVWCHAR padded[3] = {0x0041, 0x00E9, 0xBEEF};

    kv_install_crash_filter();
    KVIncrement32((uint8_t *)&word);
    if (word != 256) return 1;
    KVDecrement32((uint8_t *)&word);
    if (word != 511) return 2;
    KVPadCharsToW(chars, bytes, 2);
    if (!same(chars, padded, sizeof chars)) return 3;
    if (KVTestPropertyAvailable(0, "Count") != 0) return 4;
    if (KVJpegOrientationW(L"Z:\\no\\such\\file.jpg") != KV_EXIF_FILE_ERROR) return 5;
#ifdef KV_HOST_CODECS
    {
        char text[8];
        KVWCHAR wide[8];
        const KVWCHAR wide_text[5] = {'f', 'P', 'N', 'K', 'd'};
        uint8_t data[8];
        uint8_t stream[16];
        if (KVbasE91EncodeBound(4) != 7 || KVbasE91DecodeBound(5) != 6) return 10;
        if (KVbasE91Encode(text, 7, "test", 4) != 5 || !same(text, "fPNKd", 5)) return 11;
        if (KVbasE91EncodeW(wide, 7, "test", 4) != 5 || !same(wide, wide_text, sizeof wide_text)) return 12;
        if (KVbasE91Decode(data, 6, "fPNKd", 5) != 4 || !same(data, "test", 4)) return 13;
        if (KVbasE91DecodeW(data, 6, wide_text, 5) != 4 || !same(data, "test", 4)) return 14;
        if (KVCompressBound(4096) != 4110) return 15;
        if (KVCompress(stream, sizeof stream, "", 0) != 8 || !same(stream, "\x78\xDA\x03\x00", 4)) return 16;
        if (KVUncompress(data, sizeof data, stream, 8) != 0) return 17;
    }
#endif
    if (!kv_crash_filter_installed()) return 90;
    return 0;
}
