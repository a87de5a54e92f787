// Every instruction-set level of the basE91 coders against the scalar coder,
// the reference: the same results and the same units for large random,
// text and adversarial inputs, at alignments of source and destination, at
// capacities around the output length, and cut into pieces. Built into the
// programs that link the codec objects with the test hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/base91.h"
#include "codec/guarded_buffer.h"
#include "codec/base91_isa_names.h"
#include "codec/random_bytes.h"
#include "kavrolin.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kv::Base91Isa;
using kvtest::RandomBytes;

// The coders with every kernel of one level for the life of the object, the
// limit before (KV_BASE91_ISA's, or their own choice) afterwards.
class AtLevel {
public:
    explicit AtLevel(Base91Isa isa) : before_(kv::Base91LimitIsa(isa)) {}
    ~AtLevel() { kv::Base91LimitIsa(before_); }
    AtLevel(const AtLevel&) = delete;
    AtLevel& operator=(const AtLevel&) = delete;

private:
    Base91Isa before_;
};

// Every vector level the processor has, then the coders' own choice (which
// applies rules of its own: lengths, a start with 14-bit groups).
std::vector<Base91Isa> VectorLevels() {
    std::vector<Base91Isa> levels;
    for (const auto& level : kv::kBase91IsaNames) {
        if (level.isa != Base91Isa::kScalar && kv::Base91KernelsFor(level.isa)) levels.push_back(level.isa);
    }
    if (!levels.empty()) levels.push_back(Base91Isa::kAutomatic);
    return levels;
}

// One call's result and the units it wrote (widened), from a destination
// `offset` units into a patterned buffer; a success must leave the pattern
// after its count, up to the capacity and beyond.
struct Outcome {
    int32_t result = 0;
    std::vector<uint16_t> units;
    bool operator==(const Outcome& o) const { return result == o.result && units == o.units; }
};

constexpr uint8_t kPattern = 0x5A;  // 'Z': in the alphabet, so no coder can skip it

template <class Out, class Call>
Outcome Into(int32_t capacity, size_t offset, Call call) {
    const size_t room = static_cast<size_t>(std::max(capacity, 0));
    std::vector<Out> buffer(offset + room + 32, static_cast<Out>(kPattern));
    Out* dest = buffer.data() + offset;
    Outcome o;
    o.result = call(dest, capacity);
    const size_t kept = o.result > 0 ? static_cast<size_t>(o.result) : 0;
    for (size_t i = 0; i < kept; ++i) o.units.push_back(static_cast<uint16_t>(dest[i]));
    for (size_t i = kept; o.result >= 0 && i < room + 32; ++i) {
        if (dest[i] != static_cast<Out>(kPattern)) {
            ADD_FAILURE() << "unit " << i << " written past the result " << o.result;
            break;
        }
    }
    return o;
}

// Capacities tried: ample (the header's worst case), the output's length,
// one below it.
enum class Room { kAmple, kExact, kOneBelow };
constexpr Room kRooms[] = {Room::kAmple, Room::kExact, Room::kOneBelow};

int32_t CapacityFor(Room r, int32_t length, int32_t most) {
    return r == Room::kAmple ? most : r == Room::kExact ? length : length - 1;
}

// Both encoders on `data` copied `srcOffset` bytes into a buffer that goes on
// with other bytes (a read past the end would change the text).
std::pair<Outcome, Outcome> EncodeBoth(const Bytes& data, size_t srcOffset, size_t dstOffset, int32_t capacity) {
    Bytes src(srcOffset + data.size() + 32, 0xC3);
    std::copy(data.begin(), data.end(), src.begin() + static_cast<std::ptrdiff_t>(srcOffset));
    const uint8_t* in = src.data() + srcOffset;
    const uint32_t n = static_cast<uint32_t>(data.size());
    return {Into<char>(capacity, dstOffset, [&](char* d, int32_t c) { return KVbasE91Encode(d, c, in, n); }),
            Into<KVWCHAR>(capacity, dstOffset, [&](KVWCHAR* d, int32_t c) { return KVbasE91EncodeW(d, c, in, n); })};
}

std::pair<Outcome, Outcome> DecodeBoth(const std::string& text, size_t srcOffset, size_t dstOffset, int32_t capacity) {
    std::string narrow(srcOffset + text.size() + 32, 'A');
    std::copy(text.begin(), text.end(), narrow.begin() + static_cast<std::ptrdiff_t>(srcOffset));
    std::vector<KVWCHAR> wide(narrow.begin(), narrow.end());
    const uint32_t n = static_cast<uint32_t>(text.size());
    return {Into<uint8_t>(capacity, dstOffset,
                          [&](uint8_t* d, int32_t c) { return KVbasE91Decode(d, c, narrow.data() + srcOffset, n); }),
            Into<uint8_t>(capacity, dstOffset,
                          [&](uint8_t* d, int32_t c) { return KVbasE91DecodeW(d, c, wide.data() + srcOffset, n); })};
}

std::string TextOf(const Outcome& o) { return std::string(o.units.begin(), o.units.end()); }

std::string Encoded(const Bytes& data) {
    AtLevel scalar(Base91Isa::kScalar);
    return TextOf(EncodeBoth(data, 0, 0, KV_BASE91_ENCODE_MAX(data.size())).first);
}

// ---- inputs ----

struct Input {
    std::string name;
    Bytes data;
};

Bytes TextLike(size_t n, uint32_t seed) {
    static const char* const words[] = {"the ", "quick ", "brown ", "fox\n", "jumps ", "over ", "lazy ", "dog, ",
                                        "x = 42; ", "return y;\n", "if (a) { b++; } ", "// note\n"};
    std::mt19937 rng(seed);
    Bytes v;
    while (v.size() < n) {
        for (const char* w = words[rng() % 12]; *w && v.size() < n; ++w) v.push_back(static_cast<uint8_t>(*w));
    }
    return v;
}

// Large inputs, each of a kind the blocks meet: all 13-bit groups (random,
// text), all 14-bit (zeros), a mix on nearly every block (every eighth byte
// zero), rare 14-bit groups at random places (runs of zeros), 0xFF runs.
std::vector<Input> LargeInputs() {
    std::vector<Input> v;
    v.push_back({"random", RandomBytes((1u << 20) + 5, 1)});
    v.push_back({"text", TextLike(300001, 2)});
    v.push_back({"zeros", Bytes(65539, 0)});
    Bytes mixed = RandomBytes(200003, 3);
    for (size_t i = 0; i < mixed.size(); i += 8) mixed[i] = 0;
    v.push_back({"every 8th byte zero", mixed});
    Bytes runs = RandomBytes(200003, 4);
    std::mt19937 rng(4);
    for (int r = 0; r < 400; ++r) {
        const size_t at = rng() % runs.size(), length = 1 + rng() % 24;
        for (size_t i = at; i < std::min(runs.size(), at + length); ++i) runs[i] = 0;
    }
    v.push_back({"runs of zeros", runs});
    Bytes ff = RandomBytes(100003, 5);
    for (size_t i = 0; i < ff.size(); ++i) {
        if (i / 1000 % 3 == 0) ff[i] = 0xFF;
    }
    v.push_back({"0xFF runs", ff});
    Bytes zerosFirst = RandomBytes(100003, 6);
    std::fill(zerosFirst.begin(), zerosFirst.begin() + 40, 0);
    v.push_back({"random after 40 zero bytes", zerosFirst});
    return v;
}

// Small inputs around the blocks' reach: every length up to 3 blocks, and
// one 14-bit group (two zero bytes) moved across the first blocks.
std::vector<Input> SmallInputs() {
    std::vector<Input> v;
    for (size_t n = 0; n <= 90; ++n) v.push_back({"random " + std::to_string(n), RandomBytes(n, 100 + n)});
    for (size_t at = 0; at < 60; ++at) {
        Bytes b = RandomBytes(72, 200 + at);
        b[at] = 0;
        b[at + 1] = 0;
        v.push_back({"zero pair at " + std::to_string(at), b});
    }
    return v;
}

// Texts no encoder writes: random alphabet characters (pairs of values 8192
// and up among them), characters outside the alphabet and 14-bit pairs at
// each place of the first blocks, codes from 0x80 on.
std::vector<std::pair<std::string, std::string>> OddTexts() {
    std::vector<std::pair<std::string, std::string>> v;
    std::mt19937 rng(9);
    std::string random;
    for (int i = 0; i < 200001; ++i) random.push_back(kv::Base91Alphabet[rng() % 91]);
    v.push_back({"random alphabet", random});
    std::string spaced = random.substr(0, 100000);
    for (size_t i = 0; i < spaced.size(); i += 1 + rng() % 200) spaced[i] = ' ';
    v.push_back({"spaces at random", spaced});
    const std::string base = Encoded(RandomBytes(80, 10));
    for (size_t at = 0; at < 64; ++at) {
        for (const char* insert : {" ", "\x80", "\xFF", "AA", "~\"", "A"}) {
            std::string t = base;
            t.insert(at, insert);
            v.push_back({"'" + std::string(insert) + "' at " + std::to_string(at), t});
        }
    }
    return v;
}

void ExpectSame(const Outcome& reference, const Outcome& got, const char* coder) {
    EXPECT_EQ(reference.result, got.result) << coder;
    EXPECT_TRUE(reference.units == got.units) << coder << ": units differ";
}

// The results of every level equal the scalar ones, for each capacity rule
// and each pair of offsets given.
void CompareEncoding(const Input& input, const std::vector<std::pair<size_t, size_t>>& offsets) {
    const std::string text = Encoded(input.data);
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t most = KV_BASE91_ENCODE_MAX(input.data.size());
    for (Room r : kRooms) {
        const int32_t capacity = CapacityFor(r, length, most);
        for (const auto& [src, dst] : offsets) {
            std::pair<Outcome, Outcome> reference;
            {
                AtLevel scalar(Base91Isa::kScalar);
                reference = EncodeBoth(input.data, src, dst, capacity);
            }
            for (Base91Isa level : VectorLevels()) {
                SCOPED_TRACE(input.name + " at " + kv::Base91IsaNameOf(level) + ", capacity " + std::to_string(capacity) +
                             ", offsets " + std::to_string(src) + "/" + std::to_string(dst));
                AtLevel at(level);
                const auto got = EncodeBoth(input.data, src, dst, capacity);
                ExpectSame(reference.first, got.first, "encode");
                ExpectSame(reference.second, got.second, "encodeW");
            }
        }
    }
}

void CompareDecoding(const std::string& name, const std::string& text,
                     const std::vector<std::pair<size_t, size_t>>& offsets) {
    std::pair<Outcome, Outcome> ample;
    const int32_t most = KV_BASE91_DECODE_MAX(text.size());
    {
        AtLevel scalar(Base91Isa::kScalar);
        ample = DecodeBoth(text, 0, 0, most);
    }
    for (Room r : kRooms) {
        const int32_t capacity = CapacityFor(r, ample.first.result, most);
        for (const auto& [src, dst] : offsets) {
            std::pair<Outcome, Outcome> reference;
            {
                AtLevel scalar(Base91Isa::kScalar);
                reference = DecodeBoth(text, src, dst, capacity);
            }
            for (Base91Isa level : VectorLevels()) {
                SCOPED_TRACE(name + " at " + kv::Base91IsaNameOf(level) + ", capacity " + std::to_string(capacity) +
                             ", offsets " + std::to_string(src) + "/" + std::to_string(dst));
                AtLevel at(level);
                const auto got = DecodeBoth(text, src, dst, capacity);
                ExpectSame(reference.first, got.first, "decode");
                ExpectSame(reference.second, got.second, "decodeW");
            }
        }
    }
}

const std::vector<std::pair<size_t, size_t>> kFewOffsets = {{0, 0}, {1, 3}, {7, 13}, {13, 1}, {31, 30}};

std::vector<std::pair<size_t, size_t>> AllOffsets() {
    std::vector<std::pair<size_t, size_t>> v;
    for (size_t src = 0; src < 32; src += 3) {
        for (size_t dst = 0; dst < 32; dst += 5) v.push_back({src, dst});
    }
    return v;
}

// The processor's own answer (the compiler's run-time check, apart from the
// coders' detection): the best level it has.
Base91Isa ProcessorLevel() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return Base91Isa::kAvx2;
    if (__builtin_cpu_supports("sse4.1")) return Base91Isa::kSse41;
    if (__builtin_cpu_supports("ssse3")) return Base91Isa::kSsse3;
    if (__builtin_cpu_supports("sse2")) return Base91Isa::kSse2;
    return Base91Isa::kScalar;
}

// The levels the suite runs once each (KV_BASE91_ISA) are every level there
// is; the coders find every level this processor has; and held to a level,
// they run that level's own kernels, not another's or none.
TEST(Base91Paths, EveryLevelOfThisProcessorRunsItsOwnKernels) {
    const std::string suite = "," KV_TEST_ISA_LEVELS ",";
    for (const auto& level : kv::kBase91IsaNames) {
        EXPECT_NE(std::string::npos, suite.find(std::string(",") + level.name + ","))
            << level.name << " is not among the levels the tests run: " << KV_TEST_ISA_LEVELS;
    }
    const Base91Isa processor = ProcessorLevel();
    ASSERT_EQ(kv::Base91IsaNameOf(processor), std::string(kv::Base91IsaNameOf(kv::Base91DetectedIsa())));

    const Bytes data = RandomBytes(4096, 91);
    for (const auto& level : kv::kBase91IsaNames) {
        if (level.isa == Base91Isa::kScalar || static_cast<int>(level.isa) > static_cast<int>(processor)) continue;
        SCOPED_TRACE(level.name);
        const AtLevel at(level.isa);
        std::vector<char> text(KV_BASE91_ENCODE_MAX(data.size()));
        std::vector<KVWCHAR> wide(text.size());
        Bytes back(KV_BASE91_DECODE_MAX(text.size()));
        const auto run = [&](const char* coder, auto call) {
            const uint32_t before = kv::Base91KernelRuns();
            EXPECT_GT(call(), 0) << coder;
            EXPECT_GT(kv::Base91KernelRuns(), before) << coder << " ran no kernel";
            EXPECT_EQ(level.name, std::string(kv::Base91IsaNameOf(kv::Base91LastKernelLevel()))) << coder;
        };
        const auto n = static_cast<uint32_t>(data.size());
        const auto chars = KVbasE91Encode(text.data(), static_cast<int32_t>(text.size()), data.data(), n);
        run("encode", [&] { return KVbasE91Encode(text.data(), static_cast<int32_t>(text.size()), data.data(), n); });
        run("encodeW",
            [&] { return KVbasE91EncodeW(wide.data(), static_cast<int32_t>(wide.size()), data.data(), n); });
        run("decode", [&] {
            return KVbasE91Decode(back.data(), static_cast<int32_t>(back.size()), text.data(),
                                  static_cast<uint32_t>(chars));
        });
        run("decodeW", [&] {
            return KVbasE91DecodeW(back.data(), static_cast<int32_t>(back.size()), wide.data(),
                                   static_cast<uint32_t>(chars));
        });
    }
}

TEST(Base91Paths, LargeInputsCodeAsTheScalarCoderDoes) {
    if (VectorLevels().empty()) GTEST_SKIP() << "no vector level on this processor";
    for (const Input& input : LargeInputs()) {
        CompareEncoding(input, kFewOffsets);
        CompareDecoding(input.name, Encoded(input.data), kFewOffsets);
    }
}

TEST(Base91Paths, SmallInputsAtEveryAlignment) {
    if (VectorLevels().empty()) GTEST_SKIP() << "no vector level on this processor";
    const auto offsets = AllOffsets();
    for (const Input& input : SmallInputs()) {
        CompareEncoding(input, offsets);
        CompareDecoding(input.name, Encoded(input.data), offsets);
    }
}

TEST(Base91Paths, TextsNoEncoderWritesDecodeAsTheScalarCoderDoes) {
    if (VectorLevels().empty()) GTEST_SKIP() << "no vector level on this processor";
    for (const auto& [name, text] : OddTexts()) {
        CompareDecoding(name, text, text.size() > 1000 ? kFewOffsets : AllOffsets());
    }
}

TEST(Base91Paths, WideUnitsAbove255AndOddAddressesDecodeAsSkipped) {
    // Units above 255 are outside the alphabet whatever their low byte (an
    // alphabet character in most below): one at each place of the first
    // rounds of 32 units, or a run of them, decodes as the text without
    // them. The text ends just before an unreadable page, and under Windows
    // also starts at an odd address, as a host may pass it (natively a
    // misaligned unit is undefined behaviour).
    if (VectorLevels().empty()) GTEST_SKIP() << "no vector level on this processor";
    const std::string base = Encoded(RandomBytes(100, 11));  // 124 characters: three rounds and a tail
    const Bytes expected = RandomBytes(100, 11);
    const uint16_t above[] = {0x0141, 0x0161, 0x0130, 0x0122, 0x017E, 0x7F41, 0x8041, 0xFF7E, 0xFFFF, 0x0100};
#if defined(_WIN32)
    const size_t addressOffsets[] = {0, 1};
#else
    const size_t addressOffsets[] = {0};
#endif
    std::vector<Base91Isa> levels = VectorLevels();
    levels.push_back(Base91Isa::kScalar);
    for (size_t at = 0; at <= 100; ++at) {
        for (uint16_t unit : above) {
            for (size_t run : {size_t{1}, size_t{5}}) {
                std::vector<KVWCHAR> text(base.begin(), base.end());
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), run, static_cast<KVWCHAR>(unit));
                const uint32_t n = static_cast<uint32_t>(text.size());
                for (size_t odd : addressOffsets) {
                    kvtest::GuardedBuffer<uint8_t> source(odd + n * sizeof(KVWCHAR));
                    std::memcpy(source.data() + odd, text.data(), n * sizeof(KVWCHAR));
                    const auto* in = reinterpret_cast<const KVWCHAR*>(source.data() + odd);
                    for (Base91Isa level : levels) {
                        SCOPED_TRACE(std::to_string(run) + " of unit " + std::to_string(unit) + " at " +
                                     std::to_string(at) + ", " + kv::Base91IsaNameOf(level) + ", address offset " +
                                     std::to_string(odd));
                        AtLevel limit(level);
                        for (int32_t capacity : {KV_BASE91_DECODE_MAX(n), KVbasE91DecodeBound(n)}) {
                            const Outcome got = Into<uint8_t>(
                                capacity, 0, [&](uint8_t* d, int32_t c) { return KVbasE91DecodeW(d, c, in, n); });
                            EXPECT_EQ(static_cast<int32_t>(expected.size()), got.result);
                            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.units.begin(),
                                                   got.units.end()))
                                << "bytes differ";
                        }
                    }
                }
            }
        }
    }
}

TEST(Base91Paths, SourcesEndingAtAnUnreadablePageAreReadNoFurther) {
    // Every length up to 700 bytes (past the first block, the rounds read
    // ahead and the decoders' own thresholds) of random data, text and data
    // with many 14-bit groups, the input and both forms of its text each
    // ending just before an unreadable page (natively an exact heap block
    // that ASan watches), at every level and at ample and tight capacities:
    // a read past the end faults, and the results are the scalar ones.
    std::vector<Base91Isa> levels = VectorLevels();
    levels.push_back(Base91Isa::kScalar);
    for (size_t n = 0; n <= 700; ++n) {
        const uint32_t count = static_cast<uint32_t>(n);
        Bytes mixed = RandomBytes(n, 300 + count);
        for (size_t i = 0; i < n; i += 8) mixed[i] = 0;
        const Bytes kinds[] = {RandomBytes(n, 500 + count), TextLike(n, 600 + count), mixed};
        for (const Bytes& data : kinds) {
            const std::string text = Encoded(data);
            const uint32_t units = static_cast<uint32_t>(text.size());
            kvtest::GuardedBuffer<uint8_t> source(n);
            if (n > 0) std::memcpy(source.data(), data.data(), n);
            kvtest::GuardedBuffer<char> narrow(units);
            kvtest::GuardedBuffer<KVWCHAR> wide(units);
            for (uint32_t i = 0; i < units; ++i) {
                narrow.data()[i] = text[i];
                wide.data()[i] = static_cast<KVWCHAR>(static_cast<unsigned char>(text[i]));
            }
            const uint8_t* in = source.data();
            const int32_t textRooms[] = {KV_BASE91_ENCODE_MAX(n),
                                         std::max(static_cast<int32_t>(units), KVbasE91EncodeBound(count))};
            const int32_t byteRooms[] = {KV_BASE91_DECODE_MAX(units),
                                         std::max(static_cast<int32_t>(n), KVbasE91DecodeBound(units))};
            for (Base91Isa level : levels) {
                SCOPED_TRACE(std::to_string(n) + " bytes of kind " + std::to_string(&data - kinds) + " at " +
                             kv::Base91IsaNameOf(level));
                AtLevel at(level);
                for (int32_t capacity : textRooms) {
                    EXPECT_EQ(text, TextOf(Into<char>(capacity, 0, [&](char* d, int32_t c) {
                                  return KVbasE91Encode(d, c, in, count);
                              })));
                    EXPECT_EQ(text, TextOf(Into<KVWCHAR>(capacity, 0, [&](KVWCHAR* d, int32_t c) {
                                  return KVbasE91EncodeW(d, c, in, count);
                              })));
                }
                for (int32_t capacity : byteRooms) {
                    const Outcome back = Into<uint8_t>(
                        capacity, 0, [&](uint8_t* d, int32_t c) { return KVbasE91Decode(d, c, narrow.data(), units); });
                    const Outcome backW = Into<uint8_t>(
                        capacity, 0, [&](uint8_t* d, int32_t c) { return KVbasE91DecodeW(d, c, wide.data(), units); });
                    EXPECT_TRUE(Bytes(back.units.begin(), back.units.end()) == data) << "bytes differ";
                    EXPECT_TRUE(Bytes(backW.units.begin(), backW.units.end()) == data) << "bytes differ, 16-bit text";
                }
            }
        }
    }
}

size_t DecodeStep(kv::Base91State& s, const char* in, size_t n, uint8_t* out) {
    return kv::Base91DecodeStep(s, in, n, out);
}
size_t DecodeStep(kv::Base91State& s, const KVWCHAR* in, size_t n, uint8_t* out) {
    return kv::Base91DecodeStepW(s, in, n, out);
}

// A text decoded in steps over random cuts, then one finish.
template <class Text>
Bytes DecodedInPieces(const Text& text, std::mt19937& rng) {
    kv::Base91State s;
    kv::Base91Reset(s);
    Bytes back(static_cast<size_t>(KV_BASE91_DECODE_MAX(text.size())));
    size_t b = 0;
    for (size_t from = 0; from < text.size();) {
        const size_t to = std::min(text.size(), from + rng() % 300);
        b += DecodeStep(s, text.data() + from, to - from, &back[b]);
        from = to;
    }
    b += kv::Base91DecodeFinish(s, &back[b]);
    back.resize(b);
    return back;
}

TEST(Base91Paths, PiecesAtEveryLevelEqualOneScalarCall) {
    // Steps over random cuts (empty ones too, and cuts inside a pair) then
    // one finish: the text and the bytes of one scalar call.
    if (VectorLevels().empty()) GTEST_SKIP() << "no vector level on this processor";
    std::mt19937 rng(17);
    for (const Input& input : LargeInputs()) {
        const Bytes data(input.data.begin(), input.data.begin() + std::min<size_t>(input.data.size(), 20000));
        const std::string whole = Encoded(data);
        for (Base91Isa level : VectorLevels()) {
            SCOPED_TRACE(input.name + " at " + kv::Base91IsaNameOf(level));
            AtLevel at(level);
            kv::Base91State s;
            kv::Base91Reset(s);
            std::string text(static_cast<size_t>(KV_BASE91_ENCODE_MAX(data.size())), '\0');
            size_t w = 0;
            for (size_t from = 0; from < data.size();) {
                const size_t to = std::min(data.size(), from + rng() % 300);
                w += kv::Base91EncodeStep(s, data.data() + from, to - from, &text[w]);
                from = to;
            }
            w += kv::Base91EncodeFinish(s, &text[w]);
            text.resize(w);
            EXPECT_TRUE(whole == text) << "text differs";

            EXPECT_TRUE(data == DecodedInPieces(whole, rng)) << "bytes differ";
            const std::vector<KVWCHAR> wide(whole.begin(), whole.end());
            EXPECT_TRUE(data == DecodedInPieces(wide, rng)) << "bytes differ, 16-bit text";
        }
    }
}

}  // namespace
