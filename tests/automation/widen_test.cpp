// WidenAnsi, the automation code's 8-to-16-bit widening, natively under
// ASan/UBSan.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

#include "automation/widen.h"

namespace {

TEST(WidenAnsi, SignExtendsHighBytesAndTerminates) {
    kv::WChar dest[4] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
    kv::WidenAnsi(dest, "A\xE9");
    EXPECT_EQ(0x0041, dest[0]);
    EXPECT_EQ(0xFFE9, dest[1]) << "0xE9 widens to 0xFFE9, unlike KVPadCharsToW";
    EXPECT_EQ(0x0000, dest[2]);
    EXPECT_EQ(0xBEEF, dest[3]);
}

TEST(WidenAnsi, EmptyStringWritesOneTerminator) {
    kv::WChar dest[2] = {0xBEEF, 0xBEEF};
    kv::WidenAnsi(dest, "");
    EXPECT_EQ(0x0000, dest[0]);
    EXPECT_EQ(0xBEEF, dest[1]);
}

TEST(WidenAnsi, HighBytesWidenAsASignedCharWould) {
    const struct {
        unsigned char byte;
        uint16_t widened;
    } cases[] = {
        {0x01, 0x0001}, {0x41, 0x0041}, {0x7F, 0x007F},  // below 0x80: as they are
        {0x80, 0xFF80}, {0xA0, 0xFFA0}, {0xE9, 0xFFE9}, {0xFE, 0xFFFE}, {0xFF, 0xFFFF},
    };
    for (const auto& c : cases) {
        const char source[2] = {static_cast<char>(c.byte), 0};
        kv::WChar dest[2] = {0xBEEF, 0xBEEF};
        kv::WidenAnsi(dest, source);
        EXPECT_EQ(c.widened, dest[0]) << std::hex << static_cast<int>(c.byte);
        EXPECT_EQ(0x0000, dest[1]);
    }
}

TEST(WidenAnsi, EveryByteKeepsItsValueBelowAHighByteOfAllZerosOrAllOnes) {
    // Between the fixed cases: the low byte is the byte itself, and the high
    // byte turns from 0x00 to 0xFF once, never back.
    uint8_t lastHigh = 0x00;
    for (int v = 1; v < 256; ++v) {
        const char source[2] = {static_cast<char>(v), 0};
        kv::WChar dest[2];
        kv::WidenAnsi(dest, source);
        const uint8_t low = dest[0] & 0xFF, high = dest[0] >> 8;
        EXPECT_EQ(v, low) << v;
        EXPECT_TRUE(high == 0x00 || high == 0xFF) << v;
        EXPECT_LE(lastHigh, high) << v;
        lastHigh = high;
    }
}

}  // namespace
