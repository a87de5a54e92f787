#pragma once
// An output buffer of exactly `count` units whose end is a trap: under
// Windows the next page is PAGE_NOACCESS (VirtualAlloc + VirtualProtect), so
// a write past the end faults; natively it is an exact heap block that
// AddressSanitizer watches. Filled with a garbage pattern to show what a call
// wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kvtest {

constexpr uint8_t kGarbage = 0xA5;

template <class T>
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t count) : count_(count) {
#if defined(_WIN32)
        const size_t page = 4096;
        const size_t bytes = count * sizeof(T);
        const size_t dataPages = (bytes + page - 1) / page;
        base_ = static_cast<uint8_t*>(
            ::VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base_) {
            DWORD old = 0;
            ::VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
            data_ = reinterpret_cast<T*>(base_ + dataPages * page - bytes);
        }
#else
        storage_ = new T[count == 0 ? 1 : count];
        data_ = count == 0 ? storage_ + 1 : storage_;  // count 0: one past the end, a trap for ASan too
#endif
        std::memset(static_cast<void*>(data_), kGarbage, count * sizeof(T));
    }
    ~GuardedBuffer() {
#if defined(_WIN32)
        if (base_) ::VirtualFree(base_, 0, MEM_RELEASE);
#else
        delete[] storage_;
#endif
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    T* data() { return data_; }
    size_t size() const { return count_; }
    int32_t capacity() const { return static_cast<int32_t>(count_); }
    std::vector<T> prefix(size_t n) const { return std::vector<T>(data_, data_ + n); }
    // True when unit i still holds the garbage pattern.
    bool untouched(size_t i) const {
        T garbage;
        std::memset(static_cast<void*>(&garbage), kGarbage, sizeof garbage);
        return std::memcmp(&data_[i], &garbage, sizeof garbage) == 0;
    }

private:
    size_t count_;
    T* data_ = nullptr;
#if defined(_WIN32)
    uint8_t* base_ = nullptr;
#else
    T* storage_ = nullptr;
#endif
};

}  // namespace kvtest
