#pragma once
// The basE91 coders' instruction-set levels by name, for the builds that
// carry the level hook (the test programs, the benchmarks and the test
// builds of the DLL, which read a limit by this name from KV_BASE91_ISA);
// the shipped DLL reads no settings.
#include <cstring>

#include "base91_simd.h"

namespace kv {

struct Base91IsaName {
    Base91Isa isa;
    const char* name;
};

constexpr Base91IsaName kBase91IsaNames[] = {
    {Base91Isa::kScalar, "scalar"}, {Base91Isa::kSse2, "sse2"}, {Base91Isa::kSsse3, "ssse3"},
    {Base91Isa::kSse41, "sse41"},   {Base91Isa::kAvx2, "avx2"},
};
static_assert(sizeof kBase91IsaNames / sizeof kBase91IsaNames[0] == kBase91IsaCount, "a name for every level");

inline const char* Base91IsaNameOf(Base91Isa isa) {
    return isa == Base91Isa::kAutomatic ? "automatic" : kBase91IsaNames[static_cast<int>(isa)].name;
}

// The level named, or false for an unknown name.
inline bool Base91IsaNamed(const char* name, Base91Isa& isa) {
    for (const Base91IsaName& level : kBase91IsaNames) {
        if (std::strcmp(level.name, name) == 0) {
            isa = level.isa;
            return true;
        }
    }
    return false;
}

}  // namespace kv
