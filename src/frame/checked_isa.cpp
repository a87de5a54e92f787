// The test build of KavrolinMisc only: the variable KV_BASE91_ISA (scalar,
// sse2, ssse3, sse41 or avx2), read once at load, limits the level the
// basE91 coders use, as the codec objects of the test programs do, so that
// any host (C, Pascal, a misaligned stack) runs every level through the DLL.
// The level in effect (the limit, or the best one below it that the
// processor has) is written back as KV_BASE91_ISA_IN_EFFECT for the host to
// check. The shipped DLL reads no settings.
#include <windows.h>

#include "codec/base91_isa_names.h"

namespace {

struct IsaLimitAtLoad {
    IsaLimitAtLoad() noexcept {
        char name[16] = {};
        const DWORD length = ::GetEnvironmentVariableA("KV_BASE91_ISA", name, sizeof name);
        if (length == 0 || length >= sizeof name) return;
        kv::Base91Isa limit;
        if (!kv::Base91IsaNamed(name, limit)) return;
        kv::Base91LimitIsa(limit);
        const kv::Base91Isa detected = kv::Base91DetectedIsa();
        const kv::Base91Isa used = static_cast<int>(limit) < static_cast<int>(detected) ? limit : detected;
        ::SetEnvironmentVariableA("KV_BASE91_ISA_IN_EFFECT", kv::Base91IsaNameOf(used));
    }
};

const IsaLimitAtLoad kIsaLimitAtLoad;

}  // namespace
