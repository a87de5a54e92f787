// Both DLLs as a host sees them: names, calling convention, imports, load and
// unload, and the byte utilities called through the export table.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "kavrolin.h"
#include "support/scope_exit.h"
#include "support/unique_any.h"
#include "utils/byte_utility_cases.h"
#include "harness/dll_under_test.h"
#include "frame/expected_exports.h"
#include "harness/test_support.h"
#define KV_CASE_PROBES
#include "kv_export_cases.h"

namespace {

using kvtest::ExportRow;
using kvtest::Library;

struct DllCase {
    const wchar_t* file;
    const std::vector<ExportRow>& (*exports)();
};

const DllCase kDlls[] = {
    {kvtest::kMiscDll, kvtest::MiscExports},
    {kvtest::kReenterDll, kvtest::ReenterExports},
};

using kvtest::Narrow;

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
        EXPECT_EQ(names.size(), actual.size()) << "a name is exported twice";
    }
}

TEST(Exports, DecoratedFormsAreAbsent) {
    for (const auto& dll : kDlls) {
        Library lib(dll.file);
        ASSERT_TRUE(lib);
        for (const auto& e : dll.exports()) {
            const std::string name = e.name;
            const std::string bytes = std::to_string(4 * e.argCount);
            for (const std::string& decorated :
                 {"_" + name, name + "@" + bytes, "_" + name + "@" + bytes}) {
                EXPECT_EQ(nullptr, lib.raw(decorated.c_str())) << decorated;
            }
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
        for (std::string name : kvtest::ImportedDlls(lib.get())) {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const bool api_set = name.rfind("api-ms-win-", 0) == 0;
            EXPECT_TRUE(api_set || system.count(name)) << Narrow(dll.file) << " imports " << name;
        }
    }
}

TEST(Exports, ImagesAreOfThisBuildsMachine) {
    // PE32 for i386 in the 32-bit build, PE32+ for AMD64 in the x64 build.
#if defined(__x86_64__)
    const WORD machine = IMAGE_FILE_MACHINE_AMD64, magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
    const WORD machine = IMAGE_FILE_MACHINE_I386, magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        ASSERT_TRUE(lib);
        const kv::PeImage image = kvtest::LoadedImage(lib.get());
        ASSERT_EQ(kv::PeStatus::Ok, image.status()) << kv::PeStatusText(image.status());
        EXPECT_EQ(machine, image.machine());
        EXPECT_EQ(magic, image.magic());
        EXPECT_TRUE(image.is_dll());
    }
}

// Safe arguments for one call of each export, to watch the calling
// convention: those of its first export case that needs no file and no
// object (tests/frame/export_cases.tsv). Each argument takes one slot: 4
// bytes on the x86 stack, one 8-byte register or stack slot on x64, where a
// 32-bit value (narrow) fills only the low half.
struct ProbeArg {
    uintptr_t value;
    bool narrow;
};

struct ProbeCall {
    const char* name;
    std::vector<ProbeArg> args;
    bool returns = true;  // false: a procedure, whose result register means nothing
};

std::vector<ProbeCall> ProbeCalls() {
    std::vector<ProbeCall> calls;
    for (const kv_case_probe& p : kv_case_probes) {
        uintptr_t values[4] = {};
        int narrow[4] = {};
        p.fill(values, narrow);
        ProbeCall call{p.export_name, {}, p.returns != 0};
        for (unsigned i = 0; i < p.count; ++i) call.args.push_back({values[i], narrow[i] != 0});
        calls.push_back(call);
    }
    return calls;
}

// Each export of each DLL with its probe arguments.
template <typename Check>
void ForEachProbeCall(Check check) {
    const auto calls = ProbeCalls();
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        ASSERT_TRUE(lib);
        for (const auto& row : dll.exports()) {
            const auto call = std::find_if(calls.begin(), calls.end(), [&](const ProbeCall& c) {
                return std::strcmp(c.name, row.name) == 0;
            });
            ASSERT_NE(call, calls.end()) << "no probe arguments for " << row.name;
            ASSERT_EQ(row.argCount, call->args.size()) << row.name;
            SCOPED_TRACE(row.name);
            check(reinterpret_cast<const void*>(lib.raw(row.name)), *call);
        }
    }
}

#if defined(__i386__)
// The probe itself: a caller-cleans function leaves its arguments behind.
extern "C" __attribute__((cdecl, noinline)) uint32_t CdeclTwo(uint32_t a, uint32_t b) { return a + b; }

TEST(Exports, StackProbeSeesCallerCleanup) {
    const uint32_t args[2] = {40, 2};
    uint32_t result = 0;
    EXPECT_EQ(8u, StackProbeCall(reinterpret_cast<const void*>(&CdeclTwo), args, 2, &result));
    EXPECT_EQ(42u, result);
}

TEST(Exports, CalleeRemovesFourBytesPerArgument) {
    ForEachProbeCall([](const void* fn, const ProbeCall& call) {
        std::vector<uint32_t> args;
        for (const ProbeArg& a : call.args) args.push_back(static_cast<uint32_t>(a.value));
        uint32_t result = 0;
        const uint32_t left = StackProbeCall(fn, args.data(), static_cast<uint32_t>(args.size()), &result);
        EXPECT_EQ(0u, left) << "left " << left << " bytes on the stack";
    });
}
#endif

#if defined(__x86_64__)
// x64 has one calling convention: the caller cleans up, so what a callee must
// get right is which registers it keeps and that it reads a 32-bit argument
// from the low half of its slot only.
extern "C" uint32_t RegisterProbeCall(const void* fn, const uint64_t args[4], uint64_t* result);
extern "C" void RegisterProbeBadCallee();

TEST(Exports, RegisterProbeSeesABrokenCallee) {
    const uint64_t args[4] = {};
    uint64_t result = 0;
    const uint32_t broken = RegisterProbeCall(reinterpret_cast<const void*>(&RegisterProbeBadCallee), args, &result);
    EXPECT_EQ((1u << 0) | (1u << 1) | (1u << 10), broken) << std::hex << broken;  // rsp, rbx, xmm7
}

TEST(Exports, CalleeKeepsNonvolatileRegistersAndReadsLowHalves) {
    ForEachProbeCall([](const void* fn, const ProbeCall& call) {
        uint64_t clean[4] = {}, dirty[4] = {};
        for (size_t i = 0; i < call.args.size(); ++i) {
            clean[i] = call.args[i].value;
            dirty[i] = call.args[i].value | (call.args[i].narrow ? 0xA5A5A5A500000000ull : 0);
        }
        uint64_t expected = 0, result = 0;
        EXPECT_EQ(0u, RegisterProbeCall(fn, clean, &expected)) << "registers not kept";
        EXPECT_EQ(0u, RegisterProbeCall(fn, dirty, &result)) << "registers not kept";
        if (call.returns) {
            EXPECT_EQ(static_cast<uint32_t>(expected), static_cast<uint32_t>(result))
                << "the upper half of a 32-bit argument changed the answer";
        }
    });
}
#endif

DWORD WINAPI NoOpThread(LPVOID) { return 0; }

TEST(Lifecycle, LoadUnloadCyclesAndThreadNotifications) {
    for (int round = 0; round < 20; ++round) {
        Library misc(kvtest::kMiscDll);
        Library reenter(kvtest::kReenterDll);
        ASSERT_TRUE(misc) << round;
        ASSERT_TRUE(reenter) << round;
        // A thread started and ended while loaded delivers thread attach and
        // detach to both entry points.
        const kv::UniqueHandle thread(::CreateThread(nullptr, 0, NoOpThread, nullptr, 0, nullptr));
        ASSERT_TRUE(thread);
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.get(), 10000));
    }
}

using ByteFn = void(WINAPI*)(uint8_t*);
using PadFn = void(WINAPI*)(KVWCHAR*, const uint8_t*, uint32_t);

TEST(Utilities, ByteStepsThroughBothDlls) {
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        const struct {
            const char* name;
            ByteFn step;
            const unsigned char (kv_step_case::*expected)[4];
        } steps[] = {
            {"KVIncrement32", lib.proc<ByteFn>("KVIncrement32"), &kv_step_case::incremented},
            {"KVDecrement32", lib.proc<ByteFn>("KVDecrement32"), &kv_step_case::decremented},
        };
        for (const auto& s : steps) {
            ASSERT_TRUE(s.step) << s.name;
            for (const kv_step_case& c : kv_step_cases) {
                SCOPED_TRACE(std::string(s.name) + ", " + c.name);
                // Guard bytes either side; the word at an address not a multiple of 4.
                alignas(4) uint8_t row[8] = {9, 9, 9, c.before[0], c.before[1], c.before[2], c.before[3], 9};
                s.step(&row[3]);
                const unsigned char* want = c.*s.expected;
                const uint8_t expected[8] = {9, 9, 9, want[0], want[1], want[2], want[3], 9};
                EXPECT_EQ(0, std::memcmp(row, expected, sizeof row));
            }
        }
    }
}

TEST(Utilities, PadCharsThroughBothDlls) {
    for (const auto& dll : kDlls) {
        SCOPED_TRACE(Narrow(dll.file));
        Library lib(dll.file);
        auto pad = lib.proc<PadFn>("KVPadCharsToW");
        ASSERT_TRUE(pad);

        for (const kv_pad_case& c : kv_pad_cases) {
            SCOPED_TRACE(c.name);
            KVWCHAR dest[KV_PAD_ROOM] = {KV_PAD_UNTOUCHED, KV_PAD_UNTOUCHED, KV_PAD_UNTOUCHED, KV_PAD_UNTOUCHED,
                                         KV_PAD_UNTOUCHED};
            pad(dest, c.source, c.count);
            for (unsigned i = 0; i < KV_PAD_ROOM; ++i) {
                EXPECT_EQ(i < c.count ? c.widened[i] : KV_PAD_UNTOUCHED, dest[i]) << "unit " << i;
            }
        }

        // Count 0: neither buffer is touched; a no-access page proves it.
        void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
        ASSERT_NE(nullptr, page);
        const kv::ScopeExit release([page] { ::VirtualFree(page, 0, MEM_RELEASE); });
        pad(static_cast<KVWCHAR*>(page), static_cast<const uint8_t*>(page), 0);
    }
}

}  // namespace
