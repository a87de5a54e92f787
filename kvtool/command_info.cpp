#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "support/pe_image.h"
#include "version_info.h"

namespace kvtool {
namespace {

std::string Architecture(const kv::PeImage& image) {
    if (const char* name = kv::PeMachineName(image.machine())) return name;
    char number[32];
    std::snprintf(number, sizeof number, "machine 0x%04X", image.machine());
    return number;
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

// The file is read, not loaded: no code of it runs, a DLL of the other
// architecture is shown as well, and a damaged one is reported, not trusted.
int RunInfo(const Args& dlls) {
    int status = 0;
    for (const auto& path : dlls) {
        std::vector<uint8_t> bytes;
        if (!ReadAll(path, bytes)) {
            status = 1;
            continue;
        }
        const kv::PeImage image(bytes.data(), bytes.size(), kv::PeLayout::File);
        std::vector<std::string_view> names;
        const kv::PeStatus exports = image.ForEachExportName([&](std::string_view n) { names.push_back(n); });
        if (image.status() != kv::PeStatus::Ok || exports != kv::PeStatus::Ok) {
            std::fprintf(stderr, "kvtool: %ls: %s\n", path.c_str(),
                         kv::PeStatusText(image.status() != kv::PeStatus::Ok ? image.status() : exports));
            status = 1;
            continue;
        }
        wchar_t full[MAX_PATH];
        const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
        const std::wstring shown = n > 0 && n < MAX_PATH ? std::wstring(full, n) : path;
        std::printf("%ls\n", shown.c_str());
        std::printf("  %-16s %s\n", "architecture", Architecture(image).c_str());
        PrintVersion(shown);
        if (image.directory(kv::PeImage::kDirectoryExport).rva == 0) continue;
        std::printf("  exports (%lu):\n", static_cast<unsigned long>(names.size()));
        for (const auto& name : names) std::printf("    %.*s\n", static_cast<int>(name.size()), name.data());
    }
    return status;
}

}  // namespace kvtool
