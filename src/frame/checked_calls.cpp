// The test builds only: the probe's message filter calls and the JPEG
// reader's file calls go to the test host's replacements when it offers
// them (frame/checked_calls.h), so that a test can fail each; otherwise, and
// in any host without them, to the platform. The module's import slots of
// these functions are defined here (frame/import_slot.h).
#include "frame/checked_calls.h"

#include "frame/checked_heap.h"
#include "frame/import_slot.h"
#include "support/bind_export.h"

namespace {

// The host's replacement for one call, else the platform's own function.
template <typename Fn>
Fn Target(Fn KVCheckedCalls::*replacement, const wchar_t* dll, const char* name) noexcept {
    const KVCheckedHeap* heap = kv::CheckedHeap();
    if (heap && heap->calls && heap->calls->*replacement) return heap->calls->*replacement;
    return kv::BindExport<Fn>(::GetModuleHandleW(dll), name);
}

HRESULT WINAPI RoutedCoRegisterMessageFilter(LPMESSAGEFILTER filter, LPMESSAGEFILTER* previous) {
    return Target(&KVCheckedCalls::coRegisterMessageFilter, L"ole32.dll", "CoRegisterMessageFilter")(filter,
                                                                                                   previous);
}
HANDLE WINAPI RoutedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model) {
    return Target(&KVCheckedCalls::createFileW, L"kernel32.dll", "CreateFileW")(name, access, share, security,
                                                                              disposition, flags, model);
}
BOOL WINAPI RoutedReadFile(HANDLE file, LPVOID into, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    return Target(&KVCheckedCalls::readFile, L"kernel32.dll", "ReadFile")(file, into, size, read, overlapped);
}
BOOL WINAPI RoutedCloseHandle(HANDLE handle) {
    return Target(&KVCheckedCalls::closeHandle, L"kernel32.dll", "CloseHandle")(handle);
}

}  // namespace

KV_IMPORT_SLOT(CoRegisterMessageFilter, 8, RoutedCoRegisterMessageFilter);
KV_IMPORT_SLOT(CreateFileW, 28, RoutedCreateFileW);
KV_IMPORT_SLOT(ReadFile, 20, RoutedReadFile);
KV_IMPORT_SLOT(CloseHandle, 4, RoutedCloseHandle);
