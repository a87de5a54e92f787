// KVbasE91EncodeBound, KVbasE91DecodeBound: n times a factor plus an addend in
// IEEE double precision, rounded to nearest at each operation (this file is
// built without contraction and, for 32-bit x86, with SSE2 arithmetic: a fused
// multiply-add or the x87's wider registers would round differently).
#include <cstdint>

#include "kavrolin.h"

namespace {

int32_t ScaledBound(uint32_t n, double factor, double addend, int32_t least) noexcept {
    const double product = static_cast<double>(n) * factor;
    const double sum = product + addend;
    // Saturates where the value leaves the signed range; the coders still
    // never write past the capacity they are given.
    if (sum >= 2147483647.0) return INT32_MAX;
    const int32_t bound = static_cast<int32_t>(sum);  // truncation toward zero
    return bound < least ? least : bound;
}

}  // namespace

extern "C" {

int32_t KVAPI KVbasE91EncodeBound(uint32_t n) noexcept { return ScaledBound(n, 1.2292952112497724, 3.0, 4); }

int32_t KVAPI KVbasE91DecodeBound(uint32_t n) noexcept { return ScaledBound(n, 0.8134745, 2.0, 3); }

}  // extern "C"
