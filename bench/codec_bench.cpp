// Throughput of the codec exports, each beside its baseline in the same run:
// basE91 against a plain byte-at-a-time coder written as the published one
// is (state record behind a pointer), compression against the same zlib
// calls made directly. MB/s of input, best of several rounds.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

constexpr int kRounds = 5;

double BestSeconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    return best;
}

void Row(const char* what, const char* data, size_t inputBytes, double ours, double base, const char* baseName) {
    const double mb = static_cast<double>(inputBytes) / 1e6;
    std::printf("%-10s %-8s %9.1f MB/s  %-9s %9.1f MB/s  ratio %.3f\n", what, data, mb / ours, baseName, mb / base,
                base / ours);
}

volatile int32_t g_sink;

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
    std::vector<char> text(2 * (8 * data.size() / 13) + 2);
    std::vector<uint8_t> back(data.size() * 7 / 8 * 2 + 16);
    const int32_t textCap = static_cast<int32_t>(text.size());

    int32_t written = -1;
    const double enc = BestSeconds([&] { written = api.encode(text.data(), textCap, data.data(), n); });
    if (!Check(written > 0, "encode")) return false;
    const int32_t exact = written;
    // The output length or the bound, whichever is more: below the worst
    // case, so the chunked, checked path.
    const int32_t tightText = std::max(exact, api.encodeBound(n));
    const double encExact = BestSeconds([&] { g_sink = api.encode(text.data(), tightText, data.data(), n); });
    if (!Check(g_sink == exact, "encode at a tight capacity")) return false;
    std::vector<char> plainText(text.size());
    const double encPlain = BestSeconds([&] {
        PlainState s;
        PlainInit(&s);
        size_t w = PlainEncode(&s, data.data(), data.size(), plainText.data());
        g_sink = static_cast<int32_t>(w + PlainEncodeEnd(&s, plainText.data() + w));
    });
    if (!Check(g_sink == exact && std::equal(text.begin(), text.begin() + exact, plainText.begin()),
               "encode equals baseline"))
        return false;
    Row("encode", name, data.size(), enc, encPlain, "plain");
    Row("encode=", name, data.size(), encExact, encPlain, "plain");

    const uint32_t chars = static_cast<uint32_t>(exact);
    const int32_t backCap = static_cast<int32_t>(back.size());
    const double dec = BestSeconds([&] { g_sink = api.decode(back.data(), backCap, text.data(), chars); });
    if (!Check(g_sink == static_cast<int32_t>(n) && std::equal(data.begin(), data.end(), back.begin()), "decode"))
        return false;
    // The output length or the bound, whichever is more: below the worst
    // case, so the chunked, checked path.
    const int32_t tight = std::max(static_cast<int32_t>(n), api.decodeBound(chars));
    const double decTight = BestSeconds([&] { g_sink = api.decode(back.data(), tight, text.data(), chars); });
    if (!Check(g_sink == static_cast<int32_t>(n), "decode at a tight capacity")) return false;
    const double decPlain = BestSeconds([&] {
        PlainState s;
        PlainInit(&s);
        size_t w = PlainDecode(&s, text.data(), chars, back.data());
        g_sink = static_cast<int32_t>(w + PlainDecodeEnd(&s, back.data() + w));
    });
    Row("decode", name, text.size(), dec, decPlain, "plain");
    Row("decode=", name, text.size(), decTight, decPlain, "plain");
    return true;
}

bool BenchCompression(const kvtest::CodecApi& api, const char* name, const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> packed(api.compressBound(n));
    std::vector<uint8_t> back(data.size());
    int32_t length = -1;
    const double ours = BestSeconds([&] {
        length = api.compress(packed.data(), static_cast<uint32_t>(packed.size()), data.data(), n);
    });
    if (!Check(length > 0, "compress")) return false;
    const double direct = BestSeconds([&] {
        uLongf len = static_cast<uLongf>(packed.size());
        g_sink = compress2(packed.data(), &len, data.data(), n, 9);
    });
    Row("compress", name, data.size(), ours, direct, "zlib");

    const double unOurs = BestSeconds([&] {
        g_sink = api.uncompress(back.data(), n, packed.data(), static_cast<uint32_t>(length));
    });
    if (!Check(g_sink == static_cast<int32_t>(n) && back == data, "uncompress")) return false;
    const double unDirect = BestSeconds([&] {
        uLongf len = n;
        g_sink = uncompress(back.data(), &len, packed.data(), static_cast<uLong>(length));
    });
    Row("uncompress", name, data.size(), unOurs, unDirect, "zlib");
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

    // Sizes in MiB: basE91 (default 64), compression (default 16).
    const size_t codecMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const size_t zlibMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16;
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
