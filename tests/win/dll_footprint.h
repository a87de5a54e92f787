#pragma once
// What a DLL leaves in the host's process, and one call of each of its export
// families: shared by the load/unload test and the soak program.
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

namespace kvtest {

// The process resources a leaking DLL would use up.
struct Footprint {
    DWORD handles = 0;
    DWORD firstFreeTls = 0;    // the index TlsAlloc answers now
    uint64_t privateBytes = 0;  // committed private memory (heaps, stacks, VirtualAlloc)
};

// This process's entries in the system's handle list. Wine answers
// GetProcessHandleCount with 0, so the list is the count that works on both.
inline DWORD CountHandles() {
    struct Entry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO; the owner's id in the low half
        ULONG owner;
        UCHAR type, flags;
        USHORT value;
        void* object;
        ULONG access;
    };
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    constexpr int kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<uint8_t> buffer(256 * 1024);
    ULONG length = 0;
    LONG status = kInfoLengthMismatch;
    while (query && (status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                    &length)) == kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (!query || status != 0) return 0;
    ULONG entries;
    std::memcpy(&entries, buffer.data(), sizeof entries);
    const auto* entry = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
    const ULONG self = ::GetCurrentProcessId() & 0xFFFF;
    DWORD count = 0;
    for (ULONG i = 0; i < entries; ++i) count += (entry[i].owner & 0xFFFF) == self;
    return count;
}

inline Footprint Measure() {
    Footprint f;
    f.handles = CountHandles();
    f.firstFreeTls = ::TlsAlloc();
    if (f.firstFreeTls != TLS_OUT_OF_INDEXES) ::TlsFree(f.firstFreeTls);
    // A walk of the address space rather than the process counters: under
    // Wine those count resident pages, which move with the host's own heap.
    MEMORY_BASIC_INFORMATION region;
    for (auto* at = static_cast<const uint8_t*>(nullptr);
         ::VirtualQuery(at, &region, sizeof region) == sizeof region; at += region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) f.privateBytes += region.RegionSize;
        if (at + region.RegionSize < at) break;  // the top of the address space
    }
    return f;
}

// Every export of either DLL, looked up by name; the codec table stays empty
// in KavrolinReenter.
struct Exports {
    explicit Exports(HMODULE dll) : codec(CodecFrom(dll)) {
        const auto get = [dll](auto& fn, const char* name) {
            using Fn = std::remove_reference_t<decltype(fn)>;
            fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(dll, name)));
        };
        get(probe, "KVTestPropertyAvailable");
        get(orientation, "KVJpegOrientationW");
        get(increment, "KVIncrement32");
        get(decrement, "KVDecrement32");
        get(pad, "KVPadCharsToW");
    }
    bool hasCodecs() const { return codec.complete(); }

    decltype(&KVTestPropertyAvailable) probe;
    decltype(&KVJpegOrientationW) orientation;
    decltype(&KVIncrement32) increment;
    decltype(&KVDecrement32) decrement;
    decltype(&KVPadCharsToW) pad;
    CodecApi codec;
};

// A Scripting.Dictionary for the probes (COM up on this thread), or null.
inline IDispatch* NewDictionary() {
    CLSID clsid;
    IDispatch* object = nullptr;
    if (SUCCEEDED(::CLSIDFromProgID(L"Scripting.Dictionary", &clsid))) {
        ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
    }
    return object;
}

// A temporary file holding `bytes`, deleted with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        wchar_t dir[MAX_PATH], name[MAX_PATH];
        if (!::GetTempPathW(MAX_PATH, dir) || !::GetTempFileNameW(dir, L"kvf", 0, name)) return;
        path_ = name;
        const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE) {
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            ::CloseHandle(file);
        }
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
