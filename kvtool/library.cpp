#include "library.h"

#include <cstdio>

#include "system_error.h"

namespace kvtool {

Library::Library(std::wstring path) : path_(std::move(path)), module_(LoadLibraryW(path_.c_str())) {
    if (!module_) {
        const DWORD error = GetLastError();
        std::fprintf(stderr, "kvtool: cannot load %ls: %ls\n", path_.c_str(), ErrorText(error).c_str());
    }
}

Library::~Library() {
    if (module_) FreeLibrary(module_);
}

FARPROC Library::Lookup(const char* name) const {
    const FARPROC fn = GetProcAddress(module_, name);
    if (!fn) std::fprintf(stderr, "kvtool: %ls does not export %s\n", path_.c_str(), name);
    return fn;
}

std::wstring BesideExe(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n < MAX_PATH ? n : 0);
    const auto slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"" : dir.substr(0, slash + 1);
    return dir + file;
}

}  // namespace kvtool
