#include "system_error.h"

#include <cwchar>
#include <cwctype>
#include <memory>

namespace kvtool {
namespace {

struct LocalFreer {
    void operator()(wchar_t* p) const { LocalFree(p); }
};

// COM's answers to CLSIDFromProgID and CoCreateInstance, for systems whose
// message table lacks them (Wine has no text for these).
const wchar_t* ComErrorText(DWORD code) {
    switch (static_cast<HRESULT>(code)) {
        case CO_E_CLASSSTRING: return L"no such ProgID is registered";
        case REGDB_E_CLASSNOTREG: return L"the class is not registered";
        case E_NOINTERFACE: return L"the object does not support the interface";
        case CO_E_SERVER_EXEC_FAILURE: return L"the server could not be started";
        default: return L"";
    }
}

}  // namespace

std::wstring ErrorText(DWORD code) {
    wchar_t* raw = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreer> owned(raw);
    std::wstring text(n > 0 && raw ? raw : L"", n > 0 && raw ? n : 0);
    // One clause inside our own sentence: no line break, no full stop, and a
    // capital only where the word is an abbreviation ("DLL").
    while (!text.empty() && (std::iswspace(text.back()) || text.back() == L'.')) text.pop_back();
    if (text.size() > 1 && std::iswupper(text[0]) && std::iswlower(text[1])) text[0] = std::towlower(text[0]);
    if (text.empty()) text = ComErrorText(code);

    wchar_t number[24];
    if (code & 0x80000000u) {
        std::swprintf(number, 24, L"0x%08lX", static_cast<unsigned long>(code));
    } else {
        std::swprintf(number, 24, L"error %lu", static_cast<unsigned long>(code));
    }
    return text.empty() ? number : text + L" (" + number + L")";
}

}  // namespace kvtool
