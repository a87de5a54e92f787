// The in-memory EXIF reader, natively under ASan/UBSan. Every parse runs on
// a heap block of exactly the layout's size, so one byte read past the end
// is a sanitizer failure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "exif/exif_cases.h"
#include "exif/exif_reader.h"
#include "kavrolin.h"

namespace {

using kvtest::exif::Bytes;

// A heap copy with no spare capacity behind the last byte.
std::unique_ptr<uint8_t[]> Exact(const Bytes& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return exact;
}

int32_t ParseExact(const Bytes& bytes) {
    return kv::ParseJpeg({Exact(bytes).get(), static_cast<uint32_t>(bytes.size())});
}

TEST(ExifReader, CraftedLayouts) {
    for (const auto& c : kvtest::exif::LayoutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ParseExact(c.bytes));
    }
}

TEST(ExifReader, NullDataIsNotFound) {
    EXPECT_EQ(KV_EXIF_NOT_FOUND, kv::ParseJpeg({nullptr, 100}));
    EXPECT_EQ(KV_EXIF_NOT_FOUND, kv::ParseExif({nullptr, 100}));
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
        {"5 bytes", {'E', 'x', 'i', 'f', 0}, KV_EXIF_NOT_FOUND},
        {"identifier alone", {'E', 'x', 'i', 'f', 0, 0}, KV_EXIF_BAD_LAYOUT},
        {"13 bytes", {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0}, KV_EXIF_BAD_LAYOUT},
        {"13 bytes, wrong identifier", {'E', 'x', 'i', 'F', 0, 0, 'I', 'I', 42, 0, 8, 0, 0}, KV_EXIF_NOT_FOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, kv::ParseExif({Exact(row.payload).get(), static_cast<uint32_t>(row.payload.size())}));
    }
}

TEST(ExifReader, ParseExifTakesTheByteOrderFromTheTiffHeader) {
    // Each call decides its order afresh: big-endian, then little-endian.
    using kvtest::exif::ExifPayload;
    using kvtest::exif::Tiff;
    const Bytes big = ExifPayload(Tiff(true));
    EXPECT_EQ(6, kv::ParseExif({big.data(), static_cast<uint32_t>(big.size())}));
    const Bytes little = ExifPayload(Tiff());
    EXPECT_EQ(6, kv::ParseExif({little.data(), static_cast<uint32_t>(little.size())}));
}

}  // namespace
