/*
 * What the export cases (tests/frame/export_cases.tsv, written out as C by
 * tools/export_cases.py into kv_export_cases.h) need from the host that runs
 * them: buffers filled and compared, temporary files, automation objects,
 * and each case's answer line, the same in every host:
 *
 *   case <export> <case> [<DLL>] = <result> <buffer>=<bytes>:<FNV-1a> ...
 *
 * (the result "-" for a void export; every output and byte buffer with its
 * whole room and guard). C89 and C++, and freestanding for the MSVC-ABI host
 * (KV_CRASH_FILTER_NO_SDK: no SDK headers and no C run time, so no library
 * call: the few Windows functions are declared here).
 */
#ifndef KV_TESTS_CASE_HOST_H
#define KV_TESTS_CASE_HOST_H

#include <kavrolin.h>

#ifdef KV_CRASH_FILTER_NO_SDK
#define KV_CASE_WINAPI(type) __declspec(dllimport) type __stdcall
#ifdef __cplusplus
extern "C" {
#endif
struct kv_case_guid {
    unsigned long a;
    unsigned short b, c;
    unsigned char d[8];
};
KV_CASE_WINAPI(unsigned long) GetTempPathW(unsigned long size, KVWCHAR *buffer);
KV_CASE_WINAPI(unsigned) GetTempFileNameW(const KVWCHAR *dir, const KVWCHAR *prefix, unsigned unique,
                                          KVWCHAR *name);
KV_CASE_WINAPI(void *) CreateFileW(const KVWCHAR *name, unsigned long access, unsigned long share, void *security,
                                   unsigned long disposition, unsigned long flags, void *templ);
KV_CASE_WINAPI(int) WriteFile(void *file, const void *data, unsigned long n, unsigned long *written,
                              void *overlapped);
KV_CASE_WINAPI(int) CloseHandle(void *handle);
KV_CASE_WINAPI(int) DeleteFileW(const KVWCHAR *name);
KV_CASE_WINAPI(long) CoInitialize(void *reserved);
KV_CASE_WINAPI(void) CoUninitialize(void);
KV_CASE_WINAPI(long) CLSIDFromProgID(const KVWCHAR *progid, struct kv_case_guid *clsid);
KV_CASE_WINAPI(long) CoCreateInstance(const struct kv_case_guid *clsid, void *outer, unsigned long context,
                                      const struct kv_case_guid *iid, void **object);
#ifdef __cplusplus
}
#endif
typedef struct kv_case_guid kv_case_clsid;
#define KV_CASE_REF(guid) (&(guid))
#define KV_CASE_INVALID_HANDLE ((void *)-1)
#else
#include <windows.h>
#include <objbase.h>
typedef CLSID kv_case_clsid;
#ifdef __cplusplus
#define KV_CASE_REF(guid) (guid) /* the SDK's REFCLSID is a reference in C++ */
#else
#define KV_CASE_REF(guid) (&(guid))
#endif
#define KV_CASE_INVALID_HANDLE INVALID_HANDLE_VALUE
#endif

/* A host runs what it needs of the cases: the rest may go unused. */
#if defined(__GNUC__) || defined(__clang__)
#define KV_CASE_STATIC static __attribute__((unused))
#else
#define KV_CASE_STATIC static
#endif

#ifdef __cplusplus
#define KV_CASE_CAST(type, value) reinterpret_cast<type>(value)
#else
#define KV_CASE_CAST(type, value) ((type)(value))
#endif

/* Bytes past every output's room, which must keep the fill. */
#define KV_CASE_GUARD 16
#define KV_CASE_FILL 0xCC
#define KV_CASE_PATH 300

/* One host's run of the cases: where its lines go, and what failed. */
struct kv_case_run {
    const char *dll;  /* "Misc" or "Reenter", in the lines */
    void (*say)(void *context, const char *line);  /* one line, without its newline */
    void *context;
    int answers;      /* 1: say every case's answer line, not only failures */
    int failures;
    int failed;       /* the case under way failed */
    unsigned used;
    char line[400];
};

KV_CASE_STATIC void kv_case_init(struct kv_case_run *run, const char *dll, void (*say)(void *, const char *),
                         void *context, int answers) {
    run->dll = dll;
    run->say = say;
    run->context = context;
    run->answers = answers;
    run->failures = 0;
    run->failed = 0;
    run->used = 0;
    run->line[0] = 0;
}

KV_CASE_STATIC void kv_case_put(struct kv_case_run *run, const char *text) {
    while (*text && run->used + 1 < sizeof run->line) run->line[run->used++] = *text++;
    run->line[run->used] = 0;
}

KV_CASE_STATIC void kv_case_put_number(struct kv_case_run *run, unsigned long value, int is_signed) {
    char digits[12];
    int n = 0;
    if (is_signed && value >= 0x80000000ul) {
        kv_case_put(run, "-");
        value = (~value + 1) & 0xFFFFFFFFul;
    }
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    digits[n] = 0;
    while (n-- > 0) {
        char one[2];
        one[0] = digits[n];
        one[1] = 0;
        kv_case_put(run, one);
    }
}

KV_CASE_STATIC void kv_case_put_hex(struct kv_case_run *run, unsigned long value, int digits) {
    static const char hex[] = "0123456789abcdef";
    char text[9];
    int i;
    for (i = 0; i < digits; ++i) text[i] = hex[(value >> (4 * (digits - 1 - i))) & 15];
    text[digits] = 0;
    kv_case_put(run, text);
}

/* A failure's line at once; the case's answer line goes on from `keep`
 * characters (what follows them, the failure's detail, only in the failure). */
KV_CASE_STATIC void kv_case_fail_at(struct kv_case_run *run, unsigned keep, const char *what) {
    char answer[sizeof run->line], detail[sizeof run->line];
    unsigned i, n = 0;
    for (i = 0; i < keep; ++i) answer[i] = run->line[i];
    for (i = keep; i < run->used; ++i) detail[n++] = run->line[i];
    detail[n] = 0;
    run->used = keep;
    kv_case_put(run, " FAILED: ");
    kv_case_put(run, what);
    kv_case_put(run, detail);
    run->say(run->context, run->line);
    for (i = 0; i < keep; ++i) run->line[i] = answer[i];
    run->used = keep;
    run->line[keep] = 0;
    if (!run->failed) ++run->failures;
    run->failed = 1;
}

KV_CASE_STATIC void kv_case_fail(struct kv_case_run *run, const char *what, const char *detail) {
    unsigned keep = run->used;
    kv_case_put(run, detail);
    kv_case_fail_at(run, keep, what);
}

KV_CASE_STATIC void kv_case_begin(struct kv_case_run *run, const char *export_name, const char *case_name) {
    run->used = 0;
    run->failed = 0;
    kv_case_put(run, "case ");
    kv_case_put(run, export_name);
    kv_case_put(run, " ");
    kv_case_put(run, case_name);
    kv_case_put(run, " [");
    kv_case_put(run, run->dll);
    kv_case_put(run, "] =");
}

KV_CASE_STATIC void kv_case_end(struct kv_case_run *run) {
    if (run->answers) run->say(run->context, run->line);
}

KV_CASE_STATIC void kv_case_result(struct kv_case_run *run, unsigned long got, unsigned long want, int is_signed) {
    kv_case_put(run, " ");
    kv_case_put_number(run, got, is_signed);
    if ((got & 0xFFFFFFFFul) != (want & 0xFFFFFFFFul)) {
        unsigned at = run->used;
        kv_case_put(run, " (wanted ");
        kv_case_put_number(run, want, is_signed);
        kv_case_put(run, ")");
        kv_case_fail_at(run, at, "the result");
    }
}

KV_CASE_STATIC void kv_case_void(struct kv_case_run *run) { kv_case_put(run, " -"); }

KV_CASE_STATIC void kv_case_fill(void *buffer, unsigned n) {
    unsigned char *p = KV_CASE_CAST(unsigned char *, buffer);
    while (n--) *p++ = KV_CASE_FILL;
}

KV_CASE_STATIC void kv_case_copy(void *to, const void *from, unsigned n) {
    unsigned char *p = KV_CASE_CAST(unsigned char *, to);
    const unsigned char *q = KV_CASE_CAST(const unsigned char *, from);
    while (n--) *p++ = *q++;
}

KV_CASE_STATIC const char *kv_case_text(const uint8_t *bytes) { return KV_CASE_CAST(const char *, bytes); }

/*
 * A buffer after the call: `size` bytes in all, of which the first
 * `want_size` must be `want` and the rest the fill (a null `want`: not
 * checked, an answer only).
 */
KV_CASE_STATIC void kv_case_buffer(struct kv_case_run *run, const char *name, const void *buffer, unsigned size,
                           const uint8_t *want, unsigned want_size) {
    const unsigned char *p = KV_CASE_CAST(const unsigned char *, buffer);
    unsigned long h = 2166136261ul;
    unsigned i;
    for (i = 0; i < size; ++i) h = ((h ^ p[i]) * 16777619ul) & 0xFFFFFFFFul;
    kv_case_put(run, " ");
    kv_case_put(run, name);
    kv_case_put(run, "=");
    kv_case_put_number(run, size, 0);
    kv_case_put(run, ":");
    kv_case_put_hex(run, h, 8);
    if (!want) return;
    for (i = 0; i < size; ++i) {
        if (p[i] != (i < want_size ? want[i] : KV_CASE_FILL)) {
            unsigned at = run->used;
            kv_case_put(run, " (");
            kv_case_put(run, i < want_size ? "byte " : "written past its answer: byte ");
            kv_case_put_number(run, i, 0);
            kv_case_put(run, " is 0x");
            kv_case_put_hex(run, p[i], 2);
            kv_case_put(run, ")");
            kv_case_fail_at(run, at, name);
            return;
        }
    }
}

/* A temporary file holding `bytes`, its name in `path`; 0 when it cannot be made. */
KV_CASE_STATIC int kv_case_file(struct kv_case_run *run, KVWCHAR *path, const uint8_t *bytes, unsigned n) {
    static const KVWCHAR prefix[] = {'k', 'v', 'c', 0};
    KVWCHAR dir[KV_CASE_PATH];
    unsigned long written = 0;
    void *file;
    if (!GetTempPathW(KV_CASE_PATH - 20, dir) || !GetTempFileNameW(dir, prefix, 0, path)) {
        kv_case_fail(run, "no temporary file", "");
        return 0;
    }
    file = CreateFileW(path, 0x40000000ul /* GENERIC_WRITE */, 0, 0, 2 /* CREATE_ALWAYS */, 0, 0);
    if (file == KV_CASE_INVALID_HANDLE) {
        kv_case_fail(run, "the temporary file cannot be written", "");
        return 0;
    }
    if (n) WriteFile(file, bytes, n, &written, 0);
    CloseHandle(file);
    if (written != n) {
        kv_case_fail(run, "the temporary file cannot be written", "");
        return 0;
    }
    return 1;
}

/* The name of a file that is not there (made, then deleted). */
KV_CASE_STATIC int kv_case_missing(struct kv_case_run *run, KVWCHAR *path) {
    if (!kv_case_file(run, path, 0, 0)) return 0;
    DeleteFileW(path);
    return 1;
}

KV_CASE_STATIC void kv_case_unfile(const KVWCHAR *path) { DeleteFileW(path); }

/* IUnknown's Release, the one call the cases make on an object. */
struct kv_case_unknown;
struct kv_case_unknown_calls {
    long(__stdcall *query)(struct kv_case_unknown *self, const void *iid, void **out);
    unsigned long(__stdcall *add_ref)(struct kv_case_unknown *self);
    unsigned long(__stdcall *release)(struct kv_case_unknown *self);
};
struct kv_case_unknown {
    const struct kv_case_unknown_calls *calls;
};

/* An object of `progid` (ASCII) on this thread, or null (a failed case). */
KV_CASE_STATIC struct IDispatch *kv_case_object(struct kv_case_run *run, const char *progid, int *com) {
    static const kv_case_clsid dispatch = {0x00020400ul, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; /* IID_IDispatch */
    KVWCHAR name[64];
    kv_case_clsid clsid;
    void *object = 0;
    unsigned i;
    for (i = 0; progid[i] && i + 1 < sizeof name / sizeof name[0]; ++i) name[i] = (KVWCHAR)progid[i];
    name[i] = 0;
    *com = CoInitialize(0) >= 0;
    if (CLSIDFromProgID(name, &clsid) < 0 || CoCreateInstance(KV_CASE_REF(clsid), 0, 1 /* CLSCTX_INPROC_SERVER */,
                                                              KV_CASE_REF(dispatch), &object) < 0 || !object) {
        kv_case_fail(run, "cannot make ", progid);
        return 0;
    }
    return KV_CASE_CAST(struct IDispatch *, object);
}

KV_CASE_STATIC void kv_case_release(struct IDispatch *object, int com) {
    if (object) {
        struct kv_case_unknown *unknown = KV_CASE_CAST(struct kv_case_unknown *, object);
        unknown->calls->release(unknown);
    }
    if (com) CoUninitialize();
}

#endif /* KV_TESTS_CASE_HOST_H */
