// The storage of one member table: the rows, then room for their parameter
// types, then for their names, in one block; a further block only when a
// type's parameter lists or names take more than the estimates allowed for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "automation/dispatch_helper.h"

namespace kv {

struct MemberTable::Overflow {
    Overflow* next;
    // The room after the link, aligned for a name's length.
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    static_assert(sizeof(Overflow*) % alignof(uint32_t) == 0, "the link keeps the room aligned");
};

namespace {

// Smallest further block: 512 parameter types, or a name of some 500
// characters. A type with many long parameter lists or names still needs
// only a few.
constexpr size_t kOverflowBytes = 512 * sizeof(VARTYPE);

// What a name takes: its byte length, its bytes, and a 0 code unit after
// them (with a byte before it when the length is odd, as oleaut32 lays a
// string out).
constexpr size_t kNamePrefix = sizeof(uint32_t);
constexpr size_t kNameTerminator = 2 * sizeof(WCHAR) - 1;

static_assert(alignof(MemberEntry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "rows start the block");

}  // namespace

bool MemberTable::allocate(int32_t rows, size_t paramTypes, size_t nameBytes) noexcept {
    reset();
    if (rows < 0) return false;
    const size_t rowBytes = sizeof(MemberEntry) * static_cast<size_t>(rows);
    if (paramTypes > (SIZE_MAX - rowBytes) / sizeof(VARTYPE)) return false;
    const size_t typeBytes = paramTypes * sizeof(VARTYPE);
    if (nameBytes > SIZE_MAX - rowBytes - typeBytes) return false;
    // Rows need the stricter alignment, so they come first.
    void* block = ::operator new(rowBytes + typeBytes + nameBytes, std::nothrow);
    if (!block) return false;
    rows_ = static_cast<MemberEntry*>(block);
    for (int32_t i = 0; i < rows; ++i) new (&rows_[i]) MemberEntry();
    rowCount_ = rows;
    paramTypes_ = {static_cast<char*>(block) + rowBytes, typeBytes};
    names_ = {paramTypes_.next + typeBytes, nameBytes};
    return true;
}

void* MemberTable::take(Room& room, size_t bytes, size_t alignment) noexcept {
    // Only what is needed to align the next piece, never a pointer past the end.
    size_t pad = (alignment - reinterpret_cast<uintptr_t>(room.next) % alignment) % alignment;
    if (pad > room.bytes || bytes > room.bytes - pad) {
        if (bytes > SIZE_MAX - sizeof(Overflow)) return nullptr;
        const size_t size = std::max(bytes, kOverflowBytes);
        void* raw = ::operator new(sizeof(Overflow) + size, std::nothrow);
        if (!raw) return nullptr;
        overflow_ = new (raw) Overflow{overflow_};
        room = {overflow_->bytes(), size};
        pad = 0;
    }
    char* piece = room.next + pad;
    room.next = piece + bytes;
    room.bytes -= pad + bytes;
    return piece;
}

VARTYPE* MemberTable::newParamTypes(size_t count) noexcept {
    if (count > SIZE_MAX / sizeof(VARTYPE)) return nullptr;
    return static_cast<VARTYPE*>(take(paramTypes_, count * sizeof(VARTYPE), alignof(VARTYPE)));
}

BSTR MemberTable::newName(BSTR text) noexcept {
    const uint32_t bytes = ::SysStringByteLen(text);
    if (bytes > SIZE_MAX - kNamePrefix - kNameTerminator) return nullptr;
    auto* piece = static_cast<char*>(take(names_, kNamePrefix + bytes + kNameTerminator, alignof(uint32_t)));
    if (!piece) return nullptr;
    std::memcpy(piece, &bytes, kNamePrefix);
    char* chars = piece + kNamePrefix;
    std::memcpy(chars, text, bytes);
    std::memset(chars + bytes, 0, kNameTerminator);
    return reinterpret_cast<BSTR>(chars);
}

void MemberTable::reset() noexcept {
    for (int32_t i = 0; i < rowCount_; ++i) rows_[i].~MemberEntry();
    ::operator delete(rows_);
    while (overflow_) ::operator delete(std::exchange(overflow_, overflow_->next));
    rows_ = nullptr;
    rowCount_ = 0;
    paramTypes_ = {};
    names_ = {};
}

}  // namespace kv
