/*
 * A host that links no import library: it loads both DLLs from the package
 * with LoadLibraryW, finds every export by its plain name with GetProcAddress
 * and calls it through the header's PFN_ pointer types. Written in C89 and
 * compiled as C89 and as C++98 with -Wall -Wextra -pedantic -Werror, which
 * must need no other cast than the one in LOAD. Both DLLs live in one process
 * here, which the import libraries (same symbols in both) do not allow.
 *
 * Prints each failed check; prints "all checks passed" and exits 0 when none
 * failed. A crash under Wine may end with status 0, but never prints that
 * line, which the test requires (the tests' crash filter needs C99).
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <kavrolin.h>

#include "c_host/base91_round_trips.h"
#include "kv_export_cases.h"
#include "utils/byte_utility_cases.h"

/* GetProcAddress answers FARPROC; the cast goes through void (*)(void), the
 * one function type that -Wcast-function-type lets convert to any other. */
#ifdef __cplusplus
#  define LOAD(type, module, name) \
    reinterpret_cast<type>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)))
#else
#  define LOAD(type, module, name) ((type)(void (*)(void))GetProcAddress(module, name))
#endif

static int failures;

static void say(void *context, const char *line) {
    (void)context;
    fprintf(stderr, "%s\n", line);
}

/* Every export's cases (tests/frame/export_cases.tsv) through the addresses
 * GetProcAddress gives; `dll` is KV_CASE_MISC or KV_CASE_REENTER. */
static void export_cases(HMODULE module, int dll) {
    struct kv_case_exports e;
    struct kv_case_run run;
    kv_case_exports_clear(&e);
    if (dll == KV_CASE_MISC) {
#define FOUND(type, name) LOAD(type, module, #name)
        KV_CASE_EXPORTS_KavrolinMisc(&e, FOUND);
    } else {
        KV_CASE_EXPORTS_KavrolinReenter(&e, FOUND);
#undef FOUND
    }
    kv_case_init(&run, dll == KV_CASE_MISC ? "Misc" : "Reenter", say, NULL, 0);
    failures += kv_run_export_cases(&e, dll, &run);
}

static void check(int ok, const char *what, int line) {
    if (!ok) {
        fprintf(stderr, "loadlibrary_host.c:%d: %s\n", line, what);
        ++failures;
    }
}
#define CHECK(condition) check((condition) ? 1 : 0, #condition, __LINE__)

/* The five functions both DLLs export, through one DLL's addresses. */
static void shared_exports(HMODULE dll) {
    PFN_KVIncrement32 increment = LOAD(PFN_KVIncrement32, dll, "KVIncrement32");
    PFN_KVDecrement32 decrement = LOAD(PFN_KVDecrement32, dll, "KVDecrement32");
    PFN_KVPadCharsToW pad = LOAD(PFN_KVPadCharsToW, dll, "KVPadCharsToW");
    PFN_KVTestPropertyAvailable probe = LOAD(PFN_KVTestPropertyAvailable, dll, "KVTestPropertyAvailable");
    PFN_KVJpegOrientationW orientation = LOAD(PFN_KVJpegOrientationW, dll, "KVJpegOrientationW");
    unsigned char up[4], down[4];
    KVWCHAR chars[KV_PAD_ROOM];
    size_t i, k;

    CHECK(increment && decrement && pad && probe && orientation);
    if (!(increment && decrement && pad && probe && orientation)) return;
    for (i = 0; i < KV_STEP_CASE_COUNT; ++i) {
        memcpy(up, kv_step_cases[i].before, 4);
        memcpy(down, kv_step_cases[i].before, 4);
        increment(up);
        decrement(down);
        CHECK(memcmp(up, kv_step_cases[i].incremented, 4) == 0);
        CHECK(memcmp(down, kv_step_cases[i].decremented, 4) == 0);
    }
    for (i = 0; i < KV_PAD_CASE_COUNT; ++i) {
        for (k = 0; k < KV_PAD_ROOM; ++k) chars[k] = KV_PAD_UNTOUCHED;
        pad(chars, kv_pad_cases[i].source, kv_pad_cases[i].count);
        for (k = 0; k < KV_PAD_ROOM; ++k) {
            CHECK(chars[k] == (k < kv_pad_cases[i].count ? kv_pad_cases[i].widened[k] : KV_PAD_UNTOUCHED));
        }
    }
    CHECK(probe(NULL, "Count") == 0);
    CHECK(orientation(L"Z:\\no\\such\\file.jpg") == KV_EXIF_FILE_ERROR);
    /* Decorated names are not exported. */
    CHECK(GetProcAddress(dll, "_KVIncrement32@4") == NULL);
    CHECK(GetProcAddress(dll, "KVIncrement32@4") == NULL);
}

static void codec_exports(HMODULE dll) {
    PFN_KVbasE91EncodeBound encode_bound = LOAD(PFN_KVbasE91EncodeBound, dll, "KVbasE91EncodeBound");
    PFN_KVbasE91Encode encode = LOAD(PFN_KVbasE91Encode, dll, "KVbasE91Encode");
    PFN_KVbasE91EncodeW encode_w = LOAD(PFN_KVbasE91EncodeW, dll, "KVbasE91EncodeW");
    PFN_KVbasE91DecodeBound decode_bound = LOAD(PFN_KVbasE91DecodeBound, dll, "KVbasE91DecodeBound");
    PFN_KVbasE91Decode decode = LOAD(PFN_KVbasE91Decode, dll, "KVbasE91Decode");
    PFN_KVbasE91DecodeW decode_w = LOAD(PFN_KVbasE91DecodeW, dll, "KVbasE91DecodeW");
    PFN_KVCompressBound compress_bound = LOAD(PFN_KVCompressBound, dll, "KVCompressBound");
    PFN_KVCompress compress = LOAD(PFN_KVCompress, dll, "KVCompress");
    PFN_KVUncompress uncompress = LOAD(PFN_KVUncompress, dll, "KVUncompress");
    static const KVWCHAR wide_text[5] = {'f', 'P', 'N', 'K', 'd'};
    static const unsigned char empty_stream[8] = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    char text[16];
    KVWCHAR wide[16];
    unsigned char bytes[16];

    CHECK(encode_bound && encode && encode_w && decode_bound && decode && decode_w && compress_bound &&
          compress && uncompress);
    if (!(encode_bound && encode && encode_w && decode_bound && decode && decode_w && compress_bound &&
          compress && uncompress))
        return;
    CHECK(encode_bound(4) == 7 && decode_bound(5) == 6);
    CHECK(encode(text, 7, "test", 4) == 5 && memcmp(text, "fPNKd", 5) == 0);
    CHECK(encode_w(wide, 7, "test", 4) == 5 && memcmp(wide, wide_text, sizeof wide_text) == 0);
    CHECK(decode(bytes, 6, "fPNKd", 5) == 4 && memcmp(bytes, "test", 4) == 0);
    memset(bytes, 0, sizeof bytes);
    CHECK(decode_w(bytes, 6, wide_text, 5) == 4 && memcmp(bytes, "test", 4) == 0);
    CHECK(compress_bound(4096) == 4110);
    CHECK(compress(bytes, compress_bound(0), "", 0) == 8 && memcmp(bytes, empty_stream, 8) == 0);
    CHECK(uncompress(text, sizeof text, empty_stream, sizeof empty_stream) == 0);
    CHECK(kv_base91_round_trips(encode, encode_w, decode, decode_w) == 0);
}

int main(void) {
    HMODULE misc, reenter;

    misc = LoadLibraryW(L"KavrolinMisc.dll");
    reenter = LoadLibraryW(L"KavrolinReenter.dll");
    CHECK(misc != NULL && reenter != NULL && misc != reenter);
    if (misc) {
        export_cases(misc, KV_CASE_MISC);
        shared_exports(misc);
        codec_exports(misc);
    }
    if (reenter) {
        export_cases(reenter, KV_CASE_REENTER);
        shared_exports(reenter);
        CHECK(GetProcAddress(reenter, "KVCompress") == NULL); /* the codecs are KavrolinMisc's */
    }
    if (reenter) FreeLibrary(reenter);
    if (misc) FreeLibrary(misc);
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("all checks passed");
    return 0;
}
