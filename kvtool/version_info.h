#pragma once
// A file's version resource, read without loading the file.
#include <windows.h>

#include <string>
#include <vector>

namespace kvtool {

// The version resource block of `path`, or an empty block with `error` set
// to the reason (GetLastError) when the file has none or cannot be read.
std::vector<BYTE> ReadVersionInfo(const std::wstring& path, DWORD& error);

// "1.18.0.0": a version as the fixed part of the resource holds it.
std::wstring DottedVersion(DWORD most_significant, DWORD least_significant);

}  // namespace kvtool
