#pragma once
// Vector blocks of the basE91 coders. Most groups of most data take 13 bits, so
// a block of groups (eight, or sixteen with AVX2) is coded with fixed offsets
// once a vector check shows that all of them do. The encoder codes a block up
// to its first 14-bit group (with byte shuffles, up to its second: the groups
// after the first are the same bytes read one bit further on) and goes on from
// there; the SSE decoders leave a block with a 14-bit pair to one pair at a
// time, while the AVX2 decoder packs it too, each pair's width following from
// its own value. Data with many 14-bit groups goes to the scalar loops, which
// stay the reference. The kernels are chosen once per process from what the
// processor offers.
#include <cstddef>
#include <cstdint>

#include "support/kv_wchar.h"

namespace kv {

// Instruction sets in increasing order; each level has the ones below it.
// kAutomatic: the coders' own choice (below).
enum class Base91Isa : int { kAutomatic = -1, kScalar = 0, kSse2, kSsse3, kSse41, kAvx2 };
constexpr int kBase91IsaCount = 5;

// The kernels of one level, from a position of the scalar loops (encoding:
// `count` queued bits, up to 13, then the bytes at `in`; decoding: no open
// pair, `count` waiting bits in `queue`), which they advance as those loops
// would. The decoder codes blocks while all their characters are in the
// alphabet (the 128-bit ones a block with a 14-bit pair one pair at a time),
// storing, as the scalar rounds do, one byte past those it codes; the encoder
// also codes the start of a block up to its first 14-bit group (its second with
// byte shuffles), and stores a whole block's units where fewer are coded (the
// units that follow in the same step write them again). Each stops when less
// input than its reach is left, or gives up (the decoder answering true) when
// blocks with 14-bit groups come so often that the scalar loop does better (the
// AVX2 decoder never does).
struct Base91Kernels {
    void (*encode)(const uint8_t*& in, const uint8_t* end, uint32_t& queue, uint32_t& count, char*& out);
    void (*encodeW)(const uint8_t*& in, const uint8_t* end, uint32_t& queue, uint32_t& count, WChar*& out);
    bool (*decode)(const char*& in, const char* end, uint32_t& queue, uint32_t& count, uint8_t*& out);
    // The decoder reading 16-bit units, each above 255 outside the alphabet
    // (null: the 16-bit text goes to `decode` narrowed a block at a time).
    bool (*decodeW)(const WChar*& in, const WChar* end, uint32_t& queue, uint32_t& count, uint8_t*& out);
};

// Most bytes (characters) one block reads: the kernels run while this many
// are left.
constexpr size_t kBase91EncodeReach = 32;
constexpr size_t kBase91DecodeReach = 32;

// The kernels the coders use (null, or null members: the scalar loop),
// decided on the first call from what the processor and its OS support, the
// same answer on every thread. Of each coder only a kernel measured faster
// than its scalar loop on random, text and mixed data: the encoders of the
// levels with byte shuffles (SSSE3 and up; without them the SSE2 blocks only
// keep up with the scalar loop) and the AVX2 decoder (the 128-bit decoders
// do not beat the scalar loops). A step asks only from the length on where
// setting a kernel up pays, below (from any length with a level forced by
// the test hook, so that short inputs meet the kernels too).
const Base91Kernels* Base91ActiveKernels() noexcept;
constexpr size_t kBase91EncodeKernelsFrom = 128;
constexpr size_t kBase91DecodeKernelsFrom = 256;
// The 16-bit decoder, which would otherwise narrow the text first, gains
// from the kernel from two rounds on.
constexpr size_t kBase91DecodeWKernelsFrom = 64;

// True when the test hook forces a level: the coders then run its kernels
// wherever they can, skipping none for the data they meet.
#if defined(KV_CODEC_TEST_HOOKS)
bool Base91KernelsForced() noexcept;
#else
constexpr bool Base91KernelsForced() noexcept { return false; }
#endif

// The length from which a step asks for kernels: `automatic` (one of the
// above), or 0 with a level forced.
inline size_t Base91KernelsFrom(size_t automatic) noexcept { return Base91KernelsForced() ? 0 : automatic; }

// Every level the processor supports, and the kernels of one level (null for
// scalar or one it lacks).
Base91Isa Base91DetectedIsa() noexcept;
const Base91Kernels* Base91KernelsFor(Base91Isa isa) noexcept;

#if defined(KV_CODEC_TEST_HOOKS)
// Test builds only: the coders use every kernel of `limit` (or of the best
// level below it that the processor has) from now on, or their own choice
// again for kAutomatic; returns the limit before.
Base91Isa Base91LimitIsa(Base91Isa limit) noexcept;
// With a level forced: how many times a kernel ran so far, and the level of
// the last one.
uint32_t Base91KernelRuns() noexcept;
Base91Isa Base91LastKernelLevel() noexcept;
#endif

}  // namespace kv
