#pragma once
// Runs a basE91 encoder (reset, steps, finish) over a whole input without ever
// writing at or past `capacity`. When the worst case fits, one unchecked step
// does it all; otherwise the input goes in chunks whose worst case fits the
// room left, and once that room is small, in pieces through a scratch buffer
// copied as far as it fits. A result that would not fit gives -1 and leaves
// the beginning of the output in the buffer. The coder state is the call's
// own (on its stack), so calls on any number of threads never meet.
//
// The sizes are worked out in 32-bit arithmetic: on 32-bit x86 a 64-bit
// division is a library call, which small inputs would pay for.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base91.h"

namespace kv {

// Coder::WorstCase(n): most units a whole run over n input units writes.
// Coder::ChunkFor(room): most input units one step may take (from any state
// between units) so that everything it stores stays within room.
template <class In, class Out, class Coder>
int32_t Base91Within(const In* in, uint32_t n, Out* out, int32_t capacity) noexcept {
    Base91State state;
    Base91Reset(state);
    const uint32_t room = capacity < 0 ? 0 : static_cast<uint32_t>(capacity);
    uint32_t w = 0;
    if (Coder::WorstCase(n) <= room) {
        w = static_cast<uint32_t>(Coder::Step(state, in, n, out));
        w += static_cast<uint32_t>(Coder::Finish(state, out + w));
        return static_cast<int32_t>(w);
    }
    // Straight into the buffer while the room left is larger than the scratch.
    constexpr uint32_t kScratch = 256;
    while (n > 0 && room - w > kScratch) {
        const uint32_t k = std::min(Coder::ChunkFor(room - w), n);
        w += static_cast<uint32_t>(Coder::Step(state, in, k, out + w));
        in += k;
        n -= k;
    }
    // The rest (for a small input, all of it) through the scratch buffer.
    Out scratch[kScratch];
    const auto keep = [&](size_t units) {
        const size_t fit = std::min<size_t>(units, room - w);
        std::memcpy(out + w, scratch, fit * sizeof(Out));
        w += static_cast<uint32_t>(fit);
        return fit == units;
    };
    while (n > 0) {
        const uint32_t k = std::min(Coder::ChunkFor(kScratch), n);
        if (!keep(Coder::Step(state, in, k, scratch))) return -1;
        in += k;
        n -= k;
    }
    return keep(Coder::Finish(state, scratch)) ? static_cast<int32_t>(w) : -1;
}

// Encoding: 2 * floor(8n / 13) + 2 (every group 13 bits, then the finish).
// A step over k bytes from at most 13 queued bits cuts at most
// floor((13 + 8k) / 13) groups: at most 2 + 16k / 13 characters.
template <class Out, size_t (*StepFn)(Base91State&, const uint8_t*, size_t, Out*),
          size_t (*FinishFn)(Base91State&, Out*)>
struct Base91EncodeCoder {
    static uint64_t WorstCase(uint32_t n) { return uint64_t{n / 13 * 8 + n % 13 * 8 / 13} * 2 + 2; }
    static uint32_t ChunkFor(uint32_t room) {
        return room < 2 ? 0 : (room - 2) / 16 * 13 + (room - 2) % 16 * 13 / 16;
    }
    static size_t Step(Base91State& s, const uint8_t* in, size_t n, Out* out) { return StepFn(s, in, n, out); }
    static size_t Finish(Base91State& s, Out* out) { return FinishFn(s, out); }
};

}  // namespace kv
