// The automation fuzzer: for each seed, a world of lying automation objects
// (type information graphs with random member kinds and counts, empty, null,
// withheld, duplicate and over-long names, random parameter types, calls that
// fail, answer S_OK with nothing, or re-enter the probe) probed through both
// DLLs. Each probe must answer -1 or 0, and -1 only after a read of a
// property get of that name that answered S_OK; where a world lies only in
// what its one dispinterface holds, the read must be of the first property
// get of that name, exactly when it takes no parameters. Both DLLs must
// answer alike; each seed must leave every reference, descriptor, message
// filter and string as it found them.
//
//   automation_fuzz [--seeds FIRST COUNT] [--seconds S] [--regressions FILE]
//
// --seeds runs COUNT seeds from FIRST (default 0 1000); --seconds runs seeds
// from FIRST until the time is up; --regressions also runs the seeds listed
// in FILE (one a line, '#' starts a comment) first. A failing seed is named
// in its "[  FAILED  ] seed N" line, or in the crash line ("during seed N").
// Beside the test builds of the DLLs (bin/checked/), which allocate on this
// program's checking heap (harness/checked_heap.h), each seed must also leave
// every block and string of the DLLs as it found them, with red zones intact,
// and a seed may fail one of the DLLs' allocations; beside the shipped DLLs
// only the objects' own counts are checked.
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kavrolin.h"
#include "support/bind_export.h"
#include "support/com_apartment.h"
#include "support/com_ptr.h"
#include "support/unique_any.h"
#include "harness/checked_heap.h"
#include "automation/counted_com.h"
#include "harness/crash_filter.h"

namespace {

// ---- seeded choices -------------------------------------------------------

// splitmix64: the same numbers for a seed on every build and architecture.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x2545F4914F6CDD1Dull + 1) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }
    bool percent(uint32_t p) { return below(100) < p; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    uint64_t state_;
};

// ---- what a seed leaves behind --------------------------------------------

bool g_checkedHeap = false;  // the test builds of the DLLs, on this program's heap

// Failed checks of the current seed.
struct Verdict {
    uint64_t seed = 0;
    const char* dll = "";
    int failures = 0;

    void Fail(const std::string& what) {
        ++failures;
        std::printf("[  FAILED  ] seed %llu (%s): %s\n", static_cast<unsigned long long>(seed), dll, what.c_str());
    }
};

std::string Hex(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// ---- the world of one seed --------------------------------------------------

using PFN_Probe = int32_t(KVAPI*)(IDispatch*, const char*);

// Names the type information may give a member: ordinary, duplicated across
// members, empty, the longest a lookup accepts and longer, with a character
// that only the sign-widened byte matches.
const std::wstring kNames[] = {
    L"Value", L"Count", L"Item", L"Name", L"a", L"", L"caf\xFFE9", L"caf\x00E9", std::wstring(121, L'n'),
    std::wstring(122, L'n'), std::wstring(4000, L'x'), L"Item ", L"\xFF80\xFFFF"};
// What the probes ask for, 8-bit.
const std::string kProbeNames[] = {
    "Value", "Count", "Item", "Name", "a", "", "caf\xE9", std::string(121, 'n'), std::string(122, 'n'),
    std::string(4000, 'x'), "item", "Missing", "\x80\xFF"};

const HRESULT kFailures[] = {E_FAIL, E_OUTOFMEMORY, TYPE_E_ELEMENTNOTFOUND, E_NOTIMPL, E_INVALIDARG, DISP_E_MEMBERNOTFOUND};
const VARTYPE kTypes[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,
                          VT_VARIANT, VT_UNKNOWN, VT_UI1, VT_I8, VT_UI4, VT_INT, VT_VOID, VT_HRESULT, VT_PTR,
                          VT_SAFEARRAY, VT_CARRAY, VT_USERDEFINED, VT_LPSTR, VT_LPWSTR, VT_EMPTY, VT_NULL,
                          0x0FFF, VT_RECORD, VT_DECIMAL};

struct Param {
    VARTYPE vt;
    VARTYPE pointee;  // VT_PTR, VT_SAFEARRAY: what lptdesc names
    bool nullPointee;  // VT_PTR or VT_SAFEARRAY with no lptdesc
};

struct FuncMember {
    MEMBERID id;
    INVOKEKIND kind;
    VARTYPE result;
    SHORT declaredParams;  // cParams as told, which may lie
    bool nullParams;       // no parameter array although cParams > 0
    std::vector<Param> params;
};

struct VarMember {
    MEMBERID id;
    VARKIND kind;
    VARTYPE vt;
};

struct Impl {
    INT flags;
    HREFTYPE ref;  // a node's index, or one that resolves to nothing
};

struct Node {
    TYPEKIND kind;
    WORD declaredFuncs, declaredVars, declaredImpls;
    std::vector<FuncMember> funcs;
    std::vector<VarMember> vars;
    std::vector<Impl> impls;
    int attrFault;  // 0: honest, 1: fails, 2: S_OK with no record
};

// How GetNames answers for a member id.
struct NameAnswer {
    enum Kind { Given, Fails, Withheld, NullCounted, CountOverstated } kind;
    size_t text;  // index into kNames
};

class World;

// ---- lying objects ----------------------------------------------------------

// A counted object of no interest but its references, and the filter a
// host, or an object in the middle of a call, puts up.
using Counted = kvtest::Counted<IUnknown, IID_IUnknown>;
using Filter = kvtest::CountedFilter;

class FuzzTypeInfo : public ITypeInfo {
public:
    FuzzTypeInfo(World& world, size_t index) : world_(world), index_(index) {}
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_ITypeInfo) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** out) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** out) override { return Unexpected("GetTypeComp", out); }
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** out) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** out) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* out) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* out) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return Unexpected("GetIDsOfNames"); }
    HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return Unexpected("ITypeInfo::Invoke");
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override {
        return Unexpected("GetDocumentation");
    }
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return Unexpected("GetDllEntry");
    }
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
        return Unexpected("AddressOfMember");
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return Unexpected("CreateInstance"); }
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return Unexpected("GetMops"); }
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override {
        return Unexpected("GetContainingTypeLib");
    }
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override;
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override;
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override;

private:
    template <typename T>
    HRESULT Unexpected(const char* method, T** out);
    HRESULT Unexpected(const char* method);

    World& world_;
    size_t index_;
};

class FuzzObject : public IDispatch {
public:
    explicit FuzzObject(World& world) : world_(world) {}
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_IDispatch) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT* argErr) override;

private:
    World& world_;
};

// One Invoke as the object answered it.
struct InvokeSeen {
    int depth;
    DISPID id;
    WORD flags;
    UINT args;
    HRESULT hr;
};

class World {
public:
    World(uint64_t seed, PFN_Probe probe, Verdict& verdict) : rng_(seed), probe_(probe), verdict_(verdict) {
        Generate();
    }

    void Run();

    Rng& rng() { return rng_; }
    Verdict& verdict() { return verdict_; }
    const Node& node(size_t i) const { return nodes_[i]; }
    size_t nodeCount() const { return nodes_.size(); }
    FuzzTypeInfo& info(size_t i) { return *infos_[i]; }
    const NameAnswer& nameOf(MEMBERID id) const { return names_[static_cast<uint32_t>(id) % kNameSlots]; }
    // A call fails with this chance (per cent), chosen per seed.
    bool Fault() { return rng_.percent(faultPercent_); }
    // Half the worlds lie only in what a table may hold (names, kinds, types),
    // so that their probes get as far as a read; the others lie anywhere.
    bool Lie(uint32_t percent) { return lying_ && rng_.percent(percent); }
    HRESULT Failure() { return rng_.pick(kFailures); }

    int attrsOut = 0, funcsOut = 0, varsOut = 0;
    int depth = 0;
    uint64_t probes = 0;
    std::vector<int32_t> answers;  // of the top-level probes
    std::vector<InvokeSeen> invokes;
    Counted value;
    Filter innerFilter;
    bool innerFilterUp = false;
    FuzzObject object{*this};

    HRESULT Reenter();

private:
    static constexpr uint32_t kNameSlots = 16;

    void Generate();
    Param RandomParam();
    void CheckProbe(int32_t answer, const std::string& name, size_t invokesBefore);
    bool ExpectedRead(const std::string& name, MEMBERID& id) const;

    Rng rng_;
    PFN_Probe probe_;
    Verdict& verdict_;
    std::vector<Node> nodes_;
    std::vector<std::unique_ptr<FuzzTypeInfo>> infos_;
    NameAnswer names_[kNameSlots];
    uint32_t faultPercent_ = 0;
    bool lying_ = false;
    bool modelled_ = false;  // the answer is known from the world alone
    std::vector<std::string> probeNames_;
};

// ---- the type information's answers ----------------------------------------

template <typename T>
HRESULT FuzzTypeInfo::Unexpected(const char* method, T** out) {
    *out = nullptr;
    return Unexpected(method);
}
HRESULT FuzzTypeInfo::Unexpected(const char* method) {
    world_.verdict().Fail(std::string("the probe called ITypeInfo::") + method);
    return E_NOTIMPL;
}

ULONG FuzzTypeInfo::Release() {
    if (refs <= 1) world_.verdict().Fail("a type information released below the world's reference");
    return --refs;
}

HRESULT FuzzTypeInfo::GetTypeAttr(TYPEATTR** out) {
    const Node& n = world_.node(index_);
    *out = nullptr;
    if (n.attrFault == 1 || world_.Fault()) return world_.Failure();
    if (n.attrFault == 2) return S_OK;
    auto* attr = new TYPEATTR{};
    attr->typekind = n.kind;
    attr->cFuncs = n.declaredFuncs;
    attr->cVars = n.declaredVars;
    attr->cImplTypes = n.declaredImpls;
    attr->memidConstructor = MEMBERID_NIL;
    attr->memidDestructor = MEMBERID_NIL;
    attr->lcid = LOCALE_SYSTEM_DEFAULT;
    ++world_.attrsOut;
    *out = attr;
    return S_OK;
}

void FuzzTypeInfo::ReleaseTypeAttr(TYPEATTR* attr) {
    if (!attr) return world_.verdict().Fail("ReleaseTypeAttr(null)");
    --world_.attrsOut;
    delete attr;
}

// A FUNCDESC and everything it points to, given back together.
struct FuncBlock {
    FUNCDESC desc;
    std::vector<ELEMDESC> elems;
    std::vector<TYPEDESC> pointees;
};

HRESULT FuzzTypeInfo::GetFuncDesc(UINT index, FUNCDESC** out) {
    const Node& n = world_.node(index_);
    *out = nullptr;
    if (index >= n.funcs.size() || world_.Fault()) return world_.Failure();
    if (world_.Lie(2)) return S_OK;  // success with no record
    const FuncMember& member = n.funcs[index];
    auto* block = new FuncBlock{};
    block->elems.resize(member.params.size());
    block->pointees.resize(member.params.size());
    for (size_t p = 0; p < member.params.size(); ++p) {
        TYPEDESC& td = block->elems[p].tdesc;
        td.vt = member.params[p].vt;
        if ((td.vt == VT_PTR || td.vt == VT_SAFEARRAY) && !member.params[p].nullPointee) {
            block->pointees[p].vt = member.params[p].pointee;
            td.lptdesc = &block->pointees[p];
        }
        block->elems[p].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    FUNCDESC& d = block->desc;
    d.memid = member.id;
    d.funckind = FUNC_DISPATCH;
    d.invkind = member.kind;
    d.callconv = CC_STDCALL;
    d.cParams = member.declaredParams;
    d.lprgelemdescParam = member.nullParams || block->elems.empty() ? nullptr : block->elems.data();
    d.elemdescFunc.tdesc.vt = member.result;
    d.oVft = static_cast<SHORT>(index * sizeof(void*));
    static_assert(offsetof(FuncBlock, desc) == 0, "the record starts the block");
    ++world_.funcsOut;
    *out = &block->desc;
    return world_.rng().percent(3) ? S_FALSE : S_OK;
}

void FuzzTypeInfo::ReleaseFuncDesc(FUNCDESC* desc) {
    if (!desc) return world_.verdict().Fail("ReleaseFuncDesc(null)");
    --world_.funcsOut;
    delete reinterpret_cast<FuncBlock*>(desc);
}

HRESULT FuzzTypeInfo::GetVarDesc(UINT index, VARDESC** out) {
    const Node& n = world_.node(index_);
    *out = nullptr;
    if (index >= n.vars.size() || world_.Fault()) return world_.Failure();
    if (world_.Lie(2)) return S_OK;
    const VarMember& member = n.vars[index];
    auto* desc = new VARDESC{};
    desc->memid = member.id;
    desc->varkind = member.kind;
    desc->elemdescVar.tdesc.vt = member.vt;
    ++world_.varsOut;
    *out = desc;
    return S_OK;
}

void FuzzTypeInfo::ReleaseVarDesc(VARDESC* desc) {
    if (!desc) return world_.verdict().Fail("ReleaseVarDesc(null)");
    --world_.varsOut;
    delete desc;
}

HRESULT FuzzTypeInfo::GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) {
    *count = 0;
    if (world_.Fault()) return world_.Failure();
    const NameAnswer& answer = world_.nameOf(id);
    if (world_.depth < 2 && world_.rng().percent(2)) world_.Reenter();
    switch (answer.kind) {
        case NameAnswer::Fails:
            return world_.Failure();
        case NameAnswer::Withheld:  // S_OK, no name counted, garbage in the slot
            if (max > 0) names[0] = kvtest::UnreadableBstr();
            return S_OK;
        case NameAnswer::NullCounted:  // counted, but null
            if (max > 0) names[0] = nullptr;
            *count = max > 0 ? 1 : 0;
            return S_OK;
        case NameAnswer::CountOverstated:  // one name, a count of more than asked for
        case NameAnswer::Given:
            if (max == 0) return S_OK;
            names[0] = ::SysAllocStringLen(kNames[answer.text].data(), static_cast<UINT>(kNames[answer.text].size()));
            kvtest::GiveStringToModule(names[0]);
            *count = answer.kind == NameAnswer::Given ? 1 : max + 3;
            return S_OK;
    }
    return S_OK;
}

HRESULT FuzzTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* out) {
    const Node& n = world_.node(index_);
    if (index >= n.impls.size() || world_.Fault()) return world_.Failure();
    *out = n.impls[index].ref;
    return S_OK;
}

HRESULT FuzzTypeInfo::GetImplTypeFlags(UINT index, INT* out) {
    const Node& n = world_.node(index_);
    if (index >= n.impls.size() || world_.Fault()) return world_.Failure();
    *out = n.impls[index].flags;
    return S_OK;
}

HRESULT FuzzTypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) {
    *out = nullptr;
    if (world_.Fault()) return world_.Failure();
    if (ref >= world_.nodeCount()) return world_.Lie(50) ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    FuzzTypeInfo& target = world_.info(ref);
    target.AddRef();
    *out = &target;
    return S_OK;
}

// ---- the object's answers ---------------------------------------------------

ULONG FuzzObject::Release() {
    if (refs <= 1) world_.verdict().Fail("the object released below the world's reference");
    return --refs;
}

HRESULT FuzzObject::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
    *out = nullptr;
    if (index != 0) world_.verdict().Fail("GetTypeInfo of index " + std::to_string(index));
    if (world_.depth < 2 && world_.rng().percent(3)) world_.Reenter();
    if (world_.Fault()) return world_.Failure();
    if (world_.Lie(3)) return S_OK;  // success without type information
    world_.info(0).AddRef();
    *out = &world_.info(0);
    return S_OK;
}

HRESULT FuzzObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    world_.verdict().Fail("the probe called GetIDsOfNames");
    return E_NOTIMPL;
}

HRESULT FuzzObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, UINT*) {
    Rng& rng = world_.rng();
    if (world_.depth < 2 && rng.percent(10)) world_.Reenter();
    if (rng.percent(5)) {
        // A filter put up in the middle of the call: a probe that took the
        // host's filter down puts it back and gives this one's reference back.
        kv::ComPtr<IMessageFilter> replaced;
        ::CoRegisterMessageFilter(&world_.innerFilter, replaced.put());
        world_.innerFilterUp = true;
    }
    HRESULT hr = S_OK;
    switch (rng.below(8)) {
        case 0: hr = S_FALSE; break;
        case 1: hr = world_.Failure(); break;
        case 2: hr = DISP_E_EXCEPTION; break;
        default: break;
    }
    if (result && hr != DISP_E_EXCEPTION) {
        switch (rng.below(4)) {
            case 0:
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(rng.next());
                break;
            case 1:
                result->vt = VT_BSTR;
                result->bstrVal = kvtest::StringForModule(L"a value the probe must free");
                break;
            case 2:
                world_.value.AddRef();
                result->vt = VT_UNKNOWN;
                result->punkVal = &world_.value;
                break;
            default:
                break;
        }
    }
    if (hr == DISP_E_EXCEPTION && excep) {
        excep->scode = E_ABORT;
        excep->bstrSource = kvtest::StringForModule(L"fuzz");
        if (rng.percent(50)) excep->bstrDescription = kvtest::StringForModule(L"raised");
        if (rng.percent(30)) excep->bstrHelpFile = kvtest::StringForModule(L"help");
    }
    world_.invokes.push_back({world_.depth, id, flags, params ? params->cArgs : 0u, hr});
    return hr;
}

// ---- generation and the probes --------------------------------------------

// Widened by sign, as the probe widens a name.
std::wstring Widened(const std::string& name) {
    std::wstring wide;
    for (char c : name) wide.push_back(static_cast<wchar_t>(static_cast<int16_t>(static_cast<signed char>(c))));
    return wide;
}

// A world that lies only in what its one dispinterface holds has a table
// that follows from the world alone: its functions in order, then a read row
// per variable. A probe reads the first property get of that name, when it
// takes no parameters.
bool World::ExpectedRead(const std::string& probeName, MEMBERID& id) const {
    const std::wstring wide = Widened(probeName);
    if (wide.size() > 121) return false;  // longer than any lookup accepts
    const auto named = [&](MEMBERID member) {
        const NameAnswer& answer = nameOf(member);
        return (answer.kind == NameAnswer::Given || answer.kind == NameAnswer::CountOverstated) && kNames[answer.text] == wide;
    };
    const Node& n = nodes_[0];
    for (const FuncMember& f : n.funcs) {
        if (f.kind != INVOKE_PROPERTYGET || !named(f.id)) continue;
        id = f.id;
        return f.declaredParams == 0;
    }
    for (const VarMember& v : n.vars) {
        if (v.kind != VAR_DISPATCH || !named(v.id)) continue;
        id = v.id;
        return true;
    }
    return false;
}

Param World::RandomParam() {
    Param p{rng_.pick(kTypes), rng_.pick(kTypes), rng_.percent(10)};
    return p;
}

void World::Generate() {
    lying_ = rng_.percent(50);
    const uint32_t faults[] = {0, 0, 1, 5, 20};
    faultPercent_ = lying_ ? rng_.pick(faults) : 0;
    const size_t nodes = 1 + rng_.below(4);
    const TYPEKIND kinds[] = {TKIND_DISPATCH, TKIND_DISPATCH, TKIND_DISPATCH, TKIND_COCLASS, TKIND_COCLASS,
                              TKIND_INTERFACE, TKIND_ENUM, static_cast<TYPEKIND>(99)};
    const INVOKEKIND invokeKinds[] = {INVOKE_PROPERTYGET, INVOKE_PROPERTYGET, INVOKE_FUNC, INVOKE_PROPERTYPUT,
                                      INVOKE_PROPERTYPUTREF, static_cast<INVOKEKIND>(0), static_cast<INVOKEKIND>(3),
                                      static_cast<INVOKEKIND>(16)};
    const VARKIND varKinds[] = {VAR_DISPATCH, VAR_DISPATCH, VAR_PERINSTANCE, VAR_CONST, VAR_STATIC,
                                static_cast<VARKIND>(7)};
    // Member ids from a small pool, so that ids repeat within and across types.
    const MEMBERID ids[] = {0, 1, 2, 3, 4, 5, 6, 7, DISPID_VALUE, -5, 0x7FFFFFFF, static_cast<MEMBERID>(0x80000000)};
    for (size_t i = 0; i < nodes; ++i) {
        Node n{};
        n.kind = Lie(70) ? rng_.pick(kinds) : rng_.percent(80) ? TKIND_DISPATCH : TKIND_COCLASS;
        const size_t funcs = rng_.percent(5) ? rng_.below(300) : rng_.below(9);
        for (size_t f = 0; f < funcs; ++f) {
            FuncMember member{rng_.pick(ids), rng_.pick(invokeKinds), rng_.pick(kTypes), 0, Lie(3), {}};
            const size_t params = rng_.percent(5) ? rng_.below(700) : rng_.below(4);
            for (size_t p = 0; p < params; ++p) member.params.push_back(RandomParam());
            member.declaredParams = static_cast<SHORT>(params);
            if (Lie(3)) member.declaredParams = static_cast<SHORT>(-1 - static_cast<int>(rng_.below(3)));
            n.funcs.push_back(std::move(member));
        }
        const size_t vars = rng_.percent(5) ? rng_.below(200) : rng_.below(5);
        for (size_t v = 0; v < vars; ++v) n.vars.push_back({rng_.pick(ids), rng_.pick(varKinds), rng_.pick(kTypes)});
        const size_t impls = rng_.below(4);
        for (size_t m = 0; m < impls; ++m) {
            const INT flags[] = {0, IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE,
                                 IMPLTYPEFLAG_FRESTRICTED, -1};
            const HREFTYPE ref = Lie(15) ? 1000 + rng_.below(5) : rng_.below(static_cast<uint32_t>(nodes));
            n.impls.push_back({lying_ || m > 0 ? rng_.pick(flags) : IMPLTYPEFLAG_FDEFAULT, ref});
        }
        // Counts as told: mostly true, sometimes more or fewer than there are.
        const auto tell = [&](size_t real) -> WORD {
            switch (lying_ ? rng_.below(12) : 99) {
                case 0: return static_cast<WORD>(real + 1 + rng_.below(5));
                case 1: return real ? static_cast<WORD>(rng_.below(static_cast<uint32_t>(real))) : 0;
                case 2: return static_cast<WORD>(rng_.percent(50) ? 0xFFFF : 0x8000);
                default: return static_cast<WORD>(real);
            }
        };
        n.declaredFuncs = tell(n.funcs.size());
        n.declaredVars = tell(n.vars.size());
        n.declaredImpls = tell(n.impls.size());
        n.attrFault = Lie(4) ? 1 : Lie(2) ? 2 : 0;
        nodes_.push_back(std::move(n));
    }
    for (size_t i = 0; i < nodes_.size(); ++i) infos_.push_back(std::make_unique<FuzzTypeInfo>(*this, i));
    for (NameAnswer& answer : names_) {
        const uint32_t roll = rng_.below(100);
        answer.kind = roll < 80 ? NameAnswer::Given
                  : roll < 85 ? (lying_ ? NameAnswer::Fails : NameAnswer::Given)
                  : roll < 90 ? NameAnswer::Withheld
                  : roll < 95 ? NameAnswer::NullCounted
                              : NameAnswer::CountOverstated;
        answer.text = rng_.below(sizeof kNames / sizeof kNames[0]);
    }
    const size_t probes = 1 + rng_.below(4);
    for (size_t p = 0; p < probes; ++p) {
        // Mostly a name some member may have, sometimes any probe name.
        const NameAnswer& named = names_[rng_.below(kNameSlots)];
        std::string name;
        if (rng_.percent(70)) {
            for (wchar_t c : kNames[named.text]) name.push_back(static_cast<char>(c));
        } else {
            name = rng_.pick(kProbeNames);
        }
        probeNames_.push_back(name);
    }
    modelled_ = !lying_ && nodes_[0].kind == TKIND_DISPATCH;
}

void World::CheckProbe(int32_t answer, const std::string& name, size_t invokesBefore) {
    if (answer != 0 && answer != -1) verdict_.Fail("answer " + std::to_string(answer));
    // The probe reads at most one property, at its own depth.
    std::vector<InvokeSeen> own;
    for (size_t i = invokesBefore; i < invokes.size(); ++i) {
        if (invokes[i].depth == depth) own.push_back(invokes[i]);
    }
    if (own.size() > 1) verdict_.Fail(std::to_string(own.size()) + " reads in one probe");
    for (const InvokeSeen& seen : own) {
        if (seen.flags != DISPATCH_PROPERTYGET || seen.args != 0) {
            verdict_.Fail("a probe invoked with flags " + std::to_string(seen.flags) + " and " +
                          std::to_string(seen.args) + " arguments");
        }
        const NameAnswer& naming = nameOf(seen.id);
        const bool named = naming.kind == NameAnswer::Given || naming.kind == NameAnswer::CountOverstated;
        if (!named || kNames[naming.text] != Widened(name)) {
            verdict_.Fail("member " + std::to_string(seen.id) + " was read for another name");
        }
    }
    MEMBERID expected = 0;
    if (modelled_ && ExpectedRead(name, expected) && (own.size() != 1 || own[0].id != expected)) {
        verdict_.Fail("no read of member " + std::to_string(expected) + ", the first property get of that name");
    } else if (modelled_ && !ExpectedRead(name, expected) && !own.empty()) {
        verdict_.Fail("a read where the table has no readable property of that name");
    }
    const bool readOk = own.size() == 1 && own[0].hr == S_OK;
    if ((answer == -1) != readOk) {
        verdict_.Fail("answer " + std::to_string(answer) + " after " +
                      (own.empty() ? std::string("no read") : "a read that gave " + Hex(own[0].hr)));
    }
}

HRESULT World::Reenter() {
    ++depth;
    const std::string& name = probeNames_[rng_.below(static_cast<uint32_t>(probeNames_.size()))];
    const size_t before = invokes.size();
    const int32_t answer = probe_(&object, name.c_str());
    ++probes;
    CheckProbe(answer, name, before);
    --depth;
    return S_OK;
}

}  // namespace

namespace {

void World::Run() {
    Filter hostFilter;
    const kvtest::HeapCounts heapBefore = kvtest::HeapNow();
    // Now and then one allocation of the DLL's (a block or a string) fails.
    if (g_checkedHeap && rng_.percent(20)) {
        kvtest::FailNthAllocation(1 + rng_.below(40));
        modelled_ = false;
    }
    for (const std::string& name : probeNames_) {
        // A host that has a filter of its own gets it back after the probe.
        const bool hosted = rng_.percent(50);
        if (hosted) {
            kv::ComPtr<IMessageFilter> before;
            ::CoRegisterMessageFilter(&hostFilter, before.put());
        }
        innerFilterUp = false;
        const size_t before = invokes.size();
        const bool nullObject = rng_.percent(3);
        const int32_t answer = probe_(nullObject ? nullptr : &object, name.c_str());
        ++probes;
        answers.push_back(answer);
        if (nullObject && answer != 0) verdict_.Fail("a null object answered " + std::to_string(answer));
        if (!nullObject) CheckProbe(answer, name, before);
        kv::ComPtr<IMessageFilter> current;
        ::CoRegisterMessageFilter(nullptr, current.put());
        IMessageFilter* expected = hosted ? &hostFilter : innerFilterUp ? &innerFilter : nullptr;
        // Without a host filter there is nothing to put back: a filter that
        // the object put up stays, as the object left it.
        if (current.get() != expected && !(hosted == false && current.get() == nullptr)) {
            verdict_.Fail("the thread's message filter was not the one the host had");
        }
    }
    if (object.refs != 1) verdict_.Fail("references left on the object: " + std::to_string(object.refs - 1));
    for (size_t i = 0; i < infos_.size(); ++i) {
        if (infos_[i]->refs != 1) {
            verdict_.Fail("references left on type information " + std::to_string(i) + ": " +
                          std::to_string(infos_[i]->refs - 1));
        }
    }
    if (attrsOut || funcsOut || varsOut) {
        verdict_.Fail("records not given back: " + std::to_string(attrsOut) + " TYPEATTR, " +
                      std::to_string(funcsOut) + " FUNCDESC, " + std::to_string(varsOut) + " VARDESC");
    }
    if (value.refs() != 1) verdict_.Fail("references left on a value read: " + std::to_string(value.refs() - 1));
    if (hostFilter.refs() != 1) verdict_.Fail("references left on the host's filter: " + std::to_string(hostFilter.refs() - 1));
    if (innerFilter.refs() != 1) {
        verdict_.Fail("references left on a filter put up during a call: " + std::to_string(innerFilter.refs() - 1));
    }
    kvtest::FailNthAllocation(0);
    if (g_checkedHeap) {
        kvtest::CheckLiveBlocks();
        for (const std::string& error : kvtest::TakeHeapErrors()) verdict_.Fail("checking heap: " + error);
        const kvtest::HeapCounts heapAfter = kvtest::HeapNow();
        if (heapAfter.blocks != heapBefore.blocks) {
            verdict_.Fail("blocks left: " + std::to_string(heapAfter.blocks - heapBefore.blocks));
        }
        if (heapAfter.strings != heapBefore.strings) {
            verdict_.Fail("strings left: " + std::to_string(heapAfter.strings - heapBefore.strings));
        }
    }
}

struct Dll {
    const wchar_t* file;
    const char* label;
    kv::UniqueModule module;
    PFN_Probe probe = nullptr;
};

char g_context[64];

// One seed through each DLL, in a world of its own each time. Both must
// answer alike: the same seed makes the same world and the same lies.
uint64_t g_reads = 0, g_readable = 0;

int RunSeed(uint64_t seed, Dll* dlls, size_t count, uint64_t& probes) {
    int failures = 0;
    std::vector<int32_t> first;
    for (size_t d = 0; d < count; ++d) {
        std::snprintf(g_context, sizeof g_context, "seed %llu (%s)", static_cast<unsigned long long>(seed),
                      dlls[d].label);
        kv_crash_context = g_context;
        Verdict verdict{seed, dlls[d].label};
        World world(seed, dlls[d].probe, verdict);
        world.Run();
        probes += world.probes;
        g_reads += world.invokes.size();
        for (int32_t answer : world.answers) g_readable += answer == -1;
        if (d == 0) {
            first = world.answers;
        } else if (world.answers != first) {
            verdict.Fail(std::string("answers other than ") + dlls[0].label + "'s");
        }
        failures += verdict.failures;
    }
    kv_crash_context = nullptr;
    return failures;
}

bool ReadSeeds(const char* path, std::vector<uint64_t>& seeds) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        unsigned long long seed;
        if (words >> seed) seeds.push_back(seed);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: automation_fuzz [--seeds FIRST COUNT] [--seconds S] [--regressions FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kv_install_crash_filter();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    unsigned long long first = 0, count = 1000;
    double seconds = 0;
    const char* regressions = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seeds" && i + 2 < argc) {
            first = std::strtoull(argv[++i], nullptr, 10);
            count = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--regressions" && i + 1 < argc) {
            regressions = argv[++i];
        } else {
            return Usage();
        }
    }
    std::vector<uint64_t> kept;
    if (regressions && !ReadSeeds(regressions, kept)) {
        std::fprintf(stderr, "automation_fuzz: cannot read %s\n", regressions);
        return 2;
    }

    // The DLLs initialise COM on this thread at load, nested in the host's.
    kv::ComApartment apartment;
    Dll dlls[] = {{L"KavrolinMisc.dll", "KavrolinMisc", {}}, {L"KavrolinReenter.dll", "KavrolinReenter", {}}};
    for (Dll& dll : dlls) {
        dll.module.reset(::LoadLibraryW(dll.file));
        dll.probe = kv::BindExport<PFN_Probe>(dll.module.get(), "KVTestPropertyAvailable");
        if (!dll.probe) {
            std::fprintf(stderr, "automation_fuzz: no KVTestPropertyAvailable in %s\n", dll.label);
            return 2;
        }
    }
    // A test build asks for the program's heap at its first allocation: one
    // seed, run but not counted, shows which kind of DLL is loaded.
    uint64_t warmUp = 0;
    int failures = RunSeed(0, dlls, 2, warmUp);
    g_checkedHeap = kvtest::HeapInUse();
    g_reads = g_readable = 0;

    uint64_t seeds = 0, probes = 0;
    const ULONGLONG start = ::GetTickCount64();
    for (uint64_t seed : kept) {
        failures += RunSeed(seed, dlls, 2, probes);
        ++seeds;
    }
    for (uint64_t seed = first;; ++seed) {
        if (seconds > 0 ? ::GetTickCount64() - start >= seconds * 1000 : seed - first >= count) break;
        failures += RunSeed(seed, dlls, 2, probes);
        ++seeds;
    }
    const double elapsed = static_cast<double>(::GetTickCount64() - start) / 1000;
    std::printf("automation_fuzz: %llu seeds from %llu (%llu kept), %llu probes (%llu reads, %llu readable), "
                "%.1f s, %.0f seeds/s, %d failed checks%s\n",
                static_cast<unsigned long long>(seeds), first, static_cast<unsigned long long>(kept.size()),
                static_cast<unsigned long long>(probes), static_cast<unsigned long long>(g_reads),
                static_cast<unsigned long long>(g_readable), elapsed, elapsed > 0 ? seeds / elapsed : 0.0, failures,
                g_checkedHeap ? "" : " (shipped DLLs: their heap not checked)");
    return failures ? 1 : 0;
}
