#include "output.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "system_error.h"

namespace kvtool {
namespace {

std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (const wchar_t c : text) {
        // Callers pass a bare "\n"; a "\r\n" would come out with two carriage returns.
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

// Writes all of `text` to the standard handle `which`; false, with the
// system's error code in `error`, when the handle takes less.
bool Print(DWORD which, const std::wstring& text, DWORD& error) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;  // no stream was given: nothing to tell
    const std::wstring lines = WithCrLf(text);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console takes a limited amount per call: write in pieces.
        constexpr size_t kPiece = 8192;
        for (size_t at = 0; at < lines.size(); at += kPiece) {
            const DWORD n = static_cast<DWORD>(std::min(kPiece, lines.size() - at));
            DWORD written = 0;
            if (!WriteConsoleW(handle, lines.data() + at, n, &written, nullptr)) {
                error = GetLastError();
                return false;
            }
        }
        return true;
    }
    if (lines.empty()) return true;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) return true;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lines.data(), static_cast<int>(lines.size()), &utf8[0], bytes, nullptr,
                        nullptr);
    for (size_t at = 0; at < utf8.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data() + at, static_cast<DWORD>(utf8.size() - at), &written, nullptr) ||
            written == 0) {
            error = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
            return false;
        }
        at += written;
    }
    return true;
}

// The first failed write to stdout (kvtool writes nothing more there after
// it): a process whose answers were lost must not exit as if they arrived.
bool g_stdout_failed = false;
DWORD g_stdout_error = ERROR_SUCCESS;

}  // namespace

void PrintOut(const std::wstring& text) {
    if (g_stdout_failed) return;
    g_stdout_failed = !Print(STD_OUTPUT_HANDLE, text, g_stdout_error);
}

void PrintErr(const std::wstring& text) {
    DWORD ignored = ERROR_SUCCESS;  // stderr is where a failure would be told
    Print(STD_ERROR_HANDLE, text, ignored);
}

int WithStdoutChecked(int status) {
    if (!g_stdout_failed) return status;
    return Fail(L"cannot write stdout: " + ErrorText(g_stdout_error));
}

int Fail(const std::wstring& message) {
    PrintErr(L"kvtool: " + message + L"\n");
    return kExitError;
}

int FailOutOfMemory() noexcept {
    // CR LF is spelled out because WithCrLf is not used here; the - 1 below drops the terminating
    // null.
    static const wchar_t kWide[] = L"kvtool: out of memory\r\n";
    static const char kNarrow[] = "kvtool: out of memory\r\n";
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, kWide, static_cast<DWORD>(sizeof kWide / sizeof kWide[0] - 1), &written, nullptr);
    } else {
        WriteFile(handle, kNarrow, static_cast<DWORD>(sizeof kNarrow - 1), &written, nullptr);
    }
    return kExitError;
}

int UsageError(const std::wstring& what) { return Fail(what + L"; see kvtool --help"); }

std::wstring FromBytes(std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of being replaced, which leads to
    // the byte-by-byte fallback.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    if (n > 0) {
        std::wstring text(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
        return text;
    }
    std::wstring text;
    // Through unsigned char, byte 0xE9 becomes U+00E9; a signed char would be extended to 0xFFE9.
    for (const char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

}  // namespace kvtool
