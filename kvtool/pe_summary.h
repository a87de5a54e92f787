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

// The lines of info that tell one build of a binary from another with the
// same version resource: its PE timestamp in UTC, and the PDB it was linked
// with (path, GUID, age) or "no PDB":
//   "  timestamp        2027-01-04 19:28:33 UTC (0x6779A5D1)\n"
//   "  PDB              C:\b\KavrolinMisc.pdb, GUID {...}, age 1\n"
// BadDebug (and `lines` untouched) when the debug directory does not read.
kv::PeStatus BuildIdentity(const kv::PeImage& image, std::wstring& lines);

// `path` made absolute, as the current directory resolves it.
std::wstring FullPath(const std::wstring& path);

}  // namespace kvtool
