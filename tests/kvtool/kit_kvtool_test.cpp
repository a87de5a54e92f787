// kvtool.exe as its users run it: a child process with files and stdin, its
// stdout, stderr and exit status checked. Fixtures are written in code into a
// scratch directory.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "exif/exif_cases.h"
#include "support/pe_fixtures.h"
#include "support/pe_image.h"
#include "utils/byte_utility_cases.h"
#include "version.h"
#include "harness/dll_under_test.h"
#include "frame/expected_exports.h"
#include "harness/test_support.h"

namespace {

using Handle = kv::UniqueFile;  // files, and the child process and thread
using kvtest::Narrow;

std::wstring BesideTest(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    std::wstring dir(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH));
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

std::string ReadFileBytes(const std::wstring& path) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (file.get() != INVALID_HANDLE_VALUE && ::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got) {
        bytes.append(chunk, got);
    }
    return bytes;
}

struct Result {
    DWORD exit = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// `arg` as one argument of a command line, as the C run time splits it: in
// quotes, a quote and the backslashes before it escaped.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    return out.append(2 * backslashes, L'\\') + L"\"";
}

// A scratch directory for one test, from which kvtool runs.
class Scratch : public kvtest::ScratchDir {
public:
    Scratch() : ScratchDir(L"kvtool-test") {}

    // Runs kvtool with `args`, `input` on its stdin; stdout and stderr are
    // caught in files so that neither pipe can fill up. Each run has files of
    // its own: Wine may close an ended child's handles late, and reopening
    // the same names then fails with a sharing violation.
    // With a pipe on stdin, a thread writes `input` into it as kvtool reads,
    // as a shell pipeline would: kvtool cannot know the size beforehand.
    // `stdout_device`, when given, is an existing file or device that takes
    // kvtool's stdout instead (r.out stays empty).
    enum class Stdin { File, Pipe };
    Result Kvtool(const std::vector<std::wstring>& args, const std::string& input = "",
                  Stdin how = Stdin::File, const std::wstring& stdout_device = L"") const {
        static unsigned runs = 0;
        const std::wstring run = std::to_wstring(++runs);
        std::wstring line = L"\"" + BesideTest(L"kvtool.exe") + L"\"";
        for (const auto& a : args) line += L" " + Quoted(a);
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        Handle hin, feed;
        if (how == Stdin::Pipe) {
            EXPECT_TRUE(::CreatePipe(hin.put(), feed.put(), &inherit, 0)) << "error " << ::GetLastError();
            ::SetHandleInformation(feed.get(), HANDLE_FLAG_INHERIT, 0);
        } else {
            const std::wstring in = Write(L"stdin-" + run, input);
            hin.reset(::CreateFileW(in.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr));
        }
        Handle hout(stdout_device.empty()
                        ? ::CreateFileW(Path(L"stdout-" + run).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                        CREATE_ALWAYS, 0, nullptr)
                        : ::CreateFileW(stdout_device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(hout) << Narrow(stdout_device) << ": error " << ::GetLastError();
        Handle herr(::CreateFileW(Path(L"stderr-" + run).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, 0, nullptr));
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = hin.get();
        si.hStdOutput = hout.get();
        si.hStdError = herr.get();
        PROCESS_INFORMATION pi = {};
        Result r;
        // On a loaded machine Wine now and then fails a process start with
        // ERROR_INTERNAL_ERROR before any of the child's code runs; such a
        // start is tried again a few times, which hides nothing of kvtool's.
        DWORD error = ERROR_SUCCESS;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, path().c_str(), &si, &pi)) {
                error = ERROR_SUCCESS;
                break;
            }
            error = ::GetLastError();
            if (error != ERROR_INTERNAL_ERROR) break;
            ::Sleep(200);
        }
        if (error != ERROR_SUCCESS) {
            ADD_FAILURE() << "CreateProcessW failed, error " << error;
            return r;
        }
        Handle process(pi.hProcess), thread(pi.hThread);
        hin.reset();  // the child's copy keeps the pipe open
        std::thread writer([&] {
            for (size_t at = 0; at < input.size();) {
                DWORD written = 0;
                const DWORD n = static_cast<DWORD>(std::min<size_t>(input.size() - at, 65536));
                if (!::WriteFile(feed.get(), input.data() + at, n, &written, nullptr)) break;
                at += written;
            }
            feed.reset();  // the end of the data
        });
        if (how == Stdin::File) writer.join();
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pi.hProcess, 60000));
        if (writer.joinable()) writer.join();
        ::GetExitCodeProcess(pi.hProcess, &r.exit);
        if (stdout_device.empty()) r.out = ReadFileBytes(Path(L"stdout-" + run));
        r.err = ReadFileBytes(Path(L"stderr-" + run));
        return r;
    }
};

// kvtool's messages and answers are text-mode output: lines end in CR LF.
std::string Text(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// kvtool's text redirected to a file is UTF-8.
std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// A usage error is one line on stderr that names what was wrong and points
// at the help; nothing is done (no byte is stepped when one value is wrong).
TEST(Kvtool, UsageErrorsNameTheirCauseInOneLine) {
    const Scratch scratch;
    const struct {
        std::vector<std::wstring> args;
        const char* says;
    } cases[] = {
        {{}, "no command given"},
        {{L"frobnicate"}, "unknown command frobnicate"},
        {{L"--frob"}, "unknown option --frob"},
        {{L"--dll"}, "--dll needs a PATH"},
        {{L"--dll="}, "--dll needs a PATH"},
        {{L"--version", L"info"}, "--version takes no command"},
        {{L"orientation"}, "orientation needs FILE..."},
        {{L"base91", L"sideways"}, "base91 needs encode or decode, not \"sideways\""},
        {{L"base91", L"encode", L"--utf8"}, "unknown option --utf8 for base91"},
        {{L"compress", L"only-one"}, "compress needs IN OUT"},
        {{L"compress", L"--utf16", L"a", L"b"}, "unknown option --utf16 for compress"},
        {{L"pad", L"a", L"b", L"c"}, "pad takes [IN [OUT]]; \"c\" is one argument too many"},
        {{L"probe", L"Scripting.Dictionary"}, "probe needs PROGID PROPERTY..."},
        {{L"increment", L"12", L"-1"}, "-1 is not a byte value"},
        {{L"decrement", L"-0"}, "-0 is not a byte value"},
        {{L"increment", L"--", L"-1"}, "-1 is not a byte value"},
        {{L"increment", L"256"}, "256 is not a byte value"},
        {{L"increment", L"0x100"}, "0x100 is not a byte value"},
        {{L"increment", L"0x1G"}, "0x1G is not a byte value"},
        {{L"increment", L"0x"}, "0x is not a byte value"},
        {{L"increment", L"+5"}, "+5 is not a byte value"},
        {{L"increment", L" 5"}, " 5 is not a byte value"},
        {{L"increment", L""}, " is not a byte value"},
        {{L"call"}, "call needs EXPORT ARG..."},
        {{L"call", L"KVNoSuch"}, "call: KVNoSuch is no export"},
        {{L"call", L"KVIncrement32"}, "call: KVIncrement32 takes 1 argument: b"},
        {{L"call", L"KVIncrement32", L"x:1"}, "b (byte): an odd hex digit in x:1"},
        {{L"call", L"KVCompressBound", L"-1"}, "n (count): -1 is not an unsigned 32-bit number or len"},
        {{L"call", L"KVbasE91Encode", L"out", L"2147483648", L"\"a\"", L"len"},
         "capacity (capacity): 2147483648 is not a signed 32-bit number"},
        {{L"call", L"KVbasE91Encode", L"out", L"7", L"null", L"len"}, "n: len counts no input given as data"},
        {{L"call", L"KVbasE91Encode", L"room", L"7", L"\"a\"", L"len"}, "dest (out-text): out, out:N or null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Result r = scratch.Kvtool(c.args);
        EXPECT_EQ(2u, r.exit);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("kvtool: " + std::string(c.says), Text(r.err).substr(0, 8 + std::strlen(c.says))) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("see kvtool --help")) << r.err;
    }
}

// Any export from the command line, its arguments by role as the export cases
// write them, its answer in the same syntax.
TEST(Kvtool, CallTakesEveryExportByItsRoles) {
    const Scratch scratch;
    const struct {
        std::vector<std::wstring> args;
        const char* out;
    } cases[] = {
        {{L"KVbasE91Encode", L"out", L"7", L"\"test\"", L"len"}, "result = 5\ndest = \"fPNKd\"\n"},
        {{L"KVbasE91EncodeW", L"out", L"7", L"\"te\"+\"st\"", L"len"}, "result = 5\ndest = \"fPNKd\"\n"},
        {{L"KVbasE91Decode", L"out", L"6", L"\"fPNKd\"", L"len"}, "result = 4\ndest = x:74657374\n"},
        {{L"KVbasE91DecodeW", L"out:2", L"-1", L"\"fPNKd\"", L"5"}, "result = -1\ndest = x:\n"},
        {{L"KVIncrement32", L"x:ff01"}, "b = x:0001\n"},
        {{L"KVDecrement32", L"x:00*4"}, "b = x:ff000000\n"},
        {{L"KVPadCharsToW", L"out", L"x:41e9", L"len"}, "dest = \"A\\xe9\"\n"},
        {{L"KVCompressBound", L"0xFFFFFFFF"}, "result = 1310857\n"},
        {{L"KVUncompress", L"out", L"4", L"x:78da030000000001", L"len"}, "result = 0\ndest = x:\n"},
        {{L"KVTestPropertyAvailable", L"progid:Scripting.Dictionary", L"\"Count\""}, "result = -1\n"},
        {{L"KVTestPropertyAvailable", L"null", L"\"Count\""}, "result = 0\n"},
        {{L"KVJpegOrientationW", L"no-such.jpg"}, "result = -2\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> args = {L"call"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Narrow(c.args[0]));
        const Result r = scratch.Kvtool(args);
        EXPECT_EQ(0u, r.exit) << r.err;
        EXPECT_EQ(c.out, Text(r.out));
    }
}

// Decimal whatever the leading zeros, hexadecimal only after 0x.
TEST(Kvtool, ByteValuesAreDecimalOrHex) {
    const Scratch scratch;
    const Result r = scratch.Kvtool({L"increment", L"010", L"0x0A", L"0XfF", L"000", L"0x00", L"255", L"9"});
    EXPECT_EQ(0u, r.exit) << r.err;
    EXPECT_EQ("10 -> 11\n10 -> 11\n255 -> 0\n0 -> 1\n0 -> 1\n255 -> 0\n9 -> 10\n", Text(r.out));
}

// "--" ends the options, before the command or after it: every argument
// after it is a name or a value, even one spelt like an option or the help.
TEST(Kvtool, DoubleDashEndsTheOptions) {
    const Scratch scratch;
    const auto jpeg = kvtest::exif::ExifJpeg();  // Orientation 6
    scratch.Write(L"-h", std::string(jpeg.begin(), jpeg.end()));
    scratch.Write(L"-photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    scratch.Write(L"--help", kvtest::pe::BuildDll(kvtest::pe::kMachineX86, {"KVOne"}));
    scratch.Write(L"--utf16", "test");
    const struct {
        std::vector<std::wstring> args;
        DWORD exit;
        std::string out;  // all of stdout; with `err`, stdout is empty and stderr starts with it
        std::string err;
    } cases[] = {
        {{L"orientation", L"--", L"-h"}, 0, "-h: 6\n", ""},
        {{L"orientation", L"--", L"-photo.jpg", L"-h"}, 0, "-photo.jpg: 6\n-h: 6\n", ""},
        {{L"--", L"orientation", L"-h"}, 0, "-h: 6\n", ""},
        {{L"--dll", L"KavrolinMisc.dll", L"--", L"orientation", L"-h"}, 0, "-h: 6\n", ""},
        {{L"base91", L"encode", L"--", L"--utf16"}, 0, "fPNKd", ""},
        {{L"base91", L"encode", L"--", L"--utf16", L"-h.b91"}, 0, "", ""},
        {{L"base91", L"decode", L"--", L"-h.b91"}, 0, "test", ""},
        {{L"compress", L"--", L"--utf16", L"-h.z"}, 0, "", ""},
        {{L"uncompress", L"--", L"-h.z", L"-"}, 0, "test", ""},
        {{L"pad", L"--", L"--utf16"}, 0, std::string("t\0e\0s\0t\0", 8), ""},
        {{L"probe", L"Scripting.Dictionary", L"--", L"-h", L"Count"}, 1, "-h: not readable\nCount: readable\n", ""},
        {{L"probe", L"--", L"-h", L"Count"}, 2, "", "kvtool: unknown ProgID -h"},
        {{L"increment", L"--", L"-h"}, 2, "", "kvtool: -h is not a byte value"},
        {{L"--", L"--help"}, 2, "", "kvtool: unknown command --help"},
        // Without "--" they are options.
        {{L"orientation", L"-photo.jpg"}, 2, "", "kvtool: unknown option -photo.jpg for orientation"},
    };
    for (const auto& c : cases) {
        std::wstring line;
        for (const auto& a : c.args) line += a + L" ";
        SCOPED_TRACE(Narrow(line));
        const Result r = scratch.Kvtool(c.args);
        EXPECT_EQ(c.exit, r.exit) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(c.out, Text(r.out));
            EXPECT_EQ("", r.err);
        } else {
            EXPECT_EQ("", r.out);
            EXPECT_EQ(0u, Text(r.err).find(c.err)) << r.err;
        }
    }
    // info reads a file of any name.
    const Result info = scratch.Kvtool({L"info", L"--", L"--help"});
    EXPECT_EQ(0u, info.exit) << info.err;
    EXPECT_NE(std::string::npos, Text(info.out).find("--help\n  architecture     x86\n")) << info.out;
    EXPECT_NE(std::string::npos, Text(info.out).find("  exports (1):\n    KVOne\n")) << info.out;
}

#if defined(__x86_64__)
const std::string kArchitecture = "x64";
#else
const std::string kArchitecture = "x86";
#endif

std::string Dotted(int major, int minor, int patch, int tweak) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." +
           std::to_string(tweak);
}

TEST(Kvtool, HelpAndVersionGoToStdoutAndExitWithZero) {
    const Scratch scratch;
    const std::vector<std::vector<std::wstring>> helps = {
        {L"--help"}, {L"-h"}, {L"-?"}, {L"/?"}, {L"compress", L"--help"}, {L"--dll", L"x.dll", L"pad", L"/?"},
    };
    for (const auto& help : helps) {
        SCOPED_TRACE(Narrow(help.back()));
        const Result r = scratch.Kvtool(help);
        EXPECT_EQ(0u, r.exit);
        const std::string out = Text(r.out);
        EXPECT_EQ(0u, out.find("usage: kvtool")) << out;
        // The help documents the numbers, the text encoding and the statuses.
        for (const char* documented : {"--version", "010 is ten", "UTF-8", "Exit status: 0 yes or done; 1 no",
                                       "2 any error", "--           ends the options"}) {
            EXPECT_NE(std::string::npos, out.find(documented)) << documented;
        }
        EXPECT_EQ("", r.err);
    }

    const Result r = scratch.Kvtool({L"--version"});
    EXPECT_EQ(0u, r.exit) << r.err;
    EXPECT_EQ(std::string("kvtool ") + KV_PACKAGE_VERSION_STR + "\n" +
                  "KavrolinMisc.dll: " + kArchitecture + ", file version " +
                  Dotted(KV_VERSION_NUMBERS(KV_MISC_FILE_VERSION)) + ", product version " +
                  Dotted(KV_VERSION_NUMBERS(KV_MISC_PRODUCT_VERSION)) + "\n" +
                  "KavrolinReenter.dll: " + kArchitecture + ", file version " +
                  Dotted(KV_VERSION_NUMBERS(KV_REENTER_FILE_VERSION)) + ", product version " +
                  Dotted(KV_VERSION_NUMBERS(KV_REENTER_PRODUCT_VERSION)) + "\n",
              Text(r.out));
}

// Every command whose answer cannot be written (stdout on a full device,
// Wine's view of /dev/full) says so once and exits with 2: an answer lost
// must not pass for one given. Text answers and raw data alike.
TEST(Kvtool, StdoutThatCannotBeWrittenIsAnError) {
    const Scratch scratch;
    const auto jpeg = kvtest::exif::ExifJpeg();
    const std::wstring photo = scratch.Write(L"photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    const std::wstring data = scratch.Write(L"data.bin", std::string(100000, 'k'));
    ASSERT_EQ(0u, scratch.Kvtool({L"compress", data, scratch.Path(L"data.z")}).exit);
    const struct {
        std::vector<std::wstring> args;
        std::string input;
    } runs[] = {
        {{L"--help"}, ""},
        {{L"--version"}, ""},
        {{L"info"}, ""},
        {{L"orientation", photo}, ""},
        {{L"probe", L"Scripting.Dictionary", L"Count"}, ""},
        {{L"probe", L"Scripting.Dictionary", L"Missing"}, ""},  // a "no" that was not told either
        {{L"increment", L"1"}, ""},
        {{L"decrement", L"1"}, ""},
        {{L"base91", L"encode"}, "hello"},
        {{L"pad"}, "hello"},
        {{L"compress", data, L"-"}, ""},
        {{L"uncompress", scratch.Path(L"data.z"), L"-"}, ""},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(Narrow(run.args[0]) + (run.args.size() > 1 ? " " + Narrow(run.args[1]) : ""));
        const Result r = scratch.Kvtool(run.args, run.input, Scratch::Stdin::File, L"Z:\\dev\\full");
        EXPECT_EQ(2u, r.exit) << r.err;
        const std::string err = Text(r.err);
        EXPECT_EQ(0u, err.find("kvtool: cannot write stdout: ")) << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
}

// Failures name their cause in words (the system's message), then the number.
TEST(Kvtool, ErrorsSayWhatWentWrong) {
    const Scratch scratch;
    const struct {
        std::vector<std::wstring> args;
        const char* starts;  // the message up to the system's words
        const char* ends;    // the number after them
    } cases[] = {
        {{L"--dll", L"nosuch.dll", L"pad"}, "kvtool: cannot load nosuch.dll: ", " (error 126)\n"},
        {{L"--dll", L"nosuch.dll", L"info"}, "kvtool: cannot open nosuch.dll: ", " (error 2)\n"},
        {{L"--dll", L"nosuch.dll", L"--version"}, "kvtool: cannot read the version of nosuch.dll: ", " (error 2)\n"},
        {{L"probe", L"No.Such.ProgId", L"Count"}, "kvtool: unknown ProgID No.Such.ProgId: ", " (0x800401F3)\n"},
        {{L"compress", L"absent", L"out"}, "kvtool: cannot open absent: ", " (error 2)\n"},
        {{L"pad", L".", L"out"}, "kvtool: cannot open .: ", " (error 5)\n"},
        // The system's text for 193 has an insert: it names the file.
        {{L"--dll", L"text.dll", L"pad"}, "kvtool: cannot load text.dll: ", "text.dll (error 193)\n"},
    };
    scratch.Write(L"text.dll", "not a DLL");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        const Result r = scratch.Kvtool(c.args);
        EXPECT_EQ(2u, r.exit);
        EXPECT_EQ(std::string::npos, r.err.find('%')) << r.err;
        const std::string err = Text(r.err), starts = c.starts, ends = c.ends;
        ASSERT_GT(err.size(), starts.size() + ends.size()) << err;
        EXPECT_EQ(0u, err.find(starts)) << err;
        EXPECT_EQ(err.size() - ends.size(), err.rfind(ends)) << err;
        const std::string words = err.substr(starts.size(), err.size() - starts.size() - ends.size());
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), ::isalpha)) << err;
    }
}

// kvtool.exe has a version resource of its own, with the package version and
// the copyright.
TEST(Kvtool, CarriesItsOwnVersionResource) {
    const std::wstring exe = BesideTest(L"kvtool.exe");
    DWORD handle = 0;
    std::vector<BYTE> block(::GetFileVersionInfoSizeW(exe.c_str(), &handle));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    // The package's release number, not a DLL's product version.
    EXPECT_EQ(Dotted(KV_PACKAGE_VERSION_NUMBERS),
              Dotted(HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)));
    EXPECT_EQ(Dotted(KV_PACKAGE_VERSION_NUMBERS),
              Dotted(HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                     HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)));
    const auto value = [&](const wchar_t* key) {
        wchar_t* text = nullptr;
        UINT chars = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        return ::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars) && text
                   ? Narrow(text)
                   : std::string();
    };
    EXPECT_EQ("Copyright (c) 2026 The Kavrolin authors. MIT licence.", value(L"LegalCopyright"));
    EXPECT_EQ(KV_PACKAGE_VERSION_STR, value(L"ProductVersion"));
    EXPECT_EQ("kvtool.exe", value(L"OriginalFilename"));
}

TEST(Kvtool, InfoListsEveryExportAndTheVersions) {
    const Scratch scratch;
    const Result r = scratch.Kvtool({L"info"});
    EXPECT_EQ(0u, r.exit) << r.err;
    const std::string out = Text(r.out);
    ASSERT_NE(std::string::npos, out.find("KavrolinReenter.dll")) << out;
    const std::string misc_part = out.substr(0, out.find("KavrolinReenter.dll")),
                      reenter_part = out.substr(misc_part.size());
    EXPECT_NE(std::string::npos, misc_part.find("FileVersion      " KV_MISC_FILEVERSION_STR)) << misc_part;
    // Each build says which it is: its timestamp is the build's
    // SOURCE_DATE_EPOCH, and a PDB is named only where the binary has one.
    const std::time_t epoch = KV_TEST_SOURCE_DATE_EPOCH;
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&epoch));
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "0x%08X", static_cast<unsigned>(epoch));
    for (const auto& [dll, part] : {std::pair{kvtest::kMiscDll, misc_part}, std::pair{kvtest::kReenterDll, reenter_part}}) {
        SCOPED_TRACE(Narrow(dll));
        EXPECT_NE(std::string::npos, part.find(std::string("  timestamp        ") + when + " UTC (" + stamp + ")\n"))
            << part;
        const std::string bytes = ReadFileBytes(BesideTest(dll));
        kv::PeCodeView view;
        ASSERT_EQ(kv::PeStatus::Ok, kv::PeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                kv::PeLayout::File)
                                        .ReadCodeView(view));
        EXPECT_NE(std::string::npos,
                  part.find(view.present ? "  PDB              " + std::string(view.pdb_path) + ", GUID {" : "  no PDB\n"))
            << part;
    }
    EXPECT_NE(std::string::npos, reenter_part.find("ProductVersion   " KV_REENTER_PRODUCTVERSION_STR)) << reenter_part;
    for (const auto& e : kvtest::MiscExports()) {
        EXPECT_NE(std::string::npos, misc_part.find(std::string("    ") + e.name + "\n")) << e.name;
    }
    for (const auto& e : kvtest::ReenterExports()) {
        EXPECT_NE(std::string::npos, reenter_part.find(std::string("    ") + e.name + "\n")) << e.name;
    }

    const Result missing = scratch.Kvtool({L"--dll", scratch.Path(L"nothing.dll"), L"info"});
    EXPECT_EQ(2u, missing.exit);
    EXPECT_NE(std::string::npos, missing.err.find("cannot open")) << missing.err;
}

// info reads the files it is given, not the DLLs beside kvtool: a DLL of the
// other architecture is shown too, with its machine.
TEST(Kvtool, InfoReportsTheDllsItIsGiven) {
    const Scratch scratch;
    const std::wstring other = scratch.Write(
        L"other.dll", kvtest::pe::BuildDll(kvtest::pe::kMachineX64, {"KVOnlyHere", "KVAndHere"}));
    // Headers whose section table ends at the file's last byte, and no
    // export directory: nothing is missing.
    std::vector<uint8_t> headers = kvtest::pe::BuildDll(kvtest::pe::kMachineX86, {});
    headers.resize(kvtest::pe::SectionTableAt(kvtest::pe::kMachineX86) + kvtest::pe::kSectionHeaderSize);
    kvtest::pe::Put32(headers, kvtest::pe::DirectoriesAt(kvtest::pe::kMachineX86), 0);
    kvtest::pe::Put32(headers, kvtest::pe::kTimeDateStampAt, 0x6779A5D1u);
    const std::wstring bare = scratch.Write(L"headers-only.dll", headers);
    // A PDB is shown by path, GUID (its first three fields stored
    // little-endian) and age.
    static const uint8_t kGuid[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const std::wstring linked = scratch.Write(
        L"linked.dll", kvtest::pe::WithCodeView(kvtest::pe::kMachineX64, kvtest::pe::BuildDll(kvtest::pe::kMachineX64, {}),
                                                kGuid, 42, "C:\\src\\out\\linked.pdb")
                           .image);
    const Result with_pdb = scratch.Kvtool({L"info", linked});
    EXPECT_EQ(0u, with_pdb.exit) << with_pdb.err;
    EXPECT_NE(std::string::npos,
              Text(with_pdb.out).find("\n  PDB              C:\\src\\out\\linked.pdb, GUID "
                                      "{01234567-89AB-CDEF-0123-456789ABCDEF}, age 42\n  no version resource\n"))
        << with_pdb.out;
    const Result r = scratch.Kvtool({L"info", BesideTest(kvtest::kReenterDll), other, bare});
    EXPECT_EQ(0u, r.exit) << r.err;
    const std::string out = Text(r.out);
    const size_t other_at = out.find("other.dll\n"), bare_at = out.find("headers-only.dll\n");
    ASSERT_NE(std::string::npos, other_at) << out;
    ASSERT_NE(std::string::npos, bare_at) << out;
    const std::string reenter_part = out.substr(0, other_at), other_part = out.substr(other_at, bare_at - other_at);
    EXPECT_EQ("headers-only.dll\n  architecture     x86\n  timestamp        2025-01-04 21:19:13 UTC (0x6779A5D1)\n"
              "  no PDB\n  no version resource\n",
              out.substr(bare_at));
#if defined(__x86_64__)
    EXPECT_NE(std::string::npos, reenter_part.find("  architecture     x64\n")) << reenter_part;
#else
    EXPECT_NE(std::string::npos, reenter_part.find("  architecture     x86\n")) << reenter_part;
#endif
    EXPECT_EQ(std::string::npos, reenter_part.find("KVbasE91")) << "the main DLL was shown instead";
    EXPECT_NE(std::string::npos, other_part.find("  architecture     x64\n")) << other_part;
    EXPECT_NE(std::string::npos, other_part.find("  exports (2):\n    KVOnlyHere\n    KVAndHere\n")) << other_part;
}

// Damaged export tables and headers, of both architectures, in one run: each
// file is reported by what is wrong with it, and kvtool goes on to the next.
TEST(Kvtool, InfoReportsDamagedDllsWithoutTrustingThem) {
    const Scratch scratch;
    std::vector<std::wstring> args = {L"info"};
    std::vector<std::pair<std::string, std::string>> expected;  // file, message
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        for (const auto& c : kvtest::pe::DamagedDlls(machine)) {
            const std::wstring name = L"damaged-" + std::to_wstring(args.size()) + L".dll";
            args.push_back(scratch.Write(name, c.image));
            const std::string status = c.status;
            expected.emplace_back(Narrow(args.back()) + ": " + c.name,
                                  status == "BadExports" ? "export table" : status == "NotPe" ? "not a PE image"
                                                                                              : "PE headers");
        }
        for (const auto& c : kvtest::pe::DamagedDebugDirectories(machine)) {
            const std::wstring name = L"damaged-" + std::to_wstring(args.size()) + L".dll";
            args.push_back(scratch.Write(name, c.image));
            expected.emplace_back(Narrow(args.back()) + ": " + c.name, "debug directory");
        }
    }
    const Result r = scratch.Kvtool(args);
    EXPECT_EQ(2u, r.exit);
    const std::string err = Text(r.err);
    for (const auto& [file_and_case, message] : expected) {
        const std::string file = file_and_case.substr(0, file_and_case.find(": "));
        const size_t at = err.find("kvtool: " + file + ": ");
        ASSERT_NE(std::string::npos, at) << file_and_case << "\n" << err;
        EXPECT_NE(std::string::npos, err.substr(at, err.find('\n', at) - at).find(message)) << file_and_case;
    }
    EXPECT_EQ("", r.out);
}

TEST(Kvtool, OrientationPrintsValuesAndNamedErrors) {
    const Scratch scratch;
    const auto jpeg = kvtest::exif::ExifJpeg();  // Orientation 6
    const std::wstring photo = scratch.Write(L"photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    const auto plain = kvtest::exif::ExifJpeg(kvtest::exif::Tiff().Entries({}));
    const std::wstring unturned = scratch.Write(L"unturned.jpg", std::string(plain.begin(), plain.end()));
    const std::wstring text = scratch.Write(L"notes.txt", "plain text, no JPEG");
    const std::wstring missing = scratch.Path(L"missing.jpg");

    for (const wchar_t* dll : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        SCOPED_TRACE(Narrow(dll));
        const Result one = scratch.Kvtool({L"--dll", BesideTest(dll), L"orientation", photo});
        EXPECT_EQ(0u, one.exit) << one.err;
        EXPECT_EQ(Narrow(photo) + ": 6\n", Text(one.out));
    }

    // A JPEG without an orientation is a "no": status 1, unless an error
    // makes it 2. Every file gets its answer.
    const Result no = scratch.Kvtool({L"orientation", photo, unturned});
    EXPECT_EQ(1u, no.exit) << no.err;
    EXPECT_EQ(Narrow(photo) + ": 6\n" + Narrow(unturned) + ": no orientation\n", Text(no.out));
    EXPECT_EQ("", no.err);
    const Result all = scratch.Kvtool({L"orientation", text, photo, missing, unturned});
    EXPECT_EQ(2u, all.exit);
    EXPECT_EQ(Narrow(photo) + ": 6\n" + Narrow(unturned) + ": no orientation\n", Text(all.out));
    EXPECT_NE(std::string::npos, all.err.find(Narrow(text) + ": ExifNotJpeg (-1982)")) << all.err;
    EXPECT_NE(std::string::npos, all.err.find(Narrow(missing) + ": ExifFileError (-2)")) << all.err;
}

// Every byte value, with CR LF and Ctrl-Z that a text-mode stream would alter.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes + "\r\n\x1a\n\r";
}

// Contents that kvtool must take to a file and back unchanged.
struct DataCase {
    const char* what;
    std::string data;
};

std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
}

TEST(Kvtool, Base91ThroughStdinAndStdout) {
    const Scratch scratch;
    const Result encoded = scratch.Kvtool({L"base91", L"encode"}, "test");
    EXPECT_EQ(0u, encoded.exit) << encoded.err;
    EXPECT_EQ("fPNKd", encoded.out);
    const Result decoded = scratch.Kvtool({L"base91", L"decode", L"-"}, "fP NK\r\nd");
    EXPECT_EQ(0u, decoded.exit) << decoded.err;
    EXPECT_EQ("test", decoded.out);

    const Result wide = scratch.Kvtool({L"base91", L"encode", L"--utf16"}, "test");
    EXPECT_EQ(0u, wide.exit) << wide.err;
    EXPECT_EQ(Utf16("fPNKd"), wide.out);
    const Result narrow = scratch.Kvtool({L"base91", L"decode", L"--utf16"}, Utf16("fPNKd"));
    EXPECT_EQ(0u, narrow.exit) << narrow.err;
    EXPECT_EQ("test", narrow.out);
}

// From a pipe the input's size is known only at its end: the block kvtool
// holds it in grows as it comes (several times for 3 MiB), and the answers
// are those of the same bytes from a file.
TEST(Kvtool, StdinFromAPipe) {
    const Scratch scratch;
    std::string data(3 * (1 << 20) + 7, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
    const std::wstring file = scratch.Write(L"data.bin", data);
    for (const std::vector<std::wstring>& args :
         {std::vector<std::wstring>{L"base91", L"encode"}, {L"compress", L"-", L"-"}, {L"pad"}}) {
        SCOPED_TRACE(Narrow(args[0]));
        const Result piped = scratch.Kvtool(args, data, Scratch::Stdin::Pipe);
        EXPECT_EQ(0u, piped.exit) << piped.err;
        std::vector<std::wstring> from_file = args;
        if (from_file.size() > 1 && from_file[1] == L"-") {
            from_file[1] = file;
        } else {
            from_file.push_back(file);
        }
        const Result direct = scratch.Kvtool(from_file);
        EXPECT_EQ(0u, direct.exit) << direct.err;
        EXPECT_GT(piped.out.size(), 1000u);
        EXPECT_TRUE(piped.out == direct.out) << piped.out.size() << " and " << direct.out.size() << " bytes";
    }
    // Nothing at all through the pipe is an empty input, not an error.
    const Result empty = scratch.Kvtool({L"base91", L"encode"}, "", Scratch::Stdin::Pipe);
    EXPECT_EQ(0u, empty.exit) << empty.err;
    EXPECT_EQ("", empty.out);
}

TEST(Kvtool, Base91FilesRoundTripWhateverTheContent) {
    const Scratch scratch;
    const DataCase cases[] = {
        {"empty", ""},
        {"every byte value", AllBytes()},
        // Encodes to 1740 characters, one more than the encoding bound.
        {"1413 bytes FF", std::string(1413, '\xFF')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(utf16 ? "--utf16" : "8-bit");
            const std::wstring in = scratch.Write(L"data.bin", c.data);
            std::vector<std::wstring> encode = {L"base91", L"encode", in, scratch.Path(L"data.b91")};
            std::vector<std::wstring> decode = {L"base91", L"decode", scratch.Path(L"data.b91"),
                                                scratch.Path(L"back.bin")};
            if (utf16) {
                encode.insert(encode.begin() + 2, L"--utf16");
                decode.insert(decode.begin() + 2, L"--utf16");
            }
            const Result e = scratch.Kvtool(encode);
            ASSERT_EQ(0u, e.exit) << e.err;
            const Result d = scratch.Kvtool(decode);
            ASSERT_EQ(0u, d.exit) << d.err;
            EXPECT_EQ(c.data, ReadFileBytes(scratch.Path(L"back.bin")));
        }
    }
    const Result odd = scratch.Kvtool({L"base91", L"decode", L"--utf16"}, "abc");
    EXPECT_EQ(2u, odd.exit);
    EXPECT_NE(std::string::npos, odd.err.find("odd number of bytes")) << odd.err;
}

TEST(Kvtool, CodecCommandsNeedTheMainDll) {
    const Scratch scratch;
    const Result r = scratch.Kvtool({L"--dll", BesideTest(kvtest::kReenterDll), L"base91", L"encode"}, "x");
    EXPECT_EQ(2u, r.exit);
    EXPECT_NE(std::string::npos, r.err.find("does not export KVbasE91Encode\r\n")) << r.err;
}

TEST(Kvtool, CompressAndUncompressRoundTrip) {
    const Scratch scratch;
    const DataCase cases[] = {
        {"empty", ""},
        {"every byte value", AllBytes()},
        // Expands about 1000-fold: the output room has to grow several times.
        {"1 MiB of zeros", std::string(1 << 20, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring in = scratch.Write(L"data.bin", c.data);
        const Result packed = scratch.Kvtool({L"compress", in, scratch.Path(L"data.z")});
        ASSERT_EQ(0u, packed.exit) << packed.err;
        const std::string stream = ReadFileBytes(scratch.Path(L"data.z"));
        ASSERT_GE(stream.size(), 8u);
        EXPECT_EQ("\x78\xDA", stream.substr(0, 2));
        const Result unpacked = scratch.Kvtool({L"uncompress", scratch.Path(L"data.z"), L"-"});
        ASSERT_EQ(0u, unpacked.exit) << unpacked.err;
        EXPECT_TRUE(c.data == unpacked.out) << unpacked.out.size() << " bytes back";
    }
}

TEST(Kvtool, UncompressFailsClearlyOnBadInput) {
    const Scratch scratch;
    const std::wstring in = scratch.Write(L"text.txt", std::string(4000, 'a'));
    ASSERT_EQ(0u, scratch.Kvtool({L"compress", in, scratch.Path(L"good.z")}).exit);
    const std::string good = ReadFileBytes(scratch.Path(L"good.z"));
    std::string bad_checksum = good;
    bad_checksum.back() ^= 1;

    struct Case {
        const char* what;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", "", "is not a zlib stream"},
        {"text", "hello, world", "is not a zlib stream"},
        {"cut short", good.substr(0, good.size() - 5), "not a valid zlib stream"},
        {"wrong Adler-32", bad_checksum, "not a valid zlib stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = scratch.Kvtool({L"uncompress", scratch.Write(L"bad.z", c.input), scratch.Path(L"out")});
        EXPECT_EQ(2u, r.exit);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    const Result missing = scratch.Kvtool({L"compress", scratch.Path(L"absent"), scratch.Path(L"out")});
    EXPECT_EQ(2u, missing.exit);
    EXPECT_NE(std::string::npos, missing.err.find("cannot open")) << missing.err;
}

TEST(Kvtool, ByteUtilitiesThroughBothDlls) {
    const Scratch scratch;
    for (const wchar_t* dll : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        SCOPED_TRACE(Narrow(dll));
        const std::wstring path = BesideTest(dll);
        // The shared cases' first bytes, every other one written in hex.
        std::vector<std::wstring> up = {L"--dll", path, L"increment"}, down = {L"--dll", path, L"decrement"};
        std::string upLines, downLines;
        for (size_t i = 0; i < KV_STEP_CASE_COUNT; ++i) {
            const kv_step_case& c = kv_step_cases[i];
            static const wchar_t kDigits[] = L"0123456789abcdef";
            const unsigned b = c.before[0];
            const std::wstring arg = i % 2 ? std::wstring{L'0', L'x', kDigits[b >> 4], kDigits[b & 15]} : std::to_wstring(b);
            up.push_back(arg);
            down.push_back(arg);
            upLines += std::to_string(c.before[0]) + " -> " + std::to_string(c.incremented[0]) + "\n";
            downLines += std::to_string(c.before[0]) + " -> " + std::to_string(c.decremented[0]) + "\n";
        }
        const Result stepped = scratch.Kvtool(up);
        EXPECT_EQ(0u, stepped.exit) << stepped.err;
        EXPECT_EQ(upLines, Text(stepped.out));
        const Result back = scratch.Kvtool(down);
        EXPECT_EQ(0u, back.exit) << back.err;
        EXPECT_EQ(downLines, Text(back.out));
        // Every pad case's bytes in one input: each zero-extended to two
        // little-endian bytes, the NUL copied like any other byte.
        std::string bytes, widened;
        for (const kv_pad_case& c : kv_pad_cases) {
            for (unsigned k = 0; k < c.count; ++k) {
                bytes += static_cast<char>(c.source[k]);
                widened += static_cast<char>(c.widened[k] & 0xFF);
                widened += static_cast<char>(c.widened[k] >> 8);
            }
        }
        const Result wide = scratch.Kvtool({L"--dll", path, L"pad"}, bytes);
        EXPECT_EQ(0u, wide.exit) << wide.err;
        EXPECT_EQ(widened, wide.out);
    }
    // pad IN OUT writes OUT, and nothing on stdout.
    const std::wstring in = scratch.Write(L"narrow.txt", std::string("A\0\xFF", 3));
    const Result to_file = scratch.Kvtool({L"pad", in, scratch.Path(L"wide.txt")});
    EXPECT_EQ(0u, to_file.exit) << to_file.err;
    EXPECT_EQ("", to_file.out);
    EXPECT_EQ(std::string("A\0\0\0\xFF\0", 6), ReadFileBytes(scratch.Path(L"wide.txt")));
    // Pieces of 1 MiB: the data across their boundaries, and a last piece
    // of a few bytes.
    std::string patterned(3 * (1 << 20) + 5, '\0'), widened;
    for (size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<char>(i * 7 + i / 4096);
    for (const char c : patterned) widened += std::string{c, '\0'};
    const Result pieces = scratch.Kvtool({L"pad", scratch.Write(L"patterned", patterned), L"patterned.w"});
    EXPECT_EQ(0u, pieces.exit) << pieces.err;
    EXPECT_TRUE(widened == ReadFileBytes(scratch.Path(L"patterned.w")));
    // It widens as it reads: OUT may not be IN.
    const Result same = scratch.Kvtool({L"pad", in, L"narrow.txt"});
    EXPECT_EQ(2u, same.exit);
    EXPECT_NE(std::string::npos, same.err.find("cannot be the same file")) << same.err;
    EXPECT_EQ(std::string("A\0\xFF", 3), ReadFileBytes(in));
}

TEST(Kvtool, ProbeCreatesTheObjectByProgId) {
    const Scratch scratch;
    for (const wchar_t* dll : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        SCOPED_TRACE(Narrow(dll));
        const Result yes = scratch.Kvtool({L"--dll", BesideTest(dll), L"probe", L"Scripting.Dictionary", L"Count"});
        EXPECT_EQ(0u, yes.exit) << yes.err;
        EXPECT_EQ("Count: readable\n", Text(yes.out));
    }
    // One property that does not read makes the answer "no" (status 1),
    // wherever it stands; every property is answered in order.
    const struct {
        std::vector<std::wstring> properties;
        DWORD exit;
        const char* out;
    } answers[] = {
        {{L"Missing", L"Count"}, 1, "Missing: not readable\nCount: readable\n"},
        {{L"Count", L"Missing"}, 1, "Count: readable\nMissing: not readable\n"},
        {{L"Count", L"CompareMode"}, 0, "Count: readable\nCompareMode: readable\n"},
        {{L"CompareMode", L"count", L"RemoveAll", L"Bogus"}, 1,
         "CompareMode: readable\ncount: not readable\nRemoveAll: not readable\nBogus: not readable\n"},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.out);
        std::vector<std::wstring> args = {L"probe", L"Scripting.Dictionary"};
        args.insert(args.end(), a.properties.begin(), a.properties.end());
        const Result r = scratch.Kvtool(args);
        EXPECT_EQ(a.exit, r.exit) << r.err;
        EXPECT_EQ(a.out, Text(r.out));
        EXPECT_EQ("", r.err);
    }

    // A name the DLL cannot be handed (it widens each byte by its sign bit)
    // is an error, not a "no".
    const Result accented = scratch.Kvtool({L"probe", L"Scripting.Dictionary", L"Count", L"Caf\u00E9"});
    EXPECT_EQ(2u, accented.exit);
    EXPECT_EQ("", accented.out);
    EXPECT_NE(std::string::npos, accented.err.find(Utf8(L"Caf\u00E9") + " cannot reach the DLL")) << accented.err;

    const Result unknown = scratch.Kvtool({L"probe", L"No.Such.ProgId", L"Count"});
    EXPECT_EQ(2u, unknown.exit);
    EXPECT_NE(std::string::npos, unknown.err.find("unknown ProgID No.Such.ProgId")) << unknown.err;
}


// Names beyond ASCII and beyond any one code page (Cyrillic, Latin-1, the
// euro sign, a character outside the BMP) are opened by their UTF-16 names
// and printed as UTF-8 when redirected.
TEST(Kvtool, NonAsciiNamesArePrintedRight) {
    const Scratch scratch;
    const std::wstring name = L"\u0444\u043E\u0442\u043E-\u00E9\u20AC\U0001F600.jpg";
    const auto jpeg = kvtest::exif::ExifJpeg();  // Orientation 6
    scratch.Write(name, std::string(jpeg.begin(), jpeg.end()));
    const std::wstring missing = L"\u65E0-\u00FC.jpg";

    const Result r = scratch.Kvtool({L"orientation", name, missing});
    EXPECT_EQ(2u, r.exit);
    EXPECT_EQ(Utf8(name) + ": 6\n", Text(r.out));
    EXPECT_EQ("kvtool: " + Utf8(missing) + ": ExifFileError (-2): the file cannot be opened or read\n", Text(r.err));

    const Result packed = scratch.Kvtool({L"compress", name, name + L".z"});
    EXPECT_EQ(0u, packed.exit) << packed.err;
    const Result absent = scratch.Kvtool({L"uncompress", missing, L"out"});
    EXPECT_EQ(2u, absent.exit);
    EXPECT_EQ(0u, Text(absent.err).find("kvtool: cannot open " + Utf8(missing) + ": ")) << absent.err;

    const std::wstring dll = L"\u0431\u0438\u0431\u043B\u0438\u043E\u0442\u0435\u043A\u0430.dll";
    scratch.Write(dll, kvtest::pe::BuildDll(kvtest::pe::kMachineX86, {"KVOne"}));
    const Result info = scratch.Kvtool({L"info", dll});
    EXPECT_EQ(0u, info.exit) << info.err;
    EXPECT_EQ(0u, Text(info.out).find(Utf8(scratch.Path(dll)) + "\n  architecture     x86\n")) << info.out;
}

// A file of `size` bytes that takes no room on disk: its length is set, none
// of its bytes written (zeros on reading).
std::wstring SparseFile(const Scratch& scratch, const std::wstring& name, uint64_t size) {
    const std::wstring path = scratch.Path(name);
    const kv::UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file) << "error " << ::GetLastError();
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get()))
        << "error " << ::GetLastError();
    return path;
}

// Larger than one call takes (2 and 3 GiB): refused by size before a byte
// is read, with the limit in the message. Status 2, never a crash.
TEST(Kvtool, InputsLargerThanOneCallAreRefusedWithTheLimit) {
    const Scratch scratch;
    const struct {
        const wchar_t* command;
        std::vector<std::wstring> args;  // the input goes after these
        uint64_t limit;
    } commands[] = {
        // KVCompressBound(2146828411) is 2147483646; one byte more and the
        // stream's length could pass what the result can say.
        {L"compress", {L"compress"}, 2146828411},
        {L"base91 encode", {L"base91", L"encode"}, 1744830460},
        {L"base91 decode", {L"base91", L"decode", L"--utf16"}, 2147483647},
        {L"uncompress", {L"uncompress"}, 2147483647},
    };
    for (const uint64_t size : {uint64_t{2147483648u}, uint64_t{3221225472u}}) {
        const std::wstring big = SparseFile(scratch, L"big-" + std::to_wstring(size), size);
        for (const auto& c : commands) {
            SCOPED_TRACE(Narrow(c.command) + ", " + std::to_string(size) + " bytes");
            std::vector<std::wstring> args = c.args;
            args.push_back(big);
            args.push_back(L"NUL");
            const Result r = scratch.Kvtool(args);
            EXPECT_EQ(2u, r.exit);
            EXPECT_EQ("kvtool: " + Narrow(big) + " is " + std::to_string(size) + " bytes: " + Narrow(c.command) +
                          " takes at most " + std::to_string(c.limit) + " bytes in one call\n",
                      Text(r.err));
        }
    }
}

// 300 MB, within one call: every command runs through (the blocks are
// exactly as large as the data, so even x86 has the room). pad widens piece
// by piece and takes any size.
TEST(Kvtool, ThreeHundredMegabytesGoThroughEveryCommand) {
    const Scratch scratch;
    constexpr uint64_t kSize = 300u << 20;
    const std::wstring big = SparseFile(scratch, L"big", kSize);
    const std::wstring packed = scratch.Path(L"big.z");
    const std::vector<std::vector<std::wstring>> runs = {
        {L"compress", big, packed},
        {L"uncompress", packed, scratch.Path(L"back")},
        {L"base91", L"encode", big, L"NUL"},
        {L"pad", big, L"NUL"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(Narrow(args[0]) + " " + Narrow(args[1]));
        const Result r = scratch.Kvtool(args);
        EXPECT_EQ(0u, r.exit) << r.err;
        EXPECT_EQ("", r.err);
    }
    // Past 2 GiB, where a signed 32-bit length would turn negative.
    const Result padded = scratch.Kvtool({L"pad", SparseFile(scratch, L"huge", 2147483649u), L"NUL"});
    EXPECT_EQ(0u, padded.exit) << padded.err;
    WIN32_FILE_ATTRIBUTE_DATA back = {};
    ASSERT_TRUE(::GetFileAttributesExW(scratch.Path(L"back").c_str(), GetFileExInfoStandard, &back));
    EXPECT_EQ(kSize, (uint64_t{back.nFileSizeHigh} << 32) | back.nFileSizeLow);
}

// A zlib stream of `size` zero bytes in stored blocks (no compression), so
// that the stream is as large as its data and quick to make: the 2-byte
// header, blocks of at most 65535 bytes each behind its 5-byte header
// (final flag, length, its complement), then the Adler-32 of the zeros,
// which is 1 + (size mod 65521) << 16.
std::wstring StoredZeros(const Scratch& scratch, const std::wstring& name, uint64_t size) {
    const std::wstring path = scratch.Path(name);
    const kv::UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file) << "error " << ::GetLastError();
    std::string block(5 + 65535, '\0');
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(file.get(), "\x78\x01", 2, &written, nullptr));
    uint64_t left = size;
    do {  // an empty stream is one empty final block
        const auto n = static_cast<uint16_t>(std::min<uint64_t>(left, 65535));
        left -= n;
        block[0] = left == 0 ? 1 : 0;
        block[1] = static_cast<char>(n & 0xFF);
        block[2] = static_cast<char>(n >> 8);
        block[3] = static_cast<char>(~n & 0xFF);
        block[4] = static_cast<char>(static_cast<uint16_t>(~n) >> 8);
        EXPECT_TRUE(::WriteFile(file.get(), block.data(), 5u + n, &written, nullptr)) << "error " << ::GetLastError();
    } while (left > 0);
    const uint32_t adler = ((size % 65521) << 16) | 1;
    const char trailer[4] = {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16),
                             static_cast<char>(adler >> 8), static_cast<char>(adler)};
    EXPECT_TRUE(::WriteFile(file.get(), trailer, 4, &written, nullptr));
    return path;
}

// A stream whose first guess at the room (four times its size) is more than
// a 32-bit process can have in one block still comes back, its own output
// included: the room shrinks to what the process can hold.
TEST(Kvtool, UncompressOfAStreamAsLargeAsItsDataFitsTheProcess) {
    const Scratch scratch;
    for (const uint64_t size : {uint64_t{0}, uint64_t{65535}, uint64_t{65536}, uint64_t{600} << 20}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::wstring stream = StoredZeros(scratch, L"zeros.z", size);
        const Result r = scratch.Kvtool({L"uncompress", stream, scratch.Path(L"zeros")});
        ASSERT_EQ(0u, r.exit) << r.err;
        EXPECT_EQ("", r.err);
        const Handle back(::CreateFileW(scratch.Path(L"zeros").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        ASSERT_TRUE(back) << "error " << ::GetLastError();
        std::string chunk(1 << 20, '\0');
        uint64_t have = 0, nonzero = 0;
        DWORD got = 0;
        while (::ReadFile(back.get(), &chunk[0], static_cast<DWORD>(chunk.size()), &got, nullptr) && got) {
            nonzero += static_cast<uint64_t>(std::count_if(chunk.begin(), chunk.begin() + got, [](char c) { return c; }));
            have += got;
        }
        EXPECT_EQ(size, have);
        EXPECT_EQ(0u, nonzero);
    }
}

#if !defined(__x86_64__)
// Within one call's limit but beyond what a 32-bit process can hold, even
// a large-address-aware one (4 GiB, never in one block): "out of memory"
// with the size, status 2. compress cannot hold its largest input; base91
// encode holds its input but not the 2 GiB of room it needs; uncompress
// holds a damaged stream ("78 01" and then zeros: no valid block), whose
// -1 at every room it can have does not tell it from a stream too large.
TEST(Kvtool, OutOfMemoryIsAMessage) {
    const Scratch scratch;
    const std::wstring largest = SparseFile(scratch, L"largest", 2146828411);
    const std::wstring big = SparseFile(scratch, L"big", 1744830460);
    const std::wstring stream = SparseFile(scratch, L"stream.z", 1744830460);
    {
        const kv::UniqueFile file(::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(file && ::WriteFile(file.get(), "\x78\x01", 2, &written, nullptr)) << "error " << ::GetLastError();
    }
    const std::vector<std::vector<std::wstring>> runs = {
        {L"compress", largest, L"NUL"}, {L"uncompress", stream, L"NUL"}, {L"base91", L"encode", big, L"NUL"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(Narrow(args[0]));
        const Result r = scratch.Kvtool(args);
        EXPECT_EQ(2u, r.exit);
        EXPECT_EQ(0u, Text(r.err).find("kvtool: out of memory: cannot hold the ")) << r.err;
    }
}
#endif

}  // namespace
