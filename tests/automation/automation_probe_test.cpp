// KVTestPropertyAvailable through both DLLs as a host calls it: Wine's own
// automation objects, typed test objects, the host's message filter, nested
// probes, and COM brought up and down by loading and unloading.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/com_apartment.h"
#include "support/create_object.h"
#include "support/unique_any.h"
#include "automation/automation_fixtures.h"
#include "automation/direct_read.h"
#include "harness/dll_under_test.h"
#include "harness/test_support.h"

namespace {

using kvtest::ComPtr;
using kvtest::Library;
using kvtest::Share;
using kvtest::TestObject;
using kvtest::TypeLibBuilder;

using ProbeFn = int32_t(WINAPI*)(IDispatch*, const char*);

const wchar_t* const kDlls[] = {kvtest::kMiscDll, kvtest::kReenterDll};

using kvtest::Narrow;

using kvtest::RefsOf;

// One DLL loaded with its probe export.
struct ProbeDll {
    explicit ProbeDll(const wchar_t* file) : lib(file), probe(lib.proc<ProbeFn>("KVTestPropertyAvailable")) {
        EXPECT_NE(nullptr, probe) << Narrow(file);
    }
    Library lib;
    ProbeFn probe;
};

ComPtr<IDispatch> Create(const wchar_t* progid) {
    ComPtr<IDispatch> object;
    KV_EXPECT_HR(S_OK, kv::CreateByProgId(progid, object)) << Narrow(progid);
    return object;
}

// What reading the property straight through IDispatch gives: -1 on S_OK.
int32_t DirectRead(IDispatch* object, const char* name) {
    std::wstring wide;
    for (const char* c = name; *c; ++c) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return kvtest::DirectRead(object, wide.c_str()) ? -1 : 0;
}

constexpr int32_t kAsDirectRead = 1;

TEST(Probe, WineAutomationObjects) {
    struct Case {
        const wchar_t* progid;
        const char* name;
        int32_t expected;
    } cases[] = {
        {L"Scripting.Dictionary", "Count", -1},
        {L"Scripting.Dictionary", "CompareMode", -1},
        {L"Scripting.Dictionary", "Item", 0},     // indexed: needs a key
        {L"Scripting.Dictionary", "Add", 0},      // a method
        {L"Scripting.Dictionary", "Key", 0},      // write-only
        {L"Scripting.Dictionary", "count", 0},    // letter case
        {L"Scripting.Dictionary", "Nothing", 0},
        {L"VBScript.RegExp", "Pattern", -1},
        {L"VBScript.RegExp", "Global", -1},
        {L"VBScript.RegExp", "IgnoreCase", -1},
        {L"VBScript.RegExp", "Execute", 0},
        {L"Msxml2.DOMDocument.3.0", "async", -1},
        {L"Msxml2.DOMDocument.3.0", "xml", -1},
        {L"Msxml2.DOMDocument.3.0", "parseError", -1},
        {L"Msxml2.DOMDocument.3.0", "documentElement", kAsDirectRead},
        {L"Msxml2.DOMDocument.3.0", "onreadystatechange", 0},  // write-only
        {L"Msxml2.DOMDocument.3.0", "loadXML", 0},
    };
    for (const wchar_t* file : kDlls) {
        ProbeDll dll(file);
        ASSERT_NE(nullptr, dll.probe);
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(file) + " " + Narrow(c.progid) + "." + c.name);
            ComPtr<IDispatch> object = Create(c.progid);
            ASSERT_TRUE(object);
            const int32_t expected = c.expected == kAsDirectRead ? DirectRead(object.get(), c.name) : c.expected;
            if (expected == -1) {
                EXPECT_EQ(-1, DirectRead(object.get(), c.name));
            }
            const LONG before = RefsOf(object.get());
            EXPECT_EQ(expected, dll.probe(object.get(), c.name));
            EXPECT_EQ(before, RefsOf(object.get()));
            EXPECT_EQ(expected, dll.probe(object.get(), c.name)) << "the same answer twice";
        }
    }
}

// ---- typed test objects ----------------------------------------------------

std::atomic<int> g_fillIns{0};  // raising getters run on several threads at once
HRESULT STDMETHODCALLTYPE CountFillIn(EXCEPINFO* info) {
    ++g_fillIns;
    info->bstrDescription = ::SysAllocString(L"raised");
    return S_OK;
}

enum : DISPID {
    kValue = 1, kRaises, kMaybe, kFails, kWriteOnly, kRun, kIndexed, kObject, kLongest, kTooLong,
    kField = 20, kConstant,
};

ComPtr<ITypeInfo> TargetType(TypeLibBuilder& lib) {
    return lib.Dispatch(
        L"IProbeTarget",
        {
            {L"Value", kValue, INVOKE_PROPERTYGET},
            {L"Raises", kRaises, INVOKE_PROPERTYGET},
            {L"Maybe", kMaybe, INVOKE_PROPERTYGET},
            {L"Fails", kFails, INVOKE_PROPERTYGET},
            {L"WriteOnly", kWriteOnly, INVOKE_PROPERTYPUT, VT_VOID, {{VT_I4}}},
            {L"Run", kRun, INVOKE_FUNC},
            {L"Indexed", kIndexed, INVOKE_PROPERTYGET, VT_I4, {{VT_I4}}},
            {L"Object", kObject, INVOKE_PROPERTYGET, VT_UNKNOWN},
            {std::wstring(121, L'n'), kLongest, INVOKE_PROPERTYGET},
            {std::wstring(122, L'n'), kTooLong, INVOKE_PROPERTYGET},
        },
        {{L"Field", kField, VAR_DISPATCH}, {L"Constant", kConstant, VAR_CONST}});
}

// Answers every read by DISPID; `value` is lent out by the Object getter.
TestObject::Handler TargetHandler(kvtest::CountedUnknown& value) {
    return [&value](DISPID id, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* excep) -> HRESULT {
        switch (id) {
            case kRaises:
                excep->bstrSource = ::SysAllocString(L"target");
                excep->pfnDeferredFillIn = CountFillIn;
                return DISP_E_EXCEPTION;
            case kMaybe: return S_FALSE;
            case kFails: return E_FAIL;
            case kObject:
                value.AddRef();
                result->vt = VT_UNKNOWN;
                result->punkVal = &value;
                return S_OK;
            default: return kvtest::ReturnI4(result, 3);
        }
    };
}

TEST(Probe, TypedObjects) {
    TypeLibBuilder lib;
    auto info = TargetType(lib);
    const std::string longest(121, 'n'), tooLong(122, 'n');
    struct Case {
        const char* name;
        int32_t expected;
        DISPID invoked;  // 0: the object is not called
    } cases[] = {
        {"Value", -1, kValue},
        {"Field", -1, kField},  // a dispatch variable's read row
        {"Object", -1, kObject},
        {longest.c_str(), -1, kLongest},
        {"Raises", 0, kRaises},
        {"Maybe", 0, kMaybe},   // S_FALSE is not S_OK
        {"Fails", 0, kFails},
        {"WriteOnly", 0, 0},
        {"Run", 0, 0},
        {"Indexed", 0, 0},      // no arguments to give it
        {"Constant", 0, 0},
        {"value", 0, 0},
        {tooLong.c_str(), 0, 0},
        {nullptr, 0, 0},
    };
    for (const wchar_t* file : kDlls) {
        ProbeDll dll(file);
        ASSERT_NE(nullptr, dll.probe);
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(file) + " " + (c.name ? std::string(c.name).substr(0, 16) : "(null)"));
            kvtest::CountedUnknown value;
            TestObject object(Share(info.get()), TargetHandler(value));
            g_fillIns = 0;
            EXPECT_EQ(c.expected, dll.probe(&object, c.name));
            EXPECT_EQ(1, object.refs());
            EXPECT_EQ(1, value.refs()) << "the value read was released";
            EXPECT_EQ(c.invoked == kRaises ? 1 : 0, g_fillIns.load());
            ASSERT_EQ(c.invoked ? 1u : 0u, object.calls().size());
            if (c.invoked) {
                EXPECT_EQ(c.invoked, object.calls()[0].id);
                EXPECT_EQ(DISPATCH_PROPERTYGET, object.calls()[0].flags);
                EXPECT_TRUE(object.calls()[0].args.empty());
            }
        }
        EXPECT_EQ(0, dll.probe(nullptr, "Value"));
        TestObject plain(lib.Interface(file == kDlls[0] ? L"IPlainMisc" : L"IPlainReenter"));
        EXPECT_EQ(0, dll.probe(&plain, "Value")) << "vtable-only type information";
        TestObject noInfo;
        noInfo.SetTypeInfoAnswer(E_NOTIMPL, true);
        EXPECT_EQ(0, dll.probe(&noInfo, "Value"));
    }
}

// ---- property gets with parameters ----------------------------------------

// A property get whose every parameter may be left out is read with none
// (cArgs 0), as automation clients read it, and answers by that read; one
// parameter that must be given keeps the row unread.
TEST(Probe, PropertyGetsWhoseParametersMayAllBeLeftOut) {
    enum : DISPID { kOptional = 1, kDefaulted, kBoth, kRequired, kRequiredFirst, kRequiredLast, kRefuses };
    constexpr USHORT kOpt = PARAMFLAG_FOPT, kDefault = PARAMFLAG_FHASDEFAULT;
    TypeLibBuilder lib;
    auto info = lib.Dispatch(
        L"IOptionalTarget",
        {
            {L"Optional", kOptional, INVOKE_PROPERTYGET, VT_I4, {{VT_VARIANT}}, {kOpt}},
            {L"Defaulted", kDefaulted, INVOKE_PROPERTYGET, VT_I4, {{VT_I4}}, {kDefault}},
            {L"Both", kBoth, INVOKE_PROPERTYGET, VT_I4, {{VT_VARIANT}, {VT_I4}}, {kOpt, kDefault}},
            {L"Required", kRequired, INVOKE_PROPERTYGET, VT_I4, {{VT_I4}}},
            {L"RequiredFirst", kRequiredFirst, INVOKE_PROPERTYGET, VT_I4, {{VT_I4}, {VT_VARIANT}}, {0, kOpt}},
            {L"RequiredLast", kRequiredLast, INVOKE_PROPERTYGET, VT_I4, {{VT_VARIANT}, {VT_I4}}, {kOpt, 0}},
            {L"Refuses", kRefuses, INVOKE_PROPERTYGET, VT_I4, {{VT_VARIANT}}, {kOpt}},
        });
    // Each member is read (and answers -1, but for Refuses) or not called.
    const std::pair<const char*, DISPID> cases[] = {
        {"Optional", kOptional}, {"Defaulted", kDefaulted}, {"Both", kBoth},
        {"Refuses", kRefuses},  // read, and the read decides
        {"Required", 0}, {"RequiredFirst", 0}, {"RequiredLast", 0},
    };
    const auto handler = [](DISPID id, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) -> HRESULT {
        return id == kRefuses ? DISP_E_PARAMNOTFOUND : kvtest::ReturnI4(result, 4);
    };
    for (const wchar_t* file : kDlls) {
        ProbeDll dll(file);
        ASSERT_NE(nullptr, dll.probe);
        for (const auto& [name, invoked] : cases) {
            SCOPED_TRACE(Narrow(file) + " " + name);
            TestObject object(Share(info.get()), handler);
            EXPECT_EQ(invoked && invoked != kRefuses ? -1 : 0, dll.probe(&object, name));
            EXPECT_EQ(1, object.refs());
            ASSERT_EQ(invoked ? 1u : 0u, object.calls().size());
            if (invoked) {
                const kvtest::InvokeRecord& call = object.calls()[0];
                EXPECT_EQ(invoked, call.id);
                EXPECT_EQ(DISPATCH_PROPERTYGET, call.flags);
                EXPECT_TRUE(call.args.empty()) << "no arguments: the optional ones are left out";
                EXPECT_TRUE(call.named.empty());
            }
        }
    }
}

// WScript.Shell's Environment takes one optional parameter (which variables)
// and reads with none, as a script reads it.
TEST(Probe, WScriptShellEnvironmentReadsWithItsParameterLeftOut) {
    ComPtr<IDispatch> shell = Create(L"WScript.Shell");
    ASSERT_TRUE(shell);
    // What makes the case: a property get whose one parameter is optional.
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"Environment")};
    DISPID id = 0;
    KV_ASSERT_HR(S_OK, shell->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id));
    ComPtr<ITypeInfo> info;
    KV_ASSERT_HR(S_OK, shell->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.put()));
    TYPEATTR* attr = nullptr;
    KV_ASSERT_HR(S_OK, info->GetTypeAttr(&attr));
    kv::TypeAttrPtr attrOwner;
    attrOwner.adopt(info.get(), attr);
    kv::FuncDescPtr desc;
    for (UINT i = 0; i < attr->cFuncs && !desc; ++i) {
        FUNCDESC* raw = nullptr;
        KV_ASSERT_HR(S_OK, info->GetFuncDesc(i, &raw));
        desc.adopt(info.get(), raw);
        if (raw->memid != id || raw->invkind != INVOKE_PROPERTYGET) desc.reset();
    }
    ASSERT_TRUE(desc) << "a property get of Environment's DISPID";
    ASSERT_EQ(1, desc->cParams);
    EXPECT_NE(0, desc->lprgelemdescParam[0].paramdesc.wParamFlags & PARAMFLAG_FOPT);
    EXPECT_TRUE(kvtest::DirectRead(shell.get(), L"Environment"));

    for (const wchar_t* file : kDlls) {
        SCOPED_TRACE(Narrow(file));
        ProbeDll dll(file);
        ASSERT_NE(nullptr, dll.probe);
        const LONG before = RefsOf(shell.get());
        EXPECT_EQ(-1, dll.probe(shell.get(), "Environment"));
        EXPECT_EQ(before, RefsOf(shell.get()));
        EXPECT_EQ(0, dll.probe(shell.get(), "environment")) << "letter case";
    }
}

// ---- the host's message filter -------------------------------------------

// Counts the references it was given, as well as those it holds.
class HostFilter : public kvtest::HostFilter {
public:
    int addRefs = 0;
    ULONG STDMETHODCALLTYPE AddRef() override {
        ++addRefs;
        return kvtest::HostFilter::AddRef();
    }
};

// Takes this thread's message filter down and says which one it was; the
// reference the registration held goes back with it.
IMessageFilter* RevokeFilter() {
    ComPtr<IMessageFilter> current;
    KV_EXPECT_HR(S_OK, ::CoRegisterMessageFilter(nullptr, current.put()));
    return current.get();  // for comparing only
}

TEST(Probe, HostMessageFilterIsDownDuringTheReadAndBackAfter) {
    const kv::ComApartment apartment;  // this thread is a single-threaded apartment
    ASSERT_TRUE(apartment.initialised());
    TypeLibBuilder lib;
    auto info = TargetType(lib);
    HostFilter filter;
    IMessageFilter* previous = nullptr;
    KV_ASSERT_HR(S_OK, ::CoRegisterMessageFilter(&filter, &previous));
    ASSERT_EQ(nullptr, previous);
    const LONG registered = filter.refs();

    for (const wchar_t* file : kDlls) {
        SCOPED_TRACE(Narrow(file));
        ProbeDll dll(file);
        ASSERT_NE(nullptr, dll.probe);
        bool downDuringRead = false;
        kvtest::CountedUnknown value;
        TestObject object(Share(info.get()), [&](DISPID id, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            ComPtr<IMessageFilter> current;
            ::CoRegisterMessageFilter(nullptr, current.put());
            downDuringRead = !current;
            // Put back as it was, to keep the rest of the test meaningful.
            if (current) ::CoRegisterMessageFilter(current.get(), nullptr);
            return id == kRaises ? DISP_E_EXCEPTION : kvtest::ReturnI4(result, 1);
        });
        EXPECT_EQ(-1, dll.probe(&object, "Value"));
        EXPECT_TRUE(downDuringRead);
        EXPECT_EQ(registered, filter.refs()) << "the host filter's references are as they were";
        EXPECT_EQ(0, dll.probe(&object, "Raises"));
        EXPECT_EQ(registered, filter.refs());

        // A getter that registers a filter of its own: that filter goes back
        // (its count as it was) once the host's is registered again.
        HostFilter objectFilter;
        TestObject registering(Share(info.get()), [&](DISPID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            ::CoRegisterMessageFilter(&objectFilter, nullptr);
            return kvtest::ReturnI4(result, 1);
        });
        EXPECT_EQ(-1, dll.probe(&registering, "Value"));
        EXPECT_EQ(1, objectFilter.refs());
        EXPECT_EQ(&filter, RevokeFilter()) << "the host's filter, not the object's, is registered";
        ::CoRegisterMessageFilter(&filter, nullptr);
        EXPECT_EQ(registered, filter.refs());

        // A failed attach leaves the filter alone: not even one AddRef.
        const int addRefs = filter.addRefs;
        TestObject plain(lib.Interface(file == kDlls[0] ? L"IFilterMisc" : L"IFilterReenter"));
        EXPECT_EQ(0, dll.probe(&plain, "Value"));
        EXPECT_EQ(addRefs, filter.addRefs);
        EXPECT_EQ(registered, filter.refs());
    }

    EXPECT_EQ(&filter, RevokeFilter()) << "the host's own filter is the one registered";
    EXPECT_EQ(1, filter.refs());
}

TEST(Probe, AMemberWithoutANameIsNotThere) {
    // GetNames of Value answers S_OK with no name and garbage in the slot.
    const kv::ComApartment apartment;
    ASSERT_TRUE(apartment.initialised());
    TypeLibBuilder lib;
    auto info = TargetType(lib);
    HostFilter filter;
    KV_ASSERT_HR(S_OK, ::CoRegisterMessageFilter(&filter, nullptr));
    const LONG registered = filter.refs();
    for (const wchar_t* file : kDlls) {
        SCOPED_TRACE(Narrow(file));
        ProbeDll dll(file);
        ASSERT_NE(nullptr, dll.probe);
        kvtest::FaultPlan plan{kvtest::Call::Names, -1, S_OK, {kValue}};
        {
            kvtest::CountedUnknown value;
            ComPtr<ITypeInfo> lying;
            *lying.put() = new kvtest::FaultyTypeInfo(Share(info.get()), plan);
            TestObject object(std::move(lying), TargetHandler(value));
            EXPECT_EQ(0, dll.probe(&object, "Value"));
            EXPECT_EQ(0, dll.probe(&object, ""));
            EXPECT_EQ(-1, dll.probe(&object, "Field"));
            EXPECT_EQ(-1, dll.probe(&object, "Object"));
            EXPECT_EQ(1, object.refs());
            EXPECT_EQ(1, value.refs());
            EXPECT_EQ(registered, filter.refs());
        }
        EXPECT_EQ(0, plan.wrappersAlive);
    }
    EXPECT_EQ(&filter, RevokeFilter()) << "the host's filter is registered again";
    EXPECT_EQ(1, filter.refs());
}

// ---- nested probes ----------------------------------------------------------

TEST(Probe, NestedProbesLeaveTheOuterProbeIntact) {
    TypeLibBuilder lib;
    auto info = TargetType(lib);
    ProbeDll misc(kvtest::kMiscDll);
    ProbeDll reenter(kvtest::kReenterDll);
    ASSERT_TRUE(misc.probe && reenter.probe);
    const auto share = [&] { return Share(info.get()); };

    struct Case {
        const char* what;
        ProbeFn outer;
        ProbeFn inner;
        bool sameObject;
        const char* innerName;
        int32_t innerExpected;
    } cases[] = {
        {"same DLL, another object", misc.probe, misc.probe, false, "Value", -1},
        {"same DLL, the same object", misc.probe, misc.probe, true, "Value", -1},
        {"same DLL, a missing name", reenter.probe, reenter.probe, false, "Run", 0},
        {"same DLL, a raising getter", reenter.probe, reenter.probe, false, "Raises", 0},
        {"the other DLL", misc.probe, reenter.probe, false, "Field", -1},
        {"the other DLL back", reenter.probe, misc.probe, true, "Value", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::CountedUnknown value;
        TestObject inner(share(), TargetHandler(value));
        TestObject outer(share());
        int32_t innerAnswer = 7;
        LONG outerRefsInside = 0, outerRefsAfterNested = 0;
        int depth = 0;
        outer.SetHandler([&](DISPID id, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
            if (depth++ == 0) {
                outerRefsInside = outer.refs();
                innerAnswer = c.inner(c.sameObject ? &outer : &inner, c.innerName);
                outerRefsAfterNested = outer.refs();
            }
            --depth;
            if (id == kRaises) return DISP_E_EXCEPTION;
            return kvtest::ReturnI4(result, 11);  // written into the outer row after the nested call
        });
        g_fillIns = 0;
        EXPECT_EQ(-1, c.outer(&outer, "Value"));
        EXPECT_EQ(c.innerExpected, innerAnswer);
        EXPECT_EQ(outerRefsInside, outerRefsAfterNested) << "the outer reference was not given back early";
        EXPECT_EQ(1, outer.refs());
        EXPECT_EQ(1, inner.refs());
        // After both, the module state is idle again: a plain probe works.
        EXPECT_EQ(-1, c.outer(&inner, "Value"));
        EXPECT_EQ(-1, c.inner(&inner, "Field"));
    }
}

// ---- several threads at once ------------------------------------------------

// One STA thread's share: its own Scripting.Dictionary, typed object and
// message filter, probed through both DLLs, present and absent names alike.
struct ProbingThread {
    static constexpr const char* kDictionaryNames[] = {"Count", "CompareMode", "Item", "Add", "count", "Nothing"};
    static constexpr const char* kTypedNames[] = {"Value", "Field", "Object", "Raises", "Maybe", "Run", "value"};
    static constexpr int kRounds = 150;

    // The answers of one round through `probe`, in the order of the names.
    static std::vector<int32_t> Round(ProbeFn probe, IDispatch* dictionary, IDispatch* typed) {
        std::vector<int32_t> answers;
        for (const char* name : kDictionaryNames) answers.push_back(probe(dictionary, name));
        for (const char* name : kTypedNames) answers.push_back(probe(typed, name));
        return answers;
    }

    // Filled in by the thread, checked by the test once it has ended.
    int wrongAnswers = 0;
    std::string firstWrong;
    bool refsAsFound = false;
    bool filterAsFound = false;
};

TEST(Probe, ThreadsProbingAtOnceGetTheSerialAnswers) {
    ProbeDll misc(kvtest::kMiscDll);
    ProbeDll reenter(kvtest::kReenterDll);
    ASSERT_TRUE(misc.probe && reenter.probe);
    const ProbeFn probes[2] = {misc.probe, reenter.probe};

    // The serial answers, on this thread, for objects of the same kinds.
    std::vector<int32_t> serial[2];
    {
        TypeLibBuilder lib;
        kvtest::CountedUnknown value;
        TestObject typed(TargetType(lib), TargetHandler(value));
        ComPtr<IDispatch> dictionary = Create(L"Scripting.Dictionary");
        ASSERT_TRUE(dictionary);
        for (int d = 0; d < 2; ++d) serial[d] = ProbingThread::Round(probes[d], dictionary.get(), &typed);
        ASSERT_EQ(-1, serial[0][0]) << "Count";
    }

    // First a probe through KavrolinMisc holds its module helper: its getter
    // probes nested, through both DLLs, until the other threads have done a
    // round. Then every thread probes at once.
    constexpr int kThreads = 8;
    std::vector<ProbingThread> threads(kThreads);
    const kv::UniqueHandle holding(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const kv::UniqueHandle othersDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> othersLeft{kThreads - 1};
    std::atomic<int> ready{0};
    int32_t heldAnswer = 7;
    int nestedProbes = 0, nestedWrong = 0;
    bool heldLongEnough = false;

    const auto run = [&](int t) {
        ProbingThread& me = threads[t];
        const kv::ComApartment com;
        const bool apartment = com.initialised();
        {
            HostFilter filter;
            ::CoRegisterMessageFilter(&filter, nullptr);
            const LONG filterRefs = filter.refs();
            TypeLibBuilder lib;
            auto info = TargetType(lib);
            kvtest::CountedUnknown value;
            TestObject typed(Share(info.get()), TargetHandler(value));
            ComPtr<IDispatch> dictionary = Create(L"Scripting.Dictionary");
            const bool usable = apartment && dictionary;
            const LONG dictionaryRefs = usable ? RefsOf(dictionary.get()) : 0;
            const auto round = [&] {
                for (int d = 0; d < 2 && usable; ++d) {
                    const std::vector<int32_t> answers = ProbingThread::Round(probes[d], dictionary.get(), &typed);
                    if (answers == serial[d]) continue;
                    if (me.wrongAnswers++ == 0) me.firstWrong = "through DLL " + std::to_string(d);
                }
            };

            bool heldRefs = true;
            if (t == 0) {
                TestObject inner(Share(info.get()), TargetHandler(value));
                TestObject outer(Share(info.get()), [&](DISPID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
                    ::SetEvent(holding.get());
                    // Nested probes, through both DLLs, for as long as the
                    // others take over their round.
                    const DWORD start = ::GetTickCount();
                    do {
                        for (ProbeFn probe : probes) {
                            ++nestedProbes;
                            if (probe(&inner, "Value") != -1 || probe(&inner, "Run") != 0) ++nestedWrong;
                        }
                    } while (::WaitForSingleObject(othersDone.get(), 0) == WAIT_TIMEOUT && ::GetTickCount() - start < 20000);
                    heldLongEnough = ::WaitForSingleObject(othersDone.get(), 0) == WAIT_OBJECT_0;
                    return kvtest::ReturnI4(result, 5);
                });
                heldAnswer = misc.probe(&outer, "Value");
                ::SetEvent(holding.get());  // also when the getter never ran
                heldRefs = outer.refs() == 1 && inner.refs() == 1;
            } else {
                ::WaitForSingleObject(holding.get(), 20000);
                round();
                if (--othersLeft == 0) ::SetEvent(othersDone.get());
            }
            // Then everyone at once.
            ++ready;
            const DWORD start = ::GetTickCount();
            while (ready.load() < kThreads && ::GetTickCount() - start < 20000) ::Sleep(0);
            for (int r = 0; r < ProbingThread::kRounds; ++r) round();

            me.refsAsFound = usable && heldRefs && RefsOf(dictionary.get()) == dictionaryRefs &&
                             typed.refs() == 1 && value.refs() == 1;
            const bool stillTheHosts = RevokeFilter() == &filter;
            me.filterAsFound = stillTheHosts && filter.refs() == filterRefs - 1;  // less the registration's
        }
    };
    std::vector<std::thread> running;
    for (int t = 0; t < kThreads; ++t) running.emplace_back(run, t);
    for (std::thread& thread : running) thread.join();

    EXPECT_TRUE(heldLongEnough) << "the other threads finished a round while the module helper was claimed";
    EXPECT_EQ(-1, heldAnswer);
    EXPECT_LT(0, nestedProbes);
    EXPECT_EQ(0, nestedWrong) << "of " << nestedProbes << " nested probes";
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(0, threads[t].wrongAnswers) << threads[t].firstWrong;
        EXPECT_TRUE(threads[t].refsAsFound);
        EXPECT_TRUE(threads[t].filterAsFound);
    }
}

// ---- COM brought up at load, down at unload ----------------------------------

// Runs `body` on a thread of its own, so that apartment state starts clean.
DWORD WINAPI RunBody(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

void OnFreshThread(const std::function<void()>& body) {
    const kv::UniqueHandle thread(
        ::CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr));
    ASSERT_TRUE(thread);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.get(), 30000));
}

// How this thread stands with COM, asked without changing it for long:
// "sta", "mta" or "none".
std::string Apartment() {
    const kv::ComApartment asked(COINIT_MULTITHREADED);
    if (asked.result() == RPC_E_CHANGED_MODE) return "sta";
    return asked.result() == S_FALSE ? "mta" : "none";
}

TEST(Lifetime, ComComesUpOnceAtLoadAndGoesDownOnceAtUnload) {
    for (const wchar_t* file : kDlls) ASSERT_EQ(nullptr, ::GetModuleHandleW(file)) << "already loaded";

    OnFreshThread([] {
        EXPECT_EQ("none", Apartment());
        kv::UniqueModule misc(::LoadLibraryW(kvtest::kMiscDll));
        EXPECT_EQ("sta", Apartment()) << "loading initialises COM on the loading thread";
        kv::UniqueModule reenter(::LoadLibraryW(kvtest::kReenterDll));
        misc.reset();
        EXPECT_EQ("sta", Apartment()) << "the other DLL still holds its own initialisation";
        reenter.reset();
        EXPECT_EQ("none", Apartment()) << "each unload undid exactly its own";
    });

    OnFreshThread([] {
        {
            const kv::ComApartment host;  // a host in its own STA
            KV_ASSERT_HR(S_OK, host.result());
            for (const wchar_t* file : kDlls) kv::UniqueModule(::LoadLibraryW(file)).reset();  // in and out
            EXPECT_EQ("sta", Apartment()) << "the host's initialisation is intact";
        }
        EXPECT_EQ("none", Apartment());
    });

    // A host in the multithreaded apartment: the DLL's CoInitialize is
    // refused, so its unload must not uninitialise the host.
    OnFreshThread([] {
        {
            const kv::ComApartment host(COINIT_MULTITHREADED);
            KV_ASSERT_HR(S_OK, host.result());
            for (const wchar_t* file : kDlls) {
                SCOPED_TRACE(Narrow(file));
                ProbeDll dll(file);
                if (!dll.probe) continue;
                ComPtr<IDispatch> dictionary = Create(L"Scripting.Dictionary");
                ASSERT_TRUE(dictionary);
                EXPECT_EQ(-1, dll.probe(dictionary.get(), "Count"));
                EXPECT_EQ(0, dll.probe(dictionary.get(), "Item"));
            }
            EXPECT_EQ("mta", Apartment()) << "the host's apartment survived both unloads";
        }
        EXPECT_EQ("none", Apartment());
    });
}

}  // namespace
