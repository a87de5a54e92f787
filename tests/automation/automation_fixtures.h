#pragma once
// Automation fixtures built in code: type information from a real type
// library made with CreateTypeLib2, and a hand-written IDispatch that answers
// with that type information and records (or scripts) every Invoke.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/com_ptr.h"
#include "harness/checked_heap.h"
#include "automation/counted_com.h"
#include "harness/test_support.h"

namespace kvtest {

using kv::ComPtr;

// One parameter, as its chain of types: {VT_I4}, {VT_PTR, VT_I4},
// {VT_PTR, VT_SAFEARRAY, VT_BSTR}. VT_USERDEFINED refers to an enumeration
// of the library.
using ParamDesc = std::vector<VARTYPE>;

// A function or property accessor of a dispinterface being built.
struct FuncMember {
    std::wstring name;
    DISPID id;
    INVOKEKIND kind;
    VARTYPE result = VT_I4;
    std::vector<ParamDesc> params = {};
    // Flags each parameter has besides PARAMFLAG_FIN, by position (none past
    // the end). A PARAMFLAG_FHASDEFAULT parameter defaults to the I4 0.
    std::vector<USHORT> paramFlags = {};
};

// A variable (or constant) of a dispinterface being built.
struct VarMember {
    std::wstring name;
    DISPID id;
    VARKIND kind = VAR_DISPATCH;
    VARTYPE vt = VT_I4;
};

// A type library in memory; every type made from it is laid out and usable.
class TypeLibBuilder {
public:
    TypeLibBuilder() {
        KV_EXPECT_HR(S_OK, ::CreateTypeLib2(SYS_WIN32, L"kvtest.tlb", lib_.put()));
    }

    ComPtr<ITypeInfo> Dispatch(const wchar_t* name, const std::vector<FuncMember>& funcs,
                               const std::vector<VarMember>& vars = {}) {
        ComPtr<ICreateTypeInfo> create = Create(name, TKIND_DISPATCH);
        // Like every real dispinterface it derives from IDispatch, whose
        // methods its type information lists first.
        ComPtr<ITypeLib> stdole;
        ComPtr<ITypeInfo> idispatch;
        KV_EXPECT_HR(S_OK, ::LoadRegTypeLib(IID_StdOle, 2, 0, LOCALE_NEUTRAL, stdole.put()));
        KV_EXPECT_HR(S_OK, stdole->GetTypeInfoOfGuid(IID_IDispatch, idispatch.put()));
        HREFTYPE base = 0;
        KV_EXPECT_HR(S_OK, create->AddRefTypeInfo(idispatch.get(), &base));
        KV_EXPECT_HR(S_OK, create->AddImplType(0, base));
        for (UINT i = 0; i < funcs.size(); ++i) AddFunc(create.get(), i, funcs[i], FUNC_DISPATCH);
        for (UINT j = 0; j < vars.size(); ++j) AddVar(create.get(), j, vars[j]);
        return Finish(create.get());
    }

    // A plain vtable interface: not something the helper accepts.
    ComPtr<ITypeInfo> Interface(const wchar_t* name) {
        ComPtr<ICreateTypeInfo> create = Create(name, TKIND_INTERFACE);
        AddFunc(create.get(), 0, {L"Value", 1, INVOKE_PROPERTYGET}, FUNC_PUREVIRTUAL);
        return Finish(create.get());
    }

    // A coclass implementing `impls` in order, each with its IMPLTYPEFLAGs.
    ComPtr<ITypeInfo> Coclass(const wchar_t* name,
                              const std::vector<std::pair<ITypeInfo*, INT>>& impls) {
        ComPtr<ICreateTypeInfo> create = Create(name, TKIND_COCLASS);
        for (UINT i = 0; i < impls.size(); ++i) {
            HREFTYPE ref = 0;
            KV_EXPECT_HR(S_OK, create->AddRefTypeInfo(impls[i].first, &ref));
            KV_EXPECT_HR(S_OK, create->AddImplType(i, ref));
            KV_EXPECT_HR(S_OK, create->SetImplTypeFlags(i, impls[i].second));
        }
        return Finish(create.get());
    }

private:
    ComPtr<ICreateTypeInfo> Create(const wchar_t* name, TYPEKIND kind) {
        ComPtr<ICreateTypeInfo> create;
        KV_EXPECT_HR(S_OK, lib_->CreateTypeInfo(const_cast<LPOLESTR>(name), kind, create.put()));
        GUID guid;
        ::CoCreateGuid(&guid);
        create->SetGuid(guid);
        return create;
    }

    ComPtr<ITypeInfo> Finish(ICreateTypeInfo* create) {
        KV_EXPECT_HR(S_OK, create->LayOut());
        ComPtr<ITypeInfo> info;
        KV_EXPECT_HR(S_OK, create->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(info.put())));
        return info;
    }

    HREFTYPE EnumRef(ICreateTypeInfo* user) {
        if (!enum_) {
            ComPtr<ICreateTypeInfo> create = Create(L"KvColour", TKIND_ENUM);
            enum_ = Finish(create.get());
        }
        HREFTYPE ref = 0;
        KV_EXPECT_HR(S_OK, user->AddRefTypeInfo(enum_.get(), &ref));
        return ref;
    }

    void AddFunc(ICreateTypeInfo* create, UINT index, const FuncMember& member, FUNCKIND funcKind) {
        const size_t n = member.params.size();
        std::vector<ELEMDESC> elems(n);
        std::vector<std::vector<TYPEDESC>> chains(n);
        std::vector<PARAMDESCEX> defaults(n);
        SHORT optional = 0;
        for (size_t p = 0; p < n; ++p) {
            const ParamDesc& chain = member.params[p];
            chains[p].resize(chain.size());
            for (size_t k = 0; k < chain.size(); ++k) {
                TYPEDESC& td = chains[p][k];
                td.vt = chain[k];
                if (k + 1 < chain.size()) td.lptdesc = &chains[p][k + 1];
                if (td.vt == VT_USERDEFINED) td.hreftype = EnumRef(create);
            }
            elems[p].tdesc = chains[p][0];
            const USHORT flags = p < member.paramFlags.size() ? member.paramFlags[p] : 0;
            elems[p].paramdesc.wParamFlags = PARAMFLAG_FIN | flags;
            if (flags & PARAMFLAG_FOPT) ++optional;
            if (flags & PARAMFLAG_FHASDEFAULT) {
                defaults[p].cBytes = sizeof(PARAMDESCEX);
                defaults[p].varDefaultValue.vt = VT_I4;
                elems[p].paramdesc.pparamdescex = &defaults[p];
            }
        }
        FUNCDESC desc{};
        desc.memid = member.id;
        desc.funckind = funcKind;
        desc.invkind = member.kind;
        desc.callconv = CC_STDCALL;
        desc.cParams = static_cast<SHORT>(n);
        desc.cParamsOpt = optional;
        desc.lprgelemdescParam = n ? elems.data() : nullptr;
        desc.elemdescFunc.tdesc.vt = member.result;
        if (funcKind == FUNC_PUREVIRTUAL) desc.elemdescFunc.tdesc.vt = VT_HRESULT;
        KV_ASSERT_HR(S_OK, create->AddFuncDesc(index, &desc)) << "function " << index;
        // A put names only the function; its value parameter stays unnamed.
        std::vector<LPOLESTR> names = {const_cast<LPOLESTR>(member.name.c_str())};
        std::vector<std::wstring> paramNames;
        const size_t named = (member.kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) ? n - 1 : n;
        for (size_t p = 0; p < named; ++p) paramNames.push_back(L"p" + std::to_wstring(p));
        for (auto& pn : paramNames) names.push_back(const_cast<LPOLESTR>(pn.c_str()));
        KV_ASSERT_HR(S_OK, create->SetFuncAndParamNames(index, names.data(), static_cast<UINT>(names.size())));
    }

    void AddVar(ICreateTypeInfo* create, UINT index, const VarMember& member) {
        VARDESC desc{};
        VARIANT value;
        ::VariantInit(&value);
        desc.memid = member.id;
        desc.varkind = member.kind;
        desc.elemdescVar.tdesc.vt = member.vt;
        if (member.kind == VAR_CONST) {
            value.vt = VT_I4;
            value.lVal = 7;
            desc.lpvarValue = &value;
        }
        KV_ASSERT_HR(S_OK, create->AddVarDesc(index, &desc)) << "variable " << index;
        KV_ASSERT_HR(S_OK, create->SetVarName(index, const_cast<LPOLESTR>(member.name.c_str())));
    }

    ComPtr<ICreateTypeLib2> lib_;
    ComPtr<ITypeInfo> enum_;
};

// What one Invoke received, copied before the caller frees its arguments.
struct InvokeRecord {
    DISPID id = 0;
    WORD flags = 0;
    LCID lcid = 0;
    bool nullIid = false;
    std::vector<VARIANT> args;          // shallow copies, rgvarg order
    std::vector<std::wstring> strings;  // text of VT_BSTR args, rgvarg order
    std::vector<DISPID> named;
    bool hadResult = false;
    bool hadExcepInfo = false;
};

// IDispatch over given type information. Not heap-owned: the test keeps it
// and checks that every reference handed out came back.
class TestObject : public IDispatch {
public:
    using Handler = std::function<HRESULT(DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*)>;

    explicit TestObject(ComPtr<ITypeInfo> info = {}, Handler handler = {})
        : info_(std::move(info)), handler_(std::move(handler)) {}
    virtual ~TestObject() { EXPECT_EQ(1, refs_) << "references left on a test object"; }

    LONG refs() const { return refs_; }
    const std::vector<InvokeRecord>& calls() const { return calls_; }
    void SetTypeInfoAnswer(HRESULT hr, bool giveNull) {
        typeInfoResult_ = hr;
        giveNull_ = giveNull;
    }
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    // Name lookups are a failure unless the test asks for them (a direct
    // read through GetIDsOfNames, as a host does): the probe never looks up.
    void AllowNameLookup() { nameLookupAllowed_ = true; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        EXPECT_GT(refs_, 1) << "released below the owner's reference";
        return --refs_;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override {
        EXPECT_EQ(0u, index);
        EXPECT_EQ(static_cast<LCID>(LOCALE_SYSTEM_DEFAULT), lcid);
        *out = nullptr;
        if (SUCCEEDED(typeInfoResult_) && !giveNull_ && info_) {
            info_->AddRef();
            *out = info_.get();
        }
        return typeInfoResult_;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!nameLookupAllowed_) {
            ADD_FAILURE() << "unexpected IDispatch::GetIDsOfNames";
            return E_UNEXPECTED;
        }
        return ::DispGetIDsOfNames(info_.get(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        InvokeRecord rec;
        rec.id = id;
        rec.flags = flags;
        rec.lcid = lcid;
        rec.nullIid = riid == IID_NULL;
        rec.hadResult = result != nullptr;
        rec.hadExcepInfo = excep != nullptr;
        EXPECT_NE(nullptr, argErr);
        for (UINT i = 0; i < params->cArgs; ++i) {
            rec.args.push_back(params->rgvarg[i]);
            const bool text = params->rgvarg[i].vt == VT_BSTR && params->rgvarg[i].bstrVal;
            rec.strings.push_back(text ? params->rgvarg[i].bstrVal : L"");
        }
        for (UINT i = 0; i < params->cNamedArgs; ++i) rec.named.push_back(params->rgdispidNamedArgs[i]);
        calls_.push_back(rec);
        return handler_ ? handler_(id, flags, params, result, excep) : S_OK;
    }

private:
    LONG refs_ = 1;
    ComPtr<ITypeInfo> info_;
    Handler handler_;
    HRESULT typeInfoResult_ = S_OK;
    bool giveNull_ = false;
    bool nameLookupAllowed_ = false;
    std::vector<InvokeRecord> calls_;
};

// A counted IUnknown, to watch references carried in values: the test's own
// reference is the last one left.
class CountedUnknown : public Counted<IUnknown, IID_IUnknown> {
public:
    ~CountedUnknown() { EXPECT_EQ(1, refs()); }
};

// The host's message filter: no call of an object here goes through it, so
// any of its calls is a fault.
class HostFilter : public CountedFilter {
protected:
    void Unexpected(const char* method) override { ADD_FAILURE() << "unexpected IMessageFilter::" << method; }
};

// ---- type information that fails or lies on request ------------------------

// The calls a wrapped type information can be made to answer oddly: all the
// member table and the probe make.
enum class Call { TypeAttr, ImplFlags, RefTypeOfImpl, RefTypeInfo, FuncDesc, VarDesc, Names };

// How one call answers instead of passing the truth on. Where an odd answer
// does not fit a call (a count on a descriptor), the call answers truly.
enum class Odd {
    None,
    Fail,      // the fault's `hr`, nothing written
    False,     // the true answer, with S_FALSE
    NullOut,   // S_OK with a null out-pointer, or nothing written
    NoCount,   // S_OK with counts of 0 (a TYPEATTR's members, GetNames' names)
    TooMany,   // counts beyond the truth (5 members more, or more names than asked for)
    Withheld,  // GetNames: S_OK, no name counted, an unreadable address in the slot
};

struct Fault {
    Odd odd = Odd::None;
    HRESULT hr = E_FAIL;  // for Odd::Fail
};

// Decides each call's answer, and keeps what the wrappers have seen. Shared
// by a wrapper and the wrappers it hands out for referenced types.
class FaultSource {
public:
    // Asked once per call of a wrapper; `id` names the member for Call::Names.
    virtual Fault Next(Call call, MEMBERID id) = 0;

    int wrappersAlive = 0;
    int attrsOut = 0, funcsOut = 0, varsOut = 0;  // descriptors not yet given back
    // GetNames' names, which the caller must free, counted as strings given
    // to a module of the checking heap (harness/checked_heap.h).
    bool namesToModule = false;
    std::vector<TYPEATTR*> ownAttrs = {};  // lying copies handed out

protected:
    ~FaultSource() = default;
};

// Fails the nth call of one kind (0-based; -1: none) with `hr`, and withholds
// the names of some members.
class FaultPlan : public FaultSource {
public:
    FaultPlan(Call call, int nth, HRESULT hr, std::vector<MEMBERID> namesWithheld = {})
        : call_(call), nth_(nth), hr_(hr), withheld_(std::move(namesWithheld)) {}

    Fault Next(Call c, MEMBERID id) override {
        if (seen_[static_cast<int>(c)]++ == nth_ && c == call_) return {Odd::Fail, hr_};
        if (c == Call::Names && std::find(withheld_.begin(), withheld_.end(), id) != withheld_.end()) {
            return {Odd::Withheld};
        }
        return {};
    }

private:
    Call call_;
    int nth_;
    HRESULT hr_;
    std::vector<MEMBERID> withheld_;
    int seen_[7] = {};
};

// Delegates to a real type information, answering each call as its source
// decides, and counting the descriptors handed out against those given back.
class FaultyTypeInfo : public ITypeInfo {
public:
    FaultyTypeInfo(ComPtr<ITypeInfo> real, FaultSource& faults) : real_(std::move(real)), faults_(faults) {
        ++faults_.wrappersAlive;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *out = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            --faults_.wrappersAlive;
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** out) override {
        *out = nullptr;
        const Fault f = faults_.Next(Call::TypeAttr, MEMBERID_NIL);
        if (f.odd == Odd::Fail) return f.hr;
        if (f.odd == Odd::NullOut) return S_OK;
        TYPEATTR* real = nullptr;
        const HRESULT hr = real_->GetTypeAttr(&real);
        if (FAILED(hr)) return hr;
        ++faults_.attrsOut;
        if (f.odd == Odd::NoCount || f.odd == Odd::TooMany) {
            // A copy whose member counts lie; the real one goes back at once.
            auto* copy = new TYPEATTR(*real);
            real_->ReleaseTypeAttr(real);
            const SHORT more = f.odd == Odd::TooMany ? 5 : 0;
            copy->cFuncs = f.odd == Odd::NoCount ? 0 : copy->cFuncs + more;
            copy->cVars = f.odd == Odd::NoCount ? 0 : copy->cVars + more;
            faults_.ownAttrs.push_back(copy);
            real = copy;
        }
        *out = real;
        return f.odd == Odd::False ? S_FALSE : hr;
    }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT i, FUNCDESC** out) override {
        return Desc(Call::FuncDesc, out, faults_.funcsOut, [&](FUNCDESC** d) { return real_->GetFuncDesc(i, d); });
    }
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT i, VARDESC** out) override {
        return Desc(Call::VarDesc, out, faults_.varsOut, [&](VARDESC** d) { return real_->GetVarDesc(i, d); });
    }
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override {
        const Fault f = faults_.Next(Call::Names, id);
        switch (f.odd) {
            case Odd::Fail:
                return f.hr;
            case Odd::Withheld:
                if (max > 0) names[0] = UnreadableBstr();
                *count = 0;
                return S_OK;
            case Odd::NoCount:
                *count = 0;
                return S_OK;
            case Odd::NullOut:
                if (max > 0) names[0] = nullptr;
                *count = max > 0 ? 1 : 0;
                return S_OK;
            default:
                break;
        }
        const HRESULT hr = real_->GetNames(id, names, max, count);
        if (FAILED(hr)) return hr;
        if (faults_.namesToModule) {
            for (UINT n = 0; n < *count && n < max; ++n) GiveStringToModule(names[n]);
        }
        if (f.odd == Odd::TooMany) *count = max + 1;
        return f.odd == Odd::False ? S_FALSE : hr;
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT i, HREFTYPE* out) override {
        return Plain(Call::RefTypeOfImpl, [&] { return real_->GetRefTypeOfImplType(i, out); });
    }
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT i, INT* out) override {
        return Plain(Call::ImplFlags, [&] { return real_->GetImplTypeFlags(i, out); });
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override {
        *out = nullptr;
        const Fault f = faults_.Next(Call::RefTypeInfo, MEMBERID_NIL);
        if (f.odd == Odd::Fail) return f.hr;
        if (f.odd == Odd::NullOut) return S_OK;
        ComPtr<ITypeInfo> inner;
        const HRESULT hr = real_->GetRefTypeInfo(ref, inner.put());
        if (FAILED(hr)) return hr;
        *out = new FaultyTypeInfo(std::move(inner), faults_);
        return f.odd == Odd::False ? S_FALSE : hr;
    }
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override {
        --faults_.attrsOut;
        auto& own = faults_.ownAttrs;
        const auto copy = std::find(own.begin(), own.end(), attr);
        if (copy == own.end()) return real_->ReleaseTypeAttr(attr);
        own.erase(copy);
        delete attr;
    }
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override {
        --faults_.funcsOut;
        real_->ReleaseFuncDesc(desc);
    }
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override {
        --faults_.varsOut;
        real_->ReleaseVarDesc(desc);
    }

    // The member table reads attributes, descriptors, names and references
    // only; anything else is a call no test planned for.
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** out) override {
        *out = nullptr;
        return Unexpected("GetTypeComp");
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override {
        return Unexpected("GetIDsOfNames");
    }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return Unexpected("Invoke");
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override {
        return Unexpected("GetDocumentation");
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return Unexpected("GetDllEntry");
    }
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
        return Unexpected("AddressOfMember");
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override {
        return Unexpected("CreateInstance");
    }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return Unexpected("GetMops"); }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override {
        return Unexpected("GetContainingTypeLib");
    }

private:
    virtual ~FaultyTypeInfo() = default;

    static HRESULT Unexpected(const char* method) {
        ADD_FAILURE() << "unexpected ITypeInfo::" << method;
        return E_UNEXPECTED;
    }

    // A call whose result is a descriptor the caller must give back.
    template <typename D, typename Real>
    HRESULT Desc(Call call, D** out, int& outstanding, Real real) {
        *out = nullptr;
        const Fault f = faults_.Next(call, MEMBERID_NIL);
        if (f.odd == Odd::Fail) return f.hr;
        if (f.odd == Odd::NullOut) return S_OK;
        const HRESULT hr = real(out);
        if (FAILED(hr)) return hr;
        ++outstanding;
        return f.odd == Odd::False ? S_FALSE : hr;
    }

    // A call with a plain value out: failures, S_FALSE and nothing written only.
    template <typename Real>
    HRESULT Plain(Call call, Real real) {
        const Fault f = faults_.Next(call, MEMBERID_NIL);
        if (f.odd == Odd::Fail) return f.hr;
        if (f.odd == Odd::NullOut) return S_OK;
        const HRESULT hr = real();
        return f.odd == Odd::False && hr == S_OK ? S_FALSE : hr;
    }

    LONG refs_ = 1;
    ComPtr<ITypeInfo> real_;
    FaultSource& faults_;
};

// The reference count of `object`, read from the AddRef and Release answers
// (which leave it as it was).
inline LONG RefsOf(IUnknown* object) {
    object->AddRef();
    return static_cast<LONG>(object->Release());
}

// A new reference to `info` in an owner, for one more object to hand out.
inline ComPtr<ITypeInfo> Share(ITypeInfo* info) {
    ComPtr<ITypeInfo> owner;
    owner.copy_from(info);
    return owner;
}

// A getter result of S_OK with an I4.
inline HRESULT ReturnI4(VARIANT* result, LONG value) {
    if (result) {
        result->vt = VT_I4;
        result->lVal = value;
    }
    return S_OK;
}

}  // namespace kvtest
