#pragma once
// Reads the Orientation tag (0x0112) of IFD0 from the first APP1 segment of a
// JPEG held in memory. Works on borrowed bytes only: no allocation, no file
// access, and no read outside [data, data + size).
#include <cstdint>

namespace kv {

// Results of ParseJpeg / ParseExif besides an orientation value (0..65535).
enum ExifResult : int32_t {
    ExifNoOrientation = -1,    // IFD0 read whole, no SHORT entry with tag 0x0112
    ExifFileError = -2,        // open or read failed (the export only)
    ExifNotJpeg = -1982,       // does not begin FF D8
    ExifNotFound = -1983,      // no usable APP1 marker, or its payload is not EXIF
    ExifBadByteOrder = -1984,  // TIFF mark neither "II" nor "MM"
    ExifBadLayout = -1985,     // segment, TIFF header or IFD0 outside the bytes
};

enum class ByteOrder : uint8_t { Unset, Little, Big };

// Unaligned reads of 2 and 4 bytes at p, in the given order.
uint16_t Read16(const uint8_t* p, ByteOrder order) noexcept;
uint32_t Read32(const uint8_t* p, ByteOrder order) noexcept;

// One 12-byte directory entry, decoded field by field.
struct IfdEntry {
    uint16_t tag;
    uint16_t type;        // TIFF field type; 3 is SHORT
    uint32_t count;       // never examined
    uint32_t value;       // bytes 8-11 as one value
    uint16_t shortValue;  // bytes 8-9: where a SHORT of count 1 sits in either order
};

// Decodes the entry at payload[position .. position + 11]; the caller has
// proved those 12 bytes lie within the valid range.
IfdEntry ReadEntry(const uint8_t* payload, uint32_t position, ByteOrder order) noexcept;

class ExifReader {
public:
    // data/size: the bytes read from the start of the file. Returns the
    // orientation value, ExifNoOrientation, or ExifNotJpeg..ExifBadLayout.
    int32_t ParseJpeg(const uint8_t* data, uint32_t size) noexcept;

    // payload: the first byte after the APP1 length field; size: the valid
    // bytes from there to the end of the bytes read (not to the segment's
    // end). Sets byteOrder(). Returns the orientation value,
    // ExifNoOrientation, ExifNotFound, ExifBadByteOrder or ExifBadLayout.
    int32_t ParseExif(const uint8_t* payload, uint32_t size) noexcept;

    ByteOrder byteOrder() const noexcept { return order_; }

private:
    ByteOrder order_ = ByteOrder::Unset;
};

}  // namespace kv
