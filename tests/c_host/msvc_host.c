/*
 * A host built the way an MSVC user builds one: compiled for the MSVC x86 or
 * x64 ABI (clang --target=i686-pc-windows-msvc or x86_64-pc-windows-msvc)
 * against kavrolin.h alone, linked
 * by lld-link against <Dll>.lib from the kit, with no C run time at all (the
 * crash filter's and the export cases' few kernel32 and ole32 calls aside).
 * Every export runs its cases (tests/frame/export_cases.tsv, through
 * kv_export_cases.h), and each is called once more here; the process exits
 * with the number of the first failed check (99: a case, whose line is on
 * stderr), or prints "all checks passed" and exits 0 (a run that printed
 * nothing never ran). KV_HOST_CODECS marks KavrolinMisc.
 */
#include <kavrolin.h>

#include "utils/byte_utility_cases.h"
#ifdef KV_HOST_CODECS
#include "c_host/base91_round_trips.h"
#endif
#include "harness/crash_filter.h"
#include "kv_export_cases.h"

static int same(const void *a, const void *b, unsigned n) {
    const unsigned char *x = a, *y = b;
    for (; n > 0; --n)
        if (*x++ != *y++) return 0;
    return 1;
}

/* 0 when every byte-utility case gives its answer, else the check's number. */
static int utilities(void) {
    unsigned i, k;
    for (i = 0; i < KV_STEP_CASE_COUNT; ++i) {
        const struct kv_step_case *c = &kv_step_cases[i];
        uint8_t up[4], down[4];
        for (k = 0; k < 4; ++k) up[k] = down[k] = c->before[k];
        KVIncrement32(up);
        if (!same(up, c->incremented, 4)) return 1;
        KVDecrement32(down);
        if (!same(down, c->decremented, 4)) return 2;
    }
    for (i = 0; i < KV_PAD_CASE_COUNT; ++i) {
        const struct kv_pad_case *c = &kv_pad_cases[i];
        KVWCHAR chars[KV_PAD_ROOM];
        for (k = 0; k < KV_PAD_ROOM; ++k) chars[k] = KV_PAD_UNTOUCHED;
        KVPadCharsToW(chars, c->source, c->count);
        for (k = 0; k < KV_PAD_ROOM; ++k)
            if (chars[k] != (k < c->count ? c->widened[k] : KV_PAD_UNTOUCHED)) return 3;
    }
    return 0;
}

static void say(void *context, const char *line) {
    DWORD written = 0, n = 0;
    (void)context;
    while (line[n]) ++n;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, n, &written, 0);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, 0);
}

/* An export by its import: the address the import library resolves. */
#define DIRECT(type, name) (&name)

static int export_cases(void) {
    struct kv_case_exports e;
    struct kv_case_run run;
    kv_case_exports_clear(&e);
#ifdef KV_HOST_CODECS
    kv_case_init(&run, "Misc", say, 0, 0);
    KV_CASE_EXPORTS_KavrolinMisc(&e, DIRECT);
    return kv_run_export_cases(&e, KV_CASE_MISC, &run);
#else
    kv_case_init(&run, "Reenter", say, 0, 0);
    KV_CASE_EXPORTS_KavrolinReenter(&e, DIRECT);
    return kv_run_export_cases(&e, KV_CASE_REENTER, &run);
#endif
}

int __stdcall start(void) {
    int failed;

    kv_install_crash_filter();
    if (export_cases()) return 99;
    failed = utilities();
    if (failed) return failed;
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
        failed = kv_base91_round_trips(KVbasE91Encode, KVbasE91EncodeW, KVbasE91Decode, KVbasE91DecodeW);
        if (failed) return failed;
    }
#endif
    if (!kv_crash_filter_installed()) return 90;
    {
        static const char passed[] = "all checks passed\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), passed, sizeof passed - 1, &written, 0);
    }
    return 0;
}
