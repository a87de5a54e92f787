#include <cstdint>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "pe_image.h"
#include "version_info.h"

namespace kvtool {
namespace {

void PrintExports(HMODULE module) {
    if (DataDirectory(module, IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress == 0) return;
    const std::vector<std::string> names = ExportedNames(module);
    std::printf("  exports (%lu):\n", static_cast<unsigned long>(names.size()));
    for (const auto& name : names) std::printf("    %s\n", name.c_str());
}

void PrintVersion(const std::wstring& path) {
    DWORD error = ERROR_SUCCESS;
    std::vector<BYTE> block = ReadVersionInfo(path, error);
    if (block.empty()) {
        std::printf("  no version resource\n");
        return;
    }
    for (const wchar_t* key : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion"}) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        wchar_t* text = nullptr;
        UINT chars = 0;
        if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars)) {
            std::printf("  %-16ls %ls\n", key, text);
        }
    }
}

}  // namespace

int RunInfo(const Args& dlls) {
    int status = 0;
    for (const auto& path : dlls) {
        const Library library(path);
        if (!library) {
            status = 1;
            continue;
        }
        wchar_t full[MAX_PATH];
        const DWORD n = GetModuleFileNameW(library.module(), full, MAX_PATH);
        const std::wstring shown = n > 0 && n < MAX_PATH ? std::wstring(full, n) : path;
        std::printf("%ls\n", shown.c_str());
        PrintVersion(shown);
        PrintExports(library.module());
    }
    return status;
}

}  // namespace kvtool
