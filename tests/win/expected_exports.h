#pragma once
// What each DLL must export, with each function's argument count (a stdcall
// callee removes 4 bytes per argument). Subsystems add their rows here.
#include <cstdint>
#include <vector>

namespace kvtest {

struct ExportRow {
    const char* name;
    uint32_t argCount;
};

// Both DLLs carry these; KavrolinMisc adds the codecs.
inline const std::vector<ExportRow>& ReenterExports() {
    static const std::vector<ExportRow> table = {
        {"KVDecrement32", 1},
        {"KVIncrement32", 1},
        {"KVPadCharsToW", 3},
        {"KVJpegOrientationW", 1},
        {"KVTestPropertyAvailable", 2},
    };
    return table;
}

inline const std::vector<ExportRow>& MiscExports() {
    static const std::vector<ExportRow> table = [] {
        std::vector<ExportRow> rows = ReenterExports();
        rows.insert(rows.end(), {
                                    {"KVbasE91DecodeBound", 1},
                                    {"KVbasE91Decode", 4},
                                    {"KVbasE91DecodeW", 4},
                                    {"KVbasE91EncodeBound", 1},
                                    {"KVbasE91Encode", 4},
                                    {"KVbasE91EncodeW", 4},
                                    {"KVCompress", 4},
                                    {"KVCompressBound", 1},
                                    {"KVUncompress", 4},
                                });
        return rows;
    }();
    return table;
}

}  // namespace kvtest
