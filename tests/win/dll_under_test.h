#pragma once
// Loads the DLLs under test the way a host does: LoadLibraryW + GetProcAddress.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvtool/pe_image.h"
#include "support/bind_export.h"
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
// The PE headers, data and export directories, read as kvtool's info command
// reads them.
using kvtool::DataDirectory;
using kvtool::ExportedNames;
using kvtool::NtHeaders;

// Names of the DLLs a loaded module imports.
inline std::vector<std::string> ImportedDlls(HMODULE module) {
    std::vector<std::string> names;
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto& dir = DataDirectory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (dir.VirtualAddress == 0) return names;
    for (auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         desc->Name != 0; ++desc) {
        names.emplace_back(reinterpret_cast<const char*>(base + desc->Name));
    }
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
