/*
 * Prints the tool's own version, then one line per DLL with its architecture and its file and
 * product versions. With no paths the first line is the whole output. A DLL that fails is reported
 * and skipped, and the final status stays an error.
 */
#include "commands.h"
#include "file_io.h"
#include "output.h"
#include "pe_summary.h"
#include "system_error.h"
#include "version.h"
#include "version_info.h"

namespace kvtool {

int RunVersion(const Args& dlls) {
    PrintOut(FromBytes("kvtool " KV_PACKAGE_VERSION_STR "\n"));
    int status = kExitDone;
    for (const auto& path : dlls) {
        DWORD error = ERROR_SUCCESS;
        const std::vector<BYTE> block = ReadVersionInfo(path, error);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT size = 0;
        if (block.empty() || !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
            size < sizeof *fixed) {
            // An empty block carries its own error code; a block that was read but lacks a full
            // fixed record gets a substitute code.
            Fail(L"cannot read the version of " + path + L": " +
                 ErrorText(block.empty() ? error : ERROR_RESOURCE_TYPE_NOT_FOUND));
            status = kExitError;
            continue;
        }
        // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, which keeps the
        // whole path.
        const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
        const std::wstring machine = ArchitectureOf(path);
        PrintOut(name + L": " + (machine.empty() ? L"architecture unknown" : machine) + L", file version " +
                 DottedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + L", product version " +
                 DottedVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS) + L"\n");
    }
    return status;
}

}  // namespace kvtool
