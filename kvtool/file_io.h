#pragma once
// Whole-file input and output, binary-safe. The name "-" (or an empty name)
// stands for stdin or stdout. Each function prints its own error message.
#include <cstdint>
#include <string>
#include <vector>

namespace kvtool {

bool ReadAll(const std::wstring& name, std::vector<uint8_t>& bytes);
bool WriteAll(const std::wstring& name, const void* data, size_t size);

// The exports take 32-bit lengths; kvtool keeps every length, and the
// capacities it derives from them, below 2 GiB.
constexpr size_t kMaxLength = 0x7FFFFFFF;

}  // namespace kvtool
