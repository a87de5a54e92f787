#pragma once
// The codec exports as a table of function pointers: the real DLL loaded by
// name under Wine, the objects linked in natively (and in the Windows test
// programs built with KV_CODEC_LINKED). Tests and benchmarks call through it
// so the same cases run in both trees.
#include <cstdint>
#include <type_traits>

#include "kavrolin.h"

#if defined(_WIN32) && !defined(KV_CODEC_LINKED)
#define KV_CODEC_FROM_DLL 1
#endif

#if defined(_WIN32)
#include <windows.h>

#include "support/bind_export.h"
#endif

namespace kvtest {

struct CodecApi {
    decltype(&KVbasE91EncodeBound) encodeBound;
    decltype(&KVbasE91DecodeBound) decodeBound;
    decltype(&KVbasE91Encode) encode;
    decltype(&KVbasE91EncodeW) encodeW;
    decltype(&KVbasE91Decode) decode;
    decltype(&KVbasE91DecodeW) decodeW;
    decltype(&KVCompressBound) compressBound;
    decltype(&KVCompress) compress;
    decltype(&KVUncompress) uncompress;

    bool complete() const {
        return encodeBound && decodeBound && encode && encodeW && decode && decodeW && compressBound &&
               compress && uncompress;
    }
};

#if defined(_WIN32)
// The codec exports of a loaded module (all null for a null module).
inline CodecApi CodecFrom(HMODULE dll) {
    const auto get = [dll](auto& fn, const char* name) {
        if (dll) {
            kv::BindExport(dll, name, fn);
        } else {
            fn = nullptr;
        }
    };
    CodecApi a{};
    get(a.encodeBound, "KVbasE91EncodeBound");
    get(a.decodeBound, "KVbasE91DecodeBound");
    get(a.encode, "KVbasE91Encode");
    get(a.encodeW, "KVbasE91EncodeW");
    get(a.decode, "KVbasE91Decode");
    get(a.decodeW, "KVbasE91DecodeW");
    get(a.compressBound, "KVCompressBound");
    get(a.compress, "KVCompress");
    get(a.uncompress, "KVUncompress");
    return a;
}

// The exports of the DLL at `path` (all null when it does not load); the DLL
// stays loaded for the life of the process.
inline CodecApi LoadCodec(const wchar_t* path) { return CodecFrom(::LoadLibraryW(path)); }

#endif

#if !defined(KV_CODEC_FROM_DLL) || defined(KV_CODEC_OBJECTS)
// The exports of the codec objects linked into this program (under Windows
// with KV_CODEC_LINKED, or KV_CODEC_OBJECTS beside the DLL's).
inline const CodecApi& LinkedCodec() {
    static const CodecApi api = {KVbasE91EncodeBound, KVbasE91DecodeBound, KVbasE91Encode, KVbasE91EncodeW,
                                 KVbasE91Decode,      KVbasE91DecodeW,     KVCompressBound, KVCompress,
                                 KVUncompress};
    return api;
}
#endif

#if defined(KV_CODEC_FROM_DLL)
inline const CodecApi& Codec() {
    static const CodecApi api = LoadCodec(L"KavrolinMisc.dll");
    return api;
}
#else
inline const CodecApi& Codec() { return LinkedCodec(); }
#endif

}  // namespace kvtest
