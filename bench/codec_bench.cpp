// Throughput of the codec exports, each beside its baseline in the same run:
// basE91 against a plain byte-at-a-time coder written as the published one
// is (state record behind a pointer), compression against the same zlib
// calls made directly. MB/s of input, best of several rounds.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/codec_api.h"

namespace {

// ---- baseline: the published algorithm, one byte or character at a time ----
// Kept out of line as a library's coder is: the record lives behind a pointer.
#if defined(__GNUC__)
#define KV_OUT_OF_LINE __attribute__((noinline))
#else
#define KV_OUT_OF_LINE
#endif

const char kEnc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,./:;<=>?@[]^_`{|}~\"";

struct PlainState {
    unsigned long queue;
    unsigned int nbits;
    int val;
};

unsigned char g_decTable[256];

void PlainInit(PlainState* b) {
    b->queue = 0;
    b->nbits = 0;
    b->val = -1;
}

KV_OUT_OF_LINE size_t PlainEncode(PlainState* b, const void* i, size_t len, void* o) {
    const unsigned char* ib = static_cast<const unsigned char*>(i);
    unsigned char* ob = static_cast<unsigned char*>(o);
    size_t n = 0;
    while (len--) {
        b->queue |= static_cast<unsigned long>(*ib++) << b->nbits;
        b->nbits += 8;
        if (b->nbits > 13) {
            unsigned int val = b->queue & 8191;
            if (val > 88) {
                b->queue >>= 13;
                b->nbits -= 13;
            } else {
                val = b->queue & 16383;
                b->queue >>= 14;
                b->nbits -= 14;
            }
            ob[n++] = kEnc[val % 91];
            ob[n++] = kEnc[val / 91];
        }
    }
    return n;
}

KV_OUT_OF_LINE size_t PlainEncodeEnd(PlainState* b, void* o) {
    unsigned char* ob = static_cast<unsigned char*>(o);
    size_t n = 0;
    if (b->nbits) {
        ob[n++] = kEnc[b->queue % 91];
        if (b->nbits > 7 || b->queue > 90) ob[n++] = kEnc[b->queue / 91];
    }
    PlainInit(b);
    return n;
}

KV_OUT_OF_LINE size_t PlainDecode(PlainState* b, const void* i, size_t len, void* o) {
    const unsigned char* ib = static_cast<const unsigned char*>(i);
    unsigned char* ob = static_cast<unsigned char*>(o);
    size_t n = 0;
    while (len--) {
        const unsigned int d = g_decTable[*ib++];
        if (d == 91) continue;
        if (b->val == -1) {
            b->val = static_cast<int>(d);
        } else {
            b->val += static_cast<int>(d) * 91;
            b->queue |= static_cast<unsigned long>(b->val) << b->nbits;
            b->nbits += (b->val & 8191) > 88 ? 13 : 14;
            do {
                ob[n++] = static_cast<unsigned char>(b->queue);
                b->queue >>= 8;
                b->nbits -= 8;
            } while (b->nbits > 7);
            b->val = -1;
        }
    }
    return n;
}

KV_OUT_OF_LINE size_t PlainDecodeEnd(PlainState* b, void* o) {
    unsigned char* ob = static_cast<unsigned char*>(o);
    size_t n = 0;
    if (b->val != -1) ob[n++] = static_cast<unsigned char>(b->queue | static_cast<unsigned long>(b->val) << b->nbits);
    PlainInit(b);
    return n;
}

// ---- timing ----

// Best time of each run over some rounds, the runs interleaved within each
// round so that a slow moment of the machine hits all of them alike, and in
// reverse order every other round so that none always finds the caches warm.
std::vector<double> BestSeconds(const std::vector<std::function<void()>>& runs, int rounds = 5) {
    std::vector<double> best(runs.size(), 1e30);
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < runs.size(); ++k) {
            const size_t i = r % 2 ? runs.size() - 1 - k : k;
            const auto t0 = std::chrono::steady_clock::now();
            runs[i]();
            const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
            best[i] = std::min(best[i], d.count());
        }
    }
    return best;
}

void Row(const char* what, const char* data, size_t inputBytes, double ours, double base, const char* baseName) {
    const double mb = static_cast<double>(inputBytes) / 1e6;
    std::printf("%-10s %-8s %9.1f MB/s  %-9s %9.1f MB/s  ratio %.3f\n", what, data, mb / ours, baseName, mb / base,
                base / ours);
}

bool Check(bool ok, const char* what) {
    if (!ok) std::printf("FAILED: %s\n", what);
    return ok;
}

// ---- data ----

std::vector<uint8_t> Random(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(91);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> TextLike(size_t n) {
    static const char* const words[] = {"the ",    "quick ",  "brown ", "fox ",   "jumps ", "over ",
                                        "lazy ",   "dog, ",   "and ",   "then ",  "runs ",  "away.\n",
                                        "value = ", "42; ",   "return ", "if (x) ", "{ y++; } ", "// note\n"};
    std::vector<uint8_t> v;
    v.reserve(n);
    std::mt19937 rng(7);
    while (v.size() < n) {
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        for (; *w && v.size() < n; ++w) v.push_back(static_cast<uint8_t>(*w));
    }
    return v;
}

bool BenchBase91(const kvtest::CodecApi& api, const char* name, const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    // Room for the worst case, touched beforehand so no run pays for first use.
    std::vector<char> text(2 * (8 * data.size() / 13) + 2, 'x');
    std::vector<char> plainText(text.size(), 'x');
    std::vector<uint8_t> back(data.size() * 7 / 8 * 2 + 16, 1);
    const int32_t textCap = static_cast<int32_t>(text.size());

    const int32_t exact = api.encode(text.data(), textCap, data.data(), n);
    if (!Check(exact > 0, "encode")) return false;
    // The output length or the bound, whichever is more: below the worst
    // case, so the chunked, checked path.
    const int32_t tightText = std::max(exact, api.encodeBound(n));
    int32_t ours = -1, tight = -1, plain = -1;
    const auto enc = BestSeconds({
        [&] { ours = api.encode(text.data(), textCap, data.data(), n); },
        [&] { tight = api.encode(text.data(), tightText, data.data(), n); },
        [&] {
            PlainState s;
            PlainInit(&s);
            const size_t w = PlainEncode(&s, data.data(), data.size(), plainText.data());
            plain = static_cast<int32_t>(w + PlainEncodeEnd(&s, plainText.data() + w));
        },
    });
    if (!Check(ours == exact && tight == exact && plain == exact &&
                   std::equal(text.begin(), text.begin() + exact, plainText.begin()),
               "encode equals baseline"))
        return false;
    Row("encode", name, data.size(), enc[0], enc[2], "plain");
    Row("encode=", name, data.size(), enc[1], enc[2], "plain");

    const uint32_t chars = static_cast<uint32_t>(exact);
    const int32_t backCap = static_cast<int32_t>(back.size());
    const int32_t tightBytes = std::max(static_cast<int32_t>(n), api.decodeBound(chars));
    const auto dec = BestSeconds({
        [&] { ours = api.decode(back.data(), backCap, text.data(), chars); },
        [&] { tight = api.decode(back.data(), tightBytes, text.data(), chars); },
        [&] {
            PlainState s;
            PlainInit(&s);
            const size_t w = PlainDecode(&s, text.data(), chars, back.data());
            plain = static_cast<int32_t>(w + PlainDecodeEnd(&s, back.data() + w));
        },
    });
    if (!Check(ours == static_cast<int32_t>(n) && tight == ours && plain == ours &&
                   std::equal(data.begin(), data.end(), back.begin()),
               "decode"))
        return false;
    Row("decode", name, chars, dec[0], dec[2], "plain");
    Row("decode=", name, chars, dec[1], dec[2], "plain");
    return true;
}

// The two sides make the same zlib call: more rounds to see through noise.
constexpr int kZlibRounds = 9;

bool BenchCompression(const kvtest::CodecApi& api, const char* name, const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> packed(api.compressBound(n), 1);
    std::vector<uint8_t> back(data.size(), 1);
    const uint32_t room = static_cast<uint32_t>(packed.size());
    int32_t length = -1;
    int status = Z_OK;
    const auto comp = BestSeconds({
        [&] { length = api.compress(packed.data(), room, data.data(), n); },
        [&] {
            uLongf len = room;
            status = compress2(packed.data(), &len, data.data(), n, 9);
        },
    }, kZlibRounds);
    if (!Check(length > 0 && status == Z_OK, "compress")) return false;
    Row("compress", name, data.size(), comp[0], comp[1], "zlib");

    int32_t got = -1;
    const auto uncomp = BestSeconds({
        [&] { got = api.uncompress(back.data(), n, packed.data(), static_cast<uint32_t>(length)); },
        [&] {
            uLongf len = n;
            status = uncompress(back.data(), &len, packed.data(), static_cast<uLong>(length));
        },
    }, kZlibRounds);
    if (!Check(got == static_cast<int32_t>(n) && status == Z_OK && back == data, "uncompress")) return false;
    Row("uncompress", name, data.size(), uncomp[0], uncomp[1], "zlib");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto& api = kvtest::Codec();
    if (!api.complete()) {
        std::printf("the codec exports are not available\n");
        return 1;
    }
    std::memset(g_decTable, 91, sizeof g_decTable);
    for (int v = 0; v < 91; ++v) g_decTable[static_cast<unsigned char>(kEnc[v])] = static_cast<unsigned char>(v);

    // Sizes in MiB: basE91 (default 64), compression (default 8).
    const size_t codecMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const size_t zlibMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    std::printf("ratio = baseline time / export time (above 1: the export is faster)\n");
    std::printf("encode= / decode=: capacity below the worst case (the output length, at least the bound)\n");
    const size_t size = codecMiB << 20;
    bool ok = BenchBase91(api, "random", Random(size));
    ok = BenchBase91(api, "all-00", std::vector<uint8_t>(size, 0x00)) && ok;
    ok = BenchBase91(api, "all-FF", std::vector<uint8_t>(size, 0xFF)) && ok;
    ok = BenchCompression(api, "random", Random(zlibMiB << 20)) && ok;
    ok = BenchCompression(api, "text", TextLike(zlibMiB << 20)) && ok;
    return ok ? 0 : 1;
}
