// KVJpegOrientationW through both real DLLs: crafted layouts and files made
// by real tools, paths that cannot be read, sharing with other handles, and
// files longer than the 32768-byte window.
#include <windows.h>

#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "exif/exif_cases.h"
#include "kavrolin.h"
#include "support/unique_any.h"
#include "harness/dll_under_test.h"
#include "harness/footprint.h"
#include "harness/platform_faults.h"
#include "harness/test_support.h"

namespace {

using kvtest::Library;
using kvtest::exif::Bytes;
using kvtest::exif::Cat;
using kvtest::exif::ExifPayload;
using kvtest::exif::Segment;
using kvtest::exif::SegmentWithLength;
using kvtest::exif::Soi;
using kvtest::exif::Tiff;

using OrientationFn = int32_t(WINAPI*)(const wchar_t*);

constexpr size_t kWindow = 32768;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Both DLLs, loaded for the whole test.
class Readers {
public:
    Readers() : misc_(kvtest::kMiscDll), reenter_(kvtest::kReenterDll) {}

    template <typename Check>
    void ForEach(Check check) const {
        for (const Library* lib : {&misc_, &reenter_}) {
            SCOPED_TRACE(lib == &misc_ ? "KavrolinMisc" : "KavrolinReenter");
            const auto fn = lib->proc<OrientationFn>("KVJpegOrientationW");
            ASSERT_NE(nullptr, fn);
            check(fn);
        }
    }

private:
    Library misc_;
    Library reenter_;
};

// After a call the file opens with no sharing at all: the call closed its handle.
void ExpectNotHeldOpen(const std::wstring& file) {
    const kv::UniqueFile h(
        ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(h) << "still held open, error " << ::GetLastError();
}

TEST(JpegOrientation, CraftedLayoutsAsFiles) {
    Readers readers;
    const kvtest::ScratchDir dir(L"kv-exif");
    const auto cases = kvtest::exif::LayoutCases();
    std::vector<std::wstring> files;
    for (size_t i = 0; i < cases.size(); ++i) {
        files.push_back(dir.Write(L"case" + std::to_wstring(i) + L".jpg", cases[i].bytes));
    }
    readers.ForEach([&](OrientationFn orientation) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(cases[i].expected, orientation(files[i].c_str()));
            ExpectNotHeldOpen(files[i]);
        }
    });
}

TEST(JpegOrientation, FilesMadeByImageTools) {
    struct Row {
        const char* file;
        int32_t expected;
    };
    const Row rows[] = {
        {"orientation6-le.jpg", 6},
        {"orientation8-be.jpg", 8},
        {"orientation3-be-thumbnail.jpg", 3},
        {"no-orientation-le.jpg", KV_EXIF_NO_ORIENTATION},
        {"orientation-only-in-ifd1.jpg", KV_EXIF_NO_ORIENTATION},
        {"no-exif.jpg", KV_EXIF_NOT_FOUND},
    };
    Readers readers;
    readers.ForEach([&](OrientationFn orientation) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.file);
            const std::string narrow = std::string(KV_EXIF_DATA_DIR "/") + row.file;
            const std::wstring path(narrow.begin(), narrow.end());
            EXPECT_EQ(row.expected, orientation(path.c_str()));
        }
    });
}

TEST(JpegOrientation, UnopenablePathsAreFileErrors) {
    Readers readers;
    const kvtest::ScratchDir dir(L"kv-exif");
    const std::wstring locked = dir.Write(L"locked.jpg", kvtest::exif::ExifJpeg());
    const kv::UniqueFile exclusive(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(exclusive);

    struct Row {
        const char* name;
        std::wstring path;
    };
    const Row rows[] = {
        {"missing file", dir.path() + L"\\missing.jpg"},
        {"missing directory", dir.path() + L"\\no-such-dir\\photo.jpg"},
        {"a directory", dir.path()},
        {"empty name", L""},
        {"held by a handle that shares nothing", locked},
    };
    readers.ForEach([&](OrientationFn orientation) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(KV_EXIF_FILE_ERROR, orientation(row.path.c_str()));
        }
        EXPECT_EQ(KV_EXIF_FILE_ERROR, orientation(nullptr));
    });
}

// The server end of a pipe that hangs up as soon as a client connects, so
// that the client's open succeeds and its read fails.
DWORD WINAPI HangUpOnConnect(LPVOID server) {
    const kv::UniqueFile owned(server);  // handed over by the test
    ::ConnectNamedPipe(owned.get(), nullptr);
    return 0;
}

TEST(JpegOrientation, FailedReadIsFileErrorAndClosesTheHandle) {
    const std::wstring pipe = L"\\\\.\\pipe\\kv-exif-" + std::to_wstring(::GetCurrentProcessId());
    Readers readers;
    readers.ForEach([&](OrientationFn orientation) {
        const DWORD before = kvtest::CountHandles();
        ASSERT_LT(0u, before) << "no system handle table";
        kv::UniqueFile server(::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                                 0, 0, 0, nullptr));
        ASSERT_TRUE(server) << ::GetLastError();
        {
            kv::UniqueHandle thread(::CreateThread(nullptr, 0, HangUpOnConnect, server.get(), 0, nullptr));
            ASSERT_TRUE(thread);
            (void)server.release();  // the thread closes it
            EXPECT_EQ(KV_EXIF_FILE_ERROR, orientation(pipe.c_str()));
            if (::WaitForSingleObject(thread.get(), 5000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "the call never connected";
                const kv::UniqueFile unblock(  // lets the thread's ConnectNamedPipe return
                    ::CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
                ::WaitForSingleObject(thread.get(), INFINITE);
            }
        }
        EXPECT_EQ(before, kvtest::CountHandles()) << "a handle was left open";
    });
}

TEST(JpegOrientation, NonAsciiPath) {
    Readers readers;
    const kvtest::ScratchDir dir(L"kv-exif");
    // Cyrillic, CJK and a surrogate pair (U+1F4F7), handed on unchanged.
    const std::wstring file = dir.Write(L"\x041E\x0440\x0438\x0435\x043D\x0442-\x65E5\x672C-\xD83D\xDCF7.jpg",
                                        kvtest::exif::ExifJpeg(Tiff().Entries({kvtest::exif::Orientation(8)})));
    readers.ForEach([&](OrientationFn orientation) { EXPECT_EQ(8, orientation(file.c_str())); });
}

TEST(JpegOrientation, ReadsWhileOthersHoldTheFile) {
    // Each other handle is let in only because the call asks for read access
    // alone and shares reading, writing and deleting.
    struct Row {
        const char* name;
        DWORD access;
        DWORD share;
    };
    const Row rows[] = {
        {"writer sharing all", GENERIC_WRITE, kShareAll},
        {"writer with delete access", GENERIC_WRITE | DELETE, kShareAll},
        {"reader that shares reading only", GENERIC_READ, FILE_SHARE_READ},
    };
    const Bytes jpeg = kvtest::exif::ExifJpeg(Tiff(true).Entries({kvtest::exif::Orientation(5)}));
    Readers readers;
    const kvtest::ScratchDir dir(L"kv-exif");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring file = dir.Write(std::wstring(row.name, row.name + strlen(row.name)) + L".jpg",
                                            (row.access & GENERIC_WRITE) ? Bytes{} : jpeg);
        const kv::UniqueFile other(::CreateFileW(file.c_str(), row.access, row.share, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other) << ::GetLastError();
        if (row.access & GENERIC_WRITE) {
            DWORD written = 0;  // the bytes arrive through the other handle, still open
            ASSERT_TRUE(::WriteFile(other.get(), jpeg.data(), static_cast<DWORD>(jpeg.size()), &written, nullptr));
        }
        readers.ForEach([&](OrientationFn orientation) { EXPECT_EQ(5, orientation(file.c_str())); });
    }
}

// A file of `total` bytes: `head`, then zeros.
Bytes PadTo(Bytes head, size_t total) {
    head.resize(total, 0);
    return head;
}

TEST(JpegOrientation, LongFilesAreJudgedByTheirFirst32768Bytes) {
    // An APP1 segment whose end is `end` bytes into the file: IFD0 with
    // Orientation 6 right after its header, then padding.
    const auto segmentEndingAt = [](size_t end, uint16_t declaredExtra) {
        Bytes payload = ExifPayload(Tiff());
        payload.resize(end - 6, 0);  // SOI 2 + marker 2 + length 2
        return Cat({Soi(), SegmentWithLength(0xE1, static_cast<uint16_t>(payload.size() + 2 + declaredExtra),
                                             payload)});
    };
    struct Row {
        const char* name;
        Bytes bytes;
        int32_t expected;
    };
    const Row rows[] = {
        {"EXIF at the start of a 40000-byte file", PadTo(kvtest::exif::ExifJpeg(), 40000), 6},
        {"segment ends at byte 32768", PadTo(segmentEndingAt(kWindow, 0), 40000), 6},
        {"segment ends at byte 32769", PadTo(segmentEndingAt(kWindow, 1), 40000), KV_EXIF_BAD_LAYOUT},
        {"FF E1 only after byte 32768",
         Cat({PadTo(Soi(), kWindow), Segment(0xE1, ExifPayload(Tiff()))}), KV_EXIF_NOT_FOUND},
        {"FF E1 across byte 32768",
         Cat({PadTo(Soi(), kWindow - 1), Bytes{0xFF}, Bytes{0xE1, 0x00, 0x30}, ExifPayload(Tiff())}),
         KV_EXIF_NOT_FOUND},
    };
    Readers readers;
    const kvtest::ScratchDir dir(L"kv-exif");
    std::vector<std::wstring> files;
    for (size_t i = 0; i < std::size(rows); ++i) {
        files.push_back(dir.Write(L"long" + std::to_wstring(i) + L".jpg", rows[i].bytes));
    }
    readers.ForEach([&](OrientationFn orientation) {
        for (size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(rows[i].expected, orientation(files[i].c_str()));
        }
    });
}

// Each file call of the reader fails in turn, as the test builds route them
// through this program: the open, the one read (refused, failing after it
// delivered the bytes, or delivering fewer bytes than the file holds) and the
// close. A failed open or read answers -2; a short read answers what the
// bytes it delivered say, as a file of just those bytes would; the result of
// the close is ignored. Once opened, the file is closed exactly once, and
// only a refused close leaves it open.
TEST(JpegOrientation, EachFileCallFailsInTurn) {
    using kvtest::CallFailure;
    using kvtest::PlatformCall;
    const Bytes jpeg = PadTo(kvtest::exif::ExifJpeg(Tiff().Entries({kvtest::exif::Orientation(7)})), 200);
    const kvtest::ScratchDir dir(L"kv-exif");
    const std::wstring file = dir.Write(L"faults.jpg", jpeg);
    struct Row {
        const char* name;
        kvtest::PlatformFault fault;
        std::optional<int32_t> expected;  // none: as a file of the bytes delivered
    };
    const DWORD cuts[] = {0, 3, 4, 20, 60, static_cast<DWORD>(jpeg.size() - 1)};
    std::vector<Row> rows = {
        {"open refused", {PlatformCall::OpenFile, 1, CallFailure::Refused}, KV_EXIF_FILE_ERROR},
        {"read refused", {PlatformCall::ReadFile, 1, CallFailure::Refused}, KV_EXIF_FILE_ERROR},
        {"read fails after delivering", {PlatformCall::ReadFile, 1, CallFailure::DoneYetFailed}, KV_EXIF_FILE_ERROR},
        {"close refused", {PlatformCall::CloseFile, 1, CallFailure::Refused}, 7},
        {"close fails after closing", {PlatformCall::CloseFile, 1, CallFailure::DoneYetFailed}, 7},
    };
    for (DWORD cut : cuts) {
        rows.push_back({"short read", {PlatformCall::ReadFile, 1, CallFailure::ShortRead, cut}, std::nullopt});
    }
    Readers readers;
    readers.ForEach([&](OrientationFn orientation) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.fault.bytes));
            const int32_t expected = row.expected ? *row.expected : [&] {
                const Bytes delivered(jpeg.begin(), jpeg.begin() + row.fault.bytes);
                return orientation(dir.Write(L"delivered.jpg", delivered).c_str());
            }();
            const auto calls = [] {
                return std::array<uint64_t, 3>{kvtest::PlatformCallsMade(PlatformCall::OpenFile),
                                               kvtest::PlatformCallsMade(PlatformCall::ReadFile),
                                               kvtest::PlatformCallsMade(PlatformCall::CloseFile)};
            };
            const std::array<uint64_t, 3> before = calls();
            kvtest::FailPlatformCall(row.fault);
            EXPECT_EQ(expected, orientation(file.c_str()));
            EXPECT_TRUE(kvtest::PlatformFaultMet());
            const std::array<uint64_t, 3> after = calls();
            const uint64_t opened = row.fault.call != PlatformCall::OpenFile;
            EXPECT_EQ(1u, after[0] - before[0]) << "opens";
            EXPECT_EQ(opened, after[1] - before[1]) << "reads";
            EXPECT_EQ(opened, after[2] - before[2]) << "closes";
            const bool leftOpen = row.fault.call == PlatformCall::CloseFile && row.fault.how == CallFailure::Refused;
            EXPECT_EQ(leftOpen ? 1u : 0u, kvtest::CloseFilesLeftOpen()) << "files left open";
            ExpectNotHeldOpen(file);
        }
    });
    // Asked for nothing, each call goes to the platform.
    readers.ForEach([&](OrientationFn orientation) { EXPECT_EQ(7, orientation(file.c_str())); });
}

}  // namespace
