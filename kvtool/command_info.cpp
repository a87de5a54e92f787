#include <cstdint>
#include <cstdio>
#include <vector>

#include "commands.h"

namespace kvtool {
namespace {

void PrintExports(HMODULE module) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);  // this process's architecture
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::printf("  exports (%lu):\n", static_cast<unsigned long>(exports->NumberOfNames));
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        std::printf("    %s\n", reinterpret_cast<const char*>(base + names[i]));
    }
}

void PrintVersion(const std::wstring& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        std::printf("  no version resource\n");
        return;
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return;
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
