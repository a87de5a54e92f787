// KVJpegOrientationW of each DLL beside the bare file access it is built on
// (CreateFileW, one ReadFile of 32768 bytes, CloseHandle) on the same file,
// under Wine. Rounds alternate between the two so that drift hits both;
// the figure is the best round of each, in microseconds per call. Other
// builds of either DLL named on the command line (copied under other file
// names) are timed the same way:
//   exif_win_bench.exe [other.dll ...]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bind_export.h"
#include "support/unique_any.h"

namespace {

using OrientationFn = int32_t(WINAPI*)(const wchar_t*);

double Now() {
    LARGE_INTEGER t, f;
    ::QueryPerformanceCounter(&t);
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

int32_t BareAccess(const wchar_t* path) {
    const kv::UniqueFile h(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return -2;
    uint8_t window[32768];
    DWORD got = 0;
    return ::ReadFile(h.get(), window, sizeof window, &got, nullptr) ? static_cast<int32_t>(got) : -2;
}

template <typename Fn>
double UsPerCall(Fn fn, const wchar_t* path, int calls) {
    volatile int32_t sink = 0;
    const double start = Now();
    for (int i = 0; i < calls; ++i) sink = sink + fn(path);
    return (Now() - start) * 1e6 / calls;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string narrow = KV_EXIF_DATA_DIR "/orientation6-le.jpg";
    const std::wstring path(narrow.begin(), narrow.end());
    // Both DLLs beside the program, then any other build named (copied
    // under another file name), each against the bare access in its rounds.
    std::vector<const wchar_t*> dlls = {L"KavrolinMisc.dll", L"KavrolinReenter.dll"};
    dlls.insert(dlls.end(), argv + 1, argv + argc);
    std::printf("%-20s %10s %10s %8s\n", "DLL", "export us", "bare us", "ratio");
    for (const wchar_t* dll : dlls) {
        const kv::UniqueModule module(::LoadLibraryW(dll));
        const auto orientation = kv::BindExport<OrientationFn>(module.get(), "KVJpegOrientationW");
        if (orientation == nullptr || orientation(path.c_str()) != 6 || BareAccess(path.c_str()) <= 0) {
            std::printf("cannot load %ls or read the file\n", dll);
            return 1;
        }
        double exported = 1e300, bare = 1e300;
        for (int round = 0; round < 9; ++round) {
            exported = std::min(exported, UsPerCall(orientation, path.c_str(), 2000));
            bare = std::min(bare, UsPerCall(BareAccess, path.c_str(), 2000));
        }
        std::printf("%-20ls %10.2f %10.2f %8.3f\n", dll, exported, bare, exported / bare);
    }
    return 0;
}
