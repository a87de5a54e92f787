// ParseJpeg and ParseExif over arbitrary bytes. libFuzzer hands each input in
// a heap block of exactly its size, so ASan reports any read past the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exif/exif_reader.h"

namespace {

// An orientation value, "no orientation", or a code from `lowest` to -1985.
bool IsResult(int32_t r, int32_t lowest) { return (r >= -1 && r <= 0xFFFF) || (r >= -1985 && r <= lowest); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto n = static_cast<uint32_t>(size);

    kv::ExifReader jpeg;
    const int32_t r = jpeg.ParseJpeg(data, n);
    if (!IsResult(r, -1982)) std::abort();

    kv::ExifReader exif;
    if (!IsResult(exif.ParseExif(data, n), -1983)) std::abort();

    // A value, "no orientation", "not JPEG" or "bad byte order" is decided
    // by bytes already read: one more byte after them cannot change it.
    if ((r >= -1 || r == -1982 || r == -1984) && size >= 4) {
        std::vector<uint8_t> longer(data, data + size);
        longer.push_back(0xFF);
        kv::ExifReader again;
        if (again.ParseJpeg(longer.data(), n + 1) != r) std::abort();
    }
    return 0;
}
