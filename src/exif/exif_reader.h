#pragma once
// Reads the Orientation tag (0x0112) of IFD0 from the first APP1 segment of a
// JPEG held in memory. Works on borrowed bytes only: no allocation, no file
// access, and no read outside [data, data + size). Results other than an
// orientation value (0..65535) are the public KV_EXIF_ codes of kavrolin.h.
#include <cstdint>

namespace kv {

// Bytes borrowed from the caller; data may be null only when nothing is read.
struct ByteSpan {
    const uint8_t* data;
    uint32_t size;
};

// bytes: what was read from the start of the file. Returns the orientation
// value, KV_EXIF_NO_ORIENTATION, or KV_EXIF_NOT_JPEG .. KV_EXIF_BAD_LAYOUT.
int32_t ParseJpeg(ByteSpan bytes) noexcept;

// payload: from the first byte after the APP1 length field to the end of the
// bytes read (not to the segment's end). Returns the orientation value,
// KV_EXIF_NO_ORIENTATION, KV_EXIF_NOT_FOUND, KV_EXIF_BAD_BYTE_ORDER or
// KV_EXIF_BAD_LAYOUT.
int32_t ParseExif(ByteSpan payload) noexcept;

}  // namespace kv
