// The byte utility exports, natively under ASan/UBSan.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "kavrolin.h"
#include "utils/byte_utility_cases.h"

namespace {

using StepFn = void (*)(uint8_t*);

TEST(ByteStep, ChangesOnlyTheAddressedByte) {
    const struct {
        const char* name;
        StepFn step;
        const unsigned char (kv_step_case::*expected)[4];
    } steps[] = {
        {"KVIncrement32", KVIncrement32, &kv_step_case::incremented},
        {"KVDecrement32", KVDecrement32, &kv_step_case::decremented},
    };
    for (const auto& s : steps) {
        for (const kv_step_case& c : kv_step_cases) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            // Guard bytes either side; the word deliberately unaligned.
            uint8_t buffer[6] = {0xAA, c.before[0], c.before[1], c.before[2], c.before[3], 0xAA};
            s.step(&buffer[1]);
            const unsigned char* want = c.*s.expected;
            const uint8_t expected[6] = {0xAA, want[0], want[1], want[2], want[3], 0xAA};
            EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof buffer));
        }
    }
}

TEST(ByteStep, UpwardWalkVisitsEveryValueAndEachDecrementUndoesIt) {
    // 256 increments from any start come back to it through 256 different
    // values; a decrement after each increment gives the value before it.
    for (const uint8_t start : {0x00, 0x80, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(start));
        std::set<uint8_t> seen;
        uint8_t b = start;
        for (int i = 0; i < 256; ++i) {
            const uint8_t before = b;
            uint8_t back = b;
            KVIncrement32(&back);
            KVDecrement32(&back);
            EXPECT_EQ(before, back);
            KVIncrement32(&b);
            seen.insert(b);
        }
        EXPECT_EQ(start, b);
        EXPECT_EQ(256u, seen.size());
    }
}

TEST(PadChars, ZeroExtendsWithoutTerminatorAndCopiesThroughNul) {
    for (const kv_pad_case& c : kv_pad_cases) {
        SCOPED_TRACE(c.name);
        std::vector<KVWCHAR> dest(KV_PAD_ROOM, KV_PAD_UNTOUCHED);
        KVPadCharsToW(dest.data(), c.source, c.count);
        for (unsigned i = 0; i < KV_PAD_ROOM; ++i) {
            EXPECT_EQ(i < c.count ? c.widened[i] : KV_PAD_UNTOUCHED, dest[i]) << "unit " << i;
        }
    }
}

TEST(PadChars, CountZeroTouchesNeitherBuffer) {
    // Null pointers would fault on any access; ASan also watches the call.
    KVPadCharsToW(nullptr, nullptr, 0);
}

}  // namespace
