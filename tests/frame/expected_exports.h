#pragma once
// What each DLL must export, with each function's argument count (a stdcall
// callee removes 4 bytes per argument): the export table's rows
// (src/frame/exports.tsv), which the build writes into kv_exports.h.
#include <cstdint>
#include <vector>

namespace kvtest {

struct ExportRow {
    const char* name;
    uint32_t argCount;
};

namespace detail {

struct TableRow {
    ExportRow row;
    bool misc;
    bool reenter;
};

inline std::vector<ExportRow> ExportsOf(bool TableRow::*dll) {
    static const TableRow table[] = {
#define KV_EXPORT(name, misc, reenter, x86_bytes) {{#name, (x86_bytes) / 4}, misc != 0, reenter != 0},
#include "kv_exports.h"
#undef KV_EXPORT
    };
    std::vector<ExportRow> rows;
    for (const auto& t : table) {
        if (t.*dll) rows.push_back(t.row);
    }
    return rows;
}

}  // namespace detail

inline const std::vector<ExportRow>& ReenterExports() {
    static const std::vector<ExportRow> rows = detail::ExportsOf(&detail::TableRow::reenter);
    return rows;
}

inline const std::vector<ExportRow>& MiscExports() {
    static const std::vector<ExportRow> rows = detail::ExportsOf(&detail::TableRow::misc);
    return rows;
}

}  // namespace kvtest
