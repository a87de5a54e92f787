// kvtool: command-line host for KavrolinMisc.dll and KavrolinReenter.dll.
#include <cstdio>

#include "commands.h"

namespace kvtool {

namespace {

void PrintUsage(FILE* to) {
    std::fprintf(to,
        "usage: kvtool [--dll PATH] COMMAND ...\n"
        "       kvtool --help | -h | --version\n"
        "  orientation FILE...             EXIF orientation of each JPEG file\n"
        "  base91 encode|decode [--utf16] [IN [OUT]]\n"
        "                                  basE91 text; stdin/stdout by default or as \"-\";\n"
        "                                  --utf16: the text is UTF-16LE (the ...W exports)\n"
        "  compress IN OUT                 whole file to a zlib stream (level 9)\n"
        "  uncompress IN OUT               zlib stream back to the data\n"
        "  probe PROGID PROPERTY...        create the object and test each property\n"
        "  increment|decrement BYTE...     each byte value (0..255, 0x00..0xFF) stepped by 1\n"
        "  pad [IN [OUT]]                  bytes widened to UTF-16LE characters\n"
        "  info [DLL...]                   exports and version resource of each DLL\n"
        "  --version                       kvtool's version, each DLL's file and product version\n"
        "  --help, -h                      this text\n"
        "--dll PATH picks the DLL (default: KavrolinMisc.dll beside kvtool; info\n"
        "and --version without it show both DLLs). Exit status: 0 when every item\n"
        "has an answer, 1 on an error or a negative answer, 2 on bad usage.\n");
}

}  // namespace

int Usage() {
    PrintUsage(stderr);
    return 2;
}

}  // namespace kvtool

namespace {

using kvtool::Args;
using kvtool::Library;

struct Command {
    const wchar_t* name;
    int (*run)(const Library&, const Args&);
};

const Command kCommands[] = {
    {L"orientation", kvtool::RunOrientation},
    {L"base91", kvtool::RunBase91},
    {L"compress", kvtool::RunCompress},
    {L"uncompress", kvtool::RunUncompress},
    {L"probe", kvtool::RunProbe},
    {L"increment", kvtool::RunIncrement},
    {L"decrement", kvtool::RunDecrement},
    {L"pad", kvtool::RunPad},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Args args(argv + 1, argv + argc);
    std::wstring dll;
    if (args.size() >= 2 && args[0] == L"--dll") {
        dll = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return kvtool::Usage();
    const std::wstring command = args[0];
    const Args rest(args.begin() + 1, args.end());
    const Args both = {kvtool::BesideExe(L"KavrolinMisc.dll"), kvtool::BesideExe(L"KavrolinReenter.dll")};

    if (command == L"--help" || command == L"-h") {
        if (!rest.empty()) return kvtool::Usage();
        kvtool::PrintUsage(stdout);
        return 0;
    }
    if (command == L"--version") {
        if (!rest.empty()) return kvtool::Usage();
        return kvtool::RunVersion(dll.empty() ? both : Args{dll});
    }

    if (command == L"info") {
        if (!rest.empty()) return kvtool::RunInfo(rest);
        return kvtool::RunInfo(dll.empty() ? both : Args{dll});
    }
    for (const auto& c : kCommands) {
        if (command != c.name) continue;
        const Library library(dll.empty() ? kvtool::BesideExe(L"KavrolinMisc.dll") : dll);
        if (!library) return 1;
        return c.run(library, rest);
    }
    std::fprintf(stderr, "kvtool: unknown command %ls\n", command.c_str());
    return kvtool::Usage();
}
