// The basE91 core piece by piece: several steps then one finish equal to
// one-shot coding, wherever the input is cut.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/base91.h"
#include "kavrolin.h"

namespace {

using kv::Base91State;

// Input cut at the given points, one step per piece, then one finish, into
// text of either width.
template <class Ch, size_t (*Step)(Base91State&, const uint8_t*, size_t, Ch*), size_t (*Finish)(Base91State&, Ch*)>
std::vector<Ch> EncodePieces(const std::vector<uint8_t>& in, const std::vector<size_t>& cuts) {
    Base91State s;
    kv::Base91Reset(s);
    std::vector<Ch> out(static_cast<size_t>(KV_BASE91_ENCODE_MAX(in.size())));
    size_t w = 0, from = 0;
    for (size_t to : cuts) {
        w += Step(s, in.data() + from, to - from, &out[w]);
        EXPECT_LE(s.bitCount, 13u);
        from = to;
    }
    w += Finish(s, &out[w]);
    EXPECT_EQ(0u, s.bitCount);
    out.resize(w);
    return out;
}
constexpr auto EncodePieces8 = EncodePieces<char, kv::Base91EncodeStep, kv::Base91EncodeFinish>;
constexpr auto EncodePiecesW = EncodePieces<kv::WChar, kv::Base91EncodeStepW, kv::Base91EncodeFinishW>;

template <class Ch, size_t (*Step)(Base91State&, const Ch*, size_t, uint8_t*)>
std::vector<uint8_t> DecodePieces(const std::vector<Ch>& text, const std::vector<size_t>& cuts) {
    Base91State s;
    kv::Base91Reset(s);
    std::vector<uint8_t> out(static_cast<size_t>(KV_BASE91_DECODE_MAX(text.size())));
    size_t w = 0, from = 0;
    for (size_t to : cuts) {
        w += Step(s, text.data() + from, to - from, &out[w]);
        EXPECT_LE(s.bitCount, 7u);
        from = to;
    }
    w += kv::Base91DecodeFinish(s, &out[w]);
    EXPECT_EQ(-1, s.pendingValue);
    out.resize(w);
    return out;
}

std::vector<size_t> RandomCuts(size_t n, std::mt19937& rng) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < n;) {
        at = std::min(n, at + rng() % 40);  // pieces of 0..39 units, empty ones too
        cuts.push_back(at);
    }
    cuts.push_back(n);
    return cuts;
}

TEST(Base91Pieces, SeveralStepsThenOneFinishEqualOneShot) {
    std::mt19937 rng(5);
    for (size_t n : {1u, 2u, 3u, 13u, 14u, 100u, 1001u}) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE("length " + std::to_string(n) + " trial " + std::to_string(trial));
            std::vector<uint8_t> data(n);
            // Zeros (14-bit groups), random bytes (13-bit), sparse (a mix).
            for (auto& b : data) b = static_cast<uint8_t>(trial % 3 == 0 ? 0 : trial % 3 == 1 ? rng() : rng() % 5 ? 0 : rng());
            const std::vector<char> whole = EncodePieces8(data, {n});
            const std::vector<size_t> cuts = RandomCuts(n, rng);
            EXPECT_EQ(whole, EncodePieces8(data, cuts));
            EXPECT_EQ(std::vector<kv::WChar>(whole.begin(), whole.end()), EncodePiecesW(data, cuts));

            // Decoding with junk mixed in, cut anywhere (also inside a pair).
            std::vector<char> text;
            for (char c : whole) {
                if (rng() % 4 == 0) text.push_back(' ');
                text.push_back(c);
            }
            const std::vector<kv::WChar> wide(text.begin(), text.end());
            const std::vector<size_t> textCuts = RandomCuts(text.size(), rng);
            EXPECT_EQ(data, (DecodePieces<char, kv::Base91DecodeStep>(text, textCuts)));
            EXPECT_EQ(data, (DecodePieces<kv::WChar, kv::Base91DecodeStepW>(wide, textCuts)));
        }
    }
}

}  // namespace
