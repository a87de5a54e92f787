#pragma once
// One owner template for every handle kind: the value, the function that
// gives it back, and which value means "holds nothing". Move-only; put()
// releases what was held before handing out the slot.
#include <windows.h>

#include <utility>

namespace kv {

// Null holds nothing (modules, most kernel objects, memory).
template <typename T>
struct NullIsEmpty {
    static constexpr T Empty() noexcept { return T{}; }
    static constexpr bool Holds(T value) noexcept { return value != T{}; }
};

// CreateFileW, FindFirstFileW and friends answer INVALID_HANDLE_VALUE on
// failure; null is never a handle either, so neither is closed.
struct InvalidHandleIsEmpty {
    static HANDLE Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Holds(HANDLE value) noexcept { return value != INVALID_HANDLE_VALUE && value != nullptr; }
};

template <typename T, auto Close, typename EmptyPolicy = NullIsEmpty<T>>
class unique_any {
public:
    unique_any() noexcept = default;
    explicit unique_any(T value) noexcept : value_(value) {}
    ~unique_any() { reset(); }
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return EmptyPolicy::Holds(value_); }

    // Gives back what was held (if anything), then owns `value`.
    void reset(T value = EmptyPolicy::Empty()) noexcept {
        const T old = std::exchange(value_, value);
        if (EmptyPolicy::Holds(old)) Close(old);  // result ignored: nothing to do about it here
    }
    // Stops owning the value and hands it to the caller.
    [[nodiscard]] T release() noexcept { return std::exchange(value_, EmptyPolicy::Empty()); }
    // Releases what was held, then hands out the slot for an out-parameter.
    T* put() noexcept {
        reset();
        return &value_;
    }

private:
    T value_ = EmptyPolicy::Empty();
};

// Kernel objects that fail as null: threads, events, processes, mappings.
using UniqueHandle = unique_any<HANDLE, ::CloseHandle>;
// Files and pipes from CreateFileW, which fail as INVALID_HANDLE_VALUE.
using UniqueFile = unique_any<HANDLE, ::CloseHandle, InvalidHandleIsEmpty>;
// A directory search from FindFirstFileW.
using UniqueFind = unique_any<HANDLE, ::FindClose, InvalidHandleIsEmpty>;
// One LoadLibraryW reference on a module.
using UniqueModule = unique_any<HMODULE, ::FreeLibrary>;

}  // namespace kv
