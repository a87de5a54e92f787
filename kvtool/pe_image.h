#pragma once
// Reads the headers of a module loaded in this process: its data directories
// and the names in its export table. Shared by kvtool's info command and the
// Windows tests, so that there is one walk of the export directory.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtool {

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

}  // namespace kvtool
