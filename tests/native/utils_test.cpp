// The byte utility exports, natively under ASan/UBSan.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kavrolin.h"

namespace {

TEST(ByteStep, IncrementChangesOnlyTheAddressedByte) {
    // 511 little-endian: FF 01 00 00 -> 00 01 00 00 (256), not 512.
    uint8_t word[6] = {0xAA, 0xFF, 0x01, 0x00, 0x00, 0xAA};
    KVIncrement32(&word[1]);  // deliberately unaligned
    // The 0xAA guards catch a write on either side of the four bytes, and the 0x01 that stays put
    // shows that no carry leaves the low byte.
    const uint8_t expected[6] = {0xAA, 0x00, 0x01, 0x00, 0x00, 0xAA};
    EXPECT_EQ(0, std::memcmp(word, expected, sizeof word));
}

TEST(ByteStep, DecrementChangesOnlyTheAddressedByte) {
    // 256 little-endian: 00 01 00 00 -> FF 01 00 00 (511), not 255.
    uint8_t word[4] = {0x00, 0x01, 0x00, 0x00};
    KVDecrement32(&word[0]);
    const uint8_t expected[4] = {0xFF, 0x01, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(word, expected, sizeof word));
}

TEST(ByteStep, EveryValueWrapsModulo256) {
    for (int v = 0; v < 256; ++v) {
        uint8_t b = static_cast<uint8_t>(v);
        // The argument is a lone byte, so a 32-bit access through the pointer would overrun it and
        // fail under ASan.
        KVIncrement32(&b);
        EXPECT_EQ(static_cast<uint8_t>(v + 1), b) << v;
        // The first decrement undoes the increment and the second goes one below v: for 0 the byte
        // runs 1, 0, 255.
        KVDecrement32(&b);
        KVDecrement32(&b);
        EXPECT_EQ(static_cast<uint8_t>(v - 1), b) << v;
    }
}

TEST(PadChars, ZeroExtendsWithoutTerminatorAndCopiesThroughNul) {
    const uint8_t source[3] = {0x41, 0x00, 0xE9};
    // The nonzero fill tells a written 0x0000 from an untouched element: dest[1] must change,
    // dest[3] must not.
    std::vector<KVWCHAR> dest(5, 0xBEEF);
    KVPadCharsToW(dest.data(), source, 3);
    EXPECT_EQ(0x0041, dest[0]);
    EXPECT_EQ(0x0000, dest[1]);
    EXPECT_EQ(0x00E9, dest[2]);
    EXPECT_EQ(0xBEEF, dest[3]) << "nothing written after the count";
}

TEST(PadChars, CountZeroTouchesNeitherBuffer) {
    // Null pointers would fault on any access; ASan also watches the call.
    KVPadCharsToW(nullptr, nullptr, 0);
}

}  // namespace
