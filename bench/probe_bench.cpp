// KVTestPropertyAvailable calls per second beside the floor of the same
// question asked directly (GetIDsOfNames, then one property-get Invoke), on
// Scripting.Dictionary and on an object whose type has 200 members. Every
// probe rebuilds the member table, so the ratio prices that build; the type
// walk (every descriptor and name read once, nothing kept) is the part of it
// that the platform costs. Ratios are direct/probe and walk/probe.
//
// Run under Wine from the directory that holds the DLLs:
//   tools/wine-run build/<dir>/win/bin/probe_bench.exe
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "win/direct_read.h"

namespace {

using kvtest::DirectRead;
using ProbeFn = int32_t(WINAPI*)(IDispatch*, const char*);

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Calls per second of `body`, over at least `budget` seconds.
template <typename Body>
double Rate(Body body, double budget = 0.5) {
    for (int i = 0; i < 50; ++i) body();  // warm up
    long calls = 0;
    const double start = Seconds();
    double elapsed = 0;
    do {
        for (int i = 0; i < 100; ++i) body();
        calls += 100;
        elapsed = Seconds() - start;
    } while (elapsed < budget);
    return calls / elapsed;
}

// A dispinterface with `count` property gets named P0..P<count-1>.
ITypeInfo* WideType(int count) {
    ICreateTypeLib2* lib = nullptr;
    ICreateTypeInfo* create = nullptr;
    ITypeLib* stdole = nullptr;
    ITypeInfo* idispatch = nullptr;
    ITypeInfo* info = nullptr;
    if (FAILED(::CreateTypeLib2(SYS_WIN32, L"bench.tlb", &lib)) ||
        FAILED(lib->CreateTypeInfo(const_cast<LPOLESTR>(L"IWide"), TKIND_DISPATCH, &create)) ||
        FAILED(::LoadRegTypeLib(IID_StdOle, 2, 0, LOCALE_NEUTRAL, &stdole)) ||
        FAILED(stdole->GetTypeInfoOfGuid(IID_IDispatch, &idispatch))) {
        return nullptr;
    }
    HREFTYPE base = 0;
    create->AddRefTypeInfo(idispatch, &base);
    create->AddImplType(0, base);
    for (int i = 0; i < count; ++i) {
        FUNCDESC desc{};
        desc.memid = 100 + i;
        desc.funckind = FUNC_DISPATCH;
        desc.invkind = INVOKE_PROPERTYGET;
        desc.callconv = CC_STDCALL;
        desc.elemdescFunc.tdesc.vt = VT_I4;
        std::wstring name = L"P" + std::to_wstring(i);
        LPOLESTR names[1] = {&name[0]};
        create->AddFuncDesc(i, &desc);
        create->SetFuncAndParamNames(i, names, 1);
    }
    create->LayOut();
    create->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&info));
    idispatch->Release();
    stdole->Release();
    create->Release();
    lib->Release();
    return info;
}

// Answers with its type information; every read gives an I4.
class WideObject : public IDispatch {
public:
    explicit WideObject(ITypeInfo* info) : info_(info) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_IDispatch) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        info_->AddRef();
        *out = info_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
        return ::DispGetIDsOfNames(info_, names, n, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        result->vt = VT_I4;
        result->lVal = 1;
        return S_OK;
    }

private:
    ITypeInfo* info_;
};

// The platform's share of a probe: reading every member's descriptor and
// name once, as the table build must, and nothing else.
void WalkTypeInfo(IDispatch* object) {
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, &info)) || !info) return;
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
        for (UINT i = 0; i < attr->cFuncs; ++i) {
            FUNCDESC* desc = nullptr;
            if (FAILED(info->GetFuncDesc(i, &desc))) break;
            BSTR name = nullptr;
            UINT got = 0;
            info->GetNames(desc->memid, &name, 1, &got);
            ::SysFreeString(name);
            info->ReleaseFuncDesc(desc);
        }
        info->ReleaseTypeAttr(attr);
    }
    info->Release();
}

void Report(const char* what, IDispatch* object, ProbeFn probe, const char* name, const wchar_t* wide) {
    if (probe(object, name) != -1 || !DirectRead(object, wide)) {
        std::printf("%-28s  (not readable, skipped)\n", what);
        return;
    }
    const double probes = Rate([&] { probe(object, name); });
    const double direct = Rate([&] { DirectRead(object, wide); });
    const double walk = Rate([&] { WalkTypeInfo(object); });
    std::printf("%-28s  probe %8.0f/s  direct %8.0f/s (%6.1fx)  type walk %8.0f/s (%4.2fx)\n", what,
                probes, direct, direct / probes, walk, walk / probes);
}

}  // namespace

int main() {
    ::CoInitialize(nullptr);
    HMODULE dll = ::LoadLibraryW(L"KavrolinMisc.dll");
    auto probe = dll ? reinterpret_cast<ProbeFn>(reinterpret_cast<void*>(
                           ::GetProcAddress(dll, "KVTestPropertyAvailable")))
                     : nullptr;
    if (!probe) {
        std::printf("KavrolinMisc.dll or its probe export not found\n");
        return 1;
    }

    CLSID clsid{};
    IDispatch* dictionary = nullptr;
    if (SUCCEEDED(::CLSIDFromProgID(L"Scripting.Dictionary", &clsid)) &&
        SUCCEEDED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&dictionary)))) {
        Report("Scripting.Dictionary Count", dictionary, probe, "Count", L"Count");
        dictionary->Release();
    }

    ITypeInfo* info = WideType(200);
    if (info) {
        WideObject wide(info);
        Report("200 members, first (P0)", &wide, probe, "P0", L"P0");
        Report("200 members, last (P199)", &wide, probe, "P199", L"P199");
        info->Release();
    }
    ::FreeLibrary(dll);
    ::CoUninitialize();
    return 0;
}
