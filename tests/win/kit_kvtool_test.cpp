// kvtool.exe as its users run it: a child process with files and stdin, its
// stdout, stderr and exit status checked. Fixtures are written in code into a
// scratch directory.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "exif/exif_cases.h"
#include "pe/pe_fixtures.h"
#include "utils/byte_utility_cases.h"
#include "version.h"
#include "win/dll_under_test.h"
#include "win/expected_exports.h"
#include "win/test_support.h"

namespace {

using Handle = kv::UniqueFile;  // files, and the child process and thread
using kvtest::Narrow;

// Replaces the file name in the test program's own path: D:\t\tests.exe gives D:\t\kvtool.exe. The
// returned length sizes the string, and the + 1 keeps the separator.
std::wstring BesideTest(const wchar_t* file) {
    wchar_t path[MAX_PATH];
    std::wstring dir(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH));
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// A file that cannot be opened reads as empty, so an expected empty result does not prove that the
// file exists. Write sharing is required: Kvtool still holds its own write handles to the output
// files when it reads them back, and without the flag the open would fail.
std::string ReadFileBytes(const std::wstring& path) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file; a failed read ends the loop too
    // and keeps what was read so far.
    while (file.get() != INVALID_HANDLE_VALUE && ::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got) {
        bytes.append(chunk, got);
    }
    return bytes;
}

// What one run of kvtool left behind, with out and err as raw bytes. Tests of text pass them
// through Text first; tests of binary output compare them as they are.
struct Result {
    // Stays at this value if the process never starts, so it cannot be mistaken for the 0, 1 or 2
    // that the tests expect.
    DWORD exit = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// A scratch directory for one test, from which kvtool runs.
class Scratch : public kvtest::ScratchDir {
public:
    Scratch() : ScratchDir(L"kvtool-test") {}

    // Runs kvtool with `args`, `input` on its stdin; stdout and stderr are
    // caught in files so that neither pipe can fill up. Each run has files of
    // its own: Wine may close an ended child's handles late, and reopening
    // the same names then fails with a sharing violation.
    Result Kvtool(const std::vector<std::wstring>& args, const std::string& input = "") const {
        // Shared by all Scratch objects and counted up before use, which gives stdin-1, stdout-1
        // and stderr-1 to the first run and new names to each later one.
        static unsigned runs = 0;
        const std::wstring run = std::to_wstring(++runs);
        // Program and arguments are wrapped in quotes so that paths with spaces stay whole.
        // Nothing inside them is escaped, so an argument must not contain a quote or end in a
        // backslash.
        std::wstring line = L"\"" + BesideTest(L"kvtool.exe") + L"\"";
        for (const auto& a : args) line += L" \"" + a + L"\"";
        // Input comes from a finished file, so the child meets end of file by itself and nobody
        // has to feed it while it runs.
        const std::wstring in = Write(L"stdin-" + run, input);
        // TRUE makes the three handles inheritable. The child gets them only if this and the
        // inherit argument of CreateProcessW are both set.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        Handle hin(::CreateFileW(in.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr));
        Handle hout(::CreateFileW(Path(L"stdout-" + run).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, 0, nullptr));
        Handle herr(::CreateFileW(Path(L"stderr-" + run).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, 0, nullptr));
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        // Without this flag the three handles below would be ignored.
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
            // CreateProcessW may write to its command line, hence the writable &line[0]. The child
            // inherits the test's current directory, so files in the scratch directory are passed
            // with their full paths.
            if (::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
                error = ERROR_SUCCESS;
                break;
            }
            // Read at once, before another call can replace it. Errors other than the one to retry
            // leave the loop immediately, and after four failed attempts the last error remains
            // for the report below.
            error = ::GetLastError();
            if (error != ERROR_INTERNAL_ERROR) break;
            ::Sleep(200);
        }
        if (error != ERROR_SUCCESS) {
            // An ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded and the default Result is returned.
            ADD_FAILURE() << "CreateProcessW failed, error " << error;
            return r;
        }
        // Take over both handles so that they are closed on return; the wait and the exit code
        // below still use the process handle.
        Handle process(pi.hProcess), thread(pi.hThread);
        // If the child is still running after a minute, the failure is recorded here and the exit
        // code read next is not a final one.
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pi.hProcess, 60000));
        ::GetExitCodeProcess(pi.hProcess, &r.exit);
        // Read only after the wait, because output files of a running child could be incomplete.
        r.out = ReadFileBytes(Path(L"stdout-" + run));
        r.err = ReadFileBytes(Path(L"stderr-" + run));
        return r;
    }
};

// kvtool's messages and answers are text-mode output: lines end in CR LF.
std::string Text(std::string s) {
    // Drops every CR, not just those before LF, so it must not be used on binary output, where a
    // CR is data.
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Covers no command, an unknown one and known ones with missing or wrong operands. Status 2 sets a
// wrong command line apart from a command that ran and failed, which the other tests expect to
// give 1.
TEST(Kvtool, UsageErrorsExitWithTwo) {
    const Scratch scratch;
    const std::vector<std::vector<std::wstring>> cases = {
        {}, {L"frobnicate"}, {L"orientation"}, {L"base91", L"sideways"}, {L"compress", L"only-one"},
        {L"probe", L"Scripting.Dictionary"},
    };
    for (const auto& args : cases) {
        // The empty case has no args[0] to name.
        SCOPED_TRACE(args.empty() ? std::string("(no arguments)") : Narrow(args[0]));
        const Result r = scratch.Kvtool(args);
        EXPECT_EQ(2u, r.exit);
        EXPECT_NE(std::string::npos, r.err.find("usage: kvtool")) << r.err;
    }
}

std::string Dotted(int major, int minor, int patch, int tweak) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "." +
           std::to_string(tweak);
}

TEST(Kvtool, HelpAndVersionGoToStdoutAndExitWithZero) {
    const Scratch scratch;
    for (const wchar_t* help : {L"--help", L"-h"}) {
        SCOPED_TRACE(Narrow(help));
        const Result r = scratch.Kvtool({help});
        EXPECT_EQ(0u, r.exit);
        // Position 0 requires the usage text to come first, whereas usage errors print it to
        // stderr.
        EXPECT_EQ(0u, Text(r.out).find("usage: kvtool")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("--version")) << r.out;
        EXPECT_EQ("", r.err);
    }

    const Result r = scratch.Kvtool({L"--version"});
    EXPECT_EQ(0u, r.exit) << r.err;
    // The complete output is compared, so the order of the DLLs, the labels and the final newline
    // are all fixed by this test.
    EXPECT_EQ(std::string("kvtool ") + KV_PACKAGE_VERSION_STR + "\n" +
                  "KavrolinMisc.dll: file version " +
                  Dotted(KV_VERSION_NUMBERS(KV_MISC_FILE_VERSION)) + ", product version " +
                  Dotted(KV_VERSION_NUMBERS(KV_MISC_PRODUCT_VERSION)) + "\n" +
                  "KavrolinReenter.dll: file version " +
                  Dotted(KV_VERSION_NUMBERS(KV_REENTER_FILE_VERSION)) + ", product version " +
                  Dotted(KV_VERSION_NUMBERS(KV_REENTER_PRODUCT_VERSION)) + "\n",
              Text(r.out));
}

// Failures name their cause in words (the system's message), then the number.
TEST(Kvtool, ErrorsSayWhatWentWrong) {
    const Scratch scratch;
    // Only the two ends of each message are fixed, because the system's words between them can
    // vary with the language and the platform. The same missing DLL gives different numbers for
    // info and --version.
    const struct {
        std::vector<std::wstring> args;
        const char* starts;  // the message up to the system's words
        const char* ends;    // the number after them
    } cases[] = {
        {{L"--dll", L"nosuch.dll", L"info"}, "kvtool: cannot load nosuch.dll: ", " (error 126)\n"},
        {{L"--dll", L"nosuch.dll", L"--version"}, "kvtool: cannot read the version of nosuch.dll: ", " (error 2)\n"},
        {{L"probe", L"No.Such.ProgId", L"Count"}, "kvtool: unknown ProgID No.Such.ProgId: ", " (0x800401F3)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        const Result r = scratch.Kvtool(c.args);
        EXPECT_EQ(1u, r.exit);
        const std::string err = Text(r.err), starts = c.starts, ends = c.ends;
        // Guarantees at least one character between the two ends, and keeps the unsigned
        // subtraction below from wrapping.
        ASSERT_GT(err.size(), starts.size() + ends.size()) << err;
        EXPECT_EQ(0u, err.find(starts)) << err;
        // The last match must begin exactly where the suffix would, so the message ends with it.
        EXPECT_EQ(err.size() - ends.size(), err.rfind(ends)) << err;
        const std::string words = err.substr(starts.size(), err.size() - starts.size() - ends.size());
        // One letter is enough to show that there is a message, without depending on its wording.
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), ::isalpha)) << err;
    }
}

// kvtool.exe has a version resource of its own, with the package version and
// the copyright.
TEST(Kvtool, CarriesItsOwnVersionResource) {
    const std::wstring exe = BesideTest(L"kvtool.exe");
    DWORD handle = 0;
    // The size is 0 when the file has no version resource, which leaves the block empty and stops
    // the test at the next line.
    std::vector<BYTE> block(::GetFileVersionInfoSizeW(exe.c_str(), &handle));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The root query returns a pointer into block, so there is nothing to free, but block must
    // outlive fixed.
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    EXPECT_EQ(Dotted(KV_VERSION_NUMBERS(KV_MISC_PRODUCT_VERSION)),
              Dotted(HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)));
    // Looks up one string of the resource. The path names the table for US English (0409) and
    // Unicode (04b0), so the resource must use that pair. A missing key gives an empty string,
    // which then fails the comparison with a readable message.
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
    // Cuts the output at the first mention of the second DLL so that each half is checked against
    // its own table. The assertion above ensures that the cut exists.
    const std::string misc_part = out.substr(0, out.find("KavrolinReenter.dll")),
                      reenter_part = out.substr(misc_part.size());
    EXPECT_NE(std::string::npos, misc_part.find("FileVersion      " KV_MISC_FILEVERSION_STR)) << misc_part;
    EXPECT_NE(std::string::npos, reenter_part.find("ProductVersion   " KV_REENTER_PRODUCTVERSION_STR)) << reenter_part;
    for (const auto& e : kvtest::MiscExports()) {
        // The indent and the newline make this match a whole line; otherwise KVCompressBound would
        // also satisfy the search for KVCompress.
        EXPECT_NE(std::string::npos, misc_part.find(std::string("    ") + e.name + "\n")) << e.name;
    }
    for (const auto& e : kvtest::ReenterExports()) {
        EXPECT_NE(std::string::npos, reenter_part.find(std::string("    ") + e.name + "\n")) << e.name;
    }

    const Result missing = scratch.Kvtool({L"--dll", scratch.Path(L"nothing.dll"), L"info"});
    EXPECT_EQ(1u, missing.exit);
    EXPECT_NE(std::string::npos, missing.err.find("cannot load")) << missing.err;
}

// info reads the files it is given, not the DLLs beside kvtool: a DLL of the
// other architecture is shown too, with its machine.
TEST(Kvtool, InfoReportsTheDllsItIsGiven) {
    const Scratch scratch;
    // Built as x64 whatever the test's own architecture is, so in a 32-bit run this file could not
    // be loaded and its details have to come from reading it.
    const std::wstring other = scratch.Write(
        L"other.dll", kvtest::pe::BuildDll(kvtest::pe::kMachineX64, {"KVOnlyHere", "KVAndHere"}));
    const Result r = scratch.Kvtool({L"info", BesideTest(kvtest::kReenterDll), other});
    EXPECT_EQ(0u, r.exit) << r.err;
    const std::string out = Text(r.out);
    // Requiring the newline finds the heading line of the second file. Everything before it
    // belongs to the first, which keeps the checks of the two apart.
    const size_t other_at = out.find("other.dll\n");
    ASSERT_NE(std::string::npos, other_at) << out;
    const std::string reenter_part = out.substr(0, other_at), other_part = out.substr(other_at);
#if defined(__x86_64__)
    // The DLL beside the test has the same architecture as the test program, so the expected word
    // is chosen at compile time.
    EXPECT_NE(std::string::npos, reenter_part.find("  architecture     x64\n")) << reenter_part;
#else
    EXPECT_NE(std::string::npos, reenter_part.find("  architecture     x86\n")) << reenter_part;
#endif
    EXPECT_EQ(std::string::npos, reenter_part.find("KVbasE91")) << "the main DLL was shown instead";
    EXPECT_NE(std::string::npos, other_part.find("  architecture     x64\n")) << other_part;
    // The names come in the order given to the fixture, which is not alphabetical, so sorting the
    // list would break this match.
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
            // args already holds the command, so numbering starts at 1 and continues across both
            // architectures without a repeated name.
            const std::wstring name = L"damaged-" + std::to_wstring(args.size()) + L".dll";
            args.push_back(scratch.Write(name, c.image));
            const std::string status = c.status;
            // The case name after the colon is only for failure messages. BadExports and NotPe
            // have a message each, and every other status is expected to mention the PE headers.
            expected.emplace_back(Narrow(args.back()) + ": " + c.name,
                                  status == "BadExports" ? "export table" : status == "NotPe" ? "not a PE image"
                                                                                              : "PE headers");
        }
    }
    const Result r = scratch.Kvtool(args);
    EXPECT_NE(0u, r.exit);
    const std::string err = Text(r.err);
    for (const auto& [file_and_case, message] : expected) {
        // Searches for a colon followed by a space, which the colon of a drive letter in the path
        // is not.
        const std::string file = file_and_case.substr(0, file_and_case.find(": "));
        const size_t at = err.find("kvtool: " + file + ": ");
        ASSERT_NE(std::string::npos, at) << file_and_case << "\n" << err;
        // The search is limited to this file's own line, so the message of another damaged file
        // cannot stand in for it.
        EXPECT_NE(std::string::npos, err.substr(at, err.find('\n', at) - at).find(message)) << file_and_case;
    }
    // A damaged file must not leave a partial report on stdout.
    EXPECT_EQ("", r.out);
}

TEST(Kvtool, OrientationPrintsValuesAndNamedErrors) {
    const Scratch scratch;
    const auto jpeg = kvtest::exif::ExifJpeg();  // Orientation 6
    const std::wstring photo = scratch.Write(L"photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    const std::wstring text = scratch.Write(L"notes.txt", "plain text, no JPEG");
    const std::wstring missing = scratch.Path(L"missing.jpg");

    // This command needs no codec, so both DLLs must give the same answer.
    for (const wchar_t* dll : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        SCOPED_TRACE(Narrow(dll));
        const Result one = scratch.Kvtool({L"--dll", BesideTest(dll), L"orientation", photo});
        EXPECT_EQ(0u, one.exit) << one.err;
        EXPECT_EQ(Narrow(photo) + ": 6\n", Text(one.out));
    }

    // Every file gets its answer; any error makes the exit status 1.
    const Result all = scratch.Kvtool({L"orientation", photo, text, missing});
    EXPECT_EQ(1u, all.exit);
    // Exact equality also shows that the two failing files put nothing on stdout; their messages
    // are looked for in stderr below.
    EXPECT_EQ(Narrow(photo) + ": 6\n", Text(all.out));
    EXPECT_NE(std::string::npos, all.err.find(Narrow(text) + ": ExifNotJpeg (-1982)")) << all.err;
    EXPECT_NE(std::string::npos, all.err.find(Narrow(missing) + ": ExifFileError (-2)")) << all.err;
}

// Every byte value, with CR LF and Ctrl-Z that a text-mode stream would alter.
std::string AllBytes() {
    // Filled in a loop because a literal would stop at the NUL. With the five bytes added at the
    // end the data is 261 bytes long, and there is content after the Ctrl-Z, so stopping at it
    // would lose bytes.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes + "\r\n\x1a\n\r";
}

// Contents that kvtool must take to a file and back unchanged.
struct DataCase {
    const char* what;
    std::string data;
};

// Adds a zero byte after each character, so "fP" becomes 66 00 50 00, little-endian UTF-16. This
// holds for ASCII only. The braces matter: they list two characters, while parentheses would mean
// a count and a character.
std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
}

TEST(Kvtool, Base91ThroughStdinAndStdout) {
    const Scratch scratch;
    // Without file names the command reads stdin and writes stdout. The output is compared without
    // Text, so an added newline would fail.
    const Result encoded = scratch.Kvtool({L"base91", L"encode"}, "test");
    EXPECT_EQ(0u, encoded.exit) << encoded.err;
    EXPECT_EQ("fPNKd", encoded.out);
    // The dash names stdin explicitly, and the spaces and line break inside the input have to be
    // skipped by decoding.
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
        // Both passes reuse the same file names, so the exit checks must be assertions: after a
        // failed run, back.bin could still hold the right bytes from the pass before.
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(utf16 ? "--utf16" : "8-bit");
            const std::wstring in = scratch.Write(L"data.bin", c.data);
            std::vector<std::wstring> encode = {L"base91", L"encode", in, scratch.Path(L"data.b91")};
            std::vector<std::wstring> decode = {L"base91", L"decode", scratch.Path(L"data.b91"),
                                                scratch.Path(L"back.bin")};
            if (utf16) {
                // Offset 2 puts the option after the subcommand and before the file names.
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
    // Three bytes cannot be divided into 16-bit units, so this has to be reported as an error and
    // not decoded in part.
    const Result odd = scratch.Kvtool({L"base91", L"decode", L"--utf16"}, "abc");
    EXPECT_EQ(1u, odd.exit);
    EXPECT_NE(std::string::npos, odd.err.find("odd number of bytes")) << odd.err;
}

// The command line itself is valid, so the status is 1, not 2, and the message names the export
// that KavrolinReenter lacks.
TEST(Kvtool, CodecCommandsNeedTheMainDll) {
    const Scratch scratch;
    const Result r = scratch.Kvtool({L"--dll", BesideTest(kvtest::kReenterDll), L"base91", L"encode"}, "x");
    EXPECT_EQ(1u, r.exit);
    EXPECT_NE(std::string::npos, r.err.find("does not export KVbasE91EncodeBound")) << r.err;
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
        // Even empty data needs 8 bytes: a 2-byte header, a 2-byte empty block and a 4-byte
        // checksum. The assertion also protects the substr below.
        ASSERT_GE(stream.size(), 8u);
        // These two bytes are the zlib header that goes with the highest compression level.
        EXPECT_EQ("\x78\xDA", stream.substr(0, 2));
        const Result unpacked = scratch.Kvtool({L"uncompress", scratch.Path(L"data.z"), L"-"});
        ASSERT_EQ(0u, unpacked.exit) << unpacked.err;
        // EXPECT_TRUE is used so that a failure prints the size and not up to a megabyte of data.
        EXPECT_TRUE(c.data == unpacked.out) << unpacked.out.size() << " bytes back";
    }
}

TEST(Kvtool, UncompressFailsClearlyOnBadInput) {
    const Scratch scratch;
    const std::wstring in = scratch.Write(L"text.txt", std::string(4000, 'a'));
    ASSERT_EQ(0u, scratch.Kvtool({L"compress", in, scratch.Path(L"good.z")}).exit);
    const std::string good = ReadFileBytes(scratch.Path(L"good.z"));
    std::string bad_checksum = good;
    // The last byte belongs to the Adler-32 at the end of the stream. Flipping one bit leaves the
    // compressed data intact, so only the checksum comparison can notice it.
    bad_checksum.back() ^= 1;

    struct Case {
        const char* what;
        std::string input;
        const char* message;
    };
    // Two messages are told apart: input that does not begin as zlib, and a stream that begins
    // well but cannot be completed. The text fails at its header, since "he" is 0x6865 = 26725,
    // which is not a multiple of 31. Cutting 5 bytes removes the 4-byte checksum and the last byte
    // of compressed data.
    const Case cases[] = {
        {"empty file", "", "is not a zlib stream"},
        {"text", "hello, world", "is not a zlib stream"},
        {"cut short", good.substr(0, good.size() - 5), "not a valid zlib stream"},
        {"wrong Adler-32", bad_checksum, "not a valid zlib stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = scratch.Kvtool({L"uncompress", scratch.Write(L"bad.z", c.input), scratch.Path(L"out")});
        EXPECT_EQ(1u, r.exit);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    const Result missing = scratch.Kvtool({L"compress", scratch.Path(L"absent"), scratch.Path(L"out")});
    EXPECT_EQ(1u, missing.exit);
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
            // An even index is written in decimal, an odd one as two hex digits: 255 becomes 0xff
            // through digits 15 and 15.
            const std::wstring arg = i % 2 ? std::wstring{L'0', L'x', kDigits[b >> 4], kDigits[b & 15]} : std::to_wstring(b);
            up.push_back(arg);
            down.push_back(arg);
            // Answers are expected in decimal even where the argument was hex. The first byte of a
            // case is enough, because a step does not reach the bytes after it.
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
                // Low byte first, so E9 is expected as E9 00.
                widened += static_cast<char>(c.widened[k] & 0xFF);
                widened += static_cast<char>(c.widened[k] >> 8);
            }
        }
        const Result wide = scratch.Kvtool({L"--dll", path, L"pad"}, bytes);
        EXPECT_EQ(0u, wide.exit) << wide.err;
        EXPECT_EQ(widened, wide.out);
    }
    // One value just above the range, one below it and one with a stray character after valid hex.
    // The good value comes last to show that errors do not stop the run, though the exit status is
    // still 1.
    const Result bad = scratch.Kvtool({L"increment", L"256", L"-1", L"0x1G", L"12"});
    EXPECT_EQ(1u, bad.exit);
    EXPECT_EQ("12 -> 13\n", Text(bad.out));
    for (const char* value : {"256", "-1", "0x1G"}) {
        EXPECT_NE(std::string::npos, bad.err.find(std::string(value) + " is not a byte value")) << bad.err;
    }
}

TEST(Kvtool, ProbeCreatesTheObjectByProgId) {
    const Scratch scratch;
    for (const wchar_t* dll : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        SCOPED_TRACE(Narrow(dll));
        // The one name asked for is readable, so the status is 0.
        const Result yes = scratch.Kvtool({L"--dll", BesideTest(dll), L"probe", L"Scripting.Dictionary", L"Count"});
        EXPECT_EQ(0u, yes.exit) << yes.err;
        EXPECT_EQ("Count: readable\n", Text(yes.out));
    }
    // Names are matched by exact case, so count fails where Count succeeds, and RemoveAll is a
    // method rather than a readable property. Each name gets its line on stdout in the order
    // asked, and a single unreadable one is enough for status 1.
    const Result mixed =
        scratch.Kvtool({L"probe", L"Scripting.Dictionary", L"CompareMode", L"count", L"RemoveAll", L"Bogus"});
    EXPECT_EQ(1u, mixed.exit);
    EXPECT_EQ("CompareMode: readable\ncount: not readable\nRemoveAll: not readable\nBogus: not readable\n",
              Text(mixed.out));

    // Here the object cannot be created at all, so the error goes to stderr instead of a line for
    // each name.
    const Result unknown = scratch.Kvtool({L"probe", L"No.Such.ProgId", L"Count"});
    EXPECT_EQ(1u, unknown.exit);
    EXPECT_NE(std::string::npos, unknown.err.find("unknown ProgID No.Such.ProgId")) << unknown.err;
}

}  // namespace
