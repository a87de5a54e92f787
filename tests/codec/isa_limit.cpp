// Linked into the test programs that carry the codec objects: the variable
// KV_BASE91_ISA (scalar, sse2, ssse3, sse41 or avx2), read here by the test
// program, limits the level the coders use for the whole run, so CTest runs
// every case once per level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "codec/base91_isa_names.h"

namespace {

class IsaLimit : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("KV_BASE91_ISA");
        if (name == nullptr || *name == '\0') return;
        kv::Base91Isa limit;
        if (!kv::Base91IsaNamed(name, limit)) {
            ADD_FAILURE() << "KV_BASE91_ISA=" << name << " names no level";
            return;
        }
        kv::Base91LimitIsa(limit);
        const kv::Base91Isa detected = kv::Base91DetectedIsa();
        if (static_cast<int>(limit) > static_cast<int>(detected)) {
            std::printf("KV_BASE91_ISA=%s: this processor goes up to %s, which runs instead\n", name,
                        kv::Base91IsaNameOf(detected));
        }
    }
};

[[maybe_unused]] ::testing::Environment* const kIsaLimit = ::testing::AddGlobalTestEnvironment(new IsaLimit);

}  // namespace
