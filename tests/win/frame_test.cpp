// Both DLLs as a host sees them: names, calling convention, imports, load and
// unload, and the byte utilities called through the export table.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "win/dll_under_test.h"
#include "win/expected_exports.h"

namespace {

using kvtest::ExportSpec;
using kvtest::Library;

// Pairs a DLL's file name with the function that returns its expected exports. Keeping the
// function and not the table means the table is built on the first call inside a test, so nothing
// here depends on the order of static initialisation.
struct DllCase {
    const wchar_t* file;
    const std::vector<ExportSpec>& (*exports)();
};

// The export and utility tests loop over this list, so a DLL added here gets their name, import,
// stack and byte checks. The load and unload test names its two DLLs itself.
const DllCase kDlls[] = {
    {kvtest::kMiscDll, kvtest::MiscExports},
    {kvtest::kReenterDll, kvtest::ReenterExports},
};

// Keeps only the low byte of each unit up to the terminator, so it is exact for ASCII names and
// lossy for others.
std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; *w; ++w) s.push_back(static_cast<char>(*w));
    return s;
}

// Comparing whole sets fails in both directions, on a missing export and on an extra one.
TEST(Exports, ExactlyTheExpectedUndecoratedNames) {
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        ASSERT_TRUE(lib) << "LoadLibraryW failed, error " << ::GetLastError();
        std::set<std::string> expected;
        for (const auto& e : dll.exports()) expected.insert(e.name);
        const auto names = kvtest::ExportedNames(lib.get());
        const std::set<std::string> actual(names.begin(), names.end());
        EXPECT_EQ(expected, actual);
        // A set drops repeats, so a name listed twice shows only as a difference between the two
        // sizes.
        EXPECT_EQ(names.size(), actual.size()) << "a name is exported twice";
    }
}

TEST(Exports, DecoratedFormsAreAbsent) {
    for (const auto& dll : kDlls) {
        Library lib(dll.file);
        ASSERT_TRUE(lib);
        for (const auto& e : dll.exports()) {
            const std::string name = e.name;
            // A stdcall suffix counts argument bytes: KVPadCharsToW with 3 arguments would be
            // decorated as _KVPadCharsToW@12.
            const std::string bytes = std::to_string(4 * e.argCount);
            for (const std::string& decorated :
                 {"_" + name, name + "@" + bytes, "_" + name + "@" + bytes}) {
                EXPECT_EQ(nullptr, lib.raw(decorated.c_str())) << decorated;
            }
            // The plain name must resolve through the same lookup, otherwise the null results
            // above would prove nothing.
            EXPECT_NE(nullptr, lib.raw(e.name)) << e.name;
        }
    }
}

TEST(Exports, ImportOnlySystemDlls) {
    // What a host can rely on finding on any Windows: no libstdc++, libgcc or
    // winpthread DLL beside ours.
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "ole32.dll",
                                          "oleaut32.dll", "user32.dll", "advapi32.dll"};
    for (const auto& dll : kDlls) {
        Library lib(dll.file);
        ASSERT_TRUE(lib);
        // Taken by value because the name is lowercased in place; import tables do not agree on
        // letter case, and the set holds lower case.
        for (std::string name : kvtest::ImportedDlls(lib.get())) {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // rfind with position 0 matches at the start only. API set names are resolved by the
            // loader to system DLLs, so the whole prefix is accepted.
            const bool api_set = name.rfind("api-ms-win-", 0) == 0;
            EXPECT_TRUE(api_set || system.count(name)) << Narrow(dll.file) << " imports " << name;
        }
    }
}

// Safe arguments for one call of each export, to watch the stack discipline.
struct ProbeCall {
    const char* name;
    std::vector<uint32_t> args;
};

// Targets for the probe calls. They are globals because ProbeCalls returns bare addresses that
// must still be valid when the calls are made. The capacities in the table must not exceed these
// array sizes.
uint8_t g_byte = 7;
uint8_t g_bytes[4] = {1, 2, 3, 4};
wchar_t g_wide[4];
char g_codecText[16];
wchar_t g_codecWide[16];
uint8_t g_codecBytes[64];
// A complete stream for no data, so KVUncompress can be probed without calling KVCompress first.
const uint8_t kEmptyZlibStream[8] = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

// One row per export, arguments in declaration order. A new export needs a row here as well as in
// the expected table, or the stack test stops with an assertion.
std::vector<ProbeCall> ProbeCalls() {
    // Each argument fills one 32-bit stack slot; the narrowing loses nothing only where pointers
    // are 32 bits wide.
    const auto addr = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    return {
        {"KVIncrement32", {addr(&g_byte)}},
        {"KVDecrement32", {addr(&g_byte)}},
        {"KVPadCharsToW", {addr(g_wide), addr(g_bytes), 4}},
        {"KVJpegOrientationW", {addr(L"Z:\\no\\such\\dir\\photo.jpg")}},
        {"KVTestPropertyAvailable", {0, addr("Count")}},
        {"KVbasE91EncodeBound", {4}},
        {"KVbasE91DecodeBound", {5}},
        {"KVbasE91Encode", {addr(g_codecText), 16, addr(g_bytes), 4}},
        {"KVbasE91EncodeW", {addr(g_codecWide), 16, addr(g_bytes), 4}},
        {"KVbasE91Decode", {addr(g_codecBytes), 16, addr("fPNKd"), 5}},
        {"KVbasE91DecodeW", {addr(g_codecBytes), 16, addr(L"fPNKd"), 5}},
        {"KVCompressBound", {4}},
        {"KVCompress", {addr(g_codecBytes), 64, addr(g_bytes), 4}},
        {"KVUncompress", {addr(g_codecBytes), 64, addr(kEmptyZlibStream), 8}},
    };
}

// The probe itself: a caller-cleans function leaves its arguments behind.
extern "C" __attribute__((cdecl, noinline)) uint32_t CdeclTwo(uint32_t a, uint32_t b) { return a + b; }

// Control for the test below: two cdecl arguments must be reported as 2 * 4 = 8 bytes left. A
// probe that answered 0 for everything would otherwise let the next test pass without measuring
// anything.
TEST(Exports, StackProbeSeesCallerCleanup) {
    const uint32_t args[2] = {40, 2};
    uint32_t result = 0;
    EXPECT_EQ(8u, StackProbeCall(reinterpret_cast<const void*>(&CdeclTwo), args, 2, &result));
    EXPECT_EQ(42u, result);
}

TEST(Exports, CalleeRemovesFourBytesPerArgument) {
    const auto calls = ProbeCalls();
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        ASSERT_TRUE(lib);
        for (const auto& spec : dll.exports()) {
            const auto call = std::find_if(calls.begin(), calls.end(), [&](const ProbeCall& c) {
                return std::strcmp(c.name, spec.name) == 0;
            });
            ASSERT_NE(call, calls.end()) << "no probe arguments for " << spec.name;
            // Checked before the call, since a wrong number of pushed arguments would make the
            // leftover byte count meaningless.
            ASSERT_EQ(spec.argCount, call->args.size()) << spec.name;
            // Not compared with anything: this test looks at the stack alone.
            uint32_t result = 0;
            const uint32_t left = StackProbeCall(reinterpret_cast<const void*>(lib.raw(spec.name)),
                                                 call->args.data(),
                                                 static_cast<uint32_t>(call->args.size()), &result);
            EXPECT_EQ(0u, left) << spec.name << " left " << left << " bytes on the stack";
        }
    }
}

// Returns at once; it is the start and end of the thread that matter, not its work.
DWORD WINAPI NoOpThread(LPVOID) { return 0; }

TEST(Lifecycle, LoadUnloadCyclesAndThreadNotifications) {
    // Both Library objects go out of scope at the end of each round and give up their references,
    // so the next round goes through loading again.
    for (int round = 0; round < 20; ++round) {
        Library misc(kvtest::kMiscDll);
        Library reenter(kvtest::kReenterDll);
        ASSERT_TRUE(misc) << round;
        ASSERT_TRUE(reenter) << round;
        // A thread started and ended while loaded delivers thread attach and
        // detach to both entry points.
        HANDLE thread = ::CreateThread(nullptr, 0, NoOpThread, nullptr, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        // The limit of 10 seconds turns an entry point that blocks the thread into a failure
        // instead of a hang.
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread, 10000));
        ::CloseHandle(thread);
    }
}

using ByteFn = void(WINAPI*)(uint8_t*);
using PadFn = void(WINAPI*)(wchar_t*, const uint8_t*, uint32_t);

TEST(Utilities, ByteStepsThroughBothDlls) {
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        auto inc = lib.proc<ByteFn>("KVIncrement32");
        auto dec = lib.proc<ByteFn>("KVDecrement32");
        ASSERT_TRUE(inc && dec);

        // FF wraps to 00 and the 01 beside it stays, giving 00 01 00 00 = 256. A true 32-bit
        // increment would give 512.
        uint32_t v511 = 511;  // FF 01 00 00
        inc(reinterpret_cast<uint8_t*>(&v511));
        EXPECT_EQ(256u, v511) << "no carry into the next byte";

        // 00 wraps to FF beside an untouched 01, which reads as 511; a true 32-bit decrement would
        // give 255.
        uint32_t v256 = 256;  // 00 01 00 00
        dec(reinterpret_cast<uint8_t*>(&v256));
        EXPECT_EQ(511u, v256) << "no borrow from the next byte";

        alignas(4) uint8_t row[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        inc(&row[3]);  // not a multiple of 4
        const uint8_t expected[8] = {9, 9, 9, 10, 9, 9, 9, 9};
        EXPECT_EQ(0, std::memcmp(row, expected, sizeof row));
    }
}

TEST(Utilities, PadCharsThroughBothDlls) {
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        auto pad = lib.proc<PadFn>("KVPadCharsToW");
        ASSERT_TRUE(pad);

        // The NUL in the middle must not end the copy, and E9 has its top bit set, so sign
        // extension would show as FFE9 instead of 00E9.
        const uint8_t source[3] = {0x41, 0x00, 0xE9};
        // The filler lies past the three units written, so a terminator would overwrite dest[3].
        wchar_t dest[5] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
        pad(dest, source, 3);
        EXPECT_EQ(0x0041, dest[0]);
        EXPECT_EQ(0x0000, dest[1]);
        EXPECT_EQ(0x00E9, dest[2]);
        EXPECT_EQ(0xBEEF, dest[3]) << "no terminator";

        // Count 0: neither buffer is touched; a no-access page proves it.
        void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
        ASSERT_NE(nullptr, page);
        // Any read or write through this page raises an access violation, so returning from the
        // call is itself the check.
        pad(static_cast<wchar_t*>(page), static_cast<const uint8_t*>(page), 0);
        ::VirtualFree(page, 0, MEM_RELEASE);
    }
}

}  // namespace
