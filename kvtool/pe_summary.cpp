/*
 * Names the architecture in a PE file's headers and makes paths absolute, falling back to an empty
 * string or the path as given.
 */
#include "pe_summary.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "file_io.h"

namespace kvtool {

std::wstring Architecture(const kv::PeImage& image) {
    if (const char* name = kv::PeMachineName(image.machine())) return std::wstring(name, name + std::strlen(name));
    wchar_t number[32];
    std::swprintf(number, 32, L"machine 0x%04X", static_cast<unsigned>(image.machine()));
    return number;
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
