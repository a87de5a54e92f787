// Hosts of the plug-in kind load and unload DLLs all day: each DLL, loaded,
// called (every export family) and unloaded hundreds of times, leaves the
// process with the handles, TLS slots and committed memory it had after the
// first cycle, and is really gone after each unload. The test builds loaded
// here count their blocks and strings exactly (harness/checked_heap.h): one small
// block left behind per probe fails, far below the committed-memory slack.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "exif/exif_cases.h"
#include "support/com_apartment.h"
#include "harness/checked_heap.h"
#include "frame/dll_footprint.h"

namespace {

constexpr int kCycles = 500;
// Growth allowed after the first cycle, which may set up what the process
// keeps once (COM's and the type library caches). A leak of one handle, one
// slot or a hundred bytes a cycle is far beyond it.
constexpr DWORD kHandleSlack = 2;
constexpr uint64_t kMemorySlack = 48 * 1024;

// One load, a call of every family, one unload. False when a result was wrong
// or the module stayed mapped.
bool Cycle(const wchar_t* name, IDispatch* dictionary, const std::wstring& jpeg, const std::vector<uint8_t>& block) {
    kv::UniqueModule module(::LoadLibraryW(name));
    if (!module) return false;
    bool right;
    {
        const kvtest::Exports dll(module.get());
        std::vector<uint8_t> packed, unpacked;
        right = kvtest::ProbeOnce(dll, dictionary) && kvtest::OrientationOnce(dll, jpeg, 6) &&
                kvtest::UtilitiesOnce(dll);
        if (dll.hasCodecs()) {
            right = right && kvtest::Base91Once(dll) && kvtest::CompressionOnce(dll, block, packed, unpacked);
        }
    }
    module.reset();
    return right && ::GetModuleHandleW(name) == nullptr;
}

TEST(Lifecycle, LoadAndUnloadLeaveNothingBehind) {
    // The test holds its own apartment, so the DLLs' CoInitialize at load and
    // CoUninitialize at unload nest inside it and the dictionary lives on.
    const kv::ComApartment apartment;
    ASSERT_TRUE(apartment.initialised());
    const kv::ComPtr<IDispatch> dictionary = kvtest::NewDictionary();
    ASSERT_TRUE(dictionary);
    const kvtest::TempFile jpeg(kvtest::exif::ExifJpeg());
    std::vector<uint8_t> block(64 * 1024);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));

    struct Dll {
        const wchar_t* file;
        const char* label;
    };
    for (const Dll& dll : {Dll{L"KavrolinMisc.dll", "KavrolinMisc"}, Dll{L"KavrolinReenter.dll", "KavrolinReenter"}}) {
        SCOPED_TRACE(dll.label);
        const wchar_t* name = dll.file;
        ASSERT_TRUE(Cycle(name, dictionary.get(), jpeg.path(), block));
        ASSERT_TRUE(kvtest::HeapInUse()) << "the test builds of the DLLs are loaded";
        const kvtest::Footprint first = kvtest::Measure();
        const kvtest::HeapCounts heapFirst = kvtest::HeapNow();
        int wrong = 0;
        for (int i = 1; i < kCycles; ++i) wrong += !Cycle(name, dictionary.get(), jpeg.path(), block);
        const kvtest::Footprint last = kvtest::Measure();
        const kvtest::HeapCounts heapLast = kvtest::HeapNow();
        EXPECT_EQ(heapFirst.blocks, heapLast.blocks) << "blocks left live over " << kCycles - 1 << " cycles";
        EXPECT_EQ(heapFirst.strings, heapLast.strings) << "strings left live over " << kCycles - 1 << " cycles";

        EXPECT_EQ(0, wrong) << "cycles with a wrong result or a module left loaded";
        EXPECT_LE(last.handles, first.handles + kHandleSlack) << "handles after the first cycle " << first.handles;
        EXPECT_EQ(first.firstFreeTls, last.firstFreeTls) << "first free TLS slot";
        EXPECT_LE(last.privateBytes, first.privateBytes + kMemorySlack)
            << "committed private bytes after the first cycle " << first.privateBytes;
    }
}

}  // namespace
