#pragma once
// basE91 core: a three-field state record with reset, step and finish, usable
// piece by piece (any number of steps, then one finish). The steps write
// without checking room; the whole decodings below, and base91_within.h for
// encoding, run against a capacity.
#include <cstddef>
#include <cstdint>

#include "support/kv_wchar.h"

namespace kv {

struct Base91State {
    uint32_t bitQueue;     // waiting bits, least significant first; zero above bitCount
    uint32_t bitCount;     // 0..13 between bytes (encoding), 0..7 between characters (decoding)
    int32_t pendingValue;  // decoding: digit of an open pair's first character, or -1
};

// 91 characters, a character's position being its digit value (plus a NUL);
// every other table of the coders is derived from it.
inline constexpr char Base91Alphabet[92] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,./:;<=>?@[]^_`{|}~\"";

void Base91Reset(Base91State& state) noexcept;

// Each returns the units it wrote: a step writes an even count, at most
// 2 * floor((bitCount + 8 * n) / 13) characters.
size_t Base91EncodeStep(Base91State& state, const uint8_t* input, size_t n, char* output) noexcept;
size_t Base91EncodeStepW(Base91State& state, const uint8_t* input, size_t n, WChar* output) noexcept;
// 0, 1 or 2 characters; resets the state.
size_t Base91EncodeFinish(Base91State& state, char* output) noexcept;
size_t Base91EncodeFinishW(Base91State& state, WChar* output) noexcept;

// At most floor((bitCount + 14 * pairs) / 8) bytes, pairs counting the open
// one; units above 255 in the W form are outside the alphabet. A step may
// also store into the byte just past those it reports (the next step or the
// finish writes that byte again), so its output needs one byte of room more.
size_t Base91DecodeStep(Base91State& state, const char* input, size_t n, uint8_t* output) noexcept;
size_t Base91DecodeStepW(Base91State& state, const WChar* input, size_t n, uint8_t* output) noexcept;
// 0 or 1 byte; resets the state.
size_t Base91DecodeFinish(Base91State& state, uint8_t* output) noexcept;

// A whole decoding (reset, steps, the finish) that writes only within the
// first `room` bytes and nothing at or past the count it returns: the byte
// count, or -1 when the output needs more room (the buffer then holds its
// beginning).
int32_t Base91DecodeWithin(const char* input, uint32_t n, uint8_t* output, uint32_t room) noexcept;
int32_t Base91DecodeWithinW(const WChar* input, uint32_t n, uint8_t* output, uint32_t room) noexcept;

}  // namespace kv
