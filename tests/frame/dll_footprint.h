#pragma once
// One call of each export family of a DLL, and what it needs (a dictionary, a
// file): shared by the load/unload test and the soak program, which measure
// what the calls leave behind with harness/footprint.h.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/codec_api.h"
#include "kavrolin.h"
#include "support/bind_export.h"
#include "support/com_ptr.h"
#include "support/create_object.h"
#include "support/unique_any.h"
#include "utils/byte_utility_cases.h"
#include "harness/footprint.h"

namespace kvtest {

// Every export of either DLL, looked up by name; the codec table stays empty
// in KavrolinReenter.
struct Exports {
    explicit Exports(HMODULE dll) : codec(CodecFrom(dll)) {
        kv::BindExport(dll, "KVTestPropertyAvailable", probe);
        kv::BindExport(dll, "KVJpegOrientationW", orientation);
        kv::BindExport(dll, "KVIncrement32", increment);
        kv::BindExport(dll, "KVDecrement32", decrement);
        kv::BindExport(dll, "KVPadCharsToW", pad);
    }
    bool hasCodecs() const { return codec.complete(); }

    decltype(&KVTestPropertyAvailable) probe;
    decltype(&KVJpegOrientationW) orientation;
    decltype(&KVIncrement32) increment;
    decltype(&KVDecrement32) decrement;
    decltype(&KVPadCharsToW) pad;
    CodecApi codec;
};

// A Scripting.Dictionary for the probes (COM up on this thread), or empty.
inline kv::ComPtr<IDispatch> NewDictionary() {
    kv::ComPtr<IDispatch> object;
    kv::CreateByProgId(L"Scripting.Dictionary", object);
    return object;
}

// A temporary file holding `bytes`, deleted with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        wchar_t dir[MAX_PATH], name[MAX_PATH];
        if (!::GetTempPathW(MAX_PATH, dir) || !::GetTempFileNameW(dir, L"kvf", 0, name)) return;
        path_ = name;
        const kv::UniqueFile file(::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (file) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    ~TempFile() {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// One call of each family; each answers true when every result was right.
inline bool ProbeOnce(const Exports& dll, IDispatch* dictionary) {
    return dll.probe(dictionary, "Count") == -1 && dll.probe(dictionary, "Missing") == 0;
}

inline bool OrientationOnce(const Exports& dll, const std::wstring& jpeg, int32_t expected) {
    return dll.orientation(reinterpret_cast<const KVWCHAR*>(jpeg.c_str())) == expected;
}

inline bool UtilitiesOnce(const Exports& dll) {
    bool right = true;
    for (const kv_step_case& c : kv_step_cases) {
        uint8_t up[4], down[4];
        std::memcpy(up, c.before, sizeof up);
        std::memcpy(down, c.before, sizeof down);
        dll.increment(up);
        dll.decrement(down);
        right = right && std::memcmp(up, c.incremented, 4) == 0 && std::memcmp(down, c.decremented, 4) == 0;
    }
    for (const kv_pad_case& c : kv_pad_cases) {
        KVWCHAR chars[KV_PAD_ROOM];
        std::fill(chars, chars + KV_PAD_ROOM, static_cast<KVWCHAR>(KV_PAD_UNTOUCHED));
        dll.pad(chars, c.source, c.count);
        for (unsigned i = 0; i < KV_PAD_ROOM; ++i) {
            right = right && chars[i] == (i < c.count ? c.widened[i] : KV_PAD_UNTOUCHED);
        }
    }
    return right;
}

inline bool Base91Once(const Exports& dll) {
    static const uint8_t data[] = {'t', 'e', 's', 't', 0x00, 0xFF};
    char text[16];
    KVWCHAR wide[16];
    uint8_t back[16];
    const int32_t n = dll.codec.encode(text, dll.codec.encodeBound(sizeof data), data, sizeof data);
    const int32_t w = dll.codec.encodeW(wide, dll.codec.encodeBound(sizeof data), data, sizeof data);
    if (n <= 0 || w != n) return false;
    const int32_t capacity = dll.codec.decodeBound(static_cast<uint32_t>(n));
    return dll.codec.decode(back, capacity, text, static_cast<uint32_t>(n)) == sizeof data &&
           dll.codec.decodeW(back, capacity, wide, static_cast<uint32_t>(n)) == sizeof data &&
           std::equal(data, data + sizeof data, back);
}

// `source` compressed into `packed` (sized by the bound) and back into `out`.
inline bool CompressionOnce(const Exports& dll, const std::vector<uint8_t>& source, std::vector<uint8_t>& packed,
                            std::vector<uint8_t>& out) {
    const auto n = static_cast<uint32_t>(source.size());
    packed.resize(dll.codec.compressBound(n));
    out.resize(source.size());
    const int32_t length = dll.codec.compress(packed.data(), static_cast<uint32_t>(packed.size()), source.data(), n);
    return length > 0 &&
           dll.codec.uncompress(out.data(), n, packed.data(), static_cast<uint32_t>(length)) == static_cast<int32_t>(n) &&
           out == source;
}

}  // namespace kvtest
