// The version resource of each DLL, read back as a host reads it.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "kv_version.h"
#include "harness/dll_under_test.h"
#include "harness/test_support.h"

namespace {

// One version as the fixed information holds it (two DWORDs) and as its
// string value spells it ("1, 18, 0, 0").
struct Version {
    DWORD ms, ls;
    std::wstring text;
};

Version Numbers(WORD major, WORD minor, WORD patch, WORD tweak) {
    std::wstring text;
    for (const WORD part : {major, minor, patch, tweak}) {
        if (!text.empty()) text += L", ";
        text += std::to_wstring(part);
    }
    return {static_cast<DWORD>(MAKELONG(minor, major)), static_cast<DWORD>(MAKELONG(tweak, patch)), text};
}
#define KV_TEST_VERSION(v) Numbers(v##_MAJOR, v##_MINOR, v##_PATCH, v##_TWEAK)

struct VersionCase {
    const wchar_t* file;
    DWORD fileMS, fileLS, productMS, productLS;
    std::map<std::wstring, std::wstring> strings;
};

VersionCase Case(const wchar_t* file, const Version& fileVersion, const Version& productVersion) {
    const std::map<std::wstring, std::wstring> blank = {
        {L"Comments", L""}, {L"LegalTrademarks", L""}, {L"PrivateBuild", L""}, {L"SpecialBuild", L""}};
    VersionCase c{file, fileVersion.ms, fileVersion.ls, productVersion.ms, productVersion.ls, blank};
    c.strings.insert({{L"FileVersion", fileVersion.text}, {L"ProductVersion", productVersion.text}});
    return c;
}

std::vector<VersionCase> Cases() {
    VersionCase misc = Case(kvtest::kMiscDll, KV_TEST_VERSION(KV_MISC_FILE_VERSION), KV_TEST_VERSION(KV_MISC_PRODUCT_VERSION));
    misc.strings.insert({{L"FileDescription", L"KavrolinMisc"},
                         {L"InternalName", L"KavrolinMisc"},
                         {L"OriginalFilename", L"KavrolinMisc.dll"},
                         {L"ProductName", L"Kavrolin"}});
    VersionCase reenter =
        Case(kvtest::kReenterDll, KV_TEST_VERSION(KV_REENTER_FILE_VERSION), KV_TEST_VERSION(KV_REENTER_PRODUCT_VERSION));
    reenter.strings.insert({{L"FileDescription", L"KavrolinReenter"},
                            {L"InternalName", L"KavrolinReenter"},
                            {L"OriginalFilename", L"KavrolinReenter.dll"},
                            {L"ProductName", L"Kavrolin"}});
    return {misc, reenter};
}

using kvtest::Narrow;

TEST(VersionResource, FixedInfoStringsAndTranslation) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(Narrow(c.file));
        DWORD handle = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(c.file, &handle);
        ASSERT_NE(0u, size) << "GetFileVersionInfoSizeW error " << ::GetLastError();
        std::vector<BYTE> block(size);
        ASSERT_TRUE(::GetFileVersionInfoW(c.file, 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
        ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(static_cast<DWORD>(VS_FFI_SIGNATURE), fixed->dwSignature);
        EXPECT_EQ(c.fileMS, fixed->dwFileVersionMS);
        EXPECT_EQ(c.fileLS, fixed->dwFileVersionLS);
        EXPECT_EQ(c.productMS, fixed->dwProductVersionMS);
        EXPECT_EQ(c.productLS, fixed->dwProductVersionLS);
        EXPECT_EQ(0u, fixed->dwFileFlags);
        EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);
        EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

        WORD* translation = nullptr;
        ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                     reinterpret_cast<void**>(&translation), &len));
        ASSERT_EQ(4u, len);
        EXPECT_EQ(0x0409, translation[0]);
        EXPECT_EQ(1200, translation[1]);

        for (const auto& [key, value] : c.strings) {
            SCOPED_TRACE(Narrow(key));
            const std::wstring path = L"\\StringFileInfo\\040904b0\\" + key;
            wchar_t* text = nullptr;
            UINT chars = 0;
            ASSERT_TRUE(::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars));
            EXPECT_EQ(value, std::wstring(text)) << Narrow(text);
        }
    }
}

BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR param) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(param)->push_back(reinterpret_cast<ULONG_PTR>(type));
    return TRUE;
}

TEST(VersionResource, IsTheOnlyResource) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(Narrow(c.file));
        std::vector<ULONG_PTR> types;
        {
            const kv::UniqueModule data(::LoadLibraryExW(c.file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
            ASSERT_TRUE(data);
            ::EnumResourceTypesW(data.get(), CollectType, reinterpret_cast<LONG_PTR>(&types));
        }
        ASSERT_EQ(1u, types.size());
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(RT_VERSION), types[0]);
    }
}

}  // namespace
