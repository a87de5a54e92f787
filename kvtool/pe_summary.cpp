#include "pe_summary.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "file_io.h"
#include "output.h"

namespace kvtool {

std::wstring Architecture(const kv::PeImage& image) {
    if (const char* name = kv::PeMachineName(image.machine())) return std::wstring(name, name + std::strlen(name));
    wchar_t number[32];
    std::swprintf(number, 32, L"machine 0x%04X", static_cast<unsigned>(image.machine()));
    return number;
}

kv::PeStatus BuildIdentity(const kv::PeImage& image, std::wstring& lines) {
    kv::PeCodeView view;
    const kv::PeStatus status = image.ReadCodeView(view);
    if (status != kv::PeStatus::Ok) return status;
    // Seconds since 1970 as a FILETIME (100 ns units since 1601), in UTC.
    const uint64_t ticks = (uint64_t{image.timestamp()} + 11644473600u) * 10000000u;
    FILETIME file_time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME t = {};
    wchar_t text[96];
    FileTimeToSystemTime(&file_time, &t);
    std::swprintf(text, 96, L"  timestamp        %04u-%02u-%02u %02u:%02u:%02u UTC (0x%08X)\n", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, static_cast<unsigned>(image.timestamp()));
    lines += text;
    if (!view.present) {
        lines += L"  no PDB\n";
        return status;
    }
    const uint8_t* g = view.guid;
    std::swprintf(text, 96, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g[0] | g[1] << 8 | g[2] << 16 | uint32_t{g[3]} << 24),
                  static_cast<unsigned>(g[4] | g[5] << 8), static_cast<unsigned>(g[6] | g[7] << 8), g[8], g[9],
                  g[10], g[11], g[12], g[13], g[14], g[15]);
    lines += L"  PDB              " + FromBytes(view.pdb_path) + L", GUID " + text + L", age " +
             std::to_wstring(view.age) + L"\n";
    return status;
}

std::wstring ArchitectureOf(const std::wstring& path) {
    // The headers of a DLL lie in its first page or so.
    constexpr size_t kHeaderBytes = 65536;
    Buffer head;
    if (!ReadHead(path, kHeaderBytes, head)) return L"";
    const kv::PeImage image(head.data(), head.size(), kv::PeLayout::File);
    return image.status() == kv::PeStatus::Ok ? Architecture(image) : L"";
}

std::wstring FullPath(const std::wstring& path) {
    // Without a buffer the call returns the size including the null; with one, the length without
    // it. For an 8-character result, n is 9 and m is 8, so m >= n means the path no longer fitted.
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD m = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    if (m == 0 || m >= n) return path;
    full.resize(m);
    return full;
}

}  // namespace kvtool
