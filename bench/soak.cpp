// Soak: each export family called a set number of times through the real
// DLLs, with the process's handles, first free TLS slot and committed private
// memory printed before (after a short warm-up) and after. Nothing may grow.
//
// Run under Wine from the directory that holds the DLLs:
//   tools/wine-run build/x86-hosts/bin/soak.exe [divisor]
// A divisor divides every count, for a quick run.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "exif/exif_cases.h"
#include "codec/random_bytes.h"
#include "support/com_apartment.h"
#include "frame/dll_footprint.h"

namespace {

using kvtest::Exports;
using kvtest::Footprint;

double Seconds() {
    LARGE_INTEGER frequency, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Runs `once` `count` times after a warm-up of a few calls and prints the
// footprint around the counted calls and the number of wrong answers.
template <typename Once>
bool Soak(const char* family, long count, Once once) {
    for (int i = 0; i < 10; ++i) once();
    long wrong = 0;
    const Footprint before = kvtest::Measure();
    const double start = Seconds();
    for (long i = 0; i < count; ++i) wrong += !once();
    const double seconds = Seconds() - start;
    const Footprint after = kvtest::Measure();
    const bool grew = after.handles > before.handles || after.firstFreeTls != before.firstFreeTls ||
                      after.privateBytes > before.privateBytes + 64 * 1024;
    std::printf("%-30s %9ld %7.1f s   %5lu -> %-5lu   %4lu -> %-4lu   %8llu -> %-8llu %6ld%s\n", family, count,
                seconds, before.handles, after.handles, before.firstFreeTls, after.firstFreeTls,
                static_cast<unsigned long long>(before.privateBytes / 1024),
                static_cast<unsigned long long>(after.privateBytes / 1024), wrong, grew ? "  GREW" : "");
    return wrong == 0 && !grew;
}

// One load, a call of every family the DLL has, one unload.
bool Cycle(const wchar_t* name, IDispatch* dictionary, const std::wstring& jpeg) {
    static const std::vector<uint8_t> block(4096, 0x5A);
    kv::UniqueModule module(::LoadLibraryW(name));
    if (!module) return false;
    bool right;
    {
        const Exports dll(module.get());
        std::vector<uint8_t> packed, unpacked;
        right = kvtest::ProbeOnce(dll, dictionary) && kvtest::OrientationOnce(dll, jpeg, 6) &&
                kvtest::UtilitiesOnce(dll) &&
                (!dll.hasCodecs() || (kvtest::Base91Once(dll) && kvtest::CompressionOnce(dll, block, packed, unpacked)));
    }
    module.reset();
    return right && ::GetModuleHandleW(name) == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const long divisor = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1;
    const kv::ComApartment apartment;
    if (!apartment.initialised()) return 2;
    const kv::ComPtr<IDispatch> dictionary = kvtest::NewDictionary();
    const kvtest::TempFile jpeg(kvtest::exif::ExifJpeg());
    if (!dictionary || jpeg.path().empty()) {
        std::fprintf(stderr, "soak: no Scripting.Dictionary or no temporary file\n");
        return 2;
    }
    // 1 MiB that compresses about 3.5:1: runs of one letter, then random bytes.
    std::vector<uint8_t> mebibyte(1 << 20);
    const std::vector<uint8_t> noise = kvtest::RandomBytes(mebibyte.size(), 12345);
    for (size_t i = 0; i < mebibyte.size(); ++i) {
        mebibyte[i] = i % 64 < 48 ? static_cast<uint8_t>('a' + (i / 64) % 26) : noise[i];
    }
    std::vector<uint8_t> packed, unpacked;

    std::printf("%-30s %9s %9s   %-14s %-14s %-22s %6s\n", "family", "calls", "time", "handles", "TLS slot",
                "committed private KiB", "wrong");
    bool clean = true;
    {
        const kv::UniqueModule module(::LoadLibraryW(L"KavrolinMisc.dll"));
        if (!module) return 2;
        const Exports dll(module.get());
        clean &= Soak("probe (Scripting.Dictionary)", 200000 / divisor,
                      [&] { return kvtest::ProbeOnce(dll, dictionary.get()); });
        clean &= Soak("orientation read", 100000 / divisor,
                      [&] { return kvtest::OrientationOnce(dll, jpeg.path(), 6); });
        clean &= Soak("compress + uncompress 1 MiB", 10000 / divisor,
                      [&] { return kvtest::CompressionOnce(dll, mebibyte, packed, unpacked); });
        clean &= Soak("basE91 round trips (4 coders)", 1000000 / divisor, [&] { return kvtest::Base91Once(dll); });
        clean &= Soak("byte utilities", 1000000 / divisor, [&] { return kvtest::UtilitiesOnce(dll); });
    }
    clean &= Soak("load/unload KavrolinMisc", 2000 / divisor,
                  [&] { return Cycle(L"KavrolinMisc.dll", dictionary.get(), jpeg.path()); });
    clean &= Soak("load/unload KavrolinReenter", 2000 / divisor,
                  [&] { return Cycle(L"KavrolinReenter.dll", dictionary.get(), jpeg.path()); });

    std::printf("%s\n", clean ? "no growth, no wrong answer" : "GROWTH OR WRONG ANSWERS");
    return clean ? 0 : 1;
}
