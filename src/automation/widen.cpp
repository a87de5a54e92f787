#include "widen.h"

namespace kv {

void WidenAnsi(WChar* dest, const char* source) noexcept {
    for (; *source != '\0'; ++source, ++dest) {
        // Through signed char on purpose: names from the host are widened the
        // way a signed-char compiler would, so 0x80..0xFF map to 0xFF80..0xFFFF.
        const auto sign_extended = static_cast<int16_t>(static_cast<signed char>(*source));
        *dest = static_cast<WChar>(static_cast<uint16_t>(sign_extended));
    }
    *dest = 0;
}

}  // namespace kv
