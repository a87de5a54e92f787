// The four basE91 coder exports: the bound check, then the whole input
// through the coder in the export's own module-level record.
#include "base91.h"
#include "base91_within.h"
#include "kavrolin.h"

namespace {

using kv::Base91State;

// One record per export; each call resets its own before and after use.
Base91State g_encodeState = {0, 0, -1};
Base91State g_encodeWState = {0, 0, -1};
Base91State g_decodeState = {0, 0, -1};
Base91State g_decodeWState = {0, 0, -1};

using Encode8 = kv::Base91EncodeCoder<char, kv::Base91EncodeStep, kv::Base91EncodeFinish>;
using Encode16 = kv::Base91EncodeCoder<kv::WChar, kv::Base91EncodeStepW, kv::Base91EncodeFinishW>;
using Decode8 = kv::Base91DecodeCoder<char, kv::Base91DecodeStep>;
using Decode16 = kv::Base91DecodeCoder<kv::WChar, kv::Base91DecodeStepW>;

}  // namespace

extern "C" {

int32_t KVAPI KVbasE91Encode(char* dest, int32_t capacity, const void* source, uint32_t n) noexcept {
    if (capacity < KVbasE91EncodeBound(n)) return -1;
    return kv::Base91Within<uint8_t, char, Encode8>(g_encodeState, static_cast<const uint8_t*>(source), n, dest,
                                                    capacity);
}

int32_t KVAPI KVbasE91EncodeW(KVWCHAR* dest, int32_t capacity, const void* source, uint32_t n) noexcept {
    if (capacity < KVbasE91EncodeBound(n)) return -1;
    return kv::Base91Within<uint8_t, kv::WChar, Encode16>(g_encodeWState, static_cast<const uint8_t*>(source), n,
                                                          dest, capacity);
}

int32_t KVAPI KVbasE91Decode(void* dest, int32_t capacity, const char* source, uint32_t n) noexcept {
    if (capacity < KVbasE91DecodeBound(n)) return -1;
    return kv::Base91Within<char, uint8_t, Decode8>(g_decodeState, source, n, static_cast<uint8_t*>(dest),
                                                    capacity);
}

int32_t KVAPI KVbasE91DecodeW(void* dest, int32_t capacity, const KVWCHAR* source, uint32_t n) noexcept {
    if (capacity < KVbasE91DecodeBound(n)) return -1;
    return kv::Base91Within<kv::WChar, uint8_t, Decode16>(g_decodeWState, source, n, static_cast<uint8_t*>(dest),
                                                          capacity);
}

}  // extern "C"
