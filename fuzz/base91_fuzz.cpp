// basE91 coders under small capacities, at every instruction-set level the
// processor has and at their own choice. The first byte picks a capacity of
// 0..255 and the rest is the input; the output buffer is an exact heap block
// so ASan sees any write past the capacity. Oracle: the scalar core run
// unchecked into ample room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/base91.h"
#include "codec/base91_simd.h"
#include "kavrolin.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

// Result a capacity-checked call must give: the unchecked output's length if
// it fits and the bound passes, else -1 (and only a prefix written).
template <class Out>
void CheckCall(int32_t got, int32_t capacity, int32_t bound, const std::vector<Out>& full, const Out* out) {
    const int32_t length = static_cast<int32_t>(full.size());
    const bool fits = capacity >= bound && length <= capacity;
    Require(got == (fits ? length : -1));
    if (fits && !full.empty()) Require(std::memcmp(out, full.data(), full.size() * sizeof(Out)) == 0);
}

// After a refused encoding the zero-filled buffer holds the text's beginning
// (the alphabet has no NUL, so the written part is the non-zero prefix).
template <class Out>
void CheckBeginning(const std::vector<Out>& dest, const std::vector<Out>& full) {
    size_t k = 0;
    while (k < dest.size() && dest[k] != 0) ++k;
    Require(k <= full.size() && std::equal(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(k), full.begin()));
}

std::vector<uint8_t> DecodeAll(const char* text, size_t n) {
    kv::Base91State s;
    kv::Base91Reset(s);
    std::vector<uint8_t> out(static_cast<size_t>(KV_BASE91_DECODE_MAX(n)));
    size_t w = kv::Base91DecodeStep(s, text, n, out.data());
    w += kv::Base91DecodeFinish(s, out.data() + w);
    out.resize(w);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t capacity = data[0];
    const uint8_t* in = data + 1;
    const uint32_t n = static_cast<uint32_t>(size - 1);
    std::vector<uint8_t> dest(static_cast<size_t>(capacity));  // exact: ASan guards the end

    // The oracles from the scalar coder: the input decoded as 8-bit text and
    // as 16-bit units (byte pairs), and encoded with ample room.
    kv::Base91LimitIsa(kv::Base91Isa::kScalar);
    const char* text = reinterpret_cast<const char*>(in);
    const std::vector<uint8_t> full = DecodeAll(text, n);
    std::vector<KVWCHAR> wide(n / 2);
    if (!wide.empty()) std::memcpy(wide.data(), in, wide.size() * sizeof(KVWCHAR));
    std::vector<char> narrowed;  // units above 255 are skipped: drop them
    for (KVWCHAR u : wide) {
        if (u <= 0xFF) narrowed.push_back(static_cast<char>(u));
    }
    const std::vector<uint8_t> fullW = DecodeAll(narrowed.data(), narrowed.size());
    const uint32_t units = static_cast<uint32_t>(wide.size());
    std::vector<char> room(static_cast<size_t>(KV_BASE91_ENCODE_MAX(n)));
    const int32_t length = KVbasE91Encode(room.data(), static_cast<int32_t>(room.size()), in, n);
    Require(length >= 0);
    const std::vector<char> encoded(room.begin(), room.begin() + length);
    const std::vector<KVWCHAR> encodedW(encoded.begin(), encoded.end());

    // Every level the processor has against them, then the coders' own
    // choice: small capacity, then a round trip with ample room.
    for (int level = 0; level <= kv::kBase91IsaCount; ++level) {
        const auto isa = level == kv::kBase91IsaCount ? kv::Base91Isa::kAutomatic : static_cast<kv::Base91Isa>(level);
        if (level > 0 && level < kv::kBase91IsaCount && !kv::Base91KernelsFor(isa)) continue;
        kv::Base91LimitIsa(isa);
        CheckCall(KVbasE91Decode(dest.data(), capacity, text, n), capacity, KVbasE91DecodeBound(n), full, dest.data());
        CheckCall(KVbasE91DecodeW(dest.data(), capacity, wide.data(), units), capacity, KVbasE91DecodeBound(units),
                  fullW, dest.data());

        std::vector<char> again(room.size());
        Require(KVbasE91Encode(again.data(), static_cast<int32_t>(again.size()), in, n) == length &&
                std::equal(encoded.begin(), encoded.end(), again.begin()));
        std::vector<char> small(static_cast<size_t>(capacity));
        CheckCall(KVbasE91Encode(small.data(), capacity, in, n), capacity, KVbasE91EncodeBound(n), encoded,
                  small.data());
        std::vector<KVWCHAR> smallW(static_cast<size_t>(capacity));
        CheckCall(KVbasE91EncodeW(smallW.data(), capacity, in, n), capacity, KVbasE91EncodeBound(n), encodedW,
                  smallW.data());
        CheckBeginning(small, encoded);
        CheckBeginning(smallW, encodedW);

        std::vector<uint8_t> back(static_cast<size_t>(KV_BASE91_DECODE_MAX(encoded.size())));
        const int32_t got = KVbasE91Decode(back.data(), static_cast<int32_t>(back.size()), encoded.data(),
                                           static_cast<uint32_t>(encoded.size()));
        Require(got == static_cast<int32_t>(n) && (n == 0 || std::memcmp(back.data(), in, n) == 0));
    }
    kv::Base91LimitIsa(kv::Base91Isa::kAutomatic);
    return 0;
}
