#pragma once
// Loads the DLLs under test the way a host does: LoadLibraryW + GetProcAddress.
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bind_export.h"
#include "support/pe_image.h"
#include "support/unique_any.h"

namespace kvtest {

inline constexpr const wchar_t* kMiscDll = L"KavrolinMisc.dll";
inline constexpr const wchar_t* kReenterDll = L"KavrolinReenter.dll";

// One LoadLibraryW reference on a DLL under test, and its exports by name.
class Library {
public:
    explicit Library(const wchar_t* name) : module_(::LoadLibraryW(name)) {}

    HMODULE get() const { return module_.get(); }
    explicit operator bool() const { return static_cast<bool>(module_); }

    FARPROC raw(const char* name) const { return kv::BindExport<FARPROC>(module_.get(), name); }

    template <typename Fn>
    Fn proc(const char* name) const {
        return kv::BindExport<Fn>(module_.get(), name);
    }

private:
    kv::UniqueModule module_;
};

// A loaded module as the loader mapped it: its base and the SizeOfImage of
// the loader's own record, which bound every read of the PE reader.
inline kv::PeImage LoadedImage(HMODULE module) {
    MODULEINFO info = {};
    if (!::K32GetModuleInformation(::GetCurrentProcess(), module, &info, sizeof info)) {
        ADD_FAILURE() << "K32GetModuleInformation failed, error " << ::GetLastError();
        return kv::PeImage(nullptr, 0, kv::PeLayout::Mapped);
    }
    return kv::PeImage(static_cast<const uint8_t*>(info.lpBaseOfDll), info.SizeOfImage, kv::PeLayout::Mapped);
}

// Names in the export directory of a loaded module, in table order.
inline std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const kv::PeStatus status =
        LoadedImage(module).ForEachExportName([&](std::string_view name) { names.emplace_back(name); });
    EXPECT_EQ(kv::PeStatus::Ok, status) << kv::PeStatusText(status);
    return names;
}

// Names of the DLLs a loaded module imports.
inline std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> names;
    const kv::PeStatus status =
        LoadedImage(module).ForEachImportedDll([&](std::string_view name) { names.emplace_back(name); });
    EXPECT_EQ(kv::PeStatus::Ok, status) << kv::PeStatusText(status);
    return names;
}

}  // namespace kvtest

#if defined(__i386__)
// Calls fn with n 32-bit arguments pushed last first; returns the bytes of
// those arguments still on the stack afterwards (0 for a correct stdcall).
// 32-bit only: x64 has one calling convention, in which the caller cleans up.
extern "C" uint32_t StackProbeCall(const void* fn, const uint32_t* args, uint32_t n,
                                   uint32_t* result);
#endif
