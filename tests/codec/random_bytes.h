#pragma once
// Reproducible random input for the codec tests: the same seed gives the
// same bytes in every tree and on every run.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace kvtest {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace kvtest
