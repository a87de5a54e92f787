#include "system_error.h"

#include <cwchar>
#include <cwctype>

#include "support/unique_any.h"

namespace kvtool {
namespace {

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

// The message's insert sequences, left in by FORMAT_MESSAGE_IGNORE_INSERTS
// (filling them from arguments would read as many as the text names):
// %1 .. %99, with an optional !format!, become `subject`; %n a space; %%
// a percent sign; %0 ends the text.
std::wstring FillInserts(const std::wstring& text, const std::wstring& subject) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const wchar_t next = text[++i];
        if (next == L'0') break;
        if (next == L'n') {
            out += L' ';
        } else if (next >= L'1' && next <= L'9') {
            while (i + 1 < text.size() && std::iswdigit(text[i + 1])) ++i;
            if (i + 1 < text.size() && text[i + 1] == L'!') {
                const size_t end = text.find(L'!', i + 2);
                if (end != std::wstring::npos) i = end;
            }
            out += subject;
        } else {
            out += next;  // %% and the escapes of punctuation
        }
    }
    return out;
}

}  // namespace

std::wstring ErrorText(DWORD code, const std::wstring& subject) {
    kv::unique_any<wchar_t*, ::LocalFree> owned;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(owned.put()), 0, nullptr);
    const wchar_t* raw = owned.get();
    std::wstring text = FillInserts(std::wstring(n > 0 && raw ? raw : L"", n > 0 && raw ? n : 0), subject);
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
