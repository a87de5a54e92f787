// The storage of one member table: the rows, then room for parameter types,
// in one block; a further block only when the functions of a type take more
// parameters than the estimate allowed for.
#include <algorithm>
#include <cstdint>
#include <new>

#include "automation/dispatch_helper.h"

namespace kv {

struct MemberTable::Overflow {
    Overflow* next;
    VARTYPE* types() { return reinterpret_cast<VARTYPE*>(this + 1); }
};

namespace {

// Smallest further block, in parameter types: a type with many long
// parameter lists still needs only a few.
constexpr size_t kOverflowTypes = 512;

static_assert(alignof(MemberEntry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "rows start the block");

}  // namespace

bool MemberTable::allocate(int32_t rows, size_t paramTypes) noexcept {
    reset();
    if (rows < 0) return false;
    const size_t rowBytes = sizeof(MemberEntry) * static_cast<size_t>(rows);
    if (paramTypes > (SIZE_MAX - rowBytes) / sizeof(VARTYPE)) return false;
    // Rows need the stricter alignment, so they come first.
    void* block = ::operator new(rowBytes + paramTypes * sizeof(VARTYPE), std::nothrow);
    if (!block) return false;
    rows_ = static_cast<MemberEntry*>(block);
    for (int32_t i = 0; i < rows; ++i) new (&rows_[i]) MemberEntry();
    rowCount_ = rows;
    spare_ = reinterpret_cast<VARTYPE*>(static_cast<char*>(block) + rowBytes);
    spareCount_ = paramTypes;
    return true;
}

VARTYPE* MemberTable::newParamTypes(size_t count) noexcept {
    if (count > spareCount_) {
        const size_t types = std::max(count, kOverflowTypes);
        if (types > (SIZE_MAX - sizeof(Overflow)) / sizeof(VARTYPE)) return nullptr;
        void* raw = ::operator new(sizeof(Overflow) + types * sizeof(VARTYPE), std::nothrow);
        if (!raw) return nullptr;
        overflow_ = new (raw) Overflow{overflow_};
        spare_ = overflow_->types();
        spareCount_ = types;
    }
    VARTYPE* types = spare_;
    spare_ += count;
    spareCount_ -= count;
    return types;
}

void MemberTable::reset() noexcept {
    for (int32_t i = 0; i < rowCount_; ++i) rows_[i].~MemberEntry();
    ::operator delete(rows_);
    while (overflow_) ::operator delete(std::exchange(overflow_, overflow_->next));
    rows_ = nullptr;
    rowCount_ = 0;
    spare_ = nullptr;
    spareCount_ = 0;
}

}  // namespace kv
