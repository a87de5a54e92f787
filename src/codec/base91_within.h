#pragma once
// Runs a basE91 coder (reset, steps, finish) over a whole input without ever
// writing at or past `capacity`. When the worst case fits, one unchecked step
// does it all; otherwise the input goes in chunks whose worst case fits the
// room left, and the last few units through a scratch pair that is copied
// only when it fits. A result that would not fit gives -1 and leaves the
// beginning of the output in the buffer. The coder state is the call's own
// (on its stack), so calls on any number of threads never meet.
#include <algorithm>
#include <cstdint>

#include "base91.h"

namespace kv {

// StepRoom(k): most units a step over k input units may write (any state
// between units). ChunkFor(room): most input units whose step fits in room.
template <class In, class Out, class Coder>
int32_t Base91Within(const In* in, uint32_t n, Out* out, int32_t capacity) noexcept {
    Base91State state;
    Base91Reset(state);
    const uint64_t room = capacity < 0 ? 0 : static_cast<uint64_t>(capacity);
    uint64_t w = 0;
    if (Coder::WorstCase(n) <= room) {
        w = Coder::Step(state, in, n, out);
        w += Coder::Finish(state, out + w);
        return static_cast<int32_t>(w);
    }
    for (uint64_t k; n > 0 && (k = std::min<uint64_t>(Coder::ChunkFor(room - w), n)) > 0;) {
        w += Coder::Step(state, in, static_cast<size_t>(k), out + w);
        in += k;
        n -= static_cast<uint32_t>(k);
    }
    Out scratch[2];  // one input unit writes at most 2, a finish at most 2
    const auto keep = [&](size_t units) {
        if (units > room - w) return false;
        std::copy(scratch, scratch + units, out + w);
        w += units;
        return true;
    };
    for (; n > 0; ++in, --n) {
        if (!keep(Coder::Step(state, in, 1, scratch))) return -1;
    }
    return keep(Coder::Finish(state, scratch)) ? static_cast<int32_t>(w) : -1;
}

// A step over k bytes from at most 13 queued bits cuts at most
// floor((13 + 8k) / 13) groups: at most 2 + 16k / 13 characters.
template <class Out, size_t (*StepFn)(Base91State&, const uint8_t*, size_t, Out*),
          size_t (*FinishFn)(Base91State&, Out*)>
struct Base91EncodeCoder {
    static uint64_t WorstCase(uint64_t n) { return Base91EncodeWorstCase(n); }
    static uint64_t ChunkFor(uint64_t room) { return room < 2 ? 0 : (room - 2) * 13 / 16; }
    static size_t Step(Base91State& s, const uint8_t* in, size_t n, Out* out) { return StepFn(s, in, n, out); }
    static size_t Finish(Base91State& s, Out* out) { return FinishFn(s, out); }
};

// A step over k characters from at most 7 queued bits and an open pair
// completes at most (k + 1) / 2 pairs of 14 bits: at most 2 + 7k / 8 bytes.
template <class In, size_t (*StepFn)(Base91State&, const In*, size_t, uint8_t*)>
struct Base91DecodeCoder {
    static uint64_t WorstCase(uint64_t n) { return Base91DecodeWorstCase(n); }
    static uint64_t ChunkFor(uint64_t room) { return room < 2 ? 0 : (room - 2) * 8 / 7; }
    static size_t Step(Base91State& s, const In* in, size_t n, uint8_t* out) { return StepFn(s, in, n, out); }
    static size_t Finish(Base91State& s, uint8_t* out) { return Base91DecodeFinish(s, out); }
};

}  // namespace kv
