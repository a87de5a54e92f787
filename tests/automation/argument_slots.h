#pragma once
// Builds an argument list as the caller's stack holds it: 4-byte slots in the
// 32-bit build, 8-byte slots in the x64 build (a 64-bit value in one slot
// there, a VARIANT in three). On x64 the upper half of a 32-bit value's slot
// is filled with garbage, as a caller's register may leave it.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "automation/dispatch_helper.h"

namespace kvtest {

class ArgumentSlots {
public:
    ArgumentSlots& Int(uint32_t value) {
        slots_.push_back(static_cast<kv::ArgumentSlot>(kUpperGarbage | value));
        return *this;
    }
    // A single given as its bits, in the low 4 bytes of its slot.
    ArgumentSlots& Float(uint32_t bits) { return Int(bits); }
    ArgumentSlots& Ptr(const void* p) {
        slots_.push_back(reinterpret_cast<kv::ArgumentSlot>(p));
        return *this;
    }
    ArgumentSlots& Double(double value) { return Bytes(&value, sizeof value); }
    ArgumentSlots& Int64(int64_t value) { return Bytes(&value, sizeof value); }
    ArgumentSlots& Variant(const VARIANT& value) { return Bytes(&value, sizeof value); }

    size_t size() const { return slots_.size(); }
    // The first `count` slots (all of them by default).
    kv::ArgumentList list(size_t count = SIZE_MAX) const {
        return {slots_.data(), count < slots_.size() ? count : slots_.size()};
    }

private:
    static constexpr uint64_t kUpperGarbage = sizeof(kv::ArgumentSlot) == 8 ? 0xA5A5A5A500000000ull : 0;

    ArgumentSlots& Bytes(const void* data, size_t bytes) {
        const size_t first = slots_.size();
        slots_.resize(first + (bytes + sizeof(kv::ArgumentSlot) - 1) / sizeof(kv::ArgumentSlot));
        std::memcpy(&slots_[first], data, bytes);
        return *this;
    }

    std::vector<kv::ArgumentSlot> slots_;
};

}  // namespace kvtest
