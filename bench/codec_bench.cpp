// Throughput of the codec exports, each beside its baselines in the same
// run: basE91 against a plain byte-at-a-time coder written as the published
// one is (state record behind a pointer) and against memcpy of the same
// input, compression against the same zlib calls made directly. MB/s of
// input, best of several rounds; basE91 at 64 B, 1 KiB and the whole size,
// with ample room and at the bound, for random, text, all-zero and mixed
// data (every eighth byte zero: many 14-bit groups).
//
//   codec_bench [basE91 MiB (32)] [zlib MiB (8)] [other.dll ...]
//
// The exports as a host gets them (KavrolinMisc.dll under Windows, the
// objects natively) and the codec objects at each instruction-set level the
// processor has, forced through the objects' test hook. Under Windows every
// further DLL named (another build of KavrolinMisc under another file name)
// is timed in the same rounds.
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

#include "codec/base91_simd.h"
#include "codec/codec_api.h"
#include "codec/base91_isa_names.h"
#include "codec/random_bytes.h"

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

std::vector<uint8_t> Random(size_t n) { return kvtest::RandomBytes(n, 91); }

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

// ---- basE91 ----

// A coder DLL (or the linked objects) under a label; for the linked objects
// the instruction-set level set before each of its runs.
constexpr int kNoLevel = -2;
struct Subject {
    std::string label;
    kvtest::CodecApi api;
    int level = kNoLevel;   // kv::Base91Isa, for the linked objects
    bool tight = true;      // also timed at the tightest room
};

// A run of one subject: its level set first (one store, outside the calls).
template <class F>
std::function<void()> AtLevel(const Subject& s, F f) {
    if (s.level == kNoLevel) return f;
    const int level = s.level;
    return [level, f] {
        kv::Base91LimitIsa(static_cast<kv::Base91Isa>(level));
        f();
    };
}
template <class F>
std::function<bool()> CheckAtLevel(const Subject& s, F f) {
    if (s.level == kNoLevel) return f;
    const int level = s.level;
    return [level, f] {
        kv::Base91LimitIsa(static_cast<kv::Base91Isa>(level));
        return f();
    };
}

// Pieces of `size` bytes one after another, each coded by a call of its own
// into a region of its own (so a small input is timed over many calls, as a
// host making them would), with the texts the baseline writes for them.
struct Pieces {
    size_t size = 0, count = 0;
    size_t textStride = 0, byteStride = 0;  // room for any output of a piece
    const uint8_t* data = nullptr;  // the caller's bytes
    std::vector<char> text;       // baseline's encoding of each piece
    std::vector<KVWCHAR> wide;    // the same widened, for the 16-bit decoder
    std::vector<uint32_t> chars;  // text length of each piece
    // The tightest room each call accepts (the output length, at least the
    // bound), worked out before the timing.
    std::vector<int32_t> tightText, tightBytes;
};

Pieces MakePieces(const kvtest::CodecApi& api, const std::vector<uint8_t>& data, size_t size) {
    Pieces p;
    p.size = size;
    p.count = data.size() / size;
    // The worst case, or the bound where that is more (small inputs).
    p.textStride = std::max(2 * (8 * size / 13) + 2, size * 5 / 4 + 4);
    p.byteStride = std::max(7 * p.textStride / 8 + 1, p.textStride * 5 / 6 + 3);
    p.data = data.data();
    p.text.assign(p.count * p.textStride, 'x');
    p.chars.resize(p.count);
    for (size_t i = 0; i < p.count; ++i) {
        PlainState s;
        PlainInit(&s);
        char* t = &p.text[i * p.textStride];
        const size_t w = PlainEncode(&s, &p.data[i * size], size, t);
        p.chars[i] = static_cast<uint32_t>(w + PlainEncodeEnd(&s, t + w));
    }
    p.wide.assign(p.text.begin(), p.text.end());
    for (size_t i = 0; i < p.count; ++i) {
        p.tightText.push_back(std::max(static_cast<int32_t>(p.chars[i]), api.encodeBound(static_cast<uint32_t>(size))));
        p.tightBytes.push_back(std::max(static_cast<int32_t>(size), api.decodeBound(p.chars[i])));
    }
    return p;
}

// The runs of one direction for every subject: ample room (the worst case)
// and the tightest room a call accepts (the output length, at least the
// bound: below the worst case, so the chunked, checked path); 8-bit and
// 16-bit text. Each returns false when an output differs from the baseline.
struct Variant {
    std::string name;
    std::function<void()> run;
    std::function<bool()> check;
    int input = 0;  // its input for the memcpy ratio: 0 bytes, 1 text, 2 16-bit text
};

std::vector<Variant> EncodeVariants(const std::vector<Subject>& subjects, const Pieces& p, std::vector<char>& out,
                                    std::vector<KVWCHAR>& outW) {
    std::vector<Variant> v;
    const uint32_t n = static_cast<uint32_t>(p.size);
    for (const Subject& s : subjects) {
        std::vector<Variant> narrow, wide;  // listed narrow then wide
        const auto& api = s.api;
        for (int tight = 0; tight < (s.tight ? 2 : 1); ++tight) {
            const auto room = [&p, tight](size_t i) {
                return tight ? p.tightText[i] : static_cast<int32_t>(p.textStride);
            };
            const std::string suffix = (tight ? "=" : "") + s.label;
            narrow.push_back({"encode" + suffix,
                         AtLevel(s, [&api, &p, &out, room, n] {
                             for (size_t i = 0; i < p.count; ++i)
                                 api.encode(&out[i * p.textStride], room(i), &p.data[i * p.size], n);
                         }),
                         CheckAtLevel(s, [&api, &p, &out, room, n] {
                             for (size_t i = 0; i < p.count; ++i) {
                                 char* t = &out[i * p.textStride];
                                 if (api.encode(t, room(i), &p.data[i * p.size], n) != static_cast<int32_t>(p.chars[i]) ||
                                     !std::equal(t, t + p.chars[i], &p.text[i * p.textStride]))
                                     return false;
                             }
                             return true;
                         }), 0});
            wide.push_back({"encodeW" + suffix,
                         AtLevel(s, [&api, &p, &outW, room, n] {
                             for (size_t i = 0; i < p.count; ++i)
                                 api.encodeW(&outW[i * p.textStride], room(i), &p.data[i * p.size], n);
                         }),
                         CheckAtLevel(s, [&api, &p, &outW, room, n] {
                             for (size_t i = 0; i < p.count; ++i) {
                                 KVWCHAR* t = &outW[i * p.textStride];
                                 if (api.encodeW(t, room(i), &p.data[i * p.size], n) != static_cast<int32_t>(p.chars[i]) ||
                                     !std::equal(t, t + p.chars[i], &p.wide[i * p.textStride]))
                                     return false;
                             }
                             return true;
                         }), 0});
        }
        v.insert(v.end(), narrow.begin(), narrow.end());
        v.insert(v.end(), wide.begin(), wide.end());
    }
    return v;
}

std::vector<Variant> DecodeVariants(const std::vector<Subject>& subjects, const Pieces& p, std::vector<uint8_t>& out) {
    std::vector<Variant> v;
    const int32_t n = static_cast<int32_t>(p.size);
    for (const Subject& s : subjects) {
        std::vector<Variant> narrow, wide;  // listed narrow then wide
        const auto& api = s.api;
        for (int tight = 0; tight < (s.tight ? 2 : 1); ++tight) {
            const auto room = [&p, tight](size_t i) {
                return tight ? p.tightBytes[i] : static_cast<int32_t>(p.byteStride);
            };
            const std::string suffix = (tight ? "=" : "") + s.label;
            const auto same = [&p, &out, n](size_t i, int32_t got) {
                const uint8_t* b = &out[i * p.byteStride];
                return got == n && std::equal(b, b + n, &p.data[i * p.size]);
            };
            narrow.push_back({"decode" + suffix,
                         AtLevel(s, [&api, &p, &out, room] {
                             for (size_t i = 0; i < p.count; ++i)
                                 api.decode(&out[i * p.byteStride], room(i), &p.text[i * p.textStride], p.chars[i]);
                         }),
                         CheckAtLevel(s, [&api, &p, &out, room, same] {
                             for (size_t i = 0; i < p.count; ++i) {
                                 if (!same(i, api.decode(&out[i * p.byteStride], room(i), &p.text[i * p.textStride],
                                                         p.chars[i])))
                                     return false;
                             }
                             return true;
                         }), 1});
            wide.push_back({"decodeW" + suffix,
                         AtLevel(s, [&api, &p, &out, room] {
                             for (size_t i = 0; i < p.count; ++i)
                                 api.decodeW(&out[i * p.byteStride], room(i), &p.wide[i * p.textStride], p.chars[i]);
                         }),
                         CheckAtLevel(s, [&api, &p, &out, room, same] {
                             for (size_t i = 0; i < p.count; ++i) {
                                 if (!same(i, api.decodeW(&out[i * p.byteStride], room(i), &p.wide[i * p.textStride],
                                                          p.chars[i])))
                                     return false;
                             }
                             return true;
                         }), 2});
        }
        v.insert(v.end(), narrow.begin(), narrow.end());
        v.insert(v.end(), wide.begin(), wide.end());
    }
    return v;
}

// One cell: MB/s of input (bytes encoded, characters decoded) and, for the
// exports, the speed-up over the baseline.
struct Cell {
    double mbs = 0, ratio = 0, copies = 0;  // copies: time over memcpy of the same input
};

// Times every variant of both directions on the pieces; first the baselines
// of each direction (plain coder, memcpy of each input kind), then the
// variants in the order they were made.
bool TimePieces(const std::vector<Subject>& subjects, const Pieces& p, int rounds, std::vector<std::string>& names,
                std::vector<Cell>& cells) {
    std::vector<char> out(p.text.size(), 'x');
    std::vector<KVWCHAR> outW(p.text.size(), 'x');
    std::vector<uint8_t> back(p.count * p.byteStride, 1);
    std::vector<KVWCHAR> copy(p.text.size(), 'x');  // room for every memcpy below
    size_t textChars = 0;
    for (uint32_t c : p.chars) textChars += c;
    const double bytesMB = static_cast<double>(p.count * p.size) / 1e6, charsMB = static_cast<double>(textChars) / 1e6;

    for (int direction = 0; direction < 2; ++direction) {
        std::vector<Variant> v = direction == 0 ? EncodeVariants(subjects, p, out, outW) : DecodeVariants(subjects, p, back);
        const Variant plain{direction == 0 ? "plain enc" : "plain dec",
                            [&p, &out, &back, direction] {
                                for (size_t i = 0; i < p.count; ++i) {
                                    PlainState s;
                                    PlainInit(&s);
                                    if (direction == 0) {
                                        char* t = &out[i * p.textStride];
                                        PlainEncodeEnd(&s, t + PlainEncode(&s, &p.data[i * p.size], p.size, t));
                                    } else {
                                        uint8_t* b = &back[i * p.byteStride];
                                        PlainDecodeEnd(&s, b + PlainDecode(&s, &p.text[i * p.textStride], p.chars[i], b));
                                    }
                                }
                            },
                            [] { return true; }};
        // memcpy of each input, piece by piece as the coders take them.
        std::vector<Variant> copies;
        if (direction == 0) {
            copies.push_back({"memcpy bytes", [&p, &copy] {
                                  for (size_t i = 0; i < p.count; ++i)
                                      std::memcpy(&copy[i * p.textStride], &p.data[i * p.size], p.size);
                              },
                              [] { return true; }, 0});
        } else {
            copies.push_back({"memcpy text", [&p, &copy] {
                                  for (size_t i = 0; i < p.count; ++i)
                                      std::memcpy(&copy[i * p.textStride], &p.text[i * p.textStride], p.chars[i]);
                              },
                              [] { return true; }, 1});
            copies.push_back({"memcpy textW", [&p, &copy] {
                                  for (size_t i = 0; i < p.count; ++i)
                                      std::memcpy(&copy[i * p.textStride], &p.wide[i * p.textStride],
                                                  p.chars[i] * sizeof(KVWCHAR));
                              },
                              [] { return true; }, 2});
        }
        v.insert(v.begin(), copies.begin(), copies.end());
        v.insert(v.begin(), plain);
        std::vector<std::function<void()>> runs;
        for (const Variant& x : v) runs.push_back(x.run);
        const std::vector<double> t = BestSeconds(runs, rounds);
        const double mb = direction == 0 ? bytesMB : charsMB;
        for (size_t i = 0; i < v.size(); ++i) {
            if (!Check(v[i].check(), v[i].name.c_str())) return false;
            names.push_back(v[i].name);
            const double copyTime = t[1 + (direction == 0 ? 0 : v[i].input - 1)];
            cells.push_back({mb / t[i], t[0] / t[i], t[i] / copyTime});
        }
    }
    kv::Base91LimitIsa(kv::Base91Isa::kAutomatic);
    return true;
}

// One table per data kind: a row per variant, a column per input size.
bool BenchBase91(const std::vector<Subject>& subjects, const char* kind, const std::vector<uint8_t>& pool,
                 const std::vector<uint8_t>& whole) {
    const size_t sizes[] = {64, 1024, whole.size()};
    std::vector<std::string> names;
    std::vector<std::vector<Cell>> columns;
    for (size_t size : sizes) {
        const bool big = size == whole.size();
        const Pieces p = MakePieces(subjects[0].api, big ? whole : pool, size);
        std::vector<std::string> rowNames;
        std::vector<Cell> cells;
        if (!TimePieces(subjects, p, big ? 5 : 25, rowNames, cells)) return false;
        names = rowNames;
        columns.push_back(cells);
    }
    int width = 20;  // the row names, labels of further DLLs included
    for (const std::string& name : names) width = std::max(width, static_cast<int>(name.size()));
    std::printf("\n%-*s %32s %32s %32s\n", width + 2, kind, "64 B", "1 KiB",
                (std::to_string(whole.size() >> 20) + " MiB").c_str());
    for (size_t r = 0; r < names.size(); ++r) {
        std::printf("  %-*s", width, names[r].c_str());
        for (const auto& col : columns) {
            if (names[r].rfind("plain", 0) == 0 || names[r].rfind("memcpy", 0) == 0) {
                std::printf(" %10.1f MB/s                 ", col[r].mbs);
            } else {
                std::printf(" %10.1f MB/s %5.2fx mc %5.2f", col[r].mbs, col[r].ratio, col[r].copies);
            }
        }
        std::printf("\n");
    }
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
    // Subjects: the exports (KavrolinMisc.dll under Windows), the linked
    // objects at each level the processor has, and under Windows every
    // further DLL named on the command line, timed in the same rounds (for
    // instance a build from before a change, under another name).
    std::vector<Subject> subjects{{"", kvtest::Codec()}};
#if !defined(_WIN32)
    // The linked objects as a host gets them: the coders' own choice, set
    // before each run (the level subjects' runs leave theirs behind).
    subjects[0].level = static_cast<int>(kv::Base91Isa::kAutomatic);
#endif
    const kv::Base91Isa detected = kv::Base91DetectedIsa();
    for (const auto& level : kv::kBase91IsaNames) {
        if (static_cast<int>(level.isa) > static_cast<int>(detected)) break;
        subjects.push_back({std::string(" ") + level.name, kvtest::LinkedCodec(), static_cast<int>(level.isa), false});
    }
#if defined(_WIN32)
    for (int a = 3; a < argc; ++a) {
        std::wstring path(argv[a], argv[a] + std::strlen(argv[a]));
        const char* slash = std::strrchr(argv[a], '\\');
        slash = slash ? slash : std::strrchr(argv[a], '/');
        subjects.push_back({std::string(" [") + (slash ? slash + 1 : argv[a]) + "]", kvtest::LoadCodec(path.c_str())});
    }
#endif
    for (const Subject& s : subjects) {
        if (!s.api.complete()) {
            std::printf("the codec exports%s are not available\n", s.label.c_str());
            return 1;
        }
    }
    const auto& api = subjects[0].api;
    std::memset(g_decTable, 91, sizeof g_decTable);
    for (int v = 0; v < 91; ++v) g_decTable[static_cast<unsigned char>(kEnc[v])] = static_cast<unsigned char>(v);

    // Sizes in MiB: basE91 (default 32), compression (default 8).
    const size_t codecMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const size_t zlibMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    std::printf("basE91: MB/s of input; beside each export its speed-up over the plain baseline and\n");
    std::printf("mc: its time over memcpy of the same input (bytes, text, 16-bit text)\n");
    std::printf("rows without a label: the exports as a host gets them; scalar ... avx2: the codec\n");
    std::printf("objects held to that instruction-set level (this processor goes up to %s)\n",
                kv::Base91IsaNameOf(detected));
    std::printf("=: capacity below the worst case (the output length, at least the bound): the checked path\n");
    std::printf("64 B and 1 KiB: one call per piece of a 1 MiB pool\n");
    const size_t size = codecMiB << 20;
    const size_t poolSize = size_t{1} << 20;
    const auto mixed = [](std::vector<uint8_t> v) {
        for (size_t i = 0; i < v.size(); i += 8) v[i] = 0;
        return v;
    };
    bool ok = BenchBase91(subjects, "random", Random(poolSize), Random(size));
    ok = BenchBase91(subjects, "text", TextLike(poolSize), TextLike(size)) && ok;
    ok = BenchBase91(subjects, "all-00", std::vector<uint8_t>(poolSize, 0x00), std::vector<uint8_t>(size, 0x00)) && ok;
    ok = BenchBase91(subjects, "mixed", mixed(Random(poolSize)), mixed(Random(size))) && ok;
    std::printf("\nratio = baseline time / export time (above 1: the export is faster)\n");
    ok = BenchCompression(api, "random", Random(zlibMiB << 20)) && ok;
    ok = BenchCompression(api, "text", TextLike(zlibMiB << 20)) && ok;
    return ok ? 0 : 1;
}
