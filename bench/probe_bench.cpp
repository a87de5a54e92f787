// KVTestPropertyAvailable calls per second beside its floor: what any probe
// that reads the type information anew must pay, done directly. The floor is
// one walk of the object's type information (every descriptor and name read
// once, nothing kept), the thread's message filter taken down and put back,
// and one property-get Invoke of the member asked for. Objects: a
// Scripting.Dictionary, and dispinterfaces of 200 and 2,000 property gets
// probed for their first and last member. The ratio is floor/probe: how much
// longer a probe takes than the floor.
//
// Given a second KavrolinMisc.dll (another build, copied under another file
// name), its probe is timed in the same rounds, and the ratio is this
// build's rate over that one's. Each figure is the median of several rounds
// whose order rotates, so a busy machine tilts no side.
//
// Run under Wine from the directory that holds the DLLs:
//   tools/wine-run build/x86-hosts/bin/probe_bench.exe [other-build.dll]
//   tools/wine-run64 build/x64-hosts/bin/probe_bench.exe [other-build.dll]
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/bind_export.h"
#include "support/com_apartment.h"
#include "support/com_ptr.h"
#include "support/create_object.h"
#include "support/unique_any.h"
#include "automation/direct_read.h"

namespace {

using kv::ComPtr;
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
double Rate(Body body, double budget = 0.2) {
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
ComPtr<ITypeInfo> WideType(int count) {
    ComPtr<ICreateTypeLib2> lib;
    ComPtr<ICreateTypeInfo> create;
    ComPtr<ITypeLib> stdole;
    ComPtr<ITypeInfo> idispatch;
    ComPtr<ITypeInfo> info;
    if (FAILED(::CreateTypeLib2(SYS_WIN32, L"bench.tlb", lib.put())) ||
        FAILED(lib->CreateTypeInfo(const_cast<LPOLESTR>(L"IWide"), TKIND_DISPATCH, create.put())) ||
        FAILED(::LoadRegTypeLib(IID_StdOle, 2, 0, LOCALE_NEUTRAL, stdole.put())) ||
        FAILED(stdole->GetTypeInfoOfGuid(IID_IDispatch, idispatch.put()))) {
        return info;
    }
    HREFTYPE base = 0;
    create->AddRefTypeInfo(idispatch.get(), &base);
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
    create->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(info.put()));
    return info;
}

// Answers with its type information; every read gives an I4. It lives on
// the stack: its count is never its own lifetime.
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

// Every descriptor of one kind, and each one's name, read and given back.
template <typename Owner, typename Desc>
void WalkMembers(ITypeInfo* info, UINT count, HRESULT (STDMETHODCALLTYPE ITypeInfo::*get)(UINT, Desc**)) {
    for (UINT i = 0; i < count; ++i) {
        Desc* raw = nullptr;
        if (FAILED((info->*get)(i, &raw))) return;
        Owner desc;
        desc.adopt(info, raw);
        BSTR name = nullptr;
        UINT got = 0;
        info->GetNames(desc->memid, &name, 1, &got);
        kv::UniqueBstr owned;
        if (got) owned.reset(name);
    }
}

// Reads every descriptor and name of the object's type information once and
// keeps nothing, as the probe must read them.
void WalkTypeInfo(IDispatch* object) {
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.put())) || !info) return;
    TYPEATTR* rawAttr = nullptr;
    if (FAILED(info->GetTypeAttr(&rawAttr))) return;
    kv::TypeAttrPtr attr;
    attr.adopt(info.get(), rawAttr);
    WalkMembers<kv::FuncDescPtr>(info.get(), attr->cFuncs, &ITypeInfo::GetFuncDesc);
    WalkMembers<kv::VarDescPtr>(info.get(), attr->cVars, &ITypeInfo::GetVarDesc);
}

// The probe's floor: the walk, the message filter down and up (the second
// call only when there was one, as the probe does), one read of `id`.
void Floor(IDispatch* object, DISPID id) {
    WalkTypeInfo(object);
    ComPtr<IMessageFilter> previous;
    ::CoRegisterMessageFilter(nullptr, previous.put());
    DISPPARAMS none{};
    kv::UniqueVariant result;
    object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (previous) {
        ComPtr<IMessageFilter> meanwhile;
        ::CoRegisterMessageFilter(previous.get(), meanwhile.put());
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median rates of `bodies`, timed in `rounds` rounds, each starting one
// body later than the round before.
std::vector<double> MedianRates(const std::vector<std::function<void()>>& bodies, int rounds = 7) {
    std::vector<std::vector<double>> rates(bodies.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < bodies.size(); ++k) {
            const size_t b = (k + r) % bodies.size();
            rates[b].push_back(Rate(bodies[b]));
        }
    }
    std::vector<double> medians;
    for (auto& samples : rates) medians.push_back(Median(samples));
    return medians;
}

void Report(const char* what, IDispatch* object, ProbeFn probe, ProbeFn other, const char* name,
            const wchar_t* wide) {
    LPOLESTR names[1] = {const_cast<LPOLESTR>(wide)};
    DISPID id = 0;
    if (probe(object, name) != -1 || (other && other(object, name) != -1) || !DirectRead(object, wide) ||
        object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id) != S_OK) {
        std::printf("%-28s (not readable, skipped)\n", what);
        return;
    }
    std::vector<std::function<void()>> bodies = {
        [&] { probe(object, name); },
        [&] { Floor(object, id); },
    };
    if (other) bodies.push_back([&] { other(object, name); });
    const std::vector<double> rates = MedianRates(bodies);
    const double probes = rates[0], floor = rates[1];
    std::printf("%-28s probe %8.0f/s  floor %8.0f/s  probe/floor %4.2fx", what, probes, floor, floor / probes);
    if (other) std::printf("  other build %8.0f/s (this %4.2fx)", rates[2], probes / rates[2]);
    std::printf("\n");
}

ProbeFn LoadProbe(kv::UniqueModule& dll, const char* file) {
    dll.reset(::LoadLibraryA(file));
    return dll ? kv::BindExport<ProbeFn>(dll.get(), "KVTestPropertyAvailable") : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // In this order, so that they go in the reverse: every object is
    // released before the DLLs unload, and COM goes down last.
    const kv::ComApartment apartment;
    kv::UniqueModule misc, otherBuild;
    const ProbeFn probe = LoadProbe(misc, "KavrolinMisc.dll");
    const ProbeFn other = argc > 1 ? LoadProbe(otherBuild, argv[1]) : nullptr;
    if (!probe || (argc > 1 && !other)) {
        std::printf("KavrolinMisc.dll, the other build or a probe export not found\n");
        return 1;
    }

    {
        ComPtr<IDispatch> dictionary;
        if (SUCCEEDED(kv::CreateByProgId(L"Scripting.Dictionary", dictionary))) {
            Report("Scripting.Dictionary Count", dictionary.get(), probe, other, "Count", L"Count");
        }
    }
    const struct {
        int members;
        const char* first;
        const char* last;
    } wideTypes[] = {{200, "P0", "P199"}, {2000, "P0", "P1999"}};
    for (const auto& type : wideTypes) {
        const ComPtr<ITypeInfo> info = WideType(type.members);
        if (!info) continue;
        WideObject wide(info.get());
        for (const char* name : {type.first, type.last}) {
            const std::string what = std::to_string(type.members) + " members, " + name;
            const std::wstring wideName(name, name + std::strlen(name));
            Report(what.c_str(), &wide, probe, other, name, wideName.c_str());
        }
    }
    return 0;
}
