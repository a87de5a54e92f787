#pragma once
#include "support/kv_wchar.h"

namespace kv {

// Widens a NUL-terminated 8-bit string into `dest`, each byte extended with its
// sign bit (0xE9 -> 0xFFE9), then writes a 0 terminator. `dest` must hold
// strlen(source) + 1 characters; callers size it.
void WidenAnsi(WChar* dest, const char* source) noexcept;

}  // namespace kv
