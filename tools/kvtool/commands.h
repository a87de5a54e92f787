#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kvtool {

using Args = std::vector<std::wstring>;

// `kvtool info [DLL...]`: exports and version resource of each DLL.
int RunInfo(const Args& dlls);

}  // namespace kvtool
