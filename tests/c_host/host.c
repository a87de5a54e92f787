/*
 * A plain C host, written the way a host developer would write one: it
 * includes only kavrolin.h and the Windows headers, links against one DLL's
 * import library (lib<Dll>.dll.a) and calls every export of that DLL directly.
 * A wrong decoration in the import library fails the link; a wrong calling
 * convention or argument order in the header shows up as a wrong result.
 *
 * Every export runs the cases of tests/frame/export_cases.tsv (kv_export_cases.h);
 * the checks below are what a table of calls cannot say (an object's
 * reference count, long round trips through every coder).
 *
 * Built once per DLL; KV_HOST_CODECS marks the build against KavrolinMisc.
 * Prints each failed check and exits 1 if there was one.
 */
#define COBJMACROS
#include <windows.h>
#include <ole2.h>
#include <stdio.h>
#include <string.h>

#include <kavrolin.h>

#include "utils/byte_utility_cases.h"
#ifdef KV_HOST_CODECS
#include "c_host/base91_round_trips.h"
#endif
#include "harness/crash_filter.h"
#include "kv_export_cases.h"

static int failures;

static void say(void *context, const char *line) {
    (void)context;
    fprintf(stderr, "%s\n", line);
}

/* An export by its import: the address the import library resolves. */
#define DIRECT(type, name) (&name)

static void export_cases(void) {
    struct kv_case_exports e;
    struct kv_case_run run;
    kv_case_exports_clear(&e);
#ifdef KV_HOST_CODECS
    kv_case_init(&run, "Misc", say, NULL, 0);
    KV_CASE_EXPORTS_KavrolinMisc(&e, DIRECT);
    failures += kv_run_export_cases(&e, KV_CASE_MISC, &run);
#else
    kv_case_init(&run, "Reenter", say, NULL, 0);
    KV_CASE_EXPORTS_KavrolinReenter(&e, DIRECT);
    failures += kv_run_export_cases(&e, KV_CASE_REENTER, &run);
#endif
}

static void check_eq(long long expected, long long actual, const char *what, int line) {
    if (expected != actual) {
        fprintf(stderr, "host.c:%d: %s: expected %lld, got %lld\n", line, what, expected, actual);
        ++failures;
    }
}
#define CHECK_EQ(expected, actual) check_eq((expected), (actual), #actual, __LINE__)
#define CHECK_MEM(expected, actual, n) \
    check_eq(0, memcmp((expected), (actual), (n)) != 0, "bytes of " #actual, __LINE__)

static void utilities(void) {
    size_t i, k;
    for (i = 0; i < KV_STEP_CASE_COUNT; ++i) {
        const struct kv_step_case *c = &kv_step_cases[i];
        uint8_t up[4], down[4];
        memcpy(up, c->before, 4);
        memcpy(down, c->before, 4);
        KVIncrement32(up);
        KVDecrement32(down);
        CHECK_MEM(c->incremented, up, 4);
        CHECK_MEM(c->decremented, down, 4);
    }
    for (i = 0; i < KV_PAD_CASE_COUNT; ++i) {
        const struct kv_pad_case *c = &kv_pad_cases[i];
        KVWCHAR dest[KV_PAD_ROOM];
        for (k = 0; k < KV_PAD_ROOM; ++k) dest[k] = KV_PAD_UNTOUCHED;
        KVPadCharsToW(dest, c->source, c->count);
        for (k = 0; k < KV_PAD_ROOM; ++k) CHECK_EQ(k < c->count ? c->widened[k] : KV_PAD_UNTOUCHED, dest[k]);
    }
}

static void probe(void) {
    CLSID clsid;
    IDispatch *dictionary = NULL;
    HRESULT hr = CoInitialize(NULL);
    CHECK_EQ(1, SUCCEEDED(hr));
    hr = CLSIDFromProgID(L"Scripting.Dictionary", &clsid);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IDispatch, (void **)&dictionary);
    }
    CHECK_EQ(S_OK, hr);
    if (dictionary) {
        CHECK_EQ(-1, KVTestPropertyAvailable(dictionary, "Count"));
        CHECK_EQ(0, KVTestPropertyAvailable(dictionary, "count"));   /* case-sensitive */
        CHECK_EQ(0, KVTestPropertyAvailable(dictionary, "RemoveAll")); /* a method */
        CHECK_EQ(2, IDispatch_AddRef(dictionary)); /* the probes gave theirs back */
        IDispatch_Release(dictionary);
        IDispatch_Release(dictionary);
    }
    CHECK_EQ(0, KVTestPropertyAvailable(NULL, "Count"));
    if (SUCCEEDED(hr)) CoUninitialize();
}

/* Replaces the content of the file at `path`. */
static int write_file(const WCHAR *path, const void *bytes, DWORD size) {
    DWORD written = 0;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    WriteFile(file, bytes, size, &written, NULL);
    CloseHandle(file);
    return written == size;
}

static void orientation(void) {
    /* SOI, then APP1 of length 34: "Exif\0\0", a big-endian TIFF header with
     * IFD0 at 8, one entry Orientation SHORT 1 = 6, next-IFD link 0. */
    static const uint8_t jpeg[] = {
        0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
        'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
        0x00, 0x01,
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00};
    static const char text[] = "not a JPEG";
    WCHAR dir[MAX_PATH], path[MAX_PATH];

    CHECK_EQ(1, GetTempPathW(MAX_PATH, dir) && GetTempFileNameW(dir, L"kvh", 0, path));
    CHECK_EQ(1, write_file(path, jpeg, sizeof jpeg));
    CHECK_EQ(6, KVJpegOrientationW(path));
    CHECK_EQ(1, write_file(path, text, sizeof text - 1));
    CHECK_EQ(KV_EXIF_NOT_JPEG, KVJpegOrientationW(path));
    DeleteFileW(path);
    CHECK_EQ(KV_EXIF_FILE_ERROR, KVJpegOrientationW(path)); /* now missing */
}

#ifdef KV_HOST_CODECS
static void base91(void) {
    char text[16];
    KVWCHAR wide[16];
    const KVWCHAR wide_expected[5] = {'f', 'P', 'N', 'K', 'd'};
    uint8_t bytes[16];
    int32_t capacity = KVbasE91EncodeBound(4);

    CHECK_EQ(7, capacity);
    CHECK_EQ(5, KVbasE91Encode(text, capacity, "test", 4));
    CHECK_MEM("fPNKd", text, 5);
    CHECK_EQ(-1, KVbasE91Encode(text, capacity - 1, "test", 4));
    CHECK_EQ(5, KVbasE91EncodeW(wide, capacity, "test", 4));
    CHECK_MEM(wide_expected, wide, sizeof wide_expected);

    capacity = KVbasE91DecodeBound(5);
    CHECK_EQ(6, capacity);
    CHECK_EQ(4, KVbasE91Decode(bytes, capacity, "fPNKd", 5));
    CHECK_MEM("test", bytes, 4);
    CHECK_EQ(-1, KVbasE91Decode(bytes, capacity - 1, "fPNKd", 5));
    memset(bytes, 0, sizeof bytes);
    CHECK_EQ(4, KVbasE91DecodeW(bytes, capacity, wide_expected, 5));
    CHECK_MEM("test", bytes, 4);
    CHECK_EQ(0, kv_base91_round_trips(KVbasE91Encode, KVbasE91EncodeW, KVbasE91Decode, KVbasE91DecodeW));
}


static void compression(void) {
    static const uint8_t empty_stream[8] = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    static const char source[] = "host host host host host host host host";
    const uint32_t n = sizeof source - 1;
    uint8_t packed[128];
    char unpacked[64];
    int32_t length;

    CHECK_EQ(13, KVCompressBound(0));
    CHECK_EQ(8, KVCompress(packed, KVCompressBound(0), source, 0));
    CHECK_MEM(empty_stream, packed, sizeof empty_stream);

    length = KVCompress(packed, KVCompressBound(n), source, n);
    CHECK_EQ(1, length > 0 && length < (int32_t)n);
    CHECK_EQ(n, KVUncompress(unpacked, sizeof unpacked, packed, (uint32_t)length));
    CHECK_MEM(source, unpacked, n);
    CHECK_EQ(-1, KVUncompress(unpacked, n - 1, packed, (uint32_t)length));
    CHECK_EQ(-1, KVUncompress(unpacked, sizeof unpacked, source, n)); /* not a stream */
}
#endif /* KV_HOST_CODECS */

int main(void) {
    kv_install_crash_filter();
    export_cases();
    utilities();
    probe();
    orientation();
#ifdef KV_HOST_CODECS
    base91();
    compression();
#endif
    if (!kv_crash_filter_installed()) {
        fprintf(stderr, "the crash filter was replaced during the run\n");
        ++failures;
    }
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("all checks passed");
    return 0;
}
