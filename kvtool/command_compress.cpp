#include <algorithm>
#include <cstdint>

#include <kavrolin.h>

#include "commands.h"
#include "file_io.h"
#include "numbers.h"

namespace kvtool {
namespace {

// RFC 1950 header: deflate with a window of at most 32 KiB, a header check
// that divides by 31, and no preset dictionary (which KVUncompress refuses).
bool LooksLikeZlib(const Buffer& s) {
    const uint8_t* b = s.data();
    return s.size() >= 2 && (b[0] & 0x0F) == 8 && (b[0] >> 4) <= 7 && ((b[0] << 8) | b[1]) % 31 == 0 &&
           (b[1] & 0x20) == 0;
}

// deflate expands by at most about 1032 : 1.
constexpr uint64_t kLargestRatio = 1032;

}  // namespace

int RunCompress(const Library& dll, const Args& args, const Options&) {
    decltype(&KVCompressBound) bound;
    decltype(&KVCompress) compress;
    if (!dll.Bind("KVCompressBound", bound) || !dll.Bind("KVCompress", compress)) return kExitError;

    Buffer in;
    if (!ReadAll(args[0], kCompressMaxInput, L"compress", in)) return kExitError;
    const auto n = static_cast<uint32_t>(in.size());
    const uint32_t capacity = bound(n);
    Buffer out;
    if (!AllocateOrSay(out, capacity, L"the zlib stream")) return kExitError;
    const int32_t written = compress(out.data(), capacity, in.data(), n);
    if (written < 0) return Fail(L"compression of " + Shown(args[0], L"stdin") + L" failed (-1)");
    return WriteAll(args[1], out.data(), static_cast<uint32_t>(written)) ? kExitDone : kExitError;
}

int RunUncompress(const Library& dll, const Args& args, const Options&) {
    decltype(&KVUncompress) uncompress;
    if (!dll.Bind("KVUncompress", uncompress)) return kExitError;

    Buffer in;
    if (!ReadAll(args[0], kMaxLength, L"uncompress", in)) return kExitError;
    const std::wstring shown = Shown(args[0], L"stdin");
    if (!LooksLikeZlib(in)) return Fail(shown + L" is not a zlib stream");
    // The stream does not say how long its data is, and -1 does not tell
    // "too small" from "damaged": grow the room and retry until the largest
    // size the stream could expand to (or one call's limit) has been tried.
    // A first guess the process cannot hold (a 32-bit one has little address
    // space) is no answer either: the room then lies between the largest
    // that was too small and the smallest that could not be had, and is
    // halved between them until it is had or the two are within kFinest.
    const auto n = static_cast<uint32_t>(in.size());
    const uint64_t largest = std::min<uint64_t>(kLargestRatio * n + 1024, kMaxLength);
    uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(4 * uint64_t{n}, 65536), largest);
    uint64_t too_small = 0;              // room the data did not fit in
    uint64_t unavailable = largest + 1;  // room the process could not have
    constexpr uint64_t kFinest = 1u << 20;
    for (;;) {
        uint64_t next = capacity;
        Buffer out;
        if (out.Allocate(capacity)) {
            const int32_t written = uncompress(out.data(), static_cast<uint32_t>(capacity), in.data(), n);
            if (written >= 0) {
                return WriteAll(args[1], out.data(), static_cast<uint32_t>(written)) ? kExitDone : kExitError;
            }
            too_small = capacity;
            if (capacity >= largest) break;
            next = std::min(2 * capacity, largest);
        } else {
            unavailable = capacity;
        }
        if (next >= unavailable) {
            if (unavailable - too_small <= kFinest) {
                return Fail(L"out of memory: cannot hold the " + std::to_wstring(unavailable) +
                            L" bytes of output of " + shown +
                            (too_small ? L" (" + std::to_wstring(too_small) + L" did not hold its data)" : L""));
            }
            next = too_small + (unavailable - too_small) / 2;
        }
        capacity = next;
    }
    if (largest == kMaxLength) {
        return Fail(shown + L" is not a valid zlib stream, or its data is larger than one call can give (" +
                    std::to_wstring(kMaxLength) + L" bytes)");
    }
    return Fail(shown + L" is not a valid zlib stream (damaged, truncated or needs a dictionary)");
}

}  // namespace kvtool
