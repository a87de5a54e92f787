// kvtool: command-line host for KavrolinMisc.dll and KavrolinReenter.dll.
#include <cwctype>
#include <new>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "numbers.h"
#include "version.h"

namespace kvtool {
namespace {

void PrintUsage() {
    PrintOut(
        L"usage: kvtool [--dll PATH] COMMAND [ARG...]\n"
        L"       kvtool [--dll PATH] --version\n"
        L"       kvtool --help | -h | -? | /?\n"
        L"commands:\n"
        L"  orientation FILE...             EXIF orientation of each JPEG file\n"
        L"  base91 encode|decode [--utf16] [IN [OUT]]\n"
        L"                                  basE91 text; stdin/stdout when left out or \"-\";\n"
        L"                                  --utf16: the text is UTF-16LE (the ...W exports)\n"
        L"  compress IN OUT                 whole file to a zlib stream (level 9)\n"
        L"  uncompress IN OUT               zlib stream back to the data\n"
        L"  probe PROGID PROPERTY...        create the object and test each property\n"
        L"  increment|decrement BYTE...     each byte value stepped by 1 (255 + 1 is 0)\n"
        L"  pad [IN [OUT]]                  bytes widened to UTF-16LE characters\n"
        L"  info [DLL...]                   architecture, version resource and exports of\n"
        L"                                  each file (read, not loaded)\n"
        L"  call EXPORT ARG...              any export; an argument per parameter: a number,\n"
        L"                                  len (an input's units), \"text\" or x:HEX (each\n"
        L"                                  with *N, joined by +), out or out:N (room), a\n"
        L"                                  path, progid:NAME, null; prints the result and\n"
        L"                                  what the call wrote, in the same syntax\n"
        L"options:\n"
        L"  --dll PATH   the DLL to call (default: KavrolinMisc.dll beside kvtool; info and\n"
        L"               --version without it show both DLLs)\n"
        L"  --version    kvtool's version; each DLL's architecture, file and product version\n"
        L"  --help, -h, -?, /?   this text\n"
        L"  --           ends the options: every later argument is a name or a value\n"
        L"A BYTE is decimal, 0..255 (010 is ten), or hexadecimal after 0x, 0x00..0xFF.\n"
        L"An input may be up to 2147483647 bytes (compress " + std::to_wstring(kCompressMaxInput) +
        L", base91 encode\n" + std::to_wstring(kEncodeMaxInput) +
        L", pad any size); a larger one, or one that does not fit in memory,\nis an error.\n"
        L"Text goes to a console as UTF-16, so names show right in any code page, and\n"
        L"is UTF-8 when redirected to a file or a pipe.\n"
        L"Exit status: 0 yes or done; 1 no (a property that does not read, a JPEG without\n"
        L"an orientation); 2 any error (usage, a file, the DLL, a damaged input).\n");
}

// Has to be tested before LooksLikeOption, which would also match "-h" and "--help" and get them
// refused as unknown.
bool IsHelp(const std::wstring& a) { return a == L"--help" || a == L"-h" || a == L"-?" || a == L"/?"; }

// An argument that asks for an option: a dash and more, but not a negative
// number, which is a (wrong) value for the command to refuse by name.
bool LooksLikeOption(const std::wstring& a) {
    // A lone "-" is the name of a standard stream, so it stays an operand; the size test also
    // guards a[1]. "-5" passes as an operand and is then refused as a byte value, while "-x" is an
    // unknown option.
    return a.size() > 1 && a[0] == L'-' && !std::iswdigit(a[1]);
}

// One row per command that calls into a DLL: Run uses it to accept options, check operands and
// dispatch. `info` has no row because it takes no Library.
struct Command {
    const wchar_t* name;
    int (*run)(const Library&, const Args&, const Options&);
    // Both bounds are inclusive.
    size_t least, most;     // operands
    const wchar_t* takes;   // the operands as the help writes them
    // Without this, --utf16 is refused as an unknown option.
    bool utf16_option;
};

// The largest size_t: no operand count exceeds it, so the "too many" branch is not entered.
constexpr size_t kAny = static_cast<size_t>(-1);

const Command kCommands[] = {
    {L"orientation", RunOrientation, 1, kAny, L"FILE...", false},
    {L"base91", RunBase91, 1, 3, L"encode|decode [IN [OUT]]", true},
    {L"compress", RunCompress, 2, 2, L"IN OUT", false},
    {L"uncompress", RunUncompress, 2, 2, L"IN OUT", false},
    {L"probe", RunProbe, 2, kAny, L"PROGID PROPERTY...", false},
    {L"increment", RunIncrement, 1, kAny, L"BYTE...", false},
    {L"decrement", RunDecrement, 1, kAny, L"BYTE...", false},
    {L"pad", RunPad, 0, 2, L"[IN [OUT]]", false},
    {L"call", RunCall, 1, kAny, L"EXPORT ARG...", false},
};

// What is wrong with the operands before any DLL is loaded, or "".
std::wstring CheckOperands(const Command& c, const Args& operands) {
    const std::wstring name = c.name;
    if (operands.size() < c.least) return name + L" needs " + c.takes;
    if (operands.size() > c.most) {
        return name + L" takes " + c.takes + L"; \"" + operands[c.most] + L"\" is one argument too many";
    }
    if (name == L"base91" && operands[0] != L"encode" && operands[0] != L"decode") {
        return L"base91 needs encode or decode, not \"" + operands[0] + L"\"";
    }
    if (name == L"call") return CheckCall(operands);
    if (name == L"increment" || name == L"decrement") {
        for (const auto& text : operands) {
            uint8_t byte = 0;
            if (!ParseByte(text, byte)) return text + L" is not a byte value: 0..255, or 0x00..0xFF in hexadecimal";
        }
    }
    return L"";
}

int Run(const Args& args) {
    // Options before the command. "--" ends every option, the command's
    // own too: what follows it is the command and its operands.
    std::wstring dll;
    bool version = false;
    bool ended = false;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a == L"--") {
            ended = true;
            ++i;
            break;
        }
        if (IsHelp(a)) {
            PrintUsage();
            return kExitDone;
        }
        if (a == L"--version") {
            version = true;
        } else if (a == L"--dll" || a.rfind(L"--dll=", 0) == 0) {
            if (a == L"--dll" && i + 1 == args.size()) return UsageError(L"--dll needs a PATH");
            dll = a == L"--dll" ? args[++i] : a.substr(6);
            if (dll.empty()) return UsageError(L"--dll needs a PATH");
        } else if (LooksLikeOption(a)) {
            return UsageError(L"unknown option " + a);
        } else {
            break;
        }
    }
    const Args both = {BesideExe(L"KavrolinMisc.dll"), BesideExe(L"KavrolinReenter.dll")};
    if (version) {
        if (i < args.size()) return UsageError(L"--version takes no command; \"" + args[i] + L"\" follows it");
        return RunVersion(dll.empty() ? both : Args{dll});
    }
    if (i == args.size()) return UsageError(L"no command given");
    const std::wstring command = args[i];

    // The command's own options, up to "--"; help anywhere before it.
    Args operands;
    Options options;
    const Command* known = nullptr;
    for (const auto& c : kCommands) {
        if (command == c.name) known = &c;
    }
    for (size_t k = i + 1; k < args.size(); ++k) {
        const std::wstring& a = args[k];
        if (!ended && a == L"--") {
            ended = true;
        } else if (!ended && IsHelp(a)) {
            PrintUsage();
            return kExitDone;
        } else if (!ended && a == L"--utf16" && known && known->utf16_option) {
            options.utf16 = true;
        } else if (!ended && LooksLikeOption(a)) {
            return UsageError(L"unknown option " + a + L" for " + command);
        } else {
            operands.push_back(a);
        }
    }

    if (command == L"info") return RunInfo(!operands.empty() ? operands : dll.empty() ? both : Args{dll});
    if (!known) return UsageError(L"unknown command " + command);
    const std::wstring wrong = CheckOperands(*known, operands);
    if (!wrong.empty()) return UsageError(wrong);
    const Library library(dll.empty() ? BesideExe(L"KavrolinMisc.dll") : dll);
    if (!library) return kExitError;
    return known->run(library, operands, options);
}

}  // namespace
}  // namespace kvtool

// kvtool is built with exceptions: the large buffers are allocated without
// throwing, and anything else that runs out of memory ends here, as a
// message and status 2 rather than a terminate.
int wmain(int argc, wchar_t** argv) {
    try {
        return kvtool::WithStdoutChecked(kvtool::Run(kvtool::Args(argv + 1, argv + argc)));
    } catch (const std::bad_alloc&) {
        return kvtool::FailOutOfMemory();
    } catch (...) {
        return kvtool::FailOutOfMemory();
    }
}
