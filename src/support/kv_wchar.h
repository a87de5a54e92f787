#pragma once
// Internal spelling of the 16-bit character type shared with the public header.
#include "kavrolin.h"

namespace kv {
using WChar = KVWCHAR;
}
