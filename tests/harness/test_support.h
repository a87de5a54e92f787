#pragma once
// Helpers the Windows test programs share: text for messages, the HRESULT
// check, and a scratch directory that takes its files with it.
#include <windows.h>

#include <cstdint>
#include <ios>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/unique_any.h"

namespace kvtest {

// For messages only: each UTF-16 unit cut to its low byte.
inline std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// An HRESULT as it is looked up: 0x80020009, not -2147352567.
struct Hex {
    HRESULT hr;
};
inline std::ostream& operator<<(std::ostream& out, Hex h) {
    const auto flags = out.flags();
    out << "0x" << std::hex << std::uppercase << static_cast<unsigned long>(static_cast<ULONG>(h.hr));
    out.flags(flags);
    // The dispatch helper's own refusal (kRefused) is 1, which S_FALSE
    // shares: say which it may be.
    if (h.hr == 1) out << " (kRefused, the helper's refusal, or S_FALSE)";
    return out;
}

inline ::testing::AssertionResult HresultEq(const char* expectedText, const char* actualText, HRESULT expected,
                                            HRESULT actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualText << " gave " << Hex{actual} << ", expected " << expectedText
                                         << " (" << Hex{expected} << ")";
}

// A fresh directory under %TEMP% for one test (`prefix` and the process id);
// every file in it is deleted with it, whoever wrote it.
class ScratchDir {
public:
    explicit ScratchDir(const wchar_t* prefix) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + prefix + L"-" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchDir() {
        WIN32_FIND_DATAW found;
        const kv::UniqueFind find(::FindFirstFileW(Path(L"*").c_str(), &found));
        if (find) {
            do {
                ::DeleteFileW(Path(found.cFileName).c_str());
            } while (::FindNextFileW(find.get(), &found));
        }
        ::RemoveDirectoryW(path_.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }

    // Writes `bytes` as the file `name`; returns its path.
    std::wstring Write(const std::wstring& name, const std::string& bytes) const {
        return Write(name, bytes.data(), bytes.size());
    }
    std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, bytes.data(), bytes.size());
    }

private:
    std::wstring Write(const std::wstring& name, const void* bytes, size_t size) const {
        const std::wstring file = Path(name);
        const kv::UniqueFile h(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_NE(INVALID_HANDLE_VALUE, h.get()) << "cannot create " << Narrow(file) << ", error " << ::GetLastError();
        DWORD written = 0;
        if (size != 0) ::WriteFile(h.get(), bytes, static_cast<DWORD>(size), &written, nullptr);
        EXPECT_EQ(size, written);
        return file;
    }

    std::wstring path_;
};

}  // namespace kvtest

// HRESULT comparisons, printed in hex on failure.
#define KV_EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::kvtest::HresultEq, expected, actual)
#define KV_ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::kvtest::HresultEq, expected, actual)
