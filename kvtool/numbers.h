#pragma once
// Numbers on kvtool's command line, and the largest inputs one call of an
// export can take.
#include <cstdint>
#include <string>

#include <kavrolin.h>

namespace kvtool {

// A byte value as the help writes it: decimal 0..255 (leading zeros are
// still decimal: 010 is ten) or hexadecimal after 0x or 0X, 0x00..0xFF. No
// sign, no spaces, nothing after the digits.
inline bool ParseByte(const std::wstring& text, uint8_t& byte) {
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const size_t first = hex ? 2 : 0;
    if (text.size() == first) return false;
    unsigned value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9') {
            digit = static_cast<unsigned>(c - L'0');
        } else if (hex && c >= L'a' && c <= L'f') {
            digit = static_cast<unsigned>(c - L'a' + 10);
        } else if (hex && c >= L'A' && c <= L'F') {
            digit = static_cast<unsigned>(c - L'A' + 10);
        } else {
            return false;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 255) return false;
    }
    byte = static_cast<uint8_t>(value);
    return true;
}

// KVCompress answers with a signed 32-bit length: the largest input whose
// KVCompressBound still fits one.
constexpr uint64_t CompressBound(uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 13; }
constexpr uint64_t LargestCompressInput() {
    uint64_t low = 0, high = 0x7FFFFFFF;
    while (low < high) {
        const uint64_t mid = (low + high + 1) / 2;
        if (CompressBound(mid) <= 0x7FFFFFFF) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}
constexpr uint64_t kCompressMaxInput = LargestCompressInput();

// Past this many bytes KV_BASE91_ENCODE_MAX saturates: no capacity holds
// every text.
constexpr uint64_t kEncodeMaxInput = 1744830460;
static_assert(KV_BASE91_ENCODE_MAX(kEncodeMaxInput) < 0x7FFFFFFF, "the encoder's largest input");
static_assert(KV_BASE91_ENCODE_MAX(kEncodeMaxInput + 1) == 0x7FFFFFFF, "the encoder's largest input");

}  // namespace kvtool
