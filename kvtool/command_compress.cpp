#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include <kavrolin.h>

#include "commands.h"
#include "file_io.h"

namespace kvtool {
namespace {

// RFC 1950 header: deflate with a window of at most 32 KiB, a header check
// that divides by 31, and no preset dictionary (which KVUncompress refuses).
bool LooksLikeZlib(const std::vector<uint8_t>& s) {
    return s.size() >= 2 && (s[0] & 0x0F) == 8 && (s[0] >> 4) <= 7 &&
           ((s[0] << 8) | s[1]) % 31 == 0 && (s[1] & 0x20) == 0;
}

// deflate expands by at most about 1032 : 1.
constexpr uint64_t kLargestRatio = 1032;

}  // namespace

int RunCompress(const Library& dll, const Args& args) {
    if (args.size() != 2) return Usage();
    decltype(&KVCompressBound) bound;
    decltype(&KVCompress) compress;
    if (!dll.Bind("KVCompressBound", bound) || !dll.Bind("KVCompress", compress)) return 1;

    std::vector<uint8_t> in;
    if (!ReadAll(args[0], in)) return 1;
    const uint32_t n = static_cast<uint32_t>(in.size());
    const uint32_t capacity = bound(n);
    if (capacity < n || capacity > kMaxLength) {
        std::fprintf(stderr, "kvtool: %ls is too large to compress in one call\n", args[0].c_str());
        return 1;
    }
    std::vector<uint8_t> out(capacity);
    const int32_t written = compress(out.data(), capacity, in.data(), n);
    if (written < 0) {
        std::fprintf(stderr, "kvtool: compression of %ls failed (-1)\n", args[0].c_str());
        return 1;
    }
    return WriteAll(args[1], out.data(), static_cast<size_t>(written)) ? 0 : 1;
}

int RunUncompress(const Library& dll, const Args& args) {
    if (args.size() != 2) return Usage();
    decltype(&KVUncompress) uncompress;
    if (!dll.Bind("KVUncompress", uncompress)) return 1;

    std::vector<uint8_t> in;
    if (!ReadAll(args[0], in)) return 1;
    if (!LooksLikeZlib(in)) {
        std::fprintf(stderr, "kvtool: %ls is not a zlib stream\n", args[0].c_str());
        return 1;
    }
    // The stream does not say how long its data is, and -1 does not tell
    // "too small" from "damaged": grow the room and retry until the largest
    // size the stream could expand to has been tried.
    const uint32_t n = static_cast<uint32_t>(in.size());
    const uint64_t largest = std::min<uint64_t>(kLargestRatio * n + 1024, kMaxLength);
    uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(4 * uint64_t{n}, 65536), largest);
    for (;;) {
        std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
        if (!out) {
            std::fprintf(stderr, "kvtool: %ls: out of memory at %llu bytes of output\n", args[0].c_str(),
                         static_cast<unsigned long long>(capacity));
            return 1;
        }
        const int32_t written = uncompress(out.get(), static_cast<uint32_t>(capacity), in.data(), n);
        if (written >= 0) return WriteAll(args[1], out.get(), static_cast<size_t>(written)) ? 0 : 1;
        if (capacity >= largest) break;
        capacity = std::min(2 * capacity, largest);
    }
    std::fprintf(stderr, "kvtool: %ls is not a valid zlib stream (damaged, truncated or needs a dictionary)\n",
                 args[0].c_str());
    return 1;
}

}  // namespace kvtool
