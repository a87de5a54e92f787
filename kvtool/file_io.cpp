/*
 * Moves bytes between memory and files or the standard streams. Open turns a name into a handle,
 * and ReadSome wraps ReadFile so that a closed pipe looks like the end of the data. ReadAll loops
 * over it to gather a whole input into one Buffer under a size limit, while Stream hands out
 * pieces and keeps the handle and shown name between calls. ReadHead opens its file itself and
 * stays silent. The other failures are printed where they happen, so callers just pass the false
 * on.
 */
#include "file_io.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "output.h"
#include "support/unique_any.h"
#include "system_error.h"

namespace kvtool {
namespace {

// ReadFile and WriteFile take a 32-bit count: large files go in pieces.
constexpr DWORD kPiece = 1u << 24;

// Says why and answers false, for the functions below.
bool Refuse(const std::wstring& message) {
    Fail(message);
    return false;
}

bool IsStdStream(const std::wstring& name) { return name.empty() || name == L"-"; }

// The standard handle, or the named file opened for `access`; `owned` holds
// what was opened. Null after saying why it did not open.
HANDLE Open(const std::wstring& name, DWORD std_handle, bool write, kv::UniqueFile& owned) {
    // A standard handle is returned without being put in `owned`, so nothing here closes the
    // process's own stream.
    if (IsStdStream(name)) {
        const HANDLE h = GetStdHandle(std_handle);
        // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE
        // when it fails. Both become null, the one value callers test for.
        if (h == nullptr || h == INVALID_HANDLE_VALUE) {
            Fail(std::wstring(L"no ") + (write ? L"stdout" : L"stdin") + L" to use");
            return nullptr;
        }
        return h;
    }
    // CREATE_ALWAYS empties an existing file at once, before a byte is written. Input is opened
    // with write sharing, so a file that another handle is still writing can be read.
    owned.reset(write ? CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)
                      : CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!owned) {
        Fail(std::wstring(write ? L"cannot create " : L"cannot open ") + name + L": " + ErrorText(GetLastError()));
        return nullptr;
    }
    return owned.get();
}

// Reads up to `want` bytes into `at`; `got` is what came (0 at the end).
// The end of a pipe is the end of the data, not an error.
bool ReadSome(HANDLE h, uint8_t* at, uint64_t want, DWORD& got) {
    got = 0;
    // The minimum is taken in 64 bits before the cast. A `want` of 4 GiB cast directly would
    // become 0 and look like the end of the data; this way it asks for 16 MiB.
    if (ReadFile(h, at, static_cast<DWORD>(std::min<uint64_t>(want, kPiece)), &got, nullptr)) return true;
    return GetLastError() == ERROR_BROKEN_PIPE;
}

// `exact` is false for a stream given up on past the limit, whose real size is unknown. The caller
// then passes the limit as `size`, giving "stdin is more than 100 bytes" for a limit of 100.
std::wstring TooLarge(const std::wstring& shown, const wchar_t* command, uint64_t size, uint64_t limit,
                      bool exact) {
    return shown + L" is " + (exact ? L"" : L"more than ") + std::to_wstring(size) + L" bytes: " + command +
           L" takes at most " + std::to_wstring(limit) + L" bytes in one call";
}

}  // namespace

bool Buffer::Allocate(uint64_t size) noexcept {
    // The old block goes first, so old and new are not held together, and a failure leaves an
    // empty buffer.
    data_.reset();
    size_ = 0;
    // A block must stay below half the address space to be indexed safely.
    if (size > static_cast<uint64_t>(PTRDIFF_MAX)) return false;
    // Size 0 still gets one byte, so a null pointer means only that memory ran out; size_ stays 0.
    data_.reset(new (std::nothrow) uint8_t[size ? static_cast<size_t>(size) : 1]);
    if (!data_) return false;
    size_ = static_cast<size_t>(size);
    return true;
}

bool AllocateOrSay(Buffer& buffer, uint64_t size, const std::wstring& what) {
    if (buffer.Allocate(size)) return true;
    Fail(L"out of memory: cannot hold the " + std::to_wstring(size) + L" bytes of " + what);
    return false;
}

std::wstring Shown(const std::wstring& name, const wchar_t* stream) {
    return IsStdStream(name) ? std::wstring(stream) : name;
}

// When this fails, `bytes` may hold a partly filled block, so its contents count only after true.
bool ReadAll(const std::wstring& name, uint64_t limit, const wchar_t* command, Buffer& bytes) {
    kv::UniqueFile owned;
    const HANDLE in = Open(name, STD_INPUT_HANDLE, false, owned);
    if (!in) return false;
    const std::wstring shown = Shown(name, L"stdin");
    LARGE_INTEGER size = {};
    // Stdin redirected from a file is a disk file too and takes this path. If the size cannot be
    // had, the growing block below is used.
    if (GetFileType(in) == FILE_TYPE_DISK && GetFileSizeEx(in, &size)) {
        // A file of known size is refused before anything is read, and held
        // in one block of exactly its size.
        const uint64_t n = static_cast<uint64_t>(size.QuadPart);
        if (n > limit) return Refuse(TooLarge(shown, command, n, limit, true));
        if (!AllocateOrSay(bytes, n, shown)) return false;
        uint64_t have = 0;
        // Asking for n - have at most means that bytes appended to the file meanwhile are left
        // out.
        while (have < n) {
            DWORD got = 0;
            if (!ReadSome(in, bytes.data() + have, n - have, got)) {
                return Refuse(L"cannot read " + shown + L": " + ErrorText(GetLastError()));
            }
            if (got == 0) break;  // the file shrank while being read
            have += got;
        }
        bytes.Shrink(static_cast<size_t>(have));
        return true;
    }
    // A pipe or a console: the block grows as the bytes come.
    Buffer held;
    uint64_t have = 0;
    for (;;) {
        // True on the first pass as well (0 == 0), so the first block is allocated here.
        if (have == held.size()) {
            if (have > limit) return Refuse(TooLarge(shown, command, limit, limit, false));
            // Room doubles from 64 KiB but stops at limit + 1; the spare byte tells a full input
            // from one too long. With a limit of 100000 the blocks are 65536, then 100001 bytes.
            // An input of 100000 leaves one byte free and the next read finds the end; one more
            // byte fills the block and is refused above.
            const uint64_t room = std::min<uint64_t>(std::max<uint64_t>(2 * have, 65536), limit + 1);
            Buffer bigger;
            if (!AllocateOrSay(bigger, room, shown)) return false;
            if (have) std::memcpy(bigger.data(), held.data(), static_cast<size_t>(have));
            // The move leaves `bigger` with its old size over a null pointer, which is harmless
            // only because it goes out of scope here.
            held = std::move(bigger);
        }
        DWORD got = 0;
        // The block has free room at this point. A request for 0 bytes would be taken for the end
        // of the data.
        if (!ReadSome(in, held.data() + have, held.size() - have, got)) {
            return Refuse(L"cannot read " + shown + L": " + ErrorText(GetLastError()));
        }
        if (got == 0) break;
        have += got;
    }
    if (have > limit) return Refuse(TooLarge(shown, command, limit, limit, false));
    held.Shrink(static_cast<size_t>(have));
    bytes = std::move(held);
    return true;
}

// Here "-" is an ordinary file name. A read error ends the loop just as the end of the file does,
// and what came before it is kept.
bool ReadHead(const std::wstring& name, size_t most, Buffer& bytes) {
    const kv::UniqueFile in(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!in || !bytes.Allocate(most)) return false;
    size_t have = 0;
    DWORD got = 0;
    while (have < most && ReadSome(in.get(), bytes.data() + have, most - have, got) && got > 0) have += got;
    bytes.Shrink(have);
    return true;
}

bool WriteAll(const std::wstring& name, const void* data, size_t size) {
    Stream out;
    return out.OpenOutput(name) && out.Write(data, size);
}

bool Stream::OpenInput(const std::wstring& name) {
    shown_ = Shown(name, L"stdin");
    handle_ = Open(name, STD_INPUT_HANDLE, false, owned_);
    return handle_ != nullptr;
}

bool Stream::OpenOutput(const std::wstring& name) {
    shown_ = Shown(name, L"stdout");
    handle_ = Open(name, STD_OUTPUT_HANDLE, true, owned_);
    return handle_ != nullptr;
}

// Compares volume serial number and file index, so two spellings of one path still match. Access 0
// asks for attributes only. Ask this before OpenOutput, which would already have emptied the file.
bool Stream::Is(const std::wstring& name) const {
    if (IsStdStream(name)) return false;
    const kv::UniqueFile other(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION a = {}, b = {};
    return other && GetFileInformationByHandle(handle_, &a) && GetFileInformationByHandle(other.get(), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool Stream::Read(uint8_t* at, size_t want, size_t& got) {
    DWORD n = 0;
    // One call brings 16 MiB at most and may bring less than `want`, so callers repeat until `got`
    // is 0.
    const bool ok = ReadSome(handle_, at, want, n);
    got = n;
    return ok || Refuse(L"cannot read " + shown_ + L": " + ErrorText(GetLastError()));
}

bool Stream::Write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t at = 0; at < size;) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min<size_t>(size - at, kPiece));
        // A write of 0 bytes that reports success counts as a failure, since `at` would not
        // advance and the loop would not end.
        if (!WriteFile(handle_, p + at, n, &written, nullptr) || written == 0) {
            return Refuse(L"cannot write " + shown_ + L": " + ErrorText(GetLastError()));
        }
        at += written;
    }
    return true;
}

}  // namespace kvtool
