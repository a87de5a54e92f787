// kvtool: command-line host for KavrolinMisc.dll and KavrolinReenter.dll.
#include <cstdio>
#include <cwchar>

#include "commands.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kvtool info [DLL...]\n"
                 "  info   exports and version resource of each DLL\n"
                 "         (default: KavrolinMisc.dll and KavrolinReenter.dll beside kvtool)\n");
    return 2;
}

// Keeps the slash when it cuts off the program's name: from C:\tools\kvtool.exe and
// KavrolinMisc.dll comes C:\tools\KavrolinMisc.dll. The result does not depend on the current
// directory.
std::wstring BesideExe(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    const auto slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"" : dir.substr(0, slash + 1);
    return dir + file;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    const std::wstring command = argv[1];
    // At least two arguments are certain here, so the range is valid; with exactly two it is empty
    // and info falls back to the default DLLs.
    kvtool::Args rest(argv + 2, argv + argc);
    if (command == L"info") {
        if (rest.empty()) rest = {BesideExe(L"KavrolinMisc.dll"), BesideExe(L"KavrolinReenter.dll")};
        return kvtool::RunInfo(rest);
    }
    return Usage();
}
