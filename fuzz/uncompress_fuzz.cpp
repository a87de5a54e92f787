// KVUncompress on arbitrary streams. The first two bytes pick a capacity of
// 0..65535 and the rest is the stream; the destination is an exact heap block
// so ASan sees any write past the capacity. Oracle: zlib's uncompress into
// ample room.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kavrolin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t capacity = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    const uint8_t* stream = data + 2;
    const uint32_t n = static_cast<uint32_t>(size - 2);

    std::vector<uint8_t> dest(capacity);
    const int32_t got = KVUncompress(dest.data(), capacity, stream, n);

    // Ample room: one byte more than the capacity tells "fits" from "too big".
    std::vector<uint8_t> ample(static_cast<size_t>(capacity) + 1);
    uLongf length = static_cast<uLongf>(ample.size());
    const int status = uncompress(ample.data(), &length, stream, n);
    const bool fits = status == Z_OK && length <= capacity;
    if (got != (fits ? static_cast<int32_t>(length) : -1)) std::abort();
    if (fits && length > 0 && std::memcmp(dest.data(), ample.data(), length) != 0) std::abort();
    return 0;
}
