// basE91 exports as a host calls them: natively the linked objects under
// ASan/UBSan, under Wine the real KavrolinMisc.dll. Outputs go into buffers
// of exactly the capacity passed, ending at a trap (guarded_buffer.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec_api.h"
#include "codec/guarded_buffer.h"
#include "codec/random_bytes.h"

namespace {

using kvtest::Codec;
using kvtest::GuardedBuffer;
using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;  // text of either width, one unit per character

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
Units UnitsOf(const std::string& s) { return Units(s.begin(), s.end()); }

using kvtest::RandomBytes;

// Room for any output (the header's worst case, at least the bound).
int32_t EncodeRoom(size_t n) { return KV_BASE91_ENCODE_MAX(n); }
int32_t DecodeRoom(size_t n) { return KV_BASE91_DECODE_MAX(n); }

// One call of a coder export. `units` holds what it wrote (widened), empty
// on failure; a call refused by the bound check must write nothing.
struct Outcome {
    int32_t result;
    Units units;
};

template <class Out, class Fn, class In>
Outcome Call(Fn fn, int32_t bound, int32_t capacity, const In* in, size_t n) {
    GuardedBuffer<Out> out(capacity < 0 ? 0 : static_cast<size_t>(capacity));
    const int32_t r = fn(out.data(), capacity, in, static_cast<uint32_t>(n));
    Outcome o{r, {}};
    for (int32_t i = 0; i < r; ++i) o.units.push_back(static_cast<uint16_t>(out.data()[i] & 0xFFFF));
    if (capacity < bound) {
        EXPECT_EQ(-1, r) << "capacity " << capacity << " below the bound " << bound;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out.untouched(i)) << "unit " << i << " written";
    }
    return o;
}

Outcome Encode8(const Bytes& in, int32_t capacity) {
    const auto& api = Codec();
    return Call<unsigned char>(
        [&](unsigned char* d, int32_t c, const uint8_t* s, uint32_t n) {
            return api.encode(reinterpret_cast<char*>(d), c, s, n);
        },
        api.encodeBound(static_cast<uint32_t>(in.size())), capacity, in.data(), in.size());
}
Outcome EncodeW(const Bytes& in, int32_t capacity) {
    const auto& api = Codec();
    return Call<KVWCHAR>(api.encodeW, api.encodeBound(static_cast<uint32_t>(in.size())), capacity, in.data(),
                         in.size());
}
Outcome Decode8(const Units& text, int32_t capacity) {
    const auto& api = Codec();
    std::string narrow;
    for (uint16_t u : text) narrow.push_back(static_cast<char>(u));  // callers pass units below 256
    return Call<uint8_t>(api.decode, api.decodeBound(static_cast<uint32_t>(text.size())), capacity,
                         narrow.data(), narrow.size());
}
Outcome DecodeW(const Units& text, int32_t capacity) {
    const auto& api = Codec();
    const std::vector<KVWCHAR> wide(text.begin(), text.end());
    return Call<uint8_t>(api.decodeW, api.decodeBound(static_cast<uint32_t>(text.size())), capacity, wide.data(),
                         wide.size());
}

Bytes AsBytes(const Units& u) { return Bytes(u.begin(), u.end()); }

// All four coders at the given capacities; W forms must equal the 8-bit ones
// unit for unit. Returns the text.
Units EncodeBothWidths(const Bytes& in, int32_t capacity) {
    const Outcome narrow = Encode8(in, capacity);
    const Outcome wide = EncodeW(in, capacity);
    EXPECT_EQ(narrow.result, wide.result);
    EXPECT_EQ(narrow.units, wide.units);
    return narrow.units;
}
Outcome DecodeBothWidths(const Units& text, int32_t capacity) {
    const Outcome narrow = Decode8(text, capacity);
    const Outcome wide = DecodeW(text, capacity);
    EXPECT_EQ(narrow.result, wide.result);
    EXPECT_EQ(narrow.units, wide.units);
    return narrow;
}

TEST(Base91Bounds, TableAndSaturation) {
    ASSERT_TRUE(Codec().complete());
    struct Row {
        uint32_t n;
        int32_t encode;
        int32_t decode;
    };
    const Row rows[] = {
        {0, 4, 3},       {1, 4, 3},         {2, 5, 3},         {3, 6, 4},       {4, 7, 5},
        {5, 9, 6},       {10, 15, 10},      {100, 125, 83},    {1000, 1232, 815},
        {1413, 1739, 1151},  // 1413 bytes FF need 1740 characters
        {33, 43, 28},        // 33 characters A give 29 bytes
        // Last value in range, then saturation at the signed maximum.
        {1746922647u, INT32_MAX, 1421077028},
        {1746922648u, INT32_MAX, 1421077029},
        {2639890550u, INT32_MAX, INT32_MAX},
        {2639890551u, INT32_MAX, INT32_MAX},
        {UINT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(r.encode, Codec().encodeBound(r.n));
        EXPECT_EQ(r.decode, Codec().decodeBound(r.n));
    }
}

TEST(Base91Vectors, KnownTextsBothWaysAllCoders) {
    struct Row {
        Bytes bytes;
        std::string text;
        bool encodes;  // false: a text no encoder writes, decoded only
    };
    const Row rows[] = {
        {{}, "", true},
        {{0x00}, "AA", true},
        {{0x00, 0x00}, "AAA", true},
        {{0xFF}, "/C", true},
        {BytesOf("test"), "fPNKd", true},
        {{0x00}, "A", false},
        {{0x01}, "B", false},
        {{0x5A}, "\"", false},
        // Fewer than two alphabet characters among others.
        {{}, "\r\n", false},
        {{}, "\n\xDB", false},
        {{0x00}, "A\r\n", false},
        {{0x00}, "\nA", false},
        {BytesOf("test"), "fPNKd\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        if (r.encodes) {
            EXPECT_EQ(UnitsOf(r.text), EncodeBothWidths(r.bytes, EncodeRoom(r.bytes.size())));
        }
        const Outcome decoded = DecodeBothWidths(UnitsOf(r.text), DecodeRoom(r.text.size()));
        EXPECT_EQ(static_cast<int32_t>(r.bytes.size()), decoded.result);
        EXPECT_EQ(r.bytes, AsBytes(decoded.units));
    }
}

TEST(Base91Capacity, BoundPassesBelowItNothingIsWritten) {
    // Call() checks that a refused call wrote nothing.
    struct Row {
        std::string text;  // encoding of `bytes`
        Bytes bytes;
    };
    const Row rows[] = {{"", {}}, {"fPNKd", BytesOf("test")}, {"AA", {0x00}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const int32_t encodeBound = Codec().encodeBound(static_cast<uint32_t>(r.bytes.size()));
        const int32_t decodeBound = Codec().decodeBound(static_cast<uint32_t>(r.text.size()));
        for (int32_t capacity : {encodeBound - 1, -1, INT32_MIN}) {
            EXPECT_EQ(-1, Encode8(r.bytes, capacity).result) << capacity;
            EXPECT_EQ(-1, EncodeW(r.bytes, capacity).result) << capacity;
        }
        for (int32_t capacity : {decodeBound - 1, -1, INT32_MIN}) {
            EXPECT_EQ(-1, Decode8(UnitsOf(r.text), capacity).result) << capacity;
            EXPECT_EQ(-1, DecodeW(UnitsOf(r.text), capacity).result) << capacity;
        }
        EXPECT_EQ(UnitsOf(r.text), EncodeBothWidths(r.bytes, encodeBound));
        EXPECT_EQ(r.bytes, AsBytes(DecodeBothWidths(UnitsOf(r.text), decodeBound).units));
    }
}

TEST(Base91Capacity, OutputBeyondTheBoundFailsWithinTheBuffer) {
    // Inputs whose output exceeds the bound: at the bound each coder answers
    // -1 without touching the page behind the buffer; one unit more is enough.
    const Bytes ff(1413, 0xFF);
    EXPECT_EQ(1739, Codec().encodeBound(1413));
    EXPECT_EQ(-1, Encode8(ff, 1739).result);
    EXPECT_EQ(-1, EncodeW(ff, 1739).result);
    const Units text = EncodeBothWidths(ff, 1740);
    EXPECT_EQ(1740u, text.size());

    const Units a33(33, 'A');
    EXPECT_EQ(28, Codec().decodeBound(33));
    EXPECT_EQ(-1, Decode8(a33, 28).result);
    EXPECT_EQ(-1, DecodeW(a33, 28).result);
    const Outcome decoded = DecodeBothWidths(a33, 29);
    EXPECT_EQ(Bytes(29, 0x00), AsBytes(decoded.units));

    // Random data of 10000 bytes and more encodes beyond its bound.
    for (size_t n : {10000u, 65536u, 1000003u}) {
        SCOPED_TRACE(n);
        const Bytes data = RandomBytes(n, static_cast<uint32_t>(n));
        const Units full = EncodeBothWidths(data, EncodeRoom(n));
        const int32_t bound = Codec().encodeBound(static_cast<uint32_t>(n));
        ASSERT_GT(static_cast<int32_t>(full.size()), bound);
        EXPECT_EQ(-1, Encode8(data, bound).result);
        EXPECT_EQ(-1, Encode8(data, static_cast<int32_t>(full.size()) - 1).result);
        EXPECT_EQ(full, EncodeBothWidths(data, static_cast<int32_t>(full.size())));
    }
}

TEST(Base91Decode, CharactersOutsideTheAlphabetAreSkippedAnywhere) {
    // Inserted before each character of "fPNKd", also between the two of a
    // pair. Units above 255 are skipped, never cut to their low byte.
    struct Row {
        const char* name;
        Units junk;
        bool narrowToo;  // every unit below 256
    };
    const Row rows[] = {
        {"space", {0x20}, true},
        {"CR LF", {0x0D, 0x0A}, true},
        {"NUL", {0x00}, true},
        {"apostrophe hyphen backslash", {0x27, 0x2D, 0x5C}, true},
        {"high bytes", {0x80, 0xFF}, true},
        {"wide units with alphabet low bytes", {0x0141, 0xFF41, 0x2022}, false},
        {"wide extremes", {0x0100, 0xFFFF}, false},
    };
    const Units clean = UnitsOf("fPNKd");
    for (const Row& r : rows) {
        for (size_t at = 0; at <= clean.size(); ++at) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(at));
            Units text = clean;
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), r.junk.begin(), r.junk.end());
            const int32_t room = DecodeRoom(text.size());
            const Outcome wide = DecodeW(text, room);
            EXPECT_EQ(BytesOf("test"), AsBytes(wide.units));
            if (r.narrowToo) {
                EXPECT_EQ(BytesOf("test"), AsBytes(Decode8(text, room).units));
            }
        }
    }
}

TEST(Base91RoundTrip, ManyLengthsAtTheTightestCapacity) {
    // The tightest capacity a call accepts (the output length, or the bound
    // where that is more) drives the checked path through its final units.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 700; ++n) lengths.push_back(n);
    for (size_t n = 701; n <= 5000; n += 97) lengths.push_back(n);
    lengths.push_back(3u << 20);
    for (size_t n : lengths) {
        // Random data cuts 13-bit groups, zeros 14-bit ones, sparse data a mix.
        Bytes sparse = RandomBytes(n, static_cast<uint32_t>(n) + 2);
        for (size_t i = 0; i < n; ++i) sparse[i] = i % 3 ? 0 : sparse[i] & 0x0F;
        const Bytes fills[] = {RandomBytes(n, static_cast<uint32_t>(n) + 1), Bytes(n, 0x00), Bytes(n, 0xFF), sparse};
        for (const Bytes& data : fills) {
            SCOPED_TRACE("length " + std::to_string(n) + " fill " + std::to_string(&data - fills));
            const Units text = EncodeBothWidths(data, EncodeRoom(n));
            const int32_t encodeBound = Codec().encodeBound(static_cast<uint32_t>(n));
            const int32_t tightText = std::max(static_cast<int32_t>(text.size()), encodeBound);
            ASSERT_EQ(text, EncodeBothWidths(data, tightText));
            const int32_t decodeBound = Codec().decodeBound(static_cast<uint32_t>(text.size()));
            const int32_t tightBytes = std::max(static_cast<int32_t>(n), decodeBound);
            const Outcome back = DecodeBothWidths(text, tightBytes);
            ASSERT_EQ(static_cast<int32_t>(n), back.result);
            ASSERT_EQ(data, AsBytes(back.units));
        }
    }
}

TEST(Base91Decode, WritesNothingPastWhatItReturns) {
    // Output of exactly the decoded length before the trap, capacity
    // INT32_MAX; then the host's whole buffer as capacity with data of the
    // host's after the output, which must survive. Texts that end on a
    // whole pair, on an open one (the finish's byte), and with characters
    // outside the alphabet after the last pair.
    for (size_t n : {1u, 2u, 3u, 7u, 13u, 14u, 31u, 100u, 1413u, 4099u}) {
        Bytes sparse = RandomBytes(n, static_cast<uint32_t>(n) + 7);
        for (size_t i = 0; i < n; i += 8) sparse[i] = 0;
        const Bytes fills[] = {RandomBytes(n, static_cast<uint32_t>(n)), Bytes(n, 0x00), Bytes(n, 0xFF), sparse};
        for (const Bytes& data : fills) {
            const Units text = EncodeBothWidths(data, EncodeRoom(n));
            Units junkAfter = text;
            for (uint16_t u : {0x20, 0x0D, 0x0A, 0x7F}) junkAfter.push_back(u);
            Units junkInside;
            for (uint16_t u : text) {
                junkInside.push_back(u);
                junkInside.push_back(0x0A);
            }
            for (const Units& t : {text, junkAfter, junkInside}) {
                SCOPED_TRACE("bytes " + std::to_string(n) + " fill " + std::to_string(&data - fills) + " text of " +
                             std::to_string(t.size()));
                const std::string narrow(t.begin(), t.end());
                const std::vector<KVWCHAR> wide(t.begin(), t.end());
                const uint32_t units = static_cast<uint32_t>(t.size());
                {
                    GuardedBuffer<uint8_t> exact(n);
                    ASSERT_EQ(static_cast<int32_t>(n), Codec().decode(exact.data(), INT32_MAX, narrow.data(), units));
                    EXPECT_EQ(data, exact.prefix(n));
                }
                {
                    GuardedBuffer<uint8_t> exact(n);
                    ASSERT_EQ(static_cast<int32_t>(n), Codec().decodeW(exact.data(), INT32_MAX, wide.data(), units));
                    EXPECT_EQ(data, exact.prefix(n));
                }
                for (int width = 0; width < 2; ++width) {
                    GuardedBuffer<uint8_t> host(std::max<size_t>(n + 64, Codec().decodeBound(units)));
                    const int32_t got = width == 0 ? Codec().decode(host.data(), host.capacity(), narrow.data(), units)
                                                   : Codec().decodeW(host.data(), host.capacity(), wide.data(), units);
                    ASSERT_EQ(static_cast<int32_t>(n), got) << "width " << width;
                    for (size_t i = n; i < host.size(); ++i) ASSERT_TRUE(host.untouched(i)) << "byte " << i << " written";
                }
            }
        }
    }
}

TEST(Base91Decode, StoresNothingPastItsLastWholeByteAtAnyLength) {
    // Every piece of up to ten rounds of eight characters, from sixteen
    // places, of one encoded text: pieces end on a round, on three, two or
    // one pair after the last round, or on an open pair, with every count
    // of bits left over (from an odd place the pairs are not the encoder's).
    // A byte stored past the result holds those bits (below 0x80), never
    // the trap's fill.
    const Units text = EncodeBothWidths(RandomBytes(120, 77), EncodeRoom(120));
    for (size_t at = 0; at < 16; ++at) {
        for (size_t length = 1; length <= 80; ++length) {
            const std::string narrow(text.begin() + at, text.begin() + at + length);
            const std::vector<KVWCHAR> wide(narrow.begin(), narrow.end());
            const uint32_t units = static_cast<uint32_t>(length);
            for (int width = 0; width < 2; ++width) {
                SCOPED_TRACE("characters " + std::to_string(at) + " to " + std::to_string(at + length) + ", width " +
                             std::to_string(width));
                GuardedBuffer<uint8_t> host(length + 8);
                const int32_t got = width == 0 ? Codec().decode(host.data(), host.capacity(), narrow.data(), units)
                                               : Codec().decodeW(host.data(), host.capacity(), wide.data(), units);
                ASSERT_GE(got, static_cast<int32_t>(length * 13 / 16));
                for (size_t i = static_cast<size_t>(got); i < host.size(); ++i) {
                    ASSERT_TRUE(host.untouched(i)) << "byte " << i << " written";
                }
            }
        }
    }
}

TEST(Base91Decode, StoresNothingPastTheResultWithRoomToSpareBelowTheBound) {
    // Capacities from the bound on, below the room of a text of 14-bit
    // pairs only (7/8 of a byte a character), where the decoder checks the
    // room as it goes: with room to spare the last rounds of 13-bit pairs
    // are not cut short by the check. Texts of every length modulo 8, so
    // that some end on a whole round.
    for (size_t n = 2000; n < 2016; ++n) {
        const Bytes data = RandomBytes(n, static_cast<uint32_t>(n));
        const Units text = EncodeBothWidths(data, EncodeRoom(n));
        const std::string narrow(text.begin(), text.end());
        const std::vector<KVWCHAR> wide(text.begin(), text.end());
        const uint32_t units = static_cast<uint32_t>(text.size());
        const int32_t length = static_cast<int32_t>(n);
        const int32_t bound = Codec().decodeBound(units);
        const int32_t allWide = static_cast<int32_t>(units / 8 * 7);
        for (int32_t capacity = bound; capacity < allWide; ++capacity) {
            for (int width = 0; width < 2; ++width) {
                SCOPED_TRACE("bytes " + std::to_string(n) + ", capacity " + std::to_string(capacity) + ", width " +
                             std::to_string(width));
                GuardedBuffer<uint8_t> out(static_cast<size_t>(capacity));
                const int32_t got = width == 0 ? Codec().decode(out.data(), capacity, narrow.data(), units)
                                               : Codec().decodeW(out.data(), capacity, wide.data(), units);
                ASSERT_EQ(length, got);
                EXPECT_EQ(data, out.prefix(n));
                for (int32_t i = got; i < capacity; ++i) ASSERT_TRUE(out.untouched(i)) << "byte " << i << " written";
            }
        }
    }
}

TEST(Base91Decode, EveryCapacityFromTheBoundStoresWithinIt) {
    // Pieces of texts of 14-bit pairs (zero bytes) then 13-bit ones, at
    // every capacity from the bound to past the result. A piece that starts
    // among the 14-bit pairs decodes to more than its bound, so the checked
    // path meets outputs that fit and outputs that do not, with the room
    // running out anywhere among its last pairs.
    for (const auto& [zeros, randoms] : {std::pair<size_t, size_t>{32, 16}, {64, 24}}) {
        Bytes data(zeros, 0x00);
        const Bytes random = RandomBytes(randoms, static_cast<uint32_t>(91 + randoms));
        data.insert(data.end(), random.begin(), random.end());
        const Units text = EncodeBothWidths(data, EncodeRoom(data.size()));
        for (size_t at = 0; at < 16; ++at) {
            for (size_t length = 1; at + length <= text.size(); ++length) {
                const Units piece(text.begin() + at, text.begin() + at + length);
                const Outcome whole = DecodeBothWidths(piece, DecodeRoom(length));
                const int32_t bound = Codec().decodeBound(static_cast<uint32_t>(length));
                for (int32_t capacity = bound; capacity <= whole.result + 1; ++capacity) {
                    SCOPED_TRACE(std::to_string(zeros) + " zero bytes, characters " + std::to_string(at) + " to " +
                                 std::to_string(at + length) + ", capacity " + std::to_string(capacity));
                    const Outcome got = DecodeBothWidths(piece, capacity);
                    if (capacity < whole.result) {
                        ASSERT_EQ(-1, got.result);
                    } else {
                        ASSERT_EQ(whole.result, got.result);
                        ASSERT_EQ(whole.units, got.units);
                    }
                }
            }
        }
    }
}

TEST(Base91State, NothingCarriesOverBetweenCalls) {
    // Calls that run out of room midway, then a text that ends on an open
    // pair ("d" goes to the finish), in both orders: each result depends on
    // its arguments alone.
    const Units a33(33, 'A');
    const Bytes ff(1413, 0xFF);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(-1, DecodeBothWidths(a33, 28).result);
        EXPECT_EQ(-1, EncodeW(ff, 1739).result);
        EXPECT_EQ(-1, Encode8(ff, 1739).result);
        EXPECT_EQ(BytesOf("test"), AsBytes(DecodeBothWidths(UnitsOf("fPNKd"), 6).units));
        EXPECT_EQ(UnitsOf("fPNKd"), EncodeBothWidths(BytesOf("test"), 7));
    }
}

}  // namespace
