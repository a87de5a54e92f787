/*
 * The crash net of every Windows test program, C and C++ alike: installed
 * first in main, it turns an unhandled exception into one line on stderr
 * ("Unhandled exception 0x... at 0x...") and a failing exit code. Under Wine
 * an unhandled fault hands control to the debugger, and the process can then
 * end with status 0, so a crashing test would pass.
 *
 * A top-level filter rather than a vectored handler: a vectored handler sees
 * every first-chance exception, also those that Wine's own code raises and
 * handles (RPC, debug output, probing reads), while this filter runs only
 * when nothing handled the fault: an overrun into a guard page, a wild read.
 *
 * The filter runs on the faulting thread, which may hold the heap or stdio
 * locks, so it uses neither: its text goes straight to the stderr handle and
 * the process ends through TerminateProcess.
 */
#ifndef KV_TESTS_CRASH_FILTER_H
#define KV_TESTS_CRASH_FILTER_H

#ifdef KV_CRASH_FILTER_NO_SDK
/* The MSVC-ABI kit host is built with no SDK headers at all: the little of
 * kernel32 that the filter uses. */
typedef unsigned long DWORD;
typedef long LONG;
#ifdef _WIN64
typedef unsigned long long ULONG_PTR; /* pointer-sized: long stays 32-bit on x64 */
#else
typedef unsigned long ULONG_PTR;
#endif
typedef int BOOL;
typedef void *HANDLE;
typedef struct _EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    struct _EXCEPTION_RECORD *ExceptionRecord;
    void *ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[15];
} EXCEPTION_RECORD;
typedef struct {
    EXCEPTION_RECORD *ExceptionRecord;
    void *ContextRecord;
} EXCEPTION_POINTERS;
typedef LONG(__stdcall *LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS *);
#define WINAPI __stdcall
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005UL
#define EXCEPTION_EXECUTE_HANDLER 1
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD);
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE, const void *, DWORD, DWORD *, void *);
__declspec(dllimport) HANDLE WINAPI GetCurrentProcess(void);
__declspec(dllimport) BOOL WINAPI TerminateProcess(HANDLE, unsigned);
__declspec(dllimport) LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER);
#else
#include <windows.h>
#endif

/* A fixed code whose low byte is non-zero: Wine passes only that byte on to
 * the Unix parent. */
#define KV_CRASH_EXIT_CODE 99

/* What was running, for the report; points at memory that lives to the end. */
static const char *volatile kv_crash_context;

static inline void kv_crash_write(const char *text) {
    DWORD length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, length, &written, 0);
}

static inline char *kv_crash_append(char *out, const char *text) {
    while (*text) *out++ = *text++;
    return out;
}

static inline char *kv_crash_hex(char *out, ULONG_PTR value) {
    int shift;
    *out++ = '0';
    *out++ = 'x';
    for (shift = (int)sizeof value * 8 - 4; shift >= 0; shift -= 4) *out++ = "0123456789ABCDEF"[(value >> shift) & 15];
    return out;
}

static inline LONG WINAPI kv_crash_filter(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    const char *context = kv_crash_context;
    char line[256];
    char *out = kv_crash_append(line, "\nUnhandled exception ");
    out = kv_crash_hex(out, record->ExceptionCode);
    out = kv_crash_append(out, " at ");
    out = kv_crash_hex(out, (ULONG_PTR)record->ExceptionAddress);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        out = kv_crash_append(out, record->ExceptionInformation[0] == 1   ? ", writing "
                                   : record->ExceptionInformation[0] == 8 ? ", executing "
                                                                          : ", reading ");
        out = kv_crash_hex(out, record->ExceptionInformation[1]);
    }
    *out = '\0';
    kv_crash_write(line);
    if (context) {
        kv_crash_write(" during ");
        kv_crash_write(context);
    }
    kv_crash_write("\n");
    TerminateProcess(GetCurrentProcess(), KV_CRASH_EXIT_CODE);
    return EXCEPTION_EXECUTE_HANDLER;
}

static inline void kv_install_crash_filter(void) {
    SetUnhandledExceptionFilter(kv_crash_filter);
}

/* True while the filter is still the process's: a library that installs its
 * own during the run would silently switch the net off. */
static inline int kv_crash_filter_installed(void) {
    LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(kv_crash_filter);
    return current == kv_crash_filter;
}

#endif
