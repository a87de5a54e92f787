#include <objbase.h>
#include <oleauto.h>

#include <string>

#include <kavrolin.h>

#include "commands.h"
#include "support/com_apartment.h"
#include "support/com_ptr.h"
#include "support/create_object.h"
#include "system_error.h"

namespace kvtool {
namespace {

// The 8-bit name that the DLL widens back to `name`: it extends each byte by
// its sign bit, so only U+0000..U+007F (and U+FF80..U+FFFF, from bytes 80..FF)
// can be passed; false for any other character.
bool NameBytes(const std::wstring& name, std::string& bytes) {
    bytes.clear();
    for (const wchar_t c : name) {
        if (c == 0 || (c >= 0x80 && c < 0xFF80)) return false;
        bytes += static_cast<char>(c & 0xFF);
    }
    return true;
}

}  // namespace

int RunProbe(const Library& dll, const Args& args, const Options&) {
    decltype(&KVTestPropertyAvailable) test;
    if (!dll.Bind("KVTestPropertyAvailable", test)) return kExitError;
    std::string name;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!NameBytes(args[i], name)) {
            return Fail(L"the property name " + args[i] +
                        L" cannot reach the DLL, which widens each byte of a name by its sign bit (ASCII names only)");
        }
    }

    const kv::ComApartment com;
    kv::ComPtr<IDispatch> object;
    bool unknown = false;
    const HRESULT hr =
        kv::CreateByProgId(args[0].c_str(), object, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, &unknown);
    if (unknown) return Fail(L"unknown ProgID " + args[0] + L": " + ErrorText(hr));
    if (FAILED(hr)) return Fail(L"cannot create " + args[0] + L" with IDispatch: " + ErrorText(hr));
    int status = kExitDone;
    std::wstring out;
    for (size_t i = 1; i < args.size(); ++i) {
        NameBytes(args[i], name);
        const bool readable = test(object.get(), name.c_str()) == -1;
        out += args[i] + (readable ? L": readable\n" : L": not readable\n");
        if (!readable) status = kExitNo;
    }
    PrintOut(out);
    return status;
}

}  // namespace kvtool
