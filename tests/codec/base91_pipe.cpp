// Line filter over the basE91 exports for the interoperability script:
// "encode" reads hex lines and writes one basE91 text per line, "decode"
// reads basE91 lines (other characters allowed) and writes hex. Each line
// also goes through the W form, which must agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "kavrolin.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

bool EncodeLine(const std::string& line) {
    const std::vector<uint8_t> data = FromHex(line);
    const uint32_t n = static_cast<uint32_t>(data.size());
    const int32_t room = KVbasE91EncodeBound(n) + static_cast<int32_t>(n / 64) + 8;  // past the worst case
    std::string text(static_cast<size_t>(room), '\0');
    std::vector<KVWCHAR> wide(static_cast<size_t>(room));
    const int32_t w = KVbasE91Encode(&text[0], room, data.data(), n);
    if (w < 0 || KVbasE91EncodeW(wide.data(), room, data.data(), n) != w) return false;
    for (int32_t i = 0; i < w; ++i) {
        if (wide[static_cast<size_t>(i)] != static_cast<uint8_t>(text[static_cast<size_t>(i)])) return false;
    }
    std::cout << text.substr(0, static_cast<size_t>(w)) << '\n';
    return true;
}

bool DecodeLine(const std::string& line) {
    const uint32_t n = static_cast<uint32_t>(line.size());
    const int32_t room = static_cast<int32_t>(7 * n / 8 + 4);  // past the worst case
    std::vector<uint8_t> bytes(static_cast<size_t>(room)), bytesW(static_cast<size_t>(room));
    const std::vector<KVWCHAR> wide(line.begin(), line.end());
    const int32_t w = KVbasE91Decode(bytes.data(), room, line.data(), n);
    if (w < 0 || KVbasE91DecodeW(bytesW.data(), room, wide.data(), n) != w) return false;
    if (!std::equal(bytes.begin(), bytes.begin() + w, bytesW.begin())) return false;
    std::cout << ToHex(bytes.data(), static_cast<size_t>(w)) << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "encode" && mode != "decode") {
        std::fprintf(stderr, "usage: %s encode|decode < lines\n", argv[0]);
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!(mode == "encode" ? EncodeLine(line) : DecodeLine(line))) {
            std::fprintf(stderr, "the W form disagrees or a call failed\n");
            return 1;
        }
    }
    return 0;
}
