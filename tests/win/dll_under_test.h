#pragma once
// Loads the DLLs under test the way a host does: LoadLibraryW + GetProcAddress.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kvtest {

inline constexpr const wchar_t* kMiscDll = L"KavrolinMisc.dll";
inline constexpr const wchar_t* kReenterDll = L"KavrolinReenter.dll";

class Library {
public:
    explicit Library(const wchar_t* name) : module_(::LoadLibraryW(name)) {}
    ~Library() {
        if (module_) ::FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    HMODULE get() const { return module_; }
    explicit operator bool() const { return module_ != nullptr; }

    FARPROC raw(const char* name) const { return ::GetProcAddress(module_, name); }

    template <typename Fn>
    Fn proc(const char* name) const {
        // Through void* : FARPROC is a placeholder type, not the real signature.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(raw(name)));
    }

private:
    HMODULE module_;
};

// The PE headers of a loaded module: PE32 in the 32-bit build, PE32+ on x64
// (a module loaded into this process is of this process's architecture).
inline const IMAGE_NT_HEADERS& NtHeaders(HMODULE module) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// One entry of a loaded module's PE data directory.
inline const IMAGE_DATA_DIRECTORY& DataDirectory(HMODULE module, int entry) {
    return NtHeaders(module).OptionalHeader.DataDirectory[entry];
}

// Names in the export directory of a loaded module, in table order.
inline std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto& dir = DataDirectory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (dir.VirtualAddress == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* name_rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + name_rvas[i]));
    }
    return names;
}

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
