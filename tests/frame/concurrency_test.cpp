// The exports that keep no state of their own, called from many threads at
// once through the real DLLs: every answer must equal the one the same call
// gives on one thread. Each thread works on inputs (and, for the byte
// utilities, bytes) of its own. Every export's cases
// (tests/frame/export_cases.tsv) run on every thread at once, too.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/codec_api.h"
#include "codec/random_bytes.h"
#include "kavrolin.h"
#include "harness/dll_under_test.h"
#include "kv_export_cases.h"

namespace {

using kvtest::Codec;
using kvtest::Library;
using Bytes = std::vector<uint8_t>;

constexpr int kThreads = 12;

// Runs call(thread, round) for `rounds` rounds on each of kThreads threads,
// released together; returns how many calls answered wrongly.
template <class Call>
int Hammer(int rounds, Call call) {
    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            for (int r = 0; r < rounds; ++r) {
                if (!call(t, r)) wrong.fetch_add(1);
            }
        });
    }
    for (auto& th : threads) th.join();
    return wrong.load();
}

using kvtest::RandomBytes;

// Thread t's bytes: random, zero and FF runs (13- and 14-bit groups), and
// lengths that differ from thread to thread.
Bytes ThreadBytes(int t) {
    Bytes b = RandomBytes(1500 + 211 * static_cast<size_t>(t), 9000 + static_cast<uint32_t>(t));
    std::fill(b.begin() + t * 40, b.begin() + t * 40 + 300, static_cast<uint8_t>(t % 2 ? 0xFF : 0x00));
    return b;
}

// One coder export on one thread's input: the answer and output of a serial
// call at ample room and at the tightest room accepted (the chunked path).
template <class In, class Out>
struct CoderCase {
    std::vector<In> input;
    int32_t room[2];
    int32_t result[2];
    std::vector<Out> output[2];
};

template <class In, class Out, class Fn>
CoderCase<In, Out> SerialCase(Fn fn, std::vector<In> input, int32_t bound, int32_t worst) {
    CoderCase<In, Out> c{std::move(input), {std::max(bound, worst), 0}, {}, {}};
    const uint32_t n = static_cast<uint32_t>(c.input.size());
    for (int k = 0; k < 2; ++k) {
        if (k == 1) c.room[1] = std::max(bound, c.result[0]);
        c.output[k].assign(static_cast<size_t>(c.room[k]), Out{});
        c.result[k] = fn(c.output[k].data(), c.room[k], c.input.data(), n);
        c.output[k].resize(static_cast<size_t>(std::max(c.result[k], 0)));
    }
    return c;
}

// Every thread calls `fn` on its own case, alternating the two rooms.
template <class In, class Out, class Fn>
int HammerCoder(Fn fn, const std::vector<CoderCase<In, Out>>& cases, int rounds) {
    std::vector<std::vector<Out>> outs(kThreads);
    for (int t = 0; t < kThreads; ++t) outs[t].resize(static_cast<size_t>(cases[t].room[0]));
    return Hammer(rounds, [&](int t, int r) {
        const auto& c = cases[t];
        const int k = r % 2;
        Out* out = outs[t].data();
        const int32_t got = fn(out, c.room[k], c.input.data(), static_cast<uint32_t>(c.input.size()));
        return got == c.result[k] && std::equal(c.output[k].begin(), c.output[k].end(), out);
    });
}

TEST(Concurrency, Base91CodersGiveTheSerialAnswers) {
    const auto& api = Codec();
    ASSERT_TRUE(api.complete());
    std::vector<CoderCase<uint8_t, char>> enc;
    std::vector<CoderCase<uint8_t, KVWCHAR>> encW;
    std::vector<CoderCase<char, uint8_t>> dec;
    std::vector<CoderCase<KVWCHAR, uint8_t>> decW;
    for (int t = 0; t < kThreads; ++t) {
        const Bytes bytes = ThreadBytes(t);
        const uint32_t n = static_cast<uint32_t>(bytes.size());
        const int32_t worstText = static_cast<int32_t>(2 * (8 * n / 13) + 2);
        enc.push_back(SerialCase<uint8_t, char>(api.encode, bytes, api.encodeBound(n), worstText));
        encW.push_back(SerialCase<uint8_t, KVWCHAR>(api.encodeW, bytes, api.encodeBound(n), worstText));
        // The text with line breaks every 61 characters (inside pairs, too).
        std::vector<char> text;
        for (size_t i = 0; i < enc[t].output[0].size(); ++i) {
            if (i % 61 == 60) text.insert(text.end(), {'\r', '\n'});
            text.push_back(enc[t].output[0][i]);
        }
        const uint32_t chars = static_cast<uint32_t>(text.size());
        const int32_t worstBytes = static_cast<int32_t>(7 * chars / 8 + 1);
        dec.push_back(SerialCase<char, uint8_t>(api.decode, text, api.decodeBound(chars), worstBytes));
        decW.push_back(SerialCase<KVWCHAR, uint8_t>(api.decodeW, std::vector<KVWCHAR>(text.begin(), text.end()),
                                                    api.decodeBound(chars), worstBytes));
        ASSERT_EQ(bytes, dec[t].output[1]) << "thread " << t;
        ASSERT_EQ(bytes, decW[t].output[1]) << "thread " << t;
    }
    constexpr int kRounds = 2000;
    const int calls = kThreads * kRounds;
    EXPECT_EQ(0, HammerCoder(api.encode, enc, kRounds)) << "KVbasE91Encode, of " << calls << " calls";
    EXPECT_EQ(0, HammerCoder(api.encodeW, encW, kRounds)) << "KVbasE91EncodeW, of " << calls << " calls";
    EXPECT_EQ(0, HammerCoder(api.decode, dec, kRounds)) << "KVbasE91Decode, of " << calls << " calls";
    EXPECT_EQ(0, HammerCoder(api.decodeW, decW, kRounds)) << "KVbasE91DecodeW, of " << calls << " calls";
}

TEST(Concurrency, CompressionGivesTheSerialAnswers) {
    const auto& api = Codec();
    ASSERT_TRUE(api.complete());
    // The capacity goes in as the coders' signed count; both are small.
    const auto compress = [&api](uint8_t* d, int32_t c, const uint8_t* s, uint32_t len) {
        return api.compress(d, static_cast<uint32_t>(c), s, len);
    };
    const auto uncompress = [&api](uint8_t* d, int32_t c, const uint8_t* s, uint32_t len) {
        return api.uncompress(d, static_cast<uint32_t>(c), s, len);
    };
    std::vector<CoderCase<uint8_t, uint8_t>> packs, unpacks;
    for (int t = 0; t < kThreads; ++t) {
        // Half random, half a short repeating pattern: compresses, not to nothing.
        Bytes data = RandomBytes(6000 + 500 * static_cast<size_t>(t), 700 + static_cast<uint32_t>(t));
        for (size_t i = 0; i < data.size(); i += 2) data[i] = static_cast<uint8_t>(i % (t + 3));
        const uint32_t n = static_cast<uint32_t>(data.size());
        packs.push_back(SerialCase<uint8_t, uint8_t>(compress, data, static_cast<int32_t>(api.compressBound(n)), 0));
        unpacks.push_back(SerialCase<uint8_t, uint8_t>(uncompress, packs[t].output[0], static_cast<int32_t>(n), 0));
        ASSERT_EQ(data, unpacks[t].output[0]) << "thread " << t;
    }
    constexpr int kRounds = 16;
    EXPECT_EQ(0, HammerCoder(compress, packs, kRounds)) << "KVCompress, of " << kThreads * kRounds << " calls";
    EXPECT_EQ(0, HammerCoder(uncompress, unpacks, 20 * kRounds))
        << "KVUncompress, of " << kThreads * 20 * kRounds << " calls";
}

using OrientationFn = int32_t(WINAPI*)(const wchar_t*);

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(Concurrency, JpegOrientationGivesTheSerialAnswers) {
    // Orientations 3, 6 and 8, no orientation, no EXIF, a rotated photo and a
    // path that does not exist; each thread starts at another file and
    // alternates the two DLLs.
    const std::string data = KV_EXIF_DATA_DIR "/", samples = KV_SAMPLES_DIR "/";
    const std::vector<std::wstring> files = {
        Wide(data + "orientation6-le.jpg"),       Wide(data + "orientation8-be.jpg"),
        Wide(data + "orientation3-be-thumbnail.jpg"), Wide(data + "no-orientation-le.jpg"),
        Wide(data + "orientation-only-in-ifd1.jpg"), Wide(data + "no-exif.jpg"),
        Wide(samples + "photo-rotated.jpg"),      Wide(data + "missing.jpg"),
    };
    const Library misc(kvtest::kMiscDll), reenter(kvtest::kReenterDll);
    const OrientationFn fns[2] = {misc.proc<OrientationFn>("KVJpegOrientationW"),
                                  reenter.proc<OrientationFn>("KVJpegOrientationW")};
    ASSERT_TRUE(fns[0] && fns[1]);
    std::vector<int32_t> serial;
    for (const auto& f : files) serial.push_back(fns[0](f.c_str()));
    ASSERT_EQ(6, serial[0]);  // the files are there
    constexpr int kRounds = 160;
    const int wrong = Hammer(kRounds, [&](int t, int r) {
        const size_t i = static_cast<size_t>(t + r) % files.size();
        return fns[r % 2](files[i].c_str()) == serial[i];
    });
    EXPECT_EQ(0, wrong) << "of " << kThreads * kRounds << " calls";
}

TEST(Concurrency, ByteUtilitiesGiveTheSerialAnswers) {
    // Each thread steps and widens bytes of its own through both DLLs; the
    // serial answers are the arithmetic: +1 and -1 modulo 256, zero extension.
    using StepFn = void(WINAPI*)(uint8_t*);
    using PadFn = void(WINAPI*)(KVWCHAR*, const uint8_t*, uint32_t);
    const Library misc(kvtest::kMiscDll), reenter(kvtest::kReenterDll);
    const Library* libs[2] = {&misc, &reenter};
    StepFn inc[2], decr[2];
    PadFn pad[2];
    for (int k = 0; k < 2; ++k) {
        inc[k] = libs[k]->proc<StepFn>("KVIncrement32");
        decr[k] = libs[k]->proc<StepFn>("KVDecrement32");
        pad[k] = libs[k]->proc<PadFn>("KVPadCharsToW");
        ASSERT_TRUE(inc[k] && decr[k] && pad[k]);
    }
    constexpr size_t kBytes = 257;  // every value, and an odd length
    constexpr int kRounds = 400;
    const int wrong = Hammer(kRounds, [&](int t, int r) {
        const int k = (t + r) % 2;
        uint8_t bytes[kBytes], stepped[kBytes];
        for (size_t i = 0; i < kBytes; ++i) bytes[i] = stepped[i] = static_cast<uint8_t>(i + 31 * t + r);
        for (size_t i = 0; i < kBytes; ++i) {
            inc[k](&stepped[i]);
            inc[k](&stepped[i]);
            decr[k](&stepped[i]);
        }
        KVWCHAR wide[kBytes];
        pad[k](wide, bytes, kBytes);
        for (size_t i = 0; i < kBytes; ++i) {
            if (stepped[i] != static_cast<uint8_t>(bytes[i] + 1) || wide[i] != bytes[i]) return false;
        }
        return true;
    });
    EXPECT_EQ(0, wrong) << "of " << kThreads * kRounds << " calls";
}

// A thread's failed case lines, kept for the report.
struct CaseFailures {
    std::mutex lock;
    std::vector<std::string> lines;
};

void KeepFailure(void* context, const char* line) {
    auto* failures = static_cast<CaseFailures*>(context);
    const std::lock_guard<std::mutex> hold(failures->lock);
    if (failures->lines.size() < 20) failures->lines.emplace_back(line);
}

TEST(Concurrency, EveryExportCaseGivesItsAnswerOnEveryThread) {
    // One probe at a time per library: its object belongs to one thread, and
    // the library's dispatch helper to one call (com_thread_win_tests).
    const char* const one_at_a_time[] = {"KVTestPropertyAvailable"};
    const Library misc(kvtest::kMiscDll), reenter(kvtest::kReenterDll);
    kv_case_exports e[2];
    kv_case_exports_clear(&e[0]);
    kv_case_exports_clear(&e[1]);
#define FOUND_MISC(type, name) misc.proc<type>(#name)
#define FOUND_REENTER(type, name) reenter.proc<type>(#name)
    KV_CASE_EXPORTS_KavrolinMisc(&e[0], FOUND_MISC);
    KV_CASE_EXPORTS_KavrolinReenter(&e[1], FOUND_REENTER);
#undef FOUND_MISC
#undef FOUND_REENTER
    std::vector<size_t> cases;
    for (size_t i = 0; i < KV_CASE_COUNT; ++i) {
        const auto& c = kv_case_table[i];
        const bool alone = std::any_of(std::begin(one_at_a_time), std::end(one_at_a_time),
                                       [&](const char* name) { return std::strcmp(name, c.export_name) == 0; });
        if (!alone && !c.uses_object) cases.push_back(i);
    }
    ASSERT_FALSE(cases.empty());
    CaseFailures failures;
    constexpr int kRounds = 20;
    const int wrong = Hammer(kRounds, [&](int t, int r) {
        // Each thread starts at another case and alternates the two DLLs.
        const int dll = (t + r) % 2;
        kv_case_run run;
        kv_case_init(&run, dll == 0 ? "Misc" : "Reenter", KeepFailure, &failures, 0);
        for (size_t k = 0; k < cases.size(); ++k) {
            const auto& c = kv_case_table[cases[(k + static_cast<size_t>(t)) % cases.size()]];
            if (c.dlls & (dll == 0 ? KV_CASE_MISC : KV_CASE_REENTER)) c.run(&e[dll], &run);
        }
        return run.failures == 0;
    });
    EXPECT_EQ(0, wrong) << "of " << kThreads * kRounds << " rounds of " << cases.size() << " cases";
    for (const auto& line : failures.lines) ADD_FAILURE() << line;
}

}  // namespace
