// KVIncrement32, KVDecrement32, KVPadCharsToW: exported as they stand.
#include "kavrolin.h"

extern "C" {

void KVAPI KVIncrement32(uint8_t* b) noexcept {
    *b = static_cast<uint8_t>(*b + 1u);  // this byte only: no carry
}

void KVAPI KVDecrement32(uint8_t* b) noexcept {
    *b = static_cast<uint8_t>(*b - 1u);  // this byte only: no borrow
}

void KVAPI KVPadCharsToW(KVWCHAR* dest, const uint8_t* source, uint32_t count) noexcept {
    for (uint32_t i = 0; i < count; ++i) {
        dest[i] = static_cast<KVWCHAR>(source[i]);
    }
}

}  // extern "C"
