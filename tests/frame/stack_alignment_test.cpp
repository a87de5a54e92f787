// Every export of both test builds of the DLLs, at every basE91
// instruction-set level (KV_BASE91_ISA, which those builds read at load),
// called with the stack as a 32-bit host may leave it: 0, 4, 8 or 12 bytes
// past a 16-byte boundary at the call (x64 has one alignment, the ABI's).
// A vector kernel that assumes more faults here; every answer must be the
// same at every level and offset.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/random_bytes.h"
#include "kavrolin.h"
#include "support/com_apartment.h"
#include "support/create_object.h"
#include "harness/dll_under_test.h"

#if defined(__i386__)
extern "C" uint32_t MisalignedCall(const void* fn, const uint32_t* args, uint32_t n, uint32_t offset);
#endif

namespace {

#if defined(__i386__)
constexpr uint32_t kOffsets[] = {0, 4, 8, 12};
#else
constexpr uint32_t kOffsets[] = {0};
#endif

struct Level {
    const char* name;
    bool onThisProcessor;
};

std::vector<Level> Levels() {
    __builtin_cpu_init();
    return {{"scalar", true},
            {"sse2", __builtin_cpu_supports("sse2") != 0},
            {"ssse3", __builtin_cpu_supports("ssse3") != 0},
            {"sse41", __builtin_cpu_supports("sse4.1") != 0},
            {"avx2", __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0}};
}

// One export called with up to four arguments at one stack offset; its
// 32-bit result (EAX).
class Caller {
public:
    Caller(const kvtest::Library& dll, uint32_t offset) : dll_(dll), offset_(offset) {}

    template <typename... Args>
    uint32_t operator()(const char* name, Args... args) const {
        const FARPROC fn = dll_.raw(name);
        EXPECT_NE(nullptr, fn) << name;
        if (!fn) return 0;
        const uintptr_t values[4] = {Value(args)...};
#if defined(__i386__)
        uint32_t dwords[4];
        for (int i = 0; i < 4; ++i) dwords[i] = static_cast<uint32_t>(values[i]);
        return MisalignedCall(reinterpret_cast<const void*>(fn), dwords, sizeof...(Args), offset_);
#else
        // x64: arguments in registers, the caller's shadow space; a callee
        // of fewer parameters ignores the rest.
        using Four = uint64_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
        return static_cast<uint32_t>(
            reinterpret_cast<Four>(reinterpret_cast<void*>(fn))(values[0], values[1], values[2], values[3]));
#endif
    }

private:
    template <typename T>
    static uintptr_t Value(T* p) { return reinterpret_cast<uintptr_t>(p); }
    static uintptr_t Value(uint32_t v) { return v; }
    static uintptr_t Value(int32_t v) { return static_cast<uint32_t>(v); }

    const kvtest::Library& dll_;
    uint32_t offset_;
};

// Every result and output of one run, to compare across levels and offsets.
using Answers = std::map<std::string, std::vector<uint8_t>>;

template <typename T>
std::vector<uint8_t> Bytes(const T* data, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + count * sizeof(T));
}
std::vector<uint8_t> Bytes(uint32_t value) { return Bytes(&value, 1); }

void SharedExports(const Caller& call, IDispatch* dictionary, Answers& out) {
    uint8_t byte = 0xFF;
    call("KVIncrement32", &byte);
    EXPECT_EQ(0x00, byte);
    call("KVDecrement32", &byte);
    EXPECT_EQ(0xFF, byte);

    std::vector<uint8_t> source = kvtest::RandomBytes(300, 7);
    std::vector<KVWCHAR> wide(301, 0xBEEF);
    call("KVPadCharsToW", wide.data(), source.data(), static_cast<uint32_t>(source.size()));
    for (size_t i = 0; i < source.size(); ++i) ASSERT_EQ(source[i], wide[i]) << "at " << i;
    EXPECT_EQ(0xBEEF, wide[300]);

    const std::wstring jpeg = KV_EXIF_DATA_DIR_W L"\\orientation6-le.jpg";
    EXPECT_EQ(6u, call("KVJpegOrientationW", jpeg.c_str()));
    EXPECT_EQ(0xFFFFFFFFu, call("KVTestPropertyAvailable", dictionary, "Count"));
    EXPECT_EQ(0u, call("KVTestPropertyAvailable", dictionary, "Missing"));
    out["pad"] = Bytes(wide.data(), wide.size());
}

void CodecExports(const Caller& call, Answers& out) {
    for (const uint32_t n : {40u, 1000u, 3000u}) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        const std::vector<uint8_t> data = kvtest::RandomBytes(n, n);
        const std::string key = std::to_string(n);
        const int32_t room = KV_BASE91_ENCODE_MAX(n);
        std::vector<char> text(room);
        std::vector<KVWCHAR> wide(room);
        const auto chars = static_cast<int32_t>(call("KVbasE91Encode", text.data(), room, data.data(), n));
        ASSERT_GT(chars, 0);
        ASSERT_EQ(static_cast<uint32_t>(chars), call("KVbasE91EncodeW", wide.data(), room, data.data(), n));
        for (int32_t i = 0; i < chars; ++i) ASSERT_EQ(static_cast<uint8_t>(text[i]), wide[i]) << "at " << i;

        const int32_t back = KV_BASE91_DECODE_MAX(static_cast<uint32_t>(chars));
        std::vector<uint8_t> bytes(back), bytesW(back);
        EXPECT_EQ(n, call("KVbasE91Decode", bytes.data(), back, text.data(), static_cast<uint32_t>(chars)));
        EXPECT_EQ(n, call("KVbasE91DecodeW", bytesW.data(), back, wide.data(), static_cast<uint32_t>(chars)));
        bytes.resize(n);
        bytesW.resize(n);
        EXPECT_EQ(data, bytes);
        EXPECT_EQ(data, bytesW);

        const uint32_t bound = call("KVCompressBound", n);
        std::vector<uint8_t> stream(bound), plain(n);
        const auto packed = static_cast<int32_t>(call("KVCompress", stream.data(), bound, data.data(), n));
        ASSERT_GT(packed, 0);
        EXPECT_EQ(n, call("KVUncompress", plain.data(), n, stream.data(), static_cast<uint32_t>(packed)));
        EXPECT_EQ(data, plain);

        out["text " + key] = Bytes(text.data(), static_cast<size_t>(chars));
        out["stream " + key] = Bytes(stream.data(), static_cast<size_t>(packed));
        out["bounds " + key] = Bytes(call("KVbasE91EncodeBound", n));
        out["bounds " + key + "d"] = Bytes(call("KVbasE91DecodeBound", n));
    }
}

std::string Variable(const char* name) {
    char value[64] = {};
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

TEST(StackAlignment, EveryExportAtEveryLevelAndStackOffset) {
    const kv::ComApartment apartment;
    ASSERT_TRUE(apartment.initialised());
    kv::ComPtr<IDispatch> dictionary;
    ASSERT_EQ(S_OK, kv::CreateByProgId(L"Scripting.Dictionary", dictionary));
    ASSERT_EQ(nullptr, ::GetModuleHandleW(kvtest::kMiscDll)) << "the DLLs must load afresh for each level";

    Answers first;
    const char* firstAt = nullptr;
    const char* inEffect = "scalar";
    for (const Level& level : Levels()) {
        if (level.onThisProcessor) inEffect = level.name;
        ::SetEnvironmentVariableA("KV_BASE91_ISA", level.name);
        ::SetEnvironmentVariableA("KV_BASE91_ISA_IN_EFFECT", nullptr);
        const kvtest::Library misc(kvtest::kMiscDll), reenter(kvtest::kReenterDll);
        ASSERT_TRUE(misc && reenter);
        // The DLL read the limit at load, and runs the level asked for, or
        // the best below it that this processor has.
        EXPECT_EQ(inEffect, Variable("KV_BASE91_ISA_IN_EFFECT")) << "KV_BASE91_ISA=" << level.name;
        for (const uint32_t offset : kOffsets) {
            SCOPED_TRACE(std::string("KV_BASE91_ISA=") + level.name + ", stack " + std::to_string(offset) +
                         " bytes past 16 at the call");
            Answers answers;
            SharedExports(Caller(misc, offset), dictionary.get(), answers);
            SharedExports(Caller(reenter, offset), dictionary.get(), answers);
            CodecExports(Caller(misc, offset), answers);
            if (!firstAt) {
                first = answers;
                firstAt = level.name;
            } else {
                EXPECT_TRUE(answers == first) << "answers differ from those at " << firstAt;
            }
        }
    }
    ::SetEnvironmentVariableA("KV_BASE91_ISA", nullptr);
    ::SetEnvironmentVariableA("KV_BASE91_ISA_IN_EFFECT", nullptr);
}

}  // namespace
