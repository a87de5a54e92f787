#include <cstdio>

#include "commands.h"
#include "system_error.h"
#include "version.h"
#include "version_info.h"

namespace kvtool {

int RunVersion(const Args& dlls) {
    std::printf("kvtool %s\n", KV_PACKAGE_VERSION_STR);
    int status = 0;
    for (const auto& path : dlls) {
        DWORD error = ERROR_SUCCESS;
        const std::vector<BYTE> block = ReadVersionInfo(path, error);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT size = 0;
        if (block.empty() || !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
            size < sizeof *fixed) {
            std::fflush(stdout);
            std::fprintf(stderr, "kvtool: cannot read the version of %ls: %ls\n", path.c_str(),
                         ErrorText(block.empty() ? error : ERROR_RESOURCE_TYPE_NOT_FOUND).c_str());
            status = 1;
            continue;
        }
        const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
        std::printf("%ls: file version %ls, product version %ls\n", name.c_str(),
                    DottedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
                    DottedVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    }
    std::fflush(stdout);
    return status;
}

}  // namespace kvtool
