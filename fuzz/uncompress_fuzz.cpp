// KVUncompress on arbitrary streams. Two bytes pick a capacity of 0..32767
// and, by the top bit, the stream: the rest of the input as it stands, or
// the rest compressed here and then cut at a chosen length with one chosen
// byte flipped (zlib is not instrumented, so the fuzzer alone would seldom
// reach past a stream header). The destination is an exact heap block, so
// ASan sees any write past the capacity. Oracle: zlib's uncompress into
// ample room.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kavrolin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t selector = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    const uint32_t capacity = selector & 0x7FFF;
    const uint8_t* rest = data + 2;
    const size_t restSize = size - 2;

    std::vector<uint8_t> stream(rest, rest + restSize);
    if (selector & 0x8000 && restSize >= 3) {
        // rest: cut (1 byte), flip position (1 byte), flip mask (1 byte), payload.
        const uint8_t cut = rest[0], at = rest[1], mask = rest[2];
        std::vector<uint8_t> packed(compressBound(restSize - 3));
        uLongf length = packed.size();
        if (compress2(packed.data(), &length, rest + 3, restSize - 3, 9) != Z_OK) std::abort();
        packed.resize(length > cut ? length - cut : 0);
        if (!packed.empty()) packed[at % packed.size()] ^= mask;
        stream = packed;
    }
    const uint32_t n = static_cast<uint32_t>(stream.size());

    // new[] rather than a vector: even a zero-length block is a valid, non-null
    // destination (a null one fails), and ASan still sees every byte past it.
    const std::unique_ptr<uint8_t[]> dest(new uint8_t[capacity]);
    const int32_t got = KVUncompress(dest.get(), capacity, stream.data(), n);

    // Ample room: one byte more than the capacity tells "fits" from "too big".
    std::vector<uint8_t> ample(static_cast<size_t>(capacity) + 1);
    uLongf length = static_cast<uLongf>(ample.size());
    const int status = uncompress(ample.data(), &length, stream.data(), n);
    const bool fits = status == Z_OK && length <= capacity;
    if (got != (fits ? static_cast<int32_t>(length) : -1)) std::abort();
    if (fits && length > 0 && std::memcmp(dest.get(), ample.data(), length) != 0) std::abort();
    return 0;
}
