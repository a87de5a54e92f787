#pragma once
// What info, --version and a failed load say about a PE file's headers.
#include <string>

#include "support/pe_image.h"

namespace kvtool {

// The architecture this kvtool was built for, as Architecture() names it.
#if defined(__x86_64__)
inline constexpr const wchar_t* kThisArchitecture = L"x64";
#else
inline constexpr const wchar_t* kThisArchitecture = L"x86";
#endif

// "x86", "x64", ... or "machine 0x01F0" for one without a common name.
std::wstring Architecture(const kv::PeImage& image);

// The architecture of the PE file `path`, from its first 64 KiB; "" when it
// cannot be read or is no PE file (nothing is printed).
std::wstring ArchitectureOf(const std::wstring& path);

// `path` made absolute, as the current directory resolves it.
std::wstring FullPath(const std::wstring& path);

}  // namespace kvtool
