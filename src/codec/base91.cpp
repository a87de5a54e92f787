// basE91 steps and finishes. The loops keep the state in locals: a store
// through a char pointer may alias the record, so working in the record
// itself would reload it after every character written.
#include "base91.h"

#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the 64-bit window of the encoder reads bytes little-endian"
#endif

namespace kv {

// constexpr so that the pair table below is built at compile time; the
// header's extern declaration keeps it visible to the rest of the module.
constexpr char Base91Alphabet[92] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,./:;<=>?@[]^_`{|}~\"";

// 91 marks a code outside the alphabet (rows of 16 codes).
const uint8_t Base91DecodeTable[256] = {
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // 00
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // 10
    91, 62, 90, 63, 64, 65, 66, 91, 67, 68, 69, 70, 71, 91, 72, 73,  // 20
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 74, 75, 76, 77, 78, 79,  // 30
    80,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14,  // 40
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 81, 91, 82, 83, 84,  // 50
    85, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,  // 60
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 86, 87, 88, 89, 91,  // 70
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // 80
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // 90
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // A0
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // B0
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // C0
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // D0
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // E0
    91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91, 91,  // F0
};

namespace {

constexpr uint8_t kOutside = 91;

// Groups below 91 * 91: a 14-bit group only when its low 13 bits are <= 88.
constexpr uint32_t kLow13 = 8191;
constexpr uint32_t kLow14 = 16383;
constexpr uint32_t kThreshold = 88;

// Both characters of every group value (below 91 * 91), low digit in the low
// byte: one load per group instead of a division by 91 and two lookups.
struct PairTable {
    uint16_t pair[91 * 91];
    constexpr PairTable() : pair() {
        for (uint32_t v = 0; v < 91 * 91; ++v) {
            pair[v] = static_cast<uint16_t>(static_cast<uint8_t>(Base91Alphabet[v % 91]) |
                                            static_cast<uint8_t>(Base91Alphabet[v / 91]) << 8);
        }
    }
};
constexpr PairTable kPairs;

inline void PutPair(char* o, uint32_t v) {
    std::memcpy(o, &kPairs.pair[v], 2);  // low digit first (x86 is little-endian)
}

inline void PutPair(WChar* o, uint32_t v) {
    const uint16_t p = kPairs.pair[v];
    o[0] = static_cast<WChar>(p & 0xFF);
    o[1] = static_cast<WChar>(p >> 8);
}

// The four-group rounds of the encoder and decoder work in a 64-bit window:
// a gain on 64-bit targets, a loss on 32-bit x86, where such shifts take
// register pairs; there the loops go one group at a time.
constexpr bool kWideWindow = sizeof(void*) >= 8;

// Eight input bytes, little-endian (both targets are x86).
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Out>
size_t EncodeStep(Base91State& s, const uint8_t* in, size_t n, Out* out) noexcept {
    const uint8_t* const end = in + n;
    Out* o = out;
    uint32_t queue = s.bitQueue;
    uint32_t count = s.bitCount;
    if (kWideWindow && n >= 8) {
        // Four groups per round from a 64-bit window topped up to 56..63
        // bits. A group is cut only when 14 bits are there, as byte by byte,
        // so the text is the same. Bits above `bits` are those of the next
        // uncounted byte, which the next top-up ORs in again unchanged.
        uint64_t window = queue;
        uint32_t bits = count;  // <= 13
        while (end - in >= 8) {
            window |= Load64(in) << bits;
            in += (63 - bits) >> 3;
            bits |= 56;
            const uint32_t a = window & kLow13, b = (window >> 13) & kLow13;
            const uint32_t c = (window >> 26) & kLow13, d = (window >> 39) & kLow13;
            if ((a > kThreshold) & (b > kThreshold) & (c > kThreshold) & (d > kThreshold)) {
                // All four take 13 bits (nearly always for random data).
                PutPair(o, a), PutPair(o + 2, b), PutPair(o + 4, c), PutPair(o + 6, d);
                window >>= 52;
                bits -= 52;
            } else if ((a <= kThreshold) & (((window >> 14) & kLow13) <= kThreshold) &
                       (((window >> 28) & kLow13) <= kThreshold) & (((window >> 42) & kLow13) <= kThreshold)) {
                // All four take 14 bits (long runs of zero bytes).
                PutPair(o, static_cast<uint32_t>(window & kLow14));
                PutPair(o + 2, static_cast<uint32_t>((window >> 14) & kLow14));
                PutPair(o + 4, static_cast<uint32_t>((window >> 28) & kLow14));
                PutPair(o + 6, static_cast<uint32_t>((window >> 42) & kLow14));
                window >>= 56;
                bits -= 56;
            } else {
                for (int g = 0; g < 4; ++g) {  // 56 bits: 14 remain for the last
                    const uint32_t wide = (window & kLow13) <= kThreshold;
                    const uint32_t width = 13 + wide;
                    PutPair(o + 2 * g, static_cast<uint32_t>(window & (kLow13 | wide << 13)));
                    window >>= width;
                    bits -= width;
                }
            }
            o += 8;
        }
        queue = static_cast<uint32_t>(window & ((uint64_t{1} << bits) - 1));  // bits <= 11 here
        count = bits;
    }
    // Cuts one group from the low bits of the queue (count > 13).
    const auto cut = [&] {
        uint32_t v = queue & kLow13;
        if (v > kThreshold) {
            queue >>= 13;
            count -= 13;
        } else {
            v = queue & kLow14;
            queue >>= 14;
            count -= 14;
        }
        PutPair(o, v);
        o += 2;
    };
    // Two bytes a round: from at most 13 queued bits, 16 more make 29 (one
    // group for sure, a second when more than 13 remain), cut exactly where
    // the byte-by-byte loop would cut them.
    for (; end - in >= 2; in += 2) {
        queue |= (static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8) << count;
        count += 16;
        cut();
        if (count > 13) cut();
    }
    for (; in != end; ++in) {
        queue |= static_cast<uint32_t>(*in) << count;  // count <= 13: fits in 21 bits
        count += 8;
        if (count > 13) cut();
    }
    s.bitQueue = queue;
    s.bitCount = count;
    return static_cast<size_t>(o - out);
}

template <class Out>
size_t EncodeFinish(Base91State& s, Out* out) noexcept {
    size_t w = 0;
    if (s.bitCount != 0) {
        out[w++] = static_cast<Out>(Base91Alphabet[s.bitQueue % 91]);
        if (s.bitCount > 7 || s.bitQueue > 90) out[w++] = static_cast<Out>(Base91Alphabet[s.bitQueue / 91]);
    }
    Base91Reset(s);
    return w;
}

inline uint32_t Digit(char c) { return Base91DecodeTable[static_cast<uint8_t>(c)]; }
inline uint32_t Digit(WChar c) {
    // 255 is outside the alphabet, so every wider unit maps to it.
    return Base91DecodeTable[c > 0xFF ? 0xFF : c];
}

template <class In>
size_t DecodeStep(Base91State& s, const In* in, size_t n, uint8_t* out) noexcept {
    uint32_t queue = s.bitQueue;
    uint32_t count = s.bitCount;
    int32_t pending = s.pendingValue;
    uint8_t* o = out;
    const In* const end = in + n;
    // Adds one pair (first character the low digit); 1 or 2 bytes out.
    const auto pair = [&](uint32_t v) {
        queue |= v << count;  // count <= 7: at most 21 bits
        count += (v & kLow13) > kThreshold ? 13 : 14;
        *o++ = static_cast<uint8_t>(queue);
        queue >>= 8;
        count -= 8;
        if (count > 7) {
            *o++ = static_cast<uint8_t>(queue);
            queue >>= 8;
            count -= 8;
        }
    };
    for (;;) {
        if (pending < 0) {
            // Common case: eight alphabet characters, four pairs, 52..56 bits
            // on top of at most 7: six whole bytes, or seven.
            while (kWideWindow && end - in >= 8) {
                uint32_t d[8];
                uint32_t outside = 0;
                for (int i = 0; i < 8; ++i) {
                    d[i] = Digit(in[i]);
                    outside |= d[i] + 37;  // bit 7 set for 91 only
                }
                if (outside & 128) break;
                in += 8;
                uint64_t window = queue;
                for (int i = 0; i < 8; i += 2) {
                    const uint32_t v = d[i] + 91 * d[i + 1];
                    window |= static_cast<uint64_t>(v) << count;
                    count += (v & kLow13) > kThreshold ? 13 : 14;
                }
                for (int i = 0; i < 6; ++i) o[i] = static_cast<uint8_t>(window >> (8 * i));
                o += 6;
                window >>= 48;
                count -= 48;
                if (count > 7) {
                    *o++ = static_cast<uint8_t>(window);
                    window >>= 8;
                    count -= 8;
                }
                queue = static_cast<uint32_t>(window);
            }
            // Two alphabet characters in a row form a pair.
            while (end - in >= 2) {
                const uint32_t lo = Digit(in[0]);
                const uint32_t hi = Digit(in[1]);
                if ((lo == kOutside) | (hi == kOutside)) break;
                in += 2;
                pair(lo + 91 * hi);
            }
        }
        if (in == end) break;
        const uint32_t d = Digit(*in++);
        if (d == kOutside) continue;  // skipped, also inside a pair
        if (pending < 0) {
            pending = static_cast<int32_t>(d);
        } else {
            pair(static_cast<uint32_t>(pending) + 91 * d);
            pending = -1;
        }
    }
    s.bitQueue = queue;
    s.bitCount = count;
    s.pendingValue = pending;
    return static_cast<size_t>(o - out);
}

}  // namespace

void Base91Reset(Base91State& state) noexcept { state = Base91State{0, 0, -1}; }

size_t Base91EncodeStep(Base91State& s, const uint8_t* in, size_t n, char* out) noexcept {
    return EncodeStep(s, in, n, out);
}
size_t Base91EncodeStepW(Base91State& s, const uint8_t* in, size_t n, WChar* out) noexcept {
    return EncodeStep(s, in, n, out);
}
size_t Base91EncodeFinish(Base91State& s, char* out) noexcept { return EncodeFinish(s, out); }
size_t Base91EncodeFinishW(Base91State& s, WChar* out) noexcept { return EncodeFinish(s, out); }

size_t Base91DecodeStep(Base91State& s, const char* in, size_t n, uint8_t* out) noexcept {
    return DecodeStep(s, in, n, out);
}
size_t Base91DecodeStepW(Base91State& s, const WChar* in, size_t n, uint8_t* out) noexcept {
    return DecodeStep(s, in, n, out);
}
size_t Base91DecodeFinish(Base91State& s, uint8_t* out) noexcept {
    size_t w = 0;
    if (s.pendingValue >= 0) {
        out[w++] = static_cast<uint8_t>(s.bitQueue | (static_cast<uint32_t>(s.pendingValue) << s.bitCount));
    }
    Base91Reset(s);
    return w;
}

}  // namespace kv
