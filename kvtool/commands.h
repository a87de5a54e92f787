#pragma once
// The subcommands of kvtool. Each gets its operands (options already taken
// out) and returns the exit status of output.h: kExitDone when every item
// was answered yes or done, kExitNo when an answer was no, kExitError when
// anything failed (the worst one wins). Messages go to stderr.
#include <string>
#include <vector>

#include "library.h"
#include "output.h"

namespace kvtool {

using Args = std::vector<std::wstring>;

struct Options {
    bool utf16 = false;  // base91: the text is UTF-16LE
};

// `kvtool info [DLL...]`: architecture, version resource and exports of each
// file, read from the file.
int RunInfo(const Args& dlls);

// `kvtool --version`: kvtool's version, then each DLL's architecture and
// numeric file and product version (read from the file, not loaded).
int RunVersion(const Args& dlls);

// `kvtool orientation FILE...`: the EXIF orientation of each JPEG file.
int RunOrientation(const Library& dll, const Args& files, const Options&);

// `kvtool base91 encode|decode [--utf16] [IN [OUT]]`.
int RunBase91(const Library& dll, const Args& args, const Options& options);

// `kvtool compress IN OUT`, `kvtool uncompress IN OUT`.
int RunCompress(const Library& dll, const Args& args, const Options&);
int RunUncompress(const Library& dll, const Args& args, const Options&);

// `kvtool probe PROGID PROPERTY...`.
int RunProbe(const Library& dll, const Args& args, const Options&);

// `kvtool increment|decrement BYTE...`, `kvtool pad [IN [OUT]]`.
int RunIncrement(const Library& dll, const Args& values, const Options&);
int RunDecrement(const Library& dll, const Args& values, const Options&);
int RunPad(const Library& dll, const Args& args, const Options&);

// `kvtool call EXPORT ARG...`: any export, its arguments and answer in the
// syntax of the export cases. CheckCall: what is wrong before loading, or "".
std::wstring CheckCall(const Args& args);
int RunCall(const Library& dll, const Args& args, const Options&);

// The worse of two statuses.
inline int Worse(int a, int b) { return a > b ? a : b; }

}  // namespace kvtool
