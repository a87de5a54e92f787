#pragma once
// One call of each export family of a DLL, and what it needs (a dictionary, a
// file): shared by the load/unload test and the soak program, which measure
// what the calls leave behind with win/footprint.h.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "codec/codec_api.h"
#include "kavrolin.h"
#include "support/bind_export.h"
#include "support/com_ptr.h"
#include "support/create_object.h"
#include "support/unique_any.h"
#include "win/footprint.h"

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
    uint8_t word[4] = {0xFF, 0x01, 0x00, 0x00};
    const uint8_t bytes[2] = {0x41, 0xE9};
    KVWCHAR chars[2] = {};
    dll.increment(word);
    const bool stepped = word[0] == 0x00 && word[1] == 0x01;
    dll.decrement(word);
    dll.pad(chars, bytes, 2);
    return stepped && word[0] == 0xFF && chars[0] == 0x41 && chars[1] == 0xE9;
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
