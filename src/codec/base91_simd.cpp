// The vector kernels of every level (base91_simd_kernels.inc, once per
// level, each function built for its own instruction set by a target
// attribute, so the file as a whole still runs on a processor with SSE2
// only) and the choice between them, made from cpuid once per process.
#include "base91_simd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base91.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define KV_BASE91_VECTORS 1
#endif

namespace kv {

#if defined(KV_BASE91_VECTORS)
namespace {

constexpr int kEncodeTables = 6;  // 16 digits each: 0..95
constexpr int kDecodeTables = 8;  // 16 codes each: 0x00..0x7F

// The lookup tables and offset steps of the kernels, all from the alphabet.
struct SimdTables {
    uint8_t encode[kEncodeTables][16];  // character of digit 16k + i (0 past 90)
    uint8_t decode[kDecodeTables][16];  // digit + 1 of code 16k + i, 0 outside
    // Without byte shuffles (SSE2): a character is its digit plus an offset
    // that changes at a few digits, and a digit its character plus one that
    // changes at a few codes; the codes between the first and the last
    // character that are not in the alphabet are the holes.
    int encodeBase = 0, encodeSteps = 0;
    int encodeAt[32] = {}, encodeDelta[32] = {};
    int decodeBase = 0, decodeSteps = 0;
    int decodeAt[32] = {}, decodeDelta[32] = {};
    int first = 0, last = 0, holes = 0;
    int hole[32] = {};
    // The wide encoder's lanes for a stream that starts `s` (0..7) bits into
    // a byte: group k (13 bits from bit s + 13k) lies in bytes b..b+2 from
    // bit r. Its 16-bit lane takes bytes b-1, b (the low one, or none for
    // b = 0, then shifted out) and b+1, b+2, each scaled by 2^(8-r): the high
    // half of the first product and the low half of the second are the
    // stream's 16 bits from there.
    uint8_t encodeLow[8][16] = {}, encodeHigh[8][16] = {};
    uint16_t encodeScale[8][8] = {};
    // Digits 0..47 are two runs of letters: 'A' + d, then 'a' + d - 26.
    bool lettersInRuns = true;

    constexpr SimdTables() : encode(), decode() {
        int digit[256] = {};
        for (int c = 0; c < 256; ++c) digit[c] = -1;
        for (int d = 0; d < 91; ++d) {
            const int c = static_cast<uint8_t>(Base91Alphabet[d]);
            encode[d / 16][d % 16] = static_cast<uint8_t>(c);
            decode[c / 16][c % 16] = static_cast<uint8_t>(d + 1);
            digit[c] = d;
        }
        int offset = static_cast<uint8_t>(Base91Alphabet[0]);
        encodeBase = offset;
        for (int d = 1; d < 91; ++d) {
            const int next = static_cast<uint8_t>(Base91Alphabet[d]) - d;
            if (next != offset) {
                encodeAt[encodeSteps] = d;
                encodeDelta[encodeSteps++] = next - offset;
                offset = next;
            }
        }
        first = 255;
        for (int c = 0; c < 256; ++c) {
            if (digit[c] < 0) continue;
            if (c < first) {
                first = c;
                offset = digit[c] - c;
                decodeBase = offset;
            } else if (digit[c] - c != offset) {
                decodeAt[decodeSteps] = c;
                decodeDelta[decodeSteps++] = digit[c] - c - offset;
                offset = digit[c] - c;
            }
            last = c;
        }
        for (int c = first; c < last; ++c) {
            if (digit[c] < 0) hole[holes++] = c;
        }
        for (int d = 0; d < 48; ++d) {
            const int c = static_cast<uint8_t>(Base91Alphabet[d]);
            if (c != (d < 26 ? 'A' + d : 'a' + d - 26)) lettersInRuns = false;
        }
        for (int start = 0; start < 8; ++start) {
            for (int k = 0; k < 8; ++k) {
                const int b = (start + 13 * k) >> 3, r = (start + 13 * k) & 7;
                encodeLow[start][2 * k] = static_cast<uint8_t>(b > 0 ? b - 1 : 0x80);
                encodeLow[start][2 * k + 1] = static_cast<uint8_t>(b);
                encodeHigh[start][2 * k] = static_cast<uint8_t>(b + 1);
                encodeHigh[start][2 * k + 1] = static_cast<uint8_t>(b + 2);
                encodeScale[start][k] = static_cast<uint16_t>(1 << (8 - r));
            }
        }
    }
};
constexpr SimdTables kSimdTables;
// The SSE2 forms compare codes as signed bytes: the alphabet must lie
// within 1..127.
static_assert(kSimdTables.first > 0 && kSimdTables.last < 128, "alphabet within 7-bit codes");
static_assert(kSimdTables.lettersInRuns, "digits 0..47 are the letters");
static_assert(kSimdTables.encodeSteps < 32 && kSimdTables.decodeSteps < 32 && kSimdTables.holes < 32,
              "room for the offset steps");

}  // namespace

// A kernel's entry point: its level's instruction set and, with clang, a
// frame realigned on entry. Clang realigns only for what it knows before
// register allocation; the 32-byte spills it finds later then go unaligned
// into a frame of the caller's alignment (4 bytes on x86), where those that
// straddle a cache line slow the loops that reload them.
#if defined(__clang__)
#define KV_SIMD_ENTRY KV_SIMD_TARGET __attribute__((force_align_arg_pointer))
#else
#define KV_SIMD_ENTRY KV_SIMD_TARGET
#endif

#define KV_SIMD_NS sse2
#define KV_SIMD_TARGET __attribute__((target("sse2")))
#define KV_SIMD_LEVEL 2
#include "base91_simd_kernels.inc"
#undef KV_SIMD_NS
#undef KV_SIMD_TARGET
#undef KV_SIMD_LEVEL

#define KV_SIMD_NS ssse3
#define KV_SIMD_TARGET __attribute__((target("ssse3")))
#define KV_SIMD_LEVEL 3
#include "base91_simd_kernels.inc"
#undef KV_SIMD_NS
#undef KV_SIMD_TARGET
#undef KV_SIMD_LEVEL

#define KV_SIMD_NS sse41
#define KV_SIMD_TARGET __attribute__((target("sse4.1")))
#define KV_SIMD_LEVEL 4
#include "base91_simd_kernels.inc"
#undef KV_SIMD_NS
#undef KV_SIMD_TARGET
#undef KV_SIMD_LEVEL

#define KV_SIMD_NS avx2
#define KV_SIMD_TARGET __attribute__((target("avx2")))
#define KV_SIMD_LEVEL 5
#include "base91_simd_kernels.inc"
#include "base91_simd_decode.inc"
#undef KV_SIMD_NS
#undef KV_SIMD_TARGET
#undef KV_SIMD_LEVEL

namespace {

constexpr Base91Kernels kKernels[kBase91IsaCount] = {
    {nullptr, nullptr, nullptr, nullptr},
    {sse2::Encode, sse2::EncodeW, sse2::Decode, nullptr},
    {ssse3::Encode, ssse3::EncodeW, ssse3::Decode, nullptr},
    {sse41::Encode, sse41::EncodeW, sse41::Decode, nullptr},
    {avx2::Encode, avx2::EncodeW, avx2::DecodeQuads, avx2::DecodeQuadsW},
};

// The OS saves the vector registers that AVX widens (XCR0 bits 1 and 2).
bool OsSavesYmm() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6;
}

int DetectLevel() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & bit_SSE2)) return static_cast<int>(Base91Isa::kScalar);
    if (!(c & bit_SSSE3)) return static_cast<int>(Base91Isa::kSse2);
    if (!(c & bit_SSE4_1)) return static_cast<int>(Base91Isa::kSsse3);
    // The AVX2 decoder counts wide pairs with popcnt (every AVX2 processor has it).
    const bool avx = (c & bit_OSXSAVE) && (c & bit_AVX) && (c & bit_POPCNT) && OsSavesYmm();
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (avx && __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) && (b7 & bit_AVX2)) {
        return static_cast<int>(Base91Isa::kAvx2);
    }
    return static_cast<int>(Base91Isa::kSse41);
}

// -1 until the first call. Detection gives the same answer on every thread,
// so threads that race on the first call store the same value.
std::atomic<int> g_level{-1};

int Level() noexcept {
    int level = g_level.load(std::memory_order_relaxed);
    if (level < 0) {
        level = DetectLevel();
        g_level.store(level, std::memory_order_relaxed);
    }
    return level;
}

// The coders' own choice at each level (see the header).
constexpr Base91Kernels kChosenWithAvx2 = {avx2::Encode, avx2::EncodeW, avx2::DecodeQuads, avx2::DecodeQuadsW};
constexpr Base91Kernels kChosenWithSse41 = {sse41::Encode, sse41::EncodeW, nullptr, nullptr};
constexpr Base91Kernels kChosenWithSsse3 = {ssse3::Encode, ssse3::EncodeW, nullptr, nullptr};

#if defined(KV_CODEC_TEST_HOOKS)
std::atomic<int> g_limit{static_cast<int>(Base91Isa::kAutomatic)};

// With a level forced, the kernels run through these, which count each run
// and note its level, so that a test sees the level's own kernels at work.
std::atomic<uint32_t> g_kernelRuns{0};
std::atomic<int> g_lastKernelLevel{static_cast<int>(Base91Isa::kScalar)};

template <int L>
void Counted() noexcept {
    g_kernelRuns.fetch_add(1, std::memory_order_relaxed);
    g_lastKernelLevel.store(L, std::memory_order_relaxed);
}
template <int L>
void CountedEncode(const uint8_t*& in, const uint8_t* end, uint32_t& queue, uint32_t& count, char*& out) {
    Counted<L>();
    kKernels[L].encode(in, end, queue, count, out);
}
template <int L>
void CountedEncodeW(const uint8_t*& in, const uint8_t* end, uint32_t& queue, uint32_t& count, WChar*& out) {
    Counted<L>();
    kKernels[L].encodeW(in, end, queue, count, out);
}
template <int L>
bool CountedDecode(const char*& in, const char* end, uint32_t& queue, uint32_t& count, uint8_t*& out) {
    Counted<L>();
    return kKernels[L].decode(in, end, queue, count, out);
}
template <int L>
bool CountedDecodeW(const WChar*& in, const WChar* end, uint32_t& queue, uint32_t& count, uint8_t*& out) {
    Counted<L>();
    return kKernels[L].decodeW(in, end, queue, count, out);
}
template <typename Fn>
constexpr bool Present(Fn kernel) {
    return kernel != nullptr;
}
template <int L>
constexpr Base91Kernels CountedKernels() {
    const Base91Kernels& k = kKernels[L];
    return {Present(k.encode) ? CountedEncode<L> : nullptr, Present(k.encodeW) ? CountedEncodeW<L> : nullptr,
            Present(k.decode) ? CountedDecode<L> : nullptr, Present(k.decodeW) ? CountedDecodeW<L> : nullptr};
}
constexpr Base91Kernels kCountedKernels[kBase91IsaCount] = {
    {nullptr, nullptr, nullptr, nullptr}, CountedKernels<1>(), CountedKernels<2>(), CountedKernels<3>(),
    CountedKernels<4>(),
};
#endif

}  // namespace

#if defined(KV_CODEC_TEST_HOOKS)
bool Base91KernelsForced() noexcept { return g_limit.load(std::memory_order_relaxed) >= 0; }
#endif

const Base91Kernels* Base91ActiveKernels() noexcept {
#if defined(KV_CODEC_TEST_HOOKS)
    const int limit = g_limit.load(std::memory_order_relaxed);
    if (limit >= 0) {
        const int forced = Level() < limit ? Level() : limit;
        return forced > 0 ? &kCountedKernels[forced] : nullptr;
    }
#endif
    switch (static_cast<Base91Isa>(Level())) {
        case Base91Isa::kAvx2: return &kChosenWithAvx2;
        case Base91Isa::kSse41: return &kChosenWithSse41;
        case Base91Isa::kSsse3: return &kChosenWithSsse3;
        default: return nullptr;
    }
}

Base91Isa Base91DetectedIsa() noexcept { return static_cast<Base91Isa>(Level()); }

const Base91Kernels* Base91KernelsFor(Base91Isa isa) noexcept {
    const int level = static_cast<int>(isa);
    return level > 0 && level <= Level() ? &kKernels[level] : nullptr;
}

#if defined(KV_CODEC_TEST_HOOKS)
Base91Isa Base91LimitIsa(Base91Isa limit) noexcept {
    return static_cast<Base91Isa>(g_limit.exchange(static_cast<int>(limit), std::memory_order_relaxed));
}
uint32_t Base91KernelRuns() noexcept { return g_kernelRuns.load(std::memory_order_relaxed); }
Base91Isa Base91LastKernelLevel() noexcept {
    return static_cast<Base91Isa>(g_lastKernelLevel.load(std::memory_order_relaxed));
}
#endif

#else  // no vector kernels on this processor family

const Base91Kernels* Base91ActiveKernels() noexcept { return nullptr; }
Base91Isa Base91DetectedIsa() noexcept { return Base91Isa::kScalar; }
const Base91Kernels* Base91KernelsFor(Base91Isa) noexcept { return nullptr; }
#if defined(KV_CODEC_TEST_HOOKS)
Base91Isa Base91LimitIsa(Base91Isa) noexcept { return Base91Isa::kScalar; }
uint32_t Base91KernelRuns() noexcept { return 0; }
Base91Isa Base91LastKernelLevel() noexcept { return Base91Isa::kScalar; }
#endif

#endif

}  // namespace kv
