#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "pe_summary.h"
#include "support/pe_image.h"
#include "version_info.h"

namespace kvtool {
namespace {

// Looks in one fixed string table, so a resource that keeps its strings under another table yields
// no lines at all, not the "no version resource" text.
std::wstring VersionLines(const std::wstring& path) {
    DWORD error = ERROR_SUCCESS;
    std::vector<BYTE> block = ReadVersionInfo(path, error);
    if (block.empty()) return L"  no version resource\n";
    std::wstring lines;
    for (const wchar_t* key : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion"}) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        wchar_t* text = nullptr;
        UINT chars = 0;
        // The returned text points into block, so it is copied into lines while block is alive.
        if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars) && text) {
            std::wstring padded = key;
            // 17 columns match the "architecture" label in RunInfo, 12 letters and 5 spaces;
            // "FileVersion" gets 6 spaces.
            padded.resize(17, L' ');
            lines += L"  " + padded + text + L"\n";
        }
    }
    return lines;
}

}  // namespace

// The file is read, not loaded: no code of it runs, a DLL of the other
// architecture is shown as well, and a damaged one is reported, not trusted.
int RunInfo(const Args& dlls) {
    int status = kExitDone;
    for (const auto& path : dlls) {
        Buffer bytes;
        if (!ReadAll(path, kMaxLength, L"info", bytes)) {
            status = kExitError;
            continue;
        }
        const kv::PeImage image(bytes.data(), bytes.size(), kv::PeLayout::File);
        std::wstring names;
        uint32_t count = 0;
        kv::PeStatus result = image.status();
        if (result == kv::PeStatus::Ok) {
            result = image.ForEachExportName([&](std::string_view name) {
                names += L"    " + FromBytes(name) + L"\n";
                ++count;
            });
        }
        std::wstring build;
        if (result == kv::PeStatus::Ok) result = BuildIdentity(image, build);
        if (result != kv::PeStatus::Ok) {
            Fail(path + L": " + FromBytes(kv::PeStatusText(result)));
            status = kExitError;
            continue;
        }
        const std::wstring shown = FullPath(path);
        std::wstring text = shown + L"\n  architecture     " + Architecture(image) + L"\n" + build + VersionLines(shown);
        if (image.directory(kv::PeImage::kDirectoryExport).rva != 0) {
            text += L"  exports (" + std::to_wstring(count) + L"):\n" + names;
        }
        PrintOut(text);
    }
    return status;
}

}  // namespace kvtool
