// The in-memory EXIF reader, natively under ASan/UBSan. Every parse runs on
// a heap block of exactly the layout's size, so one byte read past the end
// is a sanitizer failure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "exif/exif_reader.h"
#include "exif/exif_cases.h"

namespace {

using kv::ByteOrder;
using kv::ExifReader;
using kvtest::exif::Bytes;

// A heap copy with no spare capacity behind the last byte.
std::unique_ptr<uint8_t[]> Exact(const Bytes& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return exact;
}

int32_t ParseExact(const Bytes& bytes) {
    ExifReader reader;
    return reader.ParseJpeg(Exact(bytes).get(), static_cast<uint32_t>(bytes.size()));
}

TEST(ExifReader, CraftedLayouts) {
    for (const auto& c : kvtest::exif::LayoutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ParseExact(c.bytes));
    }
}

TEST(ExifReader, NullDataIsNotFound) {
    ExifReader reader;
    EXPECT_EQ(kv::ExifNotFound, reader.ParseJpeg(nullptr, 100));
    EXPECT_EQ(kv::ExifNotFound, reader.ParseExif(nullptr, 100));
}

TEST(ExifReader, ParseExifChecksIdentifierBeforeSize) {
    // Reached directly, ParseExif can see fewer than the 14 bytes ParseJpeg
    // guarantees: a short block with the identifier is a bad layout, one
    // without it is not EXIF at all.
    struct Row {
        const char* name;
        Bytes payload;
        int32_t expected;
    };
    const Row rows[] = {
        {"5 bytes", {'E', 'x', 'i', 'f', 0}, kv::ExifNotFound},
        {"identifier alone", {'E', 'x', 'i', 'f', 0, 0}, kv::ExifBadLayout},
        {"13 bytes", {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0}, kv::ExifBadLayout},
        {"13 bytes, wrong identifier", {'E', 'x', 'i', 'F', 0, 0, 'I', 'I', 42, 0, 8, 0, 0}, kv::ExifNotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExifReader reader;
        EXPECT_EQ(row.expected, reader.ParseExif(Exact(row.payload).get(), static_cast<uint32_t>(row.payload.size())));
    }
}

TEST(ExifReader, ByteOrderIsSetByTheTiffHeaderOnly) {
    using kvtest::exif::ExifPayload;
    using kvtest::exif::Tiff;
    ExifReader reader;
    EXPECT_EQ(ByteOrder::Unset, reader.byteOrder());
    const Bytes big = ExifPayload(Tiff(true));
    EXPECT_EQ(6, reader.ParseExif(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(ByteOrder::Big, reader.byteOrder());
    const Bytes little = ExifPayload(Tiff());
    EXPECT_EQ(6, reader.ParseExif(little.data(), static_cast<uint32_t>(little.size())));
    EXPECT_EQ(ByteOrder::Little, reader.byteOrder());
}

TEST(ExifReader, ReadsAreUnalignedInEitherOrder) {
    const uint8_t bytes[] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xEE};
    EXPECT_EQ(0x0201, kv::Read16(bytes + 1, ByteOrder::Little));
    EXPECT_EQ(0x0102, kv::Read16(bytes + 1, ByteOrder::Big));
    EXPECT_EQ(0x04030201u, kv::Read32(bytes + 1, ByteOrder::Little));
    EXPECT_EQ(0x01020304u, kv::Read32(bytes + 1, ByteOrder::Big));
    EXPECT_EQ(0xEE0C0B0Au, kv::Read32(bytes + 10, ByteOrder::Little)) << "no sign extension";

    // The entry at position 1: tag, type, count, value, and the short value
    // from the first two bytes of the value field.
    const struct {
        ByteOrder order;
        kv::IfdEntry expected;
    } rows[] = {
        {ByteOrder::Little, {0x0201, 0x0403, 0x08070605u, 0x0C0B0A09u, 0x0A09}},
        {ByteOrder::Big, {0x0102, 0x0304, 0x05060708u, 0x090A0B0Cu, 0x090A}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.order == ByteOrder::Big ? "big-endian" : "little-endian");
        const auto e = kv::ReadEntry(bytes, 1, row.order);
        EXPECT_EQ(row.expected.tag, e.tag);
        EXPECT_EQ(row.expected.type, e.type);
        EXPECT_EQ(row.expected.count, e.count);
        EXPECT_EQ(row.expected.value, e.value);
        EXPECT_EQ(row.expected.shortValue, e.shortValue);
    }
}

}  // namespace
