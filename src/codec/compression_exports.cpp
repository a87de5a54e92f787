// KVCompress, KVCompressBound, KVUncompress: one zlib call each, with the
// host's argument order and a signed count or -1 as the result.
#include <zlib.h>

#include <cstdint>

#include "kavrolin.h"

namespace {

// A length that the signed result cannot carry is a failure, not a wrap.
int32_t CountOrFailure(int status, uLongf length) noexcept {
    if (status != Z_OK || length > static_cast<uLongf>(INT32_MAX)) return -1;
    return static_cast<int32_t>(length);
}

}  // namespace

extern "C" {

uint32_t KVAPI KVCompressBound(uint32_t n) noexcept {
    // zlib's formula for a one-call compress2, kept modulo 2^32 as the
    // unsigned result (uLong is 64-bit in native builds).
    return static_cast<uint32_t>(compressBound(n));
}

int32_t KVAPI KVCompress(void* dest, uint32_t capacity, const void* source, uint32_t n) noexcept {
    uLongf length = capacity;
    const int status = compress2(static_cast<Bytef*>(dest), &length, static_cast<const Bytef*>(source), n, 9);
    return CountOrFailure(status, length);
}

int32_t KVAPI KVUncompress(void* dest, uint32_t capacity, const void* source, uint32_t n) noexcept {
    // zlib refuses a null destination, but the zero-capacity path below never
    // hands it over: answer for both here.
    if (dest == nullptr) return -1;
    if (capacity == 0) {
        // uncompress reports success with no bytes for a zero-length
        // destination even when the stream holds data; a one-byte scratch
        // destination tells an empty stream (0) from one that needs room.
        Bytef scratch = 0;
        uLongf length = 1;
        const int status = uncompress(&scratch, &length, static_cast<const Bytef*>(source), n);
        return status == Z_OK && length == 0 ? 0 : -1;
    }
    uLongf length = capacity;
    const int status = uncompress(static_cast<Bytef*>(dest), &length, static_cast<const Bytef*>(source), n);
    return CountOrFailure(status, length);
}

}  // extern "C"
