#pragma once
// Error codes in words, as the system words them.
#include <windows.h>

#include <string>

namespace kvtool {

// "the specified module could not be found (error 126)" for a Win32 error,
// "invalid class string (0x800401F3)" for an HRESULT: the system's message
// (FormatMessageW), then the number; the number alone where there is none.
// A %1 in the system's text names `subject` ("bad EXE format for x.dll").
std::wstring ErrorText(DWORD code, const std::wstring& subject = L"the file");

}  // namespace kvtool
