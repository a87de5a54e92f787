// basE91 steps and finishes. The loops keep the state in locals: a store
// through a char pointer may alias the record, so working in the record
// itself would reload it after every character written.
#include "base91.h"

#include "base91_simd.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the 64-bit window of the encoder reads bytes little-endian"
#endif

namespace kv {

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

// The four-group rounds of the encoder, and the decoder's four-pair rounds,
// work in a 64-bit window on 64-bit targets. On 32-bit x86, where such shifts
// take register pairs, the encoder goes one group at a time and the decoder
// works in two 32-bit halves.
constexpr bool kWideWindow = sizeof(void*) >= 8;

// The bits of `lo` shifted out at the top by a left shift of 0..31: the
// low half's contribution to the high half. The value is hidden from clang,
// which would otherwise join both halves' shifts into a double shift by cl
// (shld, several micro-operations on AMD processors); GCC keeps them apart.
inline uint32_t CarriedBits(uint32_t lo, uint32_t shift) {
    uint32_t below = lo >> 1;
#if defined(__clang__)
    __asm__("" : "+r"(below));
#endif
    return below >> (31 - shift);
}

// Eight input bytes, little-endian (both targets are x86).
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline auto EncodeKernel(const Base91Kernels& k, char*) { return k.encode; }
inline auto EncodeKernel(const Base91Kernels& k, WChar*) { return k.encodeW; }

// When the kernels give up on the data (many 14-bit groups), the scalar loop
// takes a span: longer each time they give up again soon, the first length
// again once they have run far.
constexpr std::ptrdiff_t kFirstScalarSpan = 1024;
constexpr std::ptrdiff_t kLongestScalarSpan = 16384;
constexpr std::ptrdiff_t kFarRun = 1024;

inline std::ptrdiff_t NextSpan(std::ptrdiff_t span, std::ptrdiff_t run) {
    return run >= kFarRun ? kFirstScalarSpan : std::min(2 * span, kLongestScalarSpan);
}

// The scalar encoder, from and back to a queue of at most 13 bits: the
// reference the vector blocks agree with. Short inputs and coders without a
// kernel run exactly this; with a kernel, the spans it leaves run it through
// EncodeScalarSpan.
template <class Out>
size_t EncodeScalarStep(Base91State& s, const uint8_t* in, size_t n, Out* out) noexcept {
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
    // Cuts one group from the low bits of the queue (count > 13). The branch
    // follows the data (13 bits but for 89 of 8192 values): as a branch it
    // leaves the shifts off the queue's chain of dependences, which clang
    // would otherwise lengthen with conditional moves (half the speed of
    // 32-bit x86's short inputs). The empty asm keeps the two paths apart:
    // clang would sink their shifts into one shift by a chosen amount, whose
    // registers put the output pointer on the stack on 32-bit x86 (GCC keeps
    // them apart by itself).
    const auto cut = [&] {
        uint32_t v = queue & kLow13;
        if (__builtin_expect(v > kThreshold, 1)) {
            queue >>= 13;
            count -= 13;
        } else {
            v = queue & kLow14;
            queue >>= 14;
            count -= 14;
#if defined(__clang__)
            __asm__("" : "+r"(queue));
#endif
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

// Whether one of the step's first four groups takes 14 bits (at least 8
// bytes at in; the groups after a 14-bit one are not where this looks, but
// the answer is already known then): data that starts so, runs of zero
// bytes or data thick with 14-bit groups, has a span of the scalar loop
// first, where the kernels would give up at once.
inline bool StartsWide(const Base91State& s, const uint8_t* in) {
    const uint64_t bits = s.bitQueue | Load64(in) << s.bitCount;  // count <= 13: 51 bits of in at least
    return ((bits & kLow13) <= kThreshold) | (((bits >> 13) & kLow13) <= kThreshold) |
           (((bits >> 26) & kLow13) <= kThreshold) | (((bits >> 39) & kLow13) <= kThreshold);
}

// The scalar step compiled on its own for the vector step's spans: inlined
// there, beside the kernel's state, it runs slower on 32-bit x86.
template <class Out>
__attribute__((noinline)) size_t EncodeScalarSpan(Base91State& s, const uint8_t* in, size_t n, Out* out) noexcept {
    return EncodeScalarStep(s, in, n, out);
}

// The step with an encoding kernel, the scalar loop taking what the kernel
// leaves (and the first `first` bytes).
template <class Out>
__attribute__((noinline)) size_t EncodeVectorStep(Base91State& s, const uint8_t* in, size_t n, Out* out,
                                                  const Base91Kernels& kernels, size_t first) noexcept {
    const uint8_t* const end = in + n;
    Out* o = out;
    if (first > 0) {
        o += EncodeScalarSpan(s, in, first, o);
        in += first;
    }
    const auto blocks = EncodeKernel(kernels, o);
    std::ptrdiff_t span = kFirstScalarSpan / 2;
    for (;;) {
        const uint8_t* const before = in;
        blocks(in, end, s.bitQueue, s.bitCount, o);
        if (static_cast<size_t>(end - in) < kBase91EncodeReach) break;
        span = NextSpan(span, in - before);
        const std::ptrdiff_t take = std::min(span, end - in);
        o += EncodeScalarSpan(s, in, static_cast<size_t>(take), o);
        in += take;
    }
    o += EncodeScalarSpan(s, in, static_cast<size_t>(end - in), o);
    return static_cast<size_t>(o - out);
}

// The step from the length on where the kernels may pay, compiled apart so
// that short steps run the scalar loop with nothing else around it.
template <class Out>
__attribute__((noinline)) size_t EncodeKernelStep(Base91State& s, const uint8_t* in, size_t n, Out* out) noexcept {
    const Base91Kernels* const kernels = Base91ActiveKernels();
    if (!kernels || !EncodeKernel(*kernels, out)) return EncodeScalarSpan(s, in, n, out);
    const size_t first = Base91KernelsForced() || !StartsWide(s, in) ? 0 : std::min<size_t>(n, kFirstScalarSpan);
    if (first == n) return EncodeScalarSpan(s, in, n, out);
    return EncodeVectorStep(s, in, n, out, *kernels, first);
}

template <class Out>
size_t EncodeStep(Base91State& s, const uint8_t* in, size_t n, Out* out) noexcept {
    if (n >= kBase91EncodeReach && n >= Base91KernelsFrom(kBase91EncodeKernelsFrom)) {
        return EncodeKernelStep(s, in, n, out);
    }
    return EncodeScalarStep(s, in, n, out);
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

// Digit value of every 8-bit code; kOutside for a code outside the alphabet.
struct DigitTable {
    uint8_t digit[256];
    constexpr DigitTable() : digit() {
        for (uint32_t c = 0; c < 256; ++c) digit[c] = kOutside;
        for (uint32_t d = 0; d < 91; ++d) digit[static_cast<uint8_t>(Base91Alphabet[d])] = static_cast<uint8_t>(d);
    }
};
constexpr DigitTable kDigits;

inline uint32_t Digit(char c) { return kDigits.digit[static_cast<uint8_t>(c)]; }
inline uint32_t Digit(WChar u) { return u > 0xFF ? kOutside : kDigits.digit[u]; }

// Pair entries: the value of two characters (the first the low digit) in
// bits 0..13, kWideBit when the group takes 14 bits, or kNoPair when either
// character is outside the alphabet.
constexpr uint32_t kValueBits = 0x3FFF;
constexpr uint32_t kWideBit = 0x4000;
constexpr uint32_t kNoPairBit = 0x8000;
constexpr uint32_t kNoPair = 0xFFFF;

constexpr uint32_t PairEntry(uint32_t v) { return v | ((v & kLow13) <= kThreshold ? kWideBit : 0); }

// The entry of every two 8-bit characters, indexed by their codes read as a
// little-endian 16-bit number: one load per pair instead of two lookups, a
// multiplication and a comparison.
struct PairEntryTable {
    uint16_t entry[65536];
    constexpr PairEntryTable() : entry() {
        const uint8_t* const digit = kDigits.digit;
        for (uint32_t hi = 0; hi < 256; ++hi) {
            for (uint32_t lo = 0; lo < 256; ++lo) {
                const bool both = digit[lo] != kOutside && digit[hi] != kOutside;
                entry[hi << 8 | lo] = static_cast<uint16_t>(both ? PairEntry(digit[lo] + 91u * digit[hi]) : kNoPair);
            }
        }
    }
};
constexpr PairEntryTable kPairEntries;

inline uint32_t PairAt(const char* p) {
    uint16_t codes;
    std::memcpy(&codes, p, 2);  // little-endian: p[0] in the low byte
    return kPairEntries.entry[codes];
}

// Two 16-bit units: a unit above 255 is outside the alphabet.
inline uint32_t PairAt(const WChar* p) {
    uint32_t units;
    std::memcpy(&units, p, 4);  // p[0] in the low half
    // With both high bytes zero, the two codes as PairAt(const char*) reads them.
    const uint32_t e = kPairEntries.entry[(units | units >> 8) & 0xFFFF];
    return units & 0xFF00FF00u ? kNoPair : e;
}

// The decoding loops keep the state in locals (a store through the byte
// pointer may alias the record). Every pair stores the bytes it completes
// and may store one more, incomplete, just past them: the next pair or the
// finish writes it again, so a step stores at most one byte past its output.
struct DecodeRun {
    uint32_t queue;  // count bits, the byte at o to come first
    uint32_t count;  // 0..7
    uint8_t* o;

    // One pair (entry without kNoPairBit): 13..21 bits, 1 or 2 whole bytes.
    void Add(uint32_t e) {
        queue |= (e & kValueBits) << count;
        count += 13 + (e >> 14);
        o[0] = static_cast<uint8_t>(queue);
        o[1] = static_cast<uint8_t>(queue >> 8);
        o += count >> 3;
        queue >>= count & 24;  // 8 or 16
        count &= 7;
    }

    // As Add, storing only whole bytes: the second goes to o[1] when whole,
    // else to o[0], which the first then takes (no branch to mispredict).
    void AddWhole(uint32_t e) {
        queue |= (e & kValueBits) << count;
        count += 13 + (e >> 14);
        o[count >> 4] = static_cast<uint8_t>(queue >> 8);  // count is 13..21
        o[0] = static_cast<uint8_t>(queue);
        o += count >> 3;
        queue >>= count & 24;
        count &= 7;
    }

    // As Add, storing only whole bytes and none at or past limit.
    bool AddExactly(uint32_t e, const uint8_t* limit) {
        queue |= (e & kValueBits) << count;
        count += 13 + (e >> 14);
        for (; count > 7; count -= 8, queue >>= 8) {
            if (o == limit) return false;
            *o++ = static_cast<uint8_t>(queue);
        }
        return true;
    }

    // The four pairs at p, all of width W, at fixed offsets: 4W plus at most
    // 7 bits, 6 or 7 whole bytes; 7 are stored, or (kExact) only the whole
    // ones. The entries are loaded again here rather than kept since the
    // check: on 32-bit x86 four more live values would not fit in the
    // registers.
    template <uint32_t W, bool kExact, class In>
    void AddFour(const In* p) {
        const uint32_t flag = W == 14 ? kWideBit : 0;
        const uint32_t total = count + 4 * W;
        if (kWideWindow) {
            uint64_t x = PairAt(p) ^ flag;
            x |= static_cast<uint64_t>(PairAt(p + 2) ^ flag) << W;
            x |= static_cast<uint64_t>(PairAt(p + 4) ^ flag) << 2 * W;
            x |= static_cast<uint64_t>(PairAt(p + 6) ^ flag) << 3 * W;
            x = x << count | queue;
            std::memcpy(o, &x, 4);
            // Bytes 3..6, or exactly: the four ending at the last whole one.
            const uint32_t last = kExact ? (total >> 3) - 4 : 3;
            const uint32_t upper = static_cast<uint32_t>(x >> 8 * last);
            std::memcpy(o + last, &upper, 4);
            queue = static_cast<uint32_t>(x >> (total & 56));
        } else {
            // Two 32-bit halves (a 64-bit shift takes register pairs here).
            uint32_t lo = PairAt(p) ^ flag;
            lo |= (PairAt(p + 2) ^ flag) << W;
            uint32_t t = PairAt(p + 4) ^ flag;
            lo |= t << 2 * W;
            uint32_t hi = t >> (32 - 2 * W) | (PairAt(p + 6) ^ flag) << (3 * W - 32);
            const uint32_t shift = count & 7;
            hi = hi << shift | CarriedBits(lo, shift);
            lo = lo << shift | queue;
            std::memcpy(o, &lo, 4);
            // Exactly: byte 6 goes to byte 5 when it is no whole byte, and
            // the store of bytes 4..5 after it takes that back.
            o[kExact ? (total >> 3) - 1 : 6] = static_cast<uint8_t>(hi >> 16);
            std::memcpy(o + 4, &hi, 2);
            queue = hi >> ((total & 56) - 32);
        }
        o += total >> 3;
        count = total & 7;
    }

    // Three 13-bit pairs (entries without flags) at fixed offsets: 39 bits
    // and at most 7 more, 4 or 5 whole bytes; 5 are stored, or (kExact) only
    // the whole ones: the end of a text six or seven characters after its
    // last round.
    template <bool kExact>
    void AddThree(uint32_t e0, uint32_t e1, uint32_t e2) {
        const uint32_t total = count + 39;
        uint32_t lo, hi;
        if (kWideWindow) {
            const uint64_t x = (e0 | e1 << 13 | static_cast<uint64_t>(e2) << 26) << count | queue;
            lo = static_cast<uint32_t>(x);
            hi = static_cast<uint32_t>(x >> 32);
        } else {
            lo = e0 | e1 << 13 | e2 << 26;
            hi = (e2 >> 6) << count | CarriedBits(lo, count);
            lo = lo << count | queue;
        }
        // Exactly: byte 4 goes to byte 3 when it is no whole byte, and the
        // store of bytes 0..3 after it takes that back.
        o[kExact ? (total >> 3) - 1 : 4] = static_cast<uint8_t>(hi);
        std::memcpy(o, &lo, 4);
        queue = hi >> ((total & 56) - 32);
        o += total >> 3;
        count = total & 7;
    }

    // The four pairs at p, whose entries ORed give `any` (no kNoPairBit);
    // kExact: storing only whole bytes. Always inlined: a call for the last
    // round would keep the run's state in memory through the whole step.
    template <bool kExact = false, class In>
    __attribute__((always_inline)) void AddFour(const In* p, uint32_t any) {
        if (!(any & kWideBit)) {
            AddFour<13, kExact>(p);  // nearly every round of random data
        } else if (PairAt(p) & PairAt(p + 2) & PairAt(p + 4) & PairAt(p + 6) & kWideBit) {
            AddFour<14, false>(p);  // runs of zero bytes: 56 bits or more, 7 whole bytes
        } else {
            Add(PairAt(p)), Add(PairAt(p + 2)), Add(PairAt(p + 4));
            if (kExact) {
                AddWhole(PairAt(p + 6));
            } else {
                Add(PairAt(p + 6));
            }
        }
    }
};

constexpr size_t kNoRoom = ~size_t{0};

// The characters of the rounds that surely fit in `left` bytes: a round
// advances at most 7 and stores below 8 from where it starts.
inline std::ptrdiff_t RoundsFitting(std::ptrdiff_t left) { return left < 8 ? 0 : ((left - 8) / 7 + 1) * 8; }

// After the decoding kernel stops (before a character outside the alphabet,
// or giving up on many 14-bit pairs), the scalar rounds take a span of
// characters (a multiple of 8): longer each time the kernel gives up again
// soon, the first length again once it has run far or stopped for a
// character.
constexpr std::ptrdiff_t kFirstDecodeSpan = 16;
constexpr std::ptrdiff_t kLongestDecodeSpan = 4096;
constexpr std::ptrdiff_t kFarDecodeRun = 1024;

template <class In>
using DecodeKernel = bool (*)(const In*&, const In*, uint32_t&, uint32_t&, uint8_t*&);

// One step over n units. Bounded, it writes only below `limit` and answers
// kNoRoom when the output would need more: it runs the rounds counted
// beforehand to fit (so their loop tests no more than the unbounded one),
// three pairs at once while 5 bytes are left, the pairs while 2 are, and the
// last bytes one by one. With a
// decoding kernel (kVector), its blocks go first and again after each span
// of rounds, within the characters counted for the rounds: a block stores
// within the room of the rounds its characters make. kExactEnd: a pair that
// ends at the last unit stores only whole bytes (the loops, which store one
// byte past, leave the last round: its own after them, or bounded the pair
// loop's). The pair loop and the character loop choose how to add their
// pair each in place: a helper for both (a lambda, or a member of the run)
// measured 1-6% slower on short texts on x64.
template <bool kBounded, bool kExactEnd, bool kVector, class In>
size_t DecodeTextWith(Base91State& s, const In* in, size_t n, uint8_t* out, const uint8_t* limit,
                      DecodeKernel<In> blocks) noexcept {
    DecodeRun run{s.bitQueue, s.bitCount, out};
    int32_t pending = s.pendingValue;
    const In* const end = in + n;
    const auto room = [&](std::ptrdiff_t k) { return !kBounded || limit - run.o >= k; };
    // One pair into the output: in the last bytes of room exactly, byte by
    // byte (false: not even that fits), whole bytes only at the very end.
    const auto add = [&](uint32_t e, bool atEnd) __attribute__((always_inline)) {
        if (!room(2)) return run.AddExactly(e, limit);
        if (kExactEnd && atEnd) {
            run.AddWhole(e);
        } else {
            run.Add(e);
        }
        return true;
    };
    for (;;) {
        if (pending < 0) {
            // Four pairs a round while eight alphabet characters come in a
            // row; bounded, as many as surely fit in the room left (the pair
            // loop below takes the rest).
            const In* stop = in + ((end - in) & ~static_cast<std::ptrdiff_t>(7));
            if (kBounded) stop = in + std::min(stop - in, RoundsFitting(limit - run.o));
            // Exactly to the end: the rounds stop before the last one, which
            // goes on its own after the loops (bounded, to the pair loop).
            if (kExactEnd && stop == end && stop != in) stop -= 8;
            if constexpr (kVector) {
                std::ptrdiff_t span = kFirstDecodeSpan / 2;
                for (bool outside = false; !outside && in != stop;) {
                    if (stop - in >= static_cast<std::ptrdiff_t>(kBase91DecodeReach)) {
                        const In* const before = in;
                        const bool gaveUp = blocks(in, stop, run.queue, run.count, run.o);
                        span = !gaveUp || in - before >= kFarDecodeRun ? kFirstDecodeSpan
                                                                       : std::min(2 * span, kLongestDecodeSpan);
                    }
                    for (const In* const spanEnd = in + std::min(span, stop - in); in != spanEnd; in += 8) {
                        const uint32_t any = PairAt(in) | PairAt(in + 2) | PairAt(in + 4) | PairAt(in + 6);
                        if (any & kNoPairBit) {
                            outside = true;
                            break;
                        }
                        run.AddFour(in, any);
                    }
                }
            } else {
                for (; in != stop; in += 8) {
                    const uint32_t any = PairAt(in) | PairAt(in + 2) | PairAt(in + 4) | PairAt(in + 6);
                    if (any & kNoPairBit) break;
                    run.AddFour(in, any);
                }
            }
            if (kExactEnd && !kBounded && in == stop && end - in == 8) {
                const uint32_t any = PairAt(in) | PairAt(in + 2) | PairAt(in + 4) | PairAt(in + 6);
                if (!(any & kNoPairBit)) {
                    run.AddFour<true>(in, any);
                    in += 8;
                }
            }
            // Three pairs of 13 bits at once (six or seven characters after
            // the last round, as in 64 bytes encoded; bounded, with room for
            // the 5 bytes they store), then pair by pair; bounded, the last
            // ones byte by byte. (Two pairs at once, and one pair on its own
            // here, measured slower on short texts.)
            if (end - in >= 6 && room(5)) {
                const uint32_t e0 = PairAt(in), e1 = PairAt(in + 2), e2 = PairAt(in + 4);
                if (!((e0 | e1 | e2) & (kNoPairBit | kWideBit))) {
                    in += 6;
                    if (kExactEnd && in == end) {
                        run.AddThree<true>(e0, e1, e2);
                    } else {
                        run.AddThree<false>(e0, e1, e2);
                    }
                }
            }
            while (end - in >= 2) {
                const uint32_t e = PairAt(in);
                if (e & kNoPairBit) break;
                in += 2;
                if (!add(e, in == end)) return kNoRoom;
            }
        }
        // A character outside the alphabet ahead, an open pair, the end, or
        // (bounded) the last bytes of room.
        if (in == end) break;
        const uint32_t d = Digit(*in++);
        if (d == kOutside) continue;  // skipped, also inside a pair
        if (pending < 0) {
            pending = static_cast<int32_t>(d);
            continue;
        }
        const uint32_t e = PairEntry(static_cast<uint32_t>(pending) + 91 * d);
        pending = -1;
        if (!add(e, in == end)) return kNoRoom;
    }
    s.bitQueue = run.queue;
    s.bitCount = run.count;
    s.pendingValue = pending;
    return static_cast<size_t>(run.o - out);
}

// The step with a decoding kernel compiled apart, so that the scalar step is
// compiled on its own.
template <bool kBounded, bool kExactEnd, class In>
__attribute__((noinline)) size_t DecodeTextVector(Base91State& s, const In* in, size_t n, uint8_t* out,
                                                  const uint8_t* limit, DecodeKernel<In> blocks) noexcept {
    return DecodeTextWith<kBounded, kExactEnd, true, In>(s, in, n, out, limit, blocks);
}

// A step over 8-bit text: with the decoding kernel when one is chosen
// (Base91ActiveKernels), else the scalar step alone.
template <bool kBounded, bool kExactEnd>
size_t DecodeStepOf(Base91State& s, const char* in, size_t n, uint8_t* out, const uint8_t* limit) noexcept {
    const Base91Kernels* const chosen =
        n >= kBase91DecodeReach && n >= Base91KernelsFrom(kBase91DecodeKernelsFrom) ? Base91ActiveKernels() : nullptr;
    if (chosen && chosen->decode) return DecodeTextVector<kBounded, kExactEnd>(s, in, n, out, limit, chosen->decode);
    return DecodeTextWith<kBounded, kExactEnd, false, char>(s, in, n, out, limit, nullptr);
}

// Without a 16-bit decoding kernel, 16-bit units go through the 8-bit decoder
// a block at a time, each unit above 255 narrowed to a code outside the
// alphabet.
#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("sse2"))) void Narrow(const WChar* in, size_t n, char* out) noexcept {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // The text a block ahead, fetched so as to leave the first-level
        // cache to the pair table (a hint: no fault past the end).
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(in + i) + 1024), _MM_HINT_NTA);
        // Signed saturation: 0x0100..0x7FFF give 255, 0x8000 and above 0.
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) out[i] = static_cast<char>(in[i] > 0xFF ? 0xFF : in[i]);
}
#else
void Narrow(const WChar* in, size_t n, char* out) noexcept {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(in[i] > 0xFF ? 0xFF : in[i]);
}
#endif

// Out of line with clang on x64, which otherwise takes the bounded step (and
// its 64-byte aligned 2 KiB block) into the 16-bit decoding export: every
// call then realigns and sets up that frame (64-byte decodes 2% slower).
// On x86 the step inlined is the faster (out of line 5% slower).
#if defined(__clang__) && defined(__x86_64__)
#define KV_DECODE_STEP_W __attribute__((noinline))
#else
#define KV_DECODE_STEP_W
#endif
template <bool kBounded, bool kExactEnd>
KV_DECODE_STEP_W size_t DecodeStepOf(Base91State& s, const WChar* in, size_t n, uint8_t* out,
                                     const uint8_t* limit) noexcept {
    // The kernel reads the 16-bit text itself; the scalar rounds between its
    // runs read units as well.
    const Base91Kernels* const chosen =
        n >= kBase91DecodeReach && n >= Base91KernelsFrom(kBase91DecodeWKernelsFrom) ? Base91ActiveKernels() : nullptr;
    if (chosen && chosen->decodeW) return DecodeTextVector<kBounded, kExactEnd>(s, in, n, out, limit, chosen->decodeW);
    // Small blocks for the scalar step (its pair table wants the first-level
    // cache), longer ones for the decoding kernel, which then pays its set-up
    // less often.
    alignas(64) char block[2048];
    const size_t blockSize = chosen && chosen->decode ? sizeof block : 256;
    size_t w = 0;
    while (n > 0) {
        const size_t k = n < blockSize ? n : blockSize;
        Narrow(in, k, block);
        const size_t got = DecodeStepOf<kBounded, kExactEnd>(s, block, k, out + w, limit);
        if (got == kNoRoom) return kNoRoom;
        w += got;
        in += k;
        n -= k;
    }
    return w;
}
#undef KV_DECODE_STEP_W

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
    return DecodeStepOf<false, false>(s, in, n, out, nullptr);
}
size_t Base91DecodeStepW(Base91State& s, const WChar* in, size_t n, uint8_t* out) noexcept {
    return DecodeStepOf<false, false>(s, in, n, out, nullptr);
}
namespace {

template <class In>
bool InAlphabet(In c) {
    return Digit(c) != kOutside;
}

// A whole decoding that stores nothing at or past the byte count it returns
// (a host may decode into the middle of its own data). The characters after
// the last one in the alphabet write nothing, so the steps end there, and
// the pair that ends at that character stores only whole bytes; the bytes
// stored one past before it are all written again.
template <class In>
int32_t DecodeWithin(const In* in, uint32_t n, uint8_t* out, uint32_t room) noexcept {
    while (n > 0 && !InAlphabet(in[n - 1])) --n;
    Base91State s;
    Base91Reset(s);
    // Unchecked when the largest output fits (floor(7n / 8) + 1, in 32 bits).
    size_t w;
    if (n / 8 * 7 + n % 8 * 7 / 8 + 1 <= room) {
        w = DecodeStepOf<false, true>(s, in, n, out, nullptr);
    } else {
        // A long text unchecked as far as the worst case surely fits: a
        // step over k characters stores into at most floor((14 + 7k) / 8)
        // + 1 bytes (an open pair, the byte past its output), at most room
        // when 7k <= 8 (room - 2). The rest (all of a short text, where a
        // second step would cost more than the checks) against the room;
        // its first byte, a pair's or the finish's, lands where the first
        // step may have stored one more.
        const uint32_t k = room >= 2 && n >= 1024 ? std::min(n, (room - 2) / 7 * 8 + (room - 2) % 7 * 8 / 7) : 0;
        w = k == 0 ? 0 : DecodeStepOf<false, true>(s, in, k, out, nullptr);
        const size_t rest = DecodeStepOf<true, true>(s, in + k, n - k, out + w, out + room);
        if (rest == kNoRoom) return -1;
        w += rest;
    }
    if (s.pendingValue >= 0 && w == room) return -1;  // no room for the finish's byte
    w += Base91DecodeFinish(s, out + w);
    return static_cast<int32_t>(w);
}

}  // namespace

int32_t Base91DecodeWithin(const char* in, uint32_t n, uint8_t* out, uint32_t room) noexcept {
    return DecodeWithin(in, n, out, room);
}
int32_t Base91DecodeWithinW(const WChar* in, uint32_t n, uint8_t* out, uint32_t room) noexcept {
    return DecodeWithin(in, n, out, room);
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
