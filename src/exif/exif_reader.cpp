// Every bound below is a sum of at most a 32-bit offset and a 16-bit count
// times 12, computed in 64 bits so that no file field can make it wrap.
#include "exif_reader.h"

#include <cstring>

#include "kavrolin.h"

namespace kv {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint32_t kMinSegmentLength = 16;  // length field 2 + identifier 6 + TIFF header 8
constexpr uint32_t kTiffStart = 6;          // TIFF header offset within the payload
constexpr uint32_t kMinExifSize = 14;       // identifier + TIFF header
constexpr uint16_t kTiffMagic = 42;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint64_t kEntrySize = 12;
constexpr uint64_t kNextLinkSize = 4;

// Position of the first FF E1 pair, or size - 1 when there is none (so that
// position + 4 > size). size is at least 2.
uint32_t FindApp1(const uint8_t* data, uint32_t size) noexcept {
    uint32_t i = 0;
    while (uint64_t{i} + 1 < size) {
        const void* hit = std::memchr(data + i, kMarker, size - 1 - i);
        if (hit == nullptr) return size - 1;
        i = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data);
        if (data[i + 1] == kApp1) return i;
        ++i;
    }
    return size - 1;
}

enum class ByteOrder : uint8_t { Little, Big };

// Unaligned reads of 2 and 4 bytes at p, in the given order.
uint16_t Read16(const uint8_t* p, ByteOrder order) noexcept {
    if (order == ByteOrder::Big) return static_cast<uint16_t>(p[0] << 8 | p[1]);
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t Read32(const uint8_t* p, ByteOrder order) noexcept {
    if (order == ByteOrder::Big) {
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// The fields of a 12-byte directory entry the reader looks at; its count
// (bytes 4-7) is never examined.
struct IfdEntry {
    uint16_t tag;
    uint16_t type;        // TIFF field type; 3 is SHORT
    uint16_t shortValue;  // bytes 8-9: where a SHORT of count 1 sits in either order
};

// The entry at e[0 .. 11]; the caller has proved those bytes lie within the
// valid range.
IfdEntry ReadEntry(const uint8_t* e, ByteOrder order) noexcept {
    return IfdEntry{Read16(e, order), Read16(e + 2, order), Read16(e + 8, order)};
}

}  // namespace

int32_t ParseJpeg(ByteSpan bytes) noexcept {
    const auto [data, size] = bytes;
    // The size check comes first: FF D8 alone is still "not found".
    if (data == nullptr || size < 4) return KV_EXIF_NOT_FOUND;
    if (data[0] != kMarker || data[1] != kStartOfImage) return KV_EXIF_NOT_JPEG;

    // Byte by byte, not segment by segment: the first FF E1 pair anywhere
    // is the one examined, and no later one.
    const uint64_t i = FindApp1(data, size);
    if (i + 4 > size) return KV_EXIF_NOT_FOUND;  // no pair, or its length field is cut off

    const uint64_t length = Read16(data + i + 2, ByteOrder::Big);
    if (i + 2 + length > size) return KV_EXIF_BAD_LAYOUT;  // segment runs past the bytes read
    if (length < kMinSegmentLength) return KV_EXIF_BAD_LAYOUT;

    // From here the bound is the end of the bytes read, not of the segment.
    const uint32_t payload = static_cast<uint32_t>(i + 4);
    return ParseExif({data + payload, size - payload});
}

int32_t ParseExif(ByteSpan bytes) noexcept {
    const auto [payload, size] = bytes;
    if (payload == nullptr || size < sizeof kExifId) return KV_EXIF_NOT_FOUND;
    if (std::memcmp(payload, kExifId, sizeof kExifId) != 0) return KV_EXIF_NOT_FOUND;
    if (size < kMinExifSize) return KV_EXIF_BAD_LAYOUT;

    const uint8_t* tiff = payload + kTiffStart;
    ByteOrder order;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        order = ByteOrder::Little;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        order = ByteOrder::Big;
    } else {
        return KV_EXIF_BAD_BYTE_ORDER;
    }
    if (Read16(tiff + 2, order) != kTiffMagic) return KV_EXIF_BAD_LAYOUT;

    // IFD0: count, entries and the link to the next directory must all lie
    // within the bytes, or the directory is rejected whole.
    const uint64_t ifd = uint64_t{Read32(tiff + 4, order)} + kTiffStart;
    if (ifd + 2 > size) return KV_EXIF_BAD_LAYOUT;
    const uint64_t count = Read16(payload + ifd, order);
    if (ifd + 2 + kEntrySize * count + kNextLinkSize > size) return KV_EXIF_BAD_LAYOUT;

    // Entries need not be sorted, so the walk never stops early; other
    // tags and types are dropped without looking at their count or value.
    for (uint64_t k = 0; k < count; ++k) {
        const auto entry = ReadEntry(payload + ifd + 2 + kEntrySize * k, order);
        if (entry.tag == kOrientationTag && entry.type == kTypeShort) return entry.shortValue;
    }
    return KV_EXIF_NO_ORIENTATION;
}

}  // namespace kv
