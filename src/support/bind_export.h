#pragma once
// An export of a loaded module as the function type the caller names.
#include <windows.h>

namespace kv {

// Null when `module` does not export `name`. Through void*: FARPROC is a
// placeholder type, not the real signature.
template <typename Fn>
Fn BindExport(HMODULE module, const char* name) noexcept {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The same into `fn`; false when the export is missing.
template <typename Fn>
bool BindExport(HMODULE module, const char* name, Fn& fn) noexcept {
    fn = BindExport<Fn>(module, name);
    return fn != nullptr;
}

}  // namespace kv
