// The four basE91 coder exports: the bound check, then the whole input
// through the coder, which codes in a record of the call's own (any number
// of threads may code at once). A capacity that passes the check is at
// least the bound, so not negative.
#include "base91.h"
#include "base91_within.h"
#include "kavrolin.h"

namespace {

using Encode8 = kv::Base91EncodeCoder<char, kv::Base91EncodeStep, kv::Base91EncodeFinish>;
using Encode16 = kv::Base91EncodeCoder<kv::WChar, kv::Base91EncodeStepW, kv::Base91EncodeFinishW>;

}  // namespace

extern "C" {

int32_t KVAPI KVbasE91Encode(char* dest, int32_t capacity, const void* source, uint32_t n) noexcept {
    if (capacity < KVbasE91EncodeBound(n)) return -1;
    return kv::Base91Within<uint8_t, char, Encode8>(static_cast<const uint8_t*>(source), n, dest, capacity);
}

int32_t KVAPI KVbasE91EncodeW(KVWCHAR* dest, int32_t capacity, const void* source, uint32_t n) noexcept {
    if (capacity < KVbasE91EncodeBound(n)) return -1;
    return kv::Base91Within<uint8_t, kv::WChar, Encode16>(static_cast<const uint8_t*>(source), n, dest, capacity);
}

int32_t KVAPI KVbasE91Decode(void* dest, int32_t capacity, const char* source, uint32_t n) noexcept {
    if (capacity < KVbasE91DecodeBound(n)) return -1;
    return kv::Base91DecodeWithin(source, n, static_cast<uint8_t*>(dest), static_cast<uint32_t>(capacity));
}

int32_t KVAPI KVbasE91DecodeW(void* dest, int32_t capacity, const KVWCHAR* source, uint32_t n) noexcept {
    if (capacity < KVbasE91DecodeBound(n)) return -1;
    return kv::Base91DecodeWithinW(source, n, static_cast<uint8_t*>(dest), static_cast<uint32_t>(capacity));
}

}  // extern "C"
