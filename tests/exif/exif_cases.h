#pragma once
// Crafted JPEG byte layouts for the orientation reader, each with the result
// it must give. Built in code by a small fixture builder; shared by the native
// tests, the Windows tests (written out as files) and the fuzzer's seeds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kavrolin.h"

namespace kvtest::exif {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeSShort = 8;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Take(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

// One IFD entry. A SHORT-style value sits left-justified in the value field
// (its 16 bits first, then the upper 16 bits of `value`); a LONG-style value
// fills the field as one 32-bit number.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
    bool leftJustified;
};

inline Entry Short(uint16_t tag, uint32_t value, uint16_t type = kTypeShort, uint32_t count = 1) {
    return {tag, type, count, value, true};
}
inline Entry Long(uint16_t tag, uint32_t value, uint16_t type = kTypeLong, uint32_t count = 1) {
    return {tag, type, count, value, false};
}
inline Entry Orientation(uint16_t value) { return Short(kOrientationTag, value); }

// The TIFF block: header, IFD0 (count, entries, link) and optional further
// directories after IFD0. Defaults: little-endian, magic 42, IFD0 at 8 with
// one Orientation 6 entry, link 0.
class Tiff {
public:
    explicit Tiff(bool bigEndian = false) : big_(bigEndian), mark_(bigEndian ? "MM" : "II") {}

    Tiff& Mark(const char* twoChars) { mark_ = twoChars; return *this; }
    Tiff& Magic(uint16_t magic) { magic_ = magic; return *this; }
    // The stored IFD0 offset (8 by default); where IFD0 really starts is
    // 8 + Pad(), whatever is stored.
    Tiff& IfdAt(uint32_t offset) { ifdOffset_ = offset; return *this; }
    Tiff& Pad(uint32_t zeros) { pad_ = zeros; return *this; }
    Tiff& Entries(std::vector<Entry> entries) { entries_ = std::move(entries); return *this; }
    Tiff& Count(uint16_t stored) { count_ = stored; countSet_ = true; return *this; }
    Tiff& Next(uint32_t link) { next_ = link; return *this; }
    // Appends a directory after IFD0 (link 0) at TailOffset().
    Tiff& Tail(const std::vector<Entry>& entries) {
        tail_ = Directory(entries, static_cast<uint16_t>(entries.size()), 0);
        return *this;
    }
    uint32_t TailOffset() const { return 8 + pad_ + 2 + 12 * static_cast<uint32_t>(entries_.size()) + 4; }

    Bytes bytes() const {
        Bytes out = {static_cast<uint8_t>(mark_[0]), static_cast<uint8_t>(mark_[1])};
        Put16(out, magic_);
        Put32(out, ifdOffset_);
        out.resize(out.size() + pad_, 0);
        const uint16_t count = countSet_ ? count_ : static_cast<uint16_t>(entries_.size());
        const Bytes ifd0 = Directory(entries_, count, next_);
        out.insert(out.end(), ifd0.begin(), ifd0.end());
        out.insert(out.end(), tail_.begin(), tail_.end());
        return out;
    }

private:
    void Put16(Bytes& out, uint32_t v) const {
        const auto hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        out.push_back(big_ ? hi : lo);
        out.push_back(big_ ? lo : hi);
    }
    void Put32(Bytes& out, uint32_t v) const {
        if (big_) {
            Put16(out, v >> 16);
            Put16(out, v & 0xFFFF);
        } else {
            Put16(out, v & 0xFFFF);
            Put16(out, v >> 16);
        }
    }
    Bytes Directory(const std::vector<Entry>& entries, uint16_t count, uint32_t next) const {
        Bytes out;
        Put16(out, count);
        for (const auto& e : entries) {
            Put16(out, e.tag);
            Put16(out, e.type);
            Put32(out, e.count);
            if (e.leftJustified) {
                Put16(out, e.value & 0xFFFF);
                Put16(out, e.value >> 16);
            } else {
                Put32(out, e.value);
            }
        }
        Put32(out, next);
        return out;
    }

    bool big_;
    const char* mark_;
    uint16_t magic_ = 42;
    uint32_t ifdOffset_ = 8;
    uint32_t pad_ = 0;
    std::vector<Entry> entries_ = {Orientation(6)};
    uint16_t count_ = 0;
    bool countSet_ = false;
    uint32_t next_ = 0;
    Bytes tail_;
};

inline Bytes Soi() { return {0xFF, 0xD8}; }

// A marker segment whose length field says `length` whatever the payload.
inline Bytes SegmentWithLength(uint8_t marker, uint16_t length, const Bytes& payload) {
    return Cat({{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)}, payload});
}
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
    return SegmentWithLength(marker, static_cast<uint16_t>(payload.size() + 2), payload);
}

inline Bytes ExifPayload(const Tiff& tiff, Bytes id = {'E', 'x', 'i', 'f', 0, 0}) {
    return Cat({id, tiff.bytes()});
}

// The common shape: SOI, then an APP1 segment that ends at the last byte.
inline Bytes ExifJpeg(const Tiff& tiff = Tiff()) { return Cat({Soi(), Segment(0xE1, ExifPayload(tiff))}); }

// SOI and an APP1 segment declaring the minimum length 16, so that IFD0
// lies past the segment's end and only the end of the bytes bounds it.
inline Bytes MinimalSegmentJpeg(const Tiff& tiff = Tiff()) {
    return Cat({Soi(), SegmentWithLength(0xE1, 16, ExifPayload(tiff))});
}

inline Bytes Jfif() {
    return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

struct Case {
    std::string name;
    Bytes bytes;
    int32_t expected;
};

inline std::vector<Case> LayoutCases() {
    const Bytes xmp = Cat({Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.',
                                 'c', 'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0},
                           Bytes{'<', 'x', '/', '>'}});
    const Entry make = Short(0x010F, 0x0073654B, 2, 4);  // ASCII "Kes\0" in the value field
    const Bytes good = ExifJpeg();
    const Bytes minimal = MinimalSegmentJpeg();
    const Bytes minimalEmpty = MinimalSegmentJpeg(Tiff().Entries({}));

    Tiff inIfd1;
    inIfd1.Entries({make});
    inIfd1.Next(inIfd1.TailOffset()).Tail({Orientation(6)});
    Tiff inExifIfd;
    inExifIfd.Entries({Long(0x8769, 0)});  // one entry, which fixes TailOffset()
    inExifIfd.Entries({Long(0x8769, inExifIfd.TailOffset())}).Tail({Orientation(6)});

    return {
        // Size and start of image, checked in that order.
        {"empty", {}, KV_EXIF_NOT_FOUND},
        {"FF D8 alone", Soi(), KV_EXIF_NOT_FOUND},
        {"three bytes FF D8 FF", {0xFF, 0xD8, 0xFF}, KV_EXIF_NOT_FOUND},
        {"two bytes that are not FF D8: too short comes first", {0x89, 'P'}, KV_EXIF_NOT_FOUND},
        {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, KV_EXIF_NOT_JPEG},
        {"D8 FF before a good APP1", Cat({{0xD8, 0xFF}, Bytes(good.begin() + 2, good.end())}), KV_EXIF_NOT_JPEG},

        // The marker scan: every byte position, first pair only.
        {"no FF E1 anywhere", Cat({Soi(), Jfif(), {0xFF, 0xDB, 0x00, 0x03, 0xE1, 0xFF, 0xD9}}), KV_EXIF_NOT_FOUND},
        {"FF E1 as the last two bytes", Cat({Soi(), {0x00, 0x00, 0xFF, 0xE1}}), KV_EXIF_NOT_FOUND},
        {"FF E1 and one length byte at the end", Cat({Soi(), {0xFF, 0xE1, 0x00}}), KV_EXIF_NOT_FOUND},
        {"FF E1 after a fill byte FF", Cat({Soi(), {0xFF}, Segment(0xE1, ExifPayload(Tiff()))}), 6},
        {"APP1 after JFIF APP0", Cat({Soi(), Jfif(), Segment(0xE1, ExifPayload(Tiff().Entries({Orientation(3)})))}),
         3},
        {"first APP1 is XMP, EXIF follows", Cat({Soi(), Segment(0xE1, xmp), Segment(0xE1, ExifPayload(Tiff()))}),
         KV_EXIF_NOT_FOUND},
        {"chance FF E1 inside APP0 data hides the EXIF after it",
         Cat({Soi(), Segment(0xE0, {'J', 0xFF, 0xE1, 0x00, 0x10, 'x'}), Segment(0xE1, ExifPayload(Tiff()))}),
         KV_EXIF_NOT_FOUND},
        {"EXIF APP1 inside a comment segment is the one read",
         Cat({Soi(), Segment(0xFE, Segment(0xE1, ExifPayload(Tiff().Entries({Orientation(3)})))),
              Segment(0xE1, ExifPayload(Tiff()))}),
         3},

        // Segment length.
        {"length field complete, segment past the end", Cat({Soi(), {0xFF, 0xE1, 0x00, 0x10}}), KV_EXIF_BAD_LAYOUT},
        {"segment one byte past the end, IFD0 within the bytes",
         Cat({Soi(), SegmentWithLength(0xE1, static_cast<uint16_t>(good.size() - 1), ExifPayload(Tiff()))}), KV_EXIF_BAD_LAYOUT},
        {"segment ends at the last byte", ExifJpeg(), 6},
        {"length 15", Cat({Soi(), SegmentWithLength(0xE1, 15, ExifPayload(Tiff()))}), KV_EXIF_BAD_LAYOUT},
        {"length 0", Cat({Soi(), SegmentWithLength(0xE1, 0, ExifPayload(Tiff()))}), KV_EXIF_BAD_LAYOUT},
        {"length 16, IFD0 read past the segment's end", MinimalSegmentJpeg(), 6},

        // Identifier, byte order, magic, in that order.
        {"identifier Exif NUL X", Cat({Soi(), Segment(0xE1, ExifPayload(Tiff(), {'E', 'x', 'i', 'f', 0, 'X'}))}),
         KV_EXIF_NOT_FOUND},
        {"identifier before byte order", Cat({Soi(), Segment(0xE1, ExifPayload(Tiff().Mark("IM"), {'E', 'x', 'i', 'f', 1, 0}))}),
         KV_EXIF_NOT_FOUND},
        {"mark IM", ExifJpeg(Tiff().Mark("IM")), KV_EXIF_BAD_BYTE_ORDER},
        {"mark MI", ExifJpeg(Tiff(true).Mark("MI")), KV_EXIF_BAD_BYTE_ORDER},
        {"byte order before magic", ExifJpeg(Tiff().Mark("IM").Magic(43)), KV_EXIF_BAD_BYTE_ORDER},
        {"magic 43", ExifJpeg(Tiff().Magic(43)), KV_EXIF_BAD_LAYOUT},
        {"magic 42 in the other byte order", ExifJpeg(Tiff().Magic(0x2A00)), KV_EXIF_BAD_LAYOUT},

        // IFD0 position and extent; bounds are the end of the bytes.
        {"IFD0 at an odd offset after padding", ExifJpeg(Tiff().Pad(1).IfdAt(9)), 6},
        {"IFD0 at 0x40", ExifJpeg(Tiff(true).Pad(0x38).IfdAt(0x40)), 6},
        {"IFD0 offset at the end of the bytes", ExifJpeg(Tiff().IfdAt(static_cast<uint32_t>(Tiff().bytes().size()))),
         KV_EXIF_BAD_LAYOUT},
        {"IFD0 offset 0xFFFFFFFF", ExifJpeg(Tiff().IfdAt(0xFFFFFFFF)), KV_EXIF_BAD_LAYOUT},
        // + 6 in 32 bits would land on the identifier's two zero bytes: count 0.
        {"IFD0 offset 0xFFFFFFFE", ExifJpeg(Tiff().IfdAt(0xFFFFFFFE)), KV_EXIF_BAD_LAYOUT},
        // + 6 + 2 in 32 bits would wrap to 0 and pass the bound.
        {"IFD0 offset 0xFFFFFFF8", ExifJpeg(Tiff(true).IfdAt(0xFFFFFFF8)), KV_EXIF_BAD_LAYOUT},
        {"empty IFD0 ending at the last byte", ExifJpeg(Tiff().Entries({})), KV_EXIF_NO_ORIENTATION},
        {"empty IFD0, link one byte short", Take(minimalEmpty, minimalEmpty.size() - 1), KV_EXIF_BAD_LAYOUT},
        {"IFD0 link one byte short, orientation entry within the bytes", Take(minimal, minimal.size() - 1),
         KV_EXIF_BAD_LAYOUT},
        {"count one more than the entries present", ExifJpeg(Tiff().Count(2)), KV_EXIF_BAD_LAYOUT},
        {"count 65535", ExifJpeg(Tiff().Count(65535)), KV_EXIF_BAD_LAYOUT},
        {"count 5462 (12 * count wraps 16 bits to 8)", ExifJpeg(Tiff().Count(5462)), KV_EXIF_BAD_LAYOUT},

        // The entry walk.
        {"big-endian 00 06 00 00", ExifJpeg(Tiff(true)), 6},
        {"big-endian value written as LONG 00 00 00 06", ExifJpeg(Tiff(true).Entries({Long(kOrientationTag, 6, kTypeShort)})), 0},
        {"little-endian 06 00 FF FF", ExifJpeg(Tiff().Entries({Short(kOrientationTag, 0xFFFF0006)})), 6},
        {"value 0", ExifJpeg(Tiff().Entries({Orientation(0)})), 0},
        {"value 9", ExifJpeg(Tiff(true).Entries({Orientation(9)})), 9},
        {"value 65535 is not sign-extended", ExifJpeg(Tiff().Entries({Orientation(65535)})), 65535},
        {"count 0", ExifJpeg(Tiff().Entries({Short(kOrientationTag, 5, kTypeShort, 0)})), 5},
        {"count 2", ExifJpeg(Tiff(true).Entries({Short(kOrientationTag, 0x00080007, kTypeShort, 2)})), 7},
        {"type LONG", ExifJpeg(Tiff().Entries({Long(kOrientationTag, 6)})), KV_EXIF_NO_ORIENTATION},
        {"type SSHORT", ExifJpeg(Tiff(true).Entries({Short(kOrientationTag, 6, kTypeSShort)})), KV_EXIF_NO_ORIENTATION},
        {"LONG then SHORT", ExifJpeg(Tiff().Entries({Long(kOrientationTag, 6), Orientation(8)})), 8},
        {"two SHORTs: the first wins", ExifJpeg(Tiff(true).Entries({Orientation(3), Orientation(6)})), 3},
        {"after a larger tag (unsorted)", ExifJpeg(Tiff().Entries({Short(0x0213, 1), Orientation(5)})), 5},
        {"entry past the stored count", ExifJpeg(Tiff().Entries({make, Orientation(6)}).Count(1)), KV_EXIF_NO_ORIENTATION},
        {"huge counts and offsets elsewhere are not followed",
         ExifJpeg(Tiff(true).Entries({Long(0x8769, 0xFFFFFFFF, kTypeLong, 0xFFFFFFFF),
                                      Short(0x0213, 0xFFFF, kTypeShort, 0xFFFFFFFF), Orientation(7)})),
         7},
        {"tag bytes in the other order", ExifJpeg(Tiff().Entries({Short(0x1201, 6)})), KV_EXIF_NO_ORIENTATION},
        {"orientation only in IFD1", ExifJpeg(inIfd1), KV_EXIF_NO_ORIENTATION},
        {"orientation only in the EXIF sub-directory", ExifJpeg(inExifIfd), KV_EXIF_NO_ORIENTATION},

        // An entry's fields in either byte order, read at an odd address:
        // tag, type and the value's first two bytes, nothing else.
        {"big-endian IFD0 at an odd offset after padding", ExifJpeg(Tiff(true).Pad(1).IfdAt(9)), 6},
        {"big-endian tag bytes in the other order", ExifJpeg(Tiff(true).Entries({Short(0x1201, 6)})),
         KV_EXIF_NO_ORIENTATION},
        {"type bytes in the other order", ExifJpeg(Tiff().Entries({Short(kOrientationTag, 6, 0x0300)})),
         KV_EXIF_NO_ORIENTATION},
        {"big-endian type bytes in the other order", ExifJpeg(Tiff(true).Entries({Short(kOrientationTag, 6, 0x0300)})),
         KV_EXIF_NO_ORIENTATION},
        {"big-endian 00 06 FF FF", ExifJpeg(Tiff(true).Entries({Short(kOrientationTag, 0xFFFF0006)})), 6},
        {"little-endian value written as LONG 06 00 00 00",
         ExifJpeg(Tiff().Entries({Long(kOrientationTag, 6, kTypeShort)})), 6},
        {"big-endian value 0x8001 is not sign-extended", ExifJpeg(Tiff(true).Pad(1).IfdAt(9).Entries({Orientation(0x8001)})),
         0x8001},
    };
}

}  // namespace kvtest::exif
