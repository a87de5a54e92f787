#pragma once
// The basE91 coders' instruction-set levels by name, for test programs that
// link the codec objects built with the test hook (never the DLLs, which read
// no settings).
#include <cstring>

#include "codec/base91_simd.h"

namespace kvtest {

struct IsaLevel {
    kv::Base91Isa isa;
    const char* name;
};

constexpr IsaLevel kIsaLevels[] = {
    {kv::Base91Isa::kScalar, "scalar"}, {kv::Base91Isa::kSse2, "sse2"}, {kv::Base91Isa::kSsse3, "ssse3"},
    {kv::Base91Isa::kSse41, "sse41"},   {kv::Base91Isa::kAvx2, "avx2"},
};

inline const char* IsaName(kv::Base91Isa isa) {
    return isa == kv::Base91Isa::kAutomatic ? "automatic" : kIsaLevels[static_cast<int>(isa)].name;
}

// The level named, or false for an unknown name.
inline bool IsaNamed(const char* name, kv::Base91Isa& isa) {
    for (const IsaLevel& level : kIsaLevels) {
        if (std::strcmp(level.name, name) == 0) {
            isa = level.isa;
            return true;
        }
    }
    return false;
}

}  // namespace kvtest
