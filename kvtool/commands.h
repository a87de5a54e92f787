#pragma once
// The subcommands of kvtool. Each returns the process exit status: 0 when
// every item was answered with a value, 1 on an error or a negative answer,
// 2 on bad usage. Messages about failures go to stderr.
#include <string>
#include <vector>

#include "library.h"

namespace kvtool {

using Args = std::vector<std::wstring>;

// `kvtool info [DLL...]`: exports and version resource of each DLL.
int RunInfo(const Args& dlls);

// `kvtool --version`: kvtool's version, then each DLL's numeric file and
// product version (read from the file, not loaded).
int RunVersion(const Args& dlls);

// `kvtool orientation FILE...`: the EXIF orientation of each JPEG file.
int RunOrientation(const Library& dll, const Args& files);

// `kvtool base91 encode|decode [--utf16] [IN [OUT]]`.
int RunBase91(const Library& dll, const Args& args);

// `kvtool compress IN OUT`, `kvtool uncompress IN OUT`.
int RunCompress(const Library& dll, const Args& args);
int RunUncompress(const Library& dll, const Args& args);

// `kvtool probe PROGID PROPERTY...`.
int RunProbe(const Library& dll, const Args& args);

// `kvtool increment|decrement BYTE...`, `kvtool pad [IN [OUT]]`.
int RunIncrement(const Library& dll, const Args& values);
int RunDecrement(const Library& dll, const Args& values);
int RunPad(const Library& dll, const Args& args);

int Usage();

}  // namespace kvtool
