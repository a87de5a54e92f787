#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <kavrolin.h>

#include "commands.h"
#include "file_io.h"

namespace kvtool {
namespace {

// Runs one coder over the whole input. The bound is what the coder demands,
// but a few inputs need more room than it (long runs of FF, say): after a -1
// the call is repeated once with room for the largest possible output.
template <typename Unit, typename Coder>
bool CodeAll(int32_t bound, uint64_t largest, Coder coder, std::vector<Unit>& out) {
    for (const uint64_t capacity : {static_cast<uint64_t>(bound), std::max<uint64_t>(bound, largest)}) {
        if (capacity > kMaxLength / sizeof(Unit)) {
            std::fprintf(stderr, "kvtool: the input is too large to code in one call\n");
            return false;
        }
        out.resize(static_cast<size_t>(capacity));
        const int32_t written = coder(out.data(), static_cast<int32_t>(capacity));
        if (written >= 0) {
            out.resize(static_cast<size_t>(written));
            return true;
        }
    }
    std::fprintf(stderr, "kvtool: the coder failed (-1)\n");
    return false;
}

// Encoding writes 2 characters per group of 13 or 14 bits, at most 2 more at
// the end; decoding yields at most 14 bits per pair of characters, 1 byte more
// at the end.
uint64_t LargestText(uint64_t bytes) { return 2 * (8 * bytes / 13) + 2; }
uint64_t LargestData(uint64_t chars) { return 7 * chars / 8 + 1; }

int Encode(const Library& dll, bool utf16, const std::vector<uint8_t>& in, const std::wstring& out_name) {
    decltype(&KVbasE91EncodeBound) bound;
    if (!dll.Bind("KVbasE91EncodeBound", bound)) return 1;
    const uint32_t n = static_cast<uint32_t>(in.size());
    const uint64_t largest = LargestText(n);
    if (utf16) {
        decltype(&KVbasE91EncodeW) encode;
        std::vector<KVWCHAR> text;
        if (!dll.Bind("KVbasE91EncodeW", encode) ||
            !CodeAll(bound(n), largest, [&](KVWCHAR* d, int32_t c) { return encode(d, c, in.data(), n); }, text)) {
            return 1;
        }
        return WriteAll(out_name, text.data(), text.size() * sizeof(KVWCHAR)) ? 0 : 1;
    }
    decltype(&KVbasE91Encode) encode;
    std::vector<char> text;
    if (!dll.Bind("KVbasE91Encode", encode) ||
        !CodeAll(bound(n), largest, [&](char* d, int32_t c) { return encode(d, c, in.data(), n); }, text)) {
        return 1;
    }
    return WriteAll(out_name, text.data(), text.size()) ? 0 : 1;
}

int Decode(const Library& dll, bool utf16, const std::vector<uint8_t>& in, const std::wstring& out_name) {
    decltype(&KVbasE91DecodeBound) bound;
    if (!dll.Bind("KVbasE91DecodeBound", bound)) return 1;
    std::vector<uint8_t> data;
    if (utf16) {
        if (in.size() % 2 != 0) {
            std::fprintf(stderr, "kvtool: UTF-16 text with an odd number of bytes\n");
            return 1;
        }
        std::vector<KVWCHAR> text(in.size() / 2);
        if (!in.empty()) std::memcpy(text.data(), in.data(), in.size());
        const uint32_t n = static_cast<uint32_t>(text.size());
        decltype(&KVbasE91DecodeW) decode;
        if (!dll.Bind("KVbasE91DecodeW", decode) ||
            !CodeAll(bound(n), LargestData(n),
                     [&](uint8_t* d, int32_t c) { return decode(d, c, text.data(), n); }, data)) {
            return 1;
        }
    } else {
        const uint32_t n = static_cast<uint32_t>(in.size());
        const auto* text = reinterpret_cast<const char*>(in.data());
        decltype(&KVbasE91Decode) decode;
        if (!dll.Bind("KVbasE91Decode", decode) ||
            !CodeAll(bound(n), LargestData(n), [&](uint8_t* d, int32_t c) { return decode(d, c, text, n); },
                     data)) {
            return 1;
        }
    }
    return WriteAll(out_name, data.data(), data.size()) ? 0 : 1;
}

}  // namespace

int RunBase91(const Library& dll, const Args& args) {
    Args rest = args;
    const auto flag = std::find(rest.begin(), rest.end(), L"--utf16");
    const bool utf16 = flag != rest.end();
    if (utf16) rest.erase(flag);
    if (rest.empty() || rest.size() > 3 || (rest[0] != L"encode" && rest[0] != L"decode")) return Usage();
    const std::wstring in_name = rest.size() > 1 ? rest[1] : L"-";
    const std::wstring out_name = rest.size() > 2 ? rest[2] : L"-";

    std::vector<uint8_t> in;
    if (!ReadAll(in_name, in)) return 1;
    return rest[0] == L"encode" ? Encode(dll, utf16, in, out_name) : Decode(dll, utf16, in, out_name);
}

}  // namespace kvtool
