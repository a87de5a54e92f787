#pragma once
// One DLL loaded for the length of a command, and its exports by name.
#include <windows.h>

#include <string>

#include "support/bind_export.h"
#include "support/unique_any.h"

namespace kvtool {

class Library {
public:
    // Loads `path`; on failure prints why and leaves the object empty.
    explicit Library(std::wstring path);

    explicit operator bool() const { return static_cast<bool>(module_); }
    HMODULE module() const { return module_.get(); }
    const std::wstring& path() const { return path_; }

    // Sets `fn` to the export `name`; prints a message and returns false
    // when the DLL does not carry it (KavrolinReenter has no codecs).
    template <typename Fn>
    bool Bind(const char* name, Fn& fn) const {
        if (kv::BindExport(module_.get(), name, fn)) return true;
        SayMissing(name);
        return false;
    }

private:
    void SayMissing(const char* name) const;

    std::wstring path_;
    kv::UniqueModule module_;
};

// `file` in the directory of kvtool.exe.
std::wstring BesideExe(const wchar_t* file);

}  // namespace kvtool
