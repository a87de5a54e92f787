#pragma once
// What each DLL must export, with each function's argument count (a stdcall
// callee removes 4 bytes per argument). Subsystems add their rows here.
#include <cstdint>
#include <vector>

namespace kvtest {

struct ExportSpec {
    const char* name;
    uint32_t argCount;
};

inline const std::vector<ExportSpec>& MiscExports() {
    static const std::vector<ExportSpec> table = {
        {"KVDecrement32", 1},
        {"KVIncrement32", 1},
        {"KVPadCharsToW", 3},
        {"KVJpegOrientationW", 1},
        {"KVTestPropertyAvailable", 2},
    };
    return table;
}

inline const std::vector<ExportSpec>& ReenterExports() {
    static const std::vector<ExportSpec> table = {
        {"KVDecrement32", 1},
        {"KVIncrement32", 1},
        {"KVPadCharsToW", 3},
        {"KVJpegOrientationW", 1},
        {"KVTestPropertyAvailable", 2},
    };
    return table;
}

}  // namespace kvtest
