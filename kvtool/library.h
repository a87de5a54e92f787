#pragma once
// One DLL loaded for the length of a command, and its exports by name.
#include <windows.h>

#include <string>

namespace kvtool {

class Library {
public:
    // Loads `path`; on failure prints why and leaves the object empty.
    explicit Library(std::wstring path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    explicit operator bool() const { return module_ != nullptr; }
    HMODULE module() const { return module_; }
    const std::wstring& path() const { return path_; }

    // Sets `fn` to the export `name`; prints a message and returns false
    // when the DLL does not carry it (KavrolinReenter has no codecs).
    template <typename Fn>
    bool Bind(const char* name, Fn& fn) const {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(Lookup(name)));
        return fn != nullptr;
    }

private:
    FARPROC Lookup(const char* name) const;

    std::wstring path_;
    HMODULE module_;
};

// `file` in the directory of kvtool.exe.
std::wstring BesideExe(const wchar_t* file);

}  // namespace kvtool
