// Every failure the probe can meet, tried in turn through both DLLs: the k-th
// allocation of the module fails, or the k-th COM call it makes on the object
// and its type information fails or answers oddly, for k = 1, 2, ... until a
// run meets no injected fault. Each run answers 0 or the right answer, and
// leaves the object's and the host filter's references, the registered filter,
// every descriptor, and the module's blocks and strings as it found them.
// The same loops for the probe's two message filter calls, and the proof
// that the test builds allocate on the checking heap at all.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/checked_heap.h"
#include "kavrolin.h"
#include "support/com_apartment.h"
#include "automation/automation_fixtures.h"
#include "harness/checked_heap.h"
#include "harness/dll_under_test.h"
#include "harness/footprint.h"
#include "harness/platform_faults.h"

namespace {

using kvtest::ComPtr;
using kvtest::FuncMember;
using kvtest::ParamDesc;
using kvtest::TypeLibBuilder;
using kvtest::VarMember;

using ProbeFn = int32_t(WINAPI*)(IDispatch*, const char*);

// Far beyond the calls and allocations of one probe: a loop that gets here
// does not end.
constexpr int kMaxK = 2000;

// ---- the script: which call goes wrong, and how -----------------------------

using kvtest::Fault;
using kvtest::Odd;

// The odd answers each call is tried with in turn.
struct OddAnswer {
    const char* name;
    Fault fault;
};
const OddAnswer kOddAnswers[] = {
    {"E_OUTOFMEMORY", {Odd::Fail, E_OUTOFMEMORY}},
    {"E_FAIL", {Odd::Fail, E_FAIL}},
    {"S_FALSE", {Odd::False}},
    {"S_OK with a null out-pointer", {Odd::NullOut}},
    {"a count of 0", {Odd::NoCount}},
    {"a count beyond the asked", {Odd::TooMany}},
};

// Shared by the object and every type information it hands out: the k-th
// of all their calls answers oddly.
class Script final : public kvtest::FaultSource {
public:
    Script() { namesToModule = true; }

    int k = 0;  // the call that goes wrong, 1-based; 0: none
    Fault odd;
    int calls = 0;
    bool readAnswersOk = false;  // the read itself was made to answer S_OK

    // Counts a call; the odd answer when it is the one that goes wrong.
    Fault Now() { return ++calls == k ? odd : Fault{}; }
    Fault Next(kvtest::Call, MEMBERID) override { return Now(); }
};

// ---- the typed object -------------------------------------------------------

enum : DISPID {
    kValue = 1, kText, kObject, kRaises, kRun, kEvery1, kEvery2, kEvery3, kLong1, kLong2, kField = 20, kConstant,
};

// The parameter types the member table and the invocation accept, each once
// or more over the functions: scalars, 64-bit values, a VARIANT, references,
// arrays and an enumeration.
std::vector<ParamDesc> EveryType(size_t count, size_t offset) {
    static const std::vector<ParamDesc> kinds = {
        {VT_I2}, {VT_I4}, {VT_R4}, {VT_R8}, {VT_CY}, {VT_DATE}, {VT_BSTR}, {VT_DISPATCH}, {VT_ERROR},
        {VT_BOOL}, {VT_VARIANT}, {VT_UNKNOWN}, {VT_UI1}, {VT_PTR, VT_I4}, {VT_PTR, VT_BOOL},
        {VT_PTR, VT_BSTR}, {VT_PTR, VT_VARIANT}, {VT_SAFEARRAY, VT_I4}, {VT_PTR, VT_SAFEARRAY, VT_BSTR},
        {VT_USERDEFINED}, {VT_PTR, VT_USERDEFINED},
    };
    std::vector<ParamDesc> params;
    for (size_t i = 0; i < count; ++i) params.push_back(kinds[(offset + i) % kinds.size()]);
    return params;
}

// With the seven IDispatch methods listed first (26 entries with their
// terminators), the lists up to Every3 fill the room the table sets aside
// (7 entries a function, 2 a variable, 123 here) to the last entry: a block
// sized short by one entry is overrun at once. The two long lists then need
// further blocks, and the variable takes its entries from the last of them.
std::vector<FuncMember> TargetFunctions() {
    return {
        {L"Value", kValue, INVOKE_PROPERTYGET},
        {L"Text", kText, INVOKE_PROPERTYGET, VT_BSTR},
        {L"Object", kObject, INVOKE_PROPERTYGET, VT_UNKNOWN},
        {L"Raises", kRaises, INVOKE_PROPERTYGET},
        {L"Run", kRun, INVOKE_FUNC, VT_VOID, EveryType(6, 0)},
        {L"Every1", kEvery1, INVOKE_FUNC, VT_I4, EveryType(28, 3)},
        {L"Every2", kEvery2, INVOKE_FUNC, VT_I4, EveryType(28, 9)},
        {L"Every3", kEvery3, INVOKE_FUNC, VT_I4, EveryType(27, 15)},
        {L"Long1", kLong1, INVOKE_FUNC, VT_I4, EveryType(600, 1)},
        {L"Long2", kLong2, INVOKE_FUNC, VT_I4, EveryType(300, 2)},
    };
}

HRESULT STDMETHODCALLTYPE FillInHelpFile(EXCEPINFO* info) {
    info->bstrHelpFile = kvtest::StringForModule(L"target.chm");
    return S_OK;
}

// A test object whose every call the probe makes is counted by the script.
class ScriptedObject : public kvtest::TestObject {
public:
    ScriptedObject(ComPtr<ITypeInfo> info, Script& script, kvtest::CountedUnknown& value)
        : info_(std::move(info)), script_(script), value_(value) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
        *out = nullptr;
        const Fault f = script_.Now();
        if (f.odd == Odd::Fail) return f.hr;
        if (f.odd == Odd::NullOut) return S_OK;
        *out = new kvtest::FaultyTypeInfo(kvtest::Share(info_.get()), script_);
        return f.odd == Odd::False ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO* excep, UINT*) override {
        const Fault f = script_.Now();
        if (f.odd == Odd::Fail) return f.hr;
        if (f.odd != Odd::None && f.odd != Odd::False) {
            script_.readAnswersOk = true;  // S_OK with nothing in the result
            return S_OK;
        }
        const HRESULT hr = Answer(id, result, excep);
        return f.odd == Odd::False && hr == S_OK ? S_FALSE : hr;
    }

private:
    HRESULT Answer(DISPID id, VARIANT* result, EXCEPINFO* excep) {
        switch (id) {
            case kText:
                result->vt = VT_BSTR;
                result->bstrVal = kvtest::StringForModule(L"text");
                return S_OK;
            case kObject:
                value_.AddRef();
                result->vt = VT_UNKNOWN;
                result->punkVal = &value_;
                return S_OK;
            case kRaises:
                excep->bstrSource = kvtest::StringForModule(L"target");
                excep->bstrDescription = kvtest::StringForModule(L"raised");
                excep->pfnDeferredFillIn = FillInHelpFile;
                return DISP_E_EXCEPTION;
            default:
                return kvtest::ReturnI4(result, 3);
        }
    }

    ComPtr<ITypeInfo> info_;
    Script& script_;
    kvtest::CountedUnknown& value_;
};

// ---- the host's message filter ---------------------------------------------

using kvtest::HostFilter;

// True when `filter` is the thread's registered filter; it stays registered.
bool Registered(IMessageFilter* filter) {
    ComPtr<IMessageFilter> current;  // the reference the revocation hands over
    if (::CoRegisterMessageFilter(nullptr, current.put()) != S_OK) return false;
    ::CoRegisterMessageFilter(current.get(), nullptr);
    return current.get() == filter;
}

// ---- the loops --------------------------------------------------------------

struct Probe {
    const char* name;
    int32_t answer;  // when nothing goes wrong
};

// The probes tried on each type: a read of every kind, and names that are
// not a readable property.
const Probe kProbes[] = {
    {"Value", -1}, {"Text", -1}, {"Object", -1}, {"Field", -1}, {"Raises", 0}, {"Run", 0}, {"Constant", 0},
};

// The type the object hands out: the dispinterface itself, or a coclass
// whose default interface it is (reached through the implemented types).
struct TypeCase {
    const char* what;
    bool viaCoclass;
};
const TypeCase kTypes[] = {{"dispinterface", false}, {"coclass", true}};

class FaultLoop : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(apartment_.initialised());
        IMessageFilter* previous = nullptr;
        KV_ASSERT_HR(S_OK, ::CoRegisterMessageFilter(&filter_, &previous));
        ASSERT_EQ(nullptr, previous);
        filterRefs_ = filter_.refs();
        ComPtr<ITypeInfo> iface = lib_.Dispatch(L"IFaultTarget", TargetFunctions(),
                                               {{L"Field", kField, VAR_DISPATCH, VT_BSTR},
                                                {L"Constant", kConstant, VAR_CONST}});
        ComPtr<ITypeInfo> other = lib_.Dispatch(L"IFaultOther", {{L"Other", 1, INVOKE_PROPERTYGET}});
        coclass_ = lib_.Coclass(L"FaultTarget", {{other.get(), 0}, {iface.get(), IMPLTYPEFLAG_FDEFAULT}});
        iface_ = std::move(iface);
        handlesBefore_ = kvtest::CountHandles();
    }
    void TearDown() override {
        ::CoRegisterMessageFilter(nullptr, nullptr);
        EXPECT_EQ(1, filter_.refs()) << "the host filter's references";
        // Handles: the loops' thousands of probes leave none behind (a little
        // room for what COM sets up once).
        EXPECT_LE(kvtest::CountHandles(), handlesBefore_ + 2);
    }

    ITypeInfo* TypeOf(const TypeCase& t) const { return t.viaCoclass ? coclass_.get() : iface_.get(); }

    // One probe under `script`; false (with a failure reported) when the run
    // broke a rule. `answer` is what the probe said. `filterAfter`: the
    // host's filter is to be registered afterwards (else none is).
    bool Run(ProbeFn probe, const TypeCase& type, const Probe& p, Script& script, int32_t& answer,
             bool filterAfter = true) {
        const kvtest::HeapCounts before = kvtest::HeapNow();
        kvtest::CountedUnknown value;
        {
            ScriptedObject object(kvtest::Share(TypeOf(type)), script, value);
            answer = probe(&object, p.name);
            EXPECT_EQ(1, object.refs());
        }
        const kvtest::HeapCounts after = kvtest::HeapNow();
        // Heap damage reported here carries this run's trace (which k, which answer).
        kvtest::CheckLiveBlocks();
        for (const std::string& error : kvtest::TakeHeapErrors()) ADD_FAILURE() << "checking heap: " << error;
        const bool readOk = script.readAnswersOk;
        const int32_t right = readOk ? -1 : p.answer;
        EXPECT_TRUE(answer == 0 || answer == right) << "answered " << answer;
        EXPECT_EQ(1, value.refs()) << "the value read was released";
        EXPECT_EQ(0, script.wrappersAlive) << "type information wrappers left";
        EXPECT_EQ(0, script.attrsOut) << "TYPEATTRs not given back";
        EXPECT_EQ(0, script.funcsOut) << "FUNCDESCs not given back";
        EXPECT_EQ(0, script.varsOut) << "VARDESCs not given back";
        EXPECT_EQ(before.blocks, after.blocks) << "the module's blocks";
        EXPECT_EQ(before.strings, after.strings) << "the module's strings";
        EXPECT_TRUE(Registered(filterAfter ? &filter_ : nullptr)) << "the filter registered afterwards";
        EXPECT_EQ(filterAfter ? filterRefs_ : 1, filter_.refs()) << "the host filter's references";
        return !HasFailure();
    }

    // Registers the host's filter, or none, as the thread's.
    void RegisterHostFilter(bool on) {
        ComPtr<IMessageFilter> previous;  // the reference the revocation hands over
        ::CoRegisterMessageFilter(on ? &filter_ : nullptr, previous.put());
    }

    const kv::ComApartment apartment_;
    HostFilter filter_;
    LONG filterRefs_ = 0;
    TypeLibBuilder lib_;
    ComPtr<ITypeInfo> iface_, coclass_;
    DWORD handlesBefore_ = 0;
};

// How many runs each loop took, for the record: one line per probe.
void Report(const std::string& what, const std::vector<int>& runs) {
    std::string line = "  " + what + ":";
    for (int r : runs) line += " " + std::to_string(r);
    std::printf("%s\n", line.c_str());
}

TEST_F(FaultLoop, EveryAllocationOfTheModuleFailsInTurn) {
    for (const wchar_t* file : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        kvtest::Library dll(file);
        const auto probe = dll.proc<ProbeFn>("KVTestPropertyAvailable");
        ASSERT_NE(nullptr, probe);
        for (const TypeCase& type : kTypes) {
            for (const Probe& p : kProbes) {
                const std::string label = kvtest::Narrow(file) + " " + type.what + " " + p.name;
                SCOPED_TRACE(label);
                int k = 1;
                for (; k <= kMaxK; ++k) {
                    SCOPED_TRACE("allocation " + std::to_string(k));
                    Script script;  // no COM call goes wrong
                    const uint64_t injected = kvtest::HeapNow().injected;
                    kvtest::FailNthAllocation(static_cast<uint64_t>(k));
                    int32_t answer = 0;
                    const bool clean = Run(probe, type, p, script, answer);
                    kvtest::FailNthAllocation(0);
                    ASSERT_TRUE(clean);
                    if (kvtest::HeapNow().injected == injected) {
                        EXPECT_EQ(p.answer, answer) << "no allocation failed";
                        break;
                    }
                }
                ASSERT_LE(k, kMaxK);
                ASSERT_GT(k, 1) << "the probe allocates";
                Report(label + ", runs until no allocation failed", {k});
            }
        }
    }
}

TEST_F(FaultLoop, EveryComCallOnTheObjectFailsOrAnswersOddlyInTurn) {
    for (const wchar_t* file : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        kvtest::Library dll(file);
        const auto probe = dll.proc<ProbeFn>("KVTestPropertyAvailable");
        ASSERT_NE(nullptr, probe);
        for (const TypeCase& type : kTypes) {
            for (const Probe& p : kProbes) {
                const std::string probeLabel = kvtest::Narrow(file) + " " + type.what + " " + p.name;
                std::vector<int> runs;
                for (const OddAnswer& odd : kOddAnswers) {
                    const std::string label = probeLabel + ", " + odd.name;
                    SCOPED_TRACE(label);
                    int k = 1;
                    for (; k <= kMaxK; ++k) {
                        SCOPED_TRACE("call " + std::to_string(k));
                        Script script;
                        script.k = k;
                        script.odd = odd.fault;
                        int32_t answer = 0;
                        ASSERT_TRUE(Run(probe, type, p, script, answer));
                        if (script.calls < k) {
                            EXPECT_EQ(p.answer, answer) << "no call went wrong";
                            break;
                        }
                    }
                    ASSERT_LE(k, kMaxK);
                    runs.push_back(k);
                }
                Report(probeLabel + ", runs per odd answer", runs);
            }
        }
    }
}

TEST_F(FaultLoop, EachMessageFilterCallFailsInTurn) {
    // The take-down (a null filter) and the restore (the filter it got back)
    // fail in turn, refused before anything was done or done and failing all
    // the same. The probe does not look at their results: its answer stays,
    // only a filter the take-down handed back is registered again, and the
    // thread's filter and the host filter's references end as the real calls
    // left them. Without a host filter there is no restore to fail.
    using kvtest::CallFailure;
    using kvtest::PlatformCall;
    const std::pair<const char*, CallFailure> kHow[] = {{"refused", CallFailure::Refused},
                                                        {"done, yet failed", CallFailure::DoneYetFailed}};
    const TypeCase& type = kTypes[0];
    const Probe& p = kProbes[0];
    for (const wchar_t* file : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        kvtest::Library dll(file);
        const auto probe = dll.proc<ProbeFn>("KVTestPropertyAvailable");
        ASSERT_NE(nullptr, probe);
        for (const bool hostFilter : {true, false}) {
            for (const auto& how : kHow) {
                const std::string label = kvtest::Narrow(file) + (hostFilter ? ", host filter, " : ", no filter, ") +
                                          how.first;
                SCOPED_TRACE(label);
                int k = 1;
                for (; k <= 3; ++k) {
                    SCOPED_TRACE("call " + std::to_string(k));
                    RegisterHostFilter(hostFilter);
                    const uint64_t calls = kvtest::PlatformCallsMade(PlatformCall::MessageFilter);
                    kvtest::FailPlatformCall({PlatformCall::MessageFilter, static_cast<uint64_t>(k), how.second});
                    Script script;
                    int32_t answer = 0;
                    const bool restoreRefused = k == 2 && how.second == CallFailure::Refused;
                    EXPECT_TRUE(Run(probe, type, p, script, answer, hostFilter && !restoreRefused));
                    const bool met = kvtest::PlatformFaultMet();
                    kvtest::ClearPlatformFault();
                    EXPECT_EQ(p.answer, answer);
                    // The restore is made exactly when the take-down handed a filter back.
                    const bool restored = hostFilter && !(met && k == 1 && how.second == CallFailure::Refused);
                    EXPECT_EQ(restored ? 2u : 1u, kvtest::PlatformCallsMade(PlatformCall::MessageFilter) - calls);
                    if (!met) break;
                }
                EXPECT_EQ(hostFilter ? 3 : 2, k) << "runs until no call failed";
            }
        }
    }
}

// The DLLs beside this program are the test builds: their blocks live on the
// checking heap while a probe runs, and none is left after it.
TEST(CheckingHeap, TheTestBuildsAllocateOnIt) {
    const kv::ComApartment apartment;
    TypeLibBuilder lib;
    ComPtr<ITypeInfo> info = lib.Dispatch(L"IHeapProbe", {{L"Value", 1, INVOKE_PROPERTYGET}});
    for (const wchar_t* file : {kvtest::kMiscDll, kvtest::kReenterDll}) {
        SCOPED_TRACE(kvtest::Narrow(file));
        kvtest::Library dll(file);
        const auto probe = dll.proc<ProbeFn>("KVTestPropertyAvailable");
        ASSERT_NE(nullptr, probe);
        const long before = kvtest::HeapNow().blocks;
        long during = before;
        kvtest::TestObject object(kvtest::Share(info.get()), [&](DISPID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            during = kvtest::HeapNow().blocks;
            return kvtest::ReturnI4(result, 1);
        });
        EXPECT_EQ(-1, probe(&object, "Value"));
        EXPECT_LT(before, during) << "the member table is a block of the checking heap";
        EXPECT_EQ(before, kvtest::HeapNow().blocks);
        EXPECT_TRUE(kvtest::HeapInUse());
    }
}

}  // namespace
