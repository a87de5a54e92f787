/*
 * Loads the DLL that a command calls, explaining a failure in words, and builds paths beside the
 * running executable.
 */
#include "library.h"

#include "output.h"
#include "pe_summary.h"
#include "system_error.h"

namespace kvtool {

// module_ is initialised from path_, so path_ must stay declared first in the class.
Library::Library(std::wstring path) : path_(std::move(path)), module_(LoadLibraryW(path_.c_str())) {
    if (module_) return;
    // Taken before ErrorText and ArchitectureOf, whose system calls could overwrite it.
    const DWORD error = GetLastError();
    std::wstring why = ErrorText(error, path_);
    // The commonest cause: a DLL of the other architecture.
    const std::wstring machine = ArchitectureOf(path_);
    if (error == ERROR_BAD_EXE_FORMAT && !machine.empty() && machine != kThisArchitecture) {
        why += L"; it is an " + machine + L" DLL and this kvtool is " + kThisArchitecture;
    }
    Fail(L"cannot load " + path_ + L": " + why);
}

void Library::SayMissing(const char* name) const { Fail(path_ + L" does not export " + FromBytes(name)); }

std::wstring BesideExe(const wchar_t* file) {
    // A long path is truncated by GetModuleFileNameW: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return file;
        // A length below the buffer size means the path fitted; a truncated one returns the full
        // size, and the buffer doubles from 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(2 * path.size());
    }
    const auto slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? L"" : path.substr(0, slash + 1)) + file;
}

}  // namespace kvtool
