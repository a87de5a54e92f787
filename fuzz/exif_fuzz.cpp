// ParseJpeg and ParseExif over arbitrary bytes. libFuzzer hands each input in
// a heap block of exactly its size, so ASan reports any read past the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exif/exif_reader.h"
#include "kavrolin.h"

namespace {

// An orientation value, "no orientation", or a code from `lowest` to
// KV_EXIF_BAD_LAYOUT (the codes run down from KV_EXIF_NOT_JPEG).
bool IsResult(int32_t r, int32_t lowest) {
    return (r >= KV_EXIF_NO_ORIENTATION && r <= 0xFFFF) || (r >= KV_EXIF_BAD_LAYOUT && r <= lowest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto n = static_cast<uint32_t>(size);

    const int32_t r = kv::ParseJpeg({data, n});
    if (!IsResult(r, KV_EXIF_NOT_JPEG)) std::abort();

    if (!IsResult(kv::ParseExif({data, n}), KV_EXIF_NOT_FOUND)) std::abort();

    // A value, "no orientation", "not JPEG" or "bad byte order" is decided
    // by bytes already read: one more byte after them cannot change it.
    if ((r >= KV_EXIF_NO_ORIENTATION || r == KV_EXIF_NOT_JPEG || r == KV_EXIF_BAD_BYTE_ORDER) && size >= 4) {
        std::vector<uint8_t> longer(data, data + size);
        longer.push_back(0xFF);
        if (kv::ParseJpeg({longer.data(), n + 1}) != r) std::abort();
    }
    return 0;
}
