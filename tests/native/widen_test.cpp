// WidenAnsi, the automation code's 8-to-16-bit widening, natively under
// ASan/UBSan.
#include <gtest/gtest.h>

#include <cstdint>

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

TEST(WidenAnsi, ByteTableMatchesSignExtension) {
    // Starts at 1 because a 0 byte would be the terminator itself, which the empty string test
    // covers.
    for (int v = 1; v < 256; ++v) {
        const char source[2] = {static_cast<char>(v), 0};
        // Exactly one character and its terminator fit, so a further write would overrun the
        // array.
        kv::WChar dest[2];
        kv::WidenAnsi(dest, source);
        // The expected value does not depend on whether plain char is signed: 0x7F stays 0x007F,
        // 0x80 becomes 0xFF80.
        const uint16_t expected = v < 0x80 ? v : 0xFF00 | v;
        EXPECT_EQ(expected, dest[0]) << v;
    }
}

}  // namespace
