/*
 * Fetches a file's raw version block by asking for its size first, and turns a version's two
 * 32-bit halves into dotted text.
 */
#include "version_info.h"

namespace kvtool {

std::vector<BYTE> ReadVersionInfo(const std::wstring& path, DWORD& error) {
    error = ERROR_SUCCESS;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        error = GetLastError();
        // An empty block thus never comes back with ERROR_SUCCESS.
        if (error == ERROR_SUCCESS) error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        block.clear();
    }
    return block;
}

std::wstring DottedVersion(DWORD most_significant, DWORD least_significant) {
    return std::to_wstring(HIWORD(most_significant)) + L"." + std::to_wstring(LOWORD(most_significant)) + L"." +
           std::to_wstring(HIWORD(least_significant)) + L"." + std::to_wstring(LOWORD(least_significant));
}

}  // namespace kvtool
