#pragma once
// Whole-file input and output, binary-safe, through the Win32 file API. The
// name "-" (or an empty name) stands for stdin or stdout. Each function
// prints its own error message, in the system's words.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "support/unique_any.h"

namespace kvtool {

// The exports take 32-bit lengths and answer with signed 32-bit counts:
// kvtool hands no call more than this many bytes, nor asks for more room.
constexpr uint64_t kMaxLength = 0x7FFFFFFF;

// One block of bytes, allocated without throwing: a file of hundreds of
// megabytes meets "out of memory" as a message, not as an exception.
class Buffer {
public:
    // Room for `size` bytes (contents unset); false when memory runs out or
    // the size cannot be held in this process.
    bool Allocate(uint64_t size) noexcept;
    uint8_t* data() const noexcept { return data_.get(); }
    size_t size() const noexcept { return size_; }
    // Keeps the first `size` bytes (size <= size()).
    void Shrink(size_t size) noexcept { size_ = size; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// Allocates `size` bytes for `what`; prints "out of memory" with the size
// and returns false when that fails.
bool AllocateOrSay(Buffer& buffer, uint64_t size, const std::wstring& what);

// The whole of `name` when it holds at most `limit` bytes; otherwise, or when
// it cannot be read or held, prints why (naming `command` and the limit) and
// returns false.
bool ReadAll(const std::wstring& name, uint64_t limit, const wchar_t* command, Buffer& bytes);

// At most `most` bytes from the start of the file `name`; false, saying
// nothing, when it cannot be opened or memory runs out.
bool ReadHead(const std::wstring& name, size_t most, Buffer& bytes);

bool WriteAll(const std::wstring& name, const void* data, size_t size);

// A file (or stdin, stdout) read or written piece by piece, for commands
// whose export can take the data in parts of any size.
class Stream {
public:
    // Opens `name`; false after saying why it did not open.
    bool OpenInput(const std::wstring& name);
    bool OpenOutput(const std::wstring& name);
    // Up to `want` bytes; `got` 0 at the end. False after saying why.
    bool Read(uint8_t* at, size_t want, size_t& got);
    bool Write(const void* data, size_t size);
    // Whether the file `name` exists and is this stream's file (so that
    // opening it for output would cut off the input).
    bool Is(const std::wstring& name) const;

private:
    kv::UniqueFile owned_;
    void* handle_ = nullptr;
    std::wstring shown_;
};

// How the user named a file in messages: the name, or stdin / stdout.
std::wstring Shown(const std::wstring& name, const wchar_t* stream);

}  // namespace kvtool
