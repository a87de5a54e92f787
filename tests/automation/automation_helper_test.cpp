// DispatchHelper on its own, linked in from the automation objects: the
// member table from real type information, the build's failure paths through
// a type information that fails on request, and invocation as a recording
// object sees it.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "automation/dispatch_helper.h"
#include "frame/checked_heap.h"
#include "support/create_object.h"
#include "automation/argument_slots.h"
#include "automation/automation_fixtures.h"
#include "harness/checked_heap.h"

// The automation code allocates only through the nothrow forms, so replacing
// them here puts every block it makes on the checking heap
// (harness/checked_heap.h), as the test builds of the DLLs do: red zones checked
// at the free and after each test case, a second free or a late write caught,
// the live blocks counted, and one made to fail on request. The program's own
// blocks stay on malloc.
namespace {

void Release(void* block, size_t size) noexcept {
    if (kvtest::HeapOwns(block)) {
        kvtest::HeapRelease(block, size);
    } else {
        std::free(block);
    }
}

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept { return kvtest::HeapAllocate(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return kvtest::HeapAllocate(size ? size : 1); }
void operator delete(void* block) noexcept { Release(block, 0); }
void operator delete[](void* block) noexcept { Release(block, 0); }
void operator delete(void* block, size_t size) noexcept { Release(block, size); }
void operator delete[](void* block, size_t size) noexcept { Release(block, size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block, 0); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block, 0); }

// Their strings go there too: the import slots of the oleaut32 string calls
// are the test builds' counting ones (frame/checked_strings.cpp, linked in),
// which ask this program for its heap. They count and may fail every string
// of the program; the only ones the tests make are handed to the automation
// code (exception records), which must free them like its own.
const KVCheckedHeap* kv::CheckedHeap() noexcept { return KVTestHookHeap(); }

namespace {

using kv::DispatchHelper;
using kv::MemberEntry;
using kvtest::ArgumentSlots;
using kvtest::Call;
using kvtest::ComPtr;
using kvtest::FaultPlan;
using kvtest::FaultyTypeInfo;
using kvtest::FuncMember;
using kvtest::Share;
using kvtest::TestObject;
using kvtest::TypeLibBuilder;
using kvtest::VarMember;

std::wstring Text(BSTR s) { return s ? std::wstring(s, ::SysStringLen(s)) : L"(null)"; }

// Task-memory blocks alive now, BSTRs among them: SysAllocString* and
// SysFreeString go through the process's IMalloc, which reports to a spy.
// oleaut32 keeps a few freed strings of each length for reuse, so compare
// counts taken after a first round of the same calls has filled that cache.
class TaskMemorySpy : public IMallocSpy {
public:
    long live() const { return live_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_IMallocSpy) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override {
        if (block) ++live_;
        return block;
    }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
        if (block && spied) --live_;
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** request, BOOL) override {
        *request = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    std::atomic<long> live_{0};
};

// Registered before the first string is made, for the whole process: a spy
// with blocks still out cannot be revoked.
TaskMemorySpy g_taskMemory;
const HRESULT g_taskMemorySpied = ::CoRegisterMallocSpy(&g_taskMemory);

long LiveTaskMemory() {
    KV_EXPECT_HR(S_OK, g_taskMemorySpied) << "CoRegisterMallocSpy";
    return g_taskMemory.live();
}

// The allocation-failure sweep: `attempt(k)` for k = 0, 1, ... until one
// attempt answers that it succeeded, which one must within `limit`. Each
// attempt runs its step under WithAllocationFailing(k, ...) and checks what
// the step left, failed or whole, with allocation back to normal.
template <typename Attempt>
void SweepAllocationFailures(int limit, Attempt attempt) {
    bool succeeded = false;
    for (int k = 0; k < limit && !succeeded; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        succeeded = attempt(k);
    }
    EXPECT_TRUE(succeeded) << "still failing after " << limit << " allocations";
}

// Runs `step` with the k-th allocation of the automation code failing (the
// ones before it succeed); answers whether that failure was reached.
template <typename Step>
bool WithAllocationFailing(int k, Step step) {
    const uint64_t injected = kvtest::HeapNow().injected;
    kvtest::FailNthAllocation(static_cast<uint64_t>(k) + 1);
    step();
    kvtest::FailNthAllocation(0);
    return kvtest::HeapNow().injected != injected;
}

// Blocks of the automation code alive now.
long LiveBlocks() { return kvtest::HeapNow().blocks; }

// ---- member table from real type information -----------------------------

TEST(MemberTable, RowsFollowTheTypeInformation) {
    TypeLibBuilder lib;
    auto info = lib.Dispatch(
        L"IShape",
        {
            {L"Area", 1, INVOKE_FUNC, VT_R8,
             {{VT_PTR, VT_I4}, {VT_SAFEARRAY, VT_BSTR}, {VT_PTR, VT_SAFEARRAY, VT_BSTR},
              {VT_USERDEFINED}, {VT_PTR, VT_USERDEFINED}, {VT_PTR, VT_PTR, VT_I4}, {VT_BSTR}}},
            {L"Reset", 2, INVOKE_FUNC, VT_VOID},
            {L"Name", 3, INVOKE_PROPERTYGET, VT_BSTR},
        },
        {{L"Width", 10, VAR_DISPATCH, VT_R8}, {L"Tag", 11, VAR_DISPATCH, VT_BSTR}});
    TestObject object(std::move(info));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object)) << kvtest::Hex{helper.status};
    KV_EXPECT_HR(S_OK, helper.status);
    EXPECT_EQ(2, object.refs()) << "one reference while attached";

    // The type's own counts decide the layout (a dispinterface may list the
    // IDispatch methods too): F function rows, then V read rows, V write rows.
    ComPtr<ITypeInfo> ti;
    KV_ASSERT_HR(S_OK, object.GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, ti.put()));
    TYPEATTR* attr = nullptr;
    KV_ASSERT_HR(S_OK, ti->GetTypeAttr(&attr));
    const int32_t F = attr->cFuncs, V = attr->cVars;
    ti->ReleaseTypeAttr(attr);
    ASSERT_EQ(2, V);
    ASSERT_GE(F, 3);
    EXPECT_EQ(F, helper.funcCount);
    EXPECT_EQ(V, helper.varCount);
    ASSERT_EQ(F + 2 * V, helper.memberCount);
    for (int32_t i = 0; i < F; ++i) {
        FUNCDESC* fd = nullptr;
        KV_ASSERT_HR(S_OK, ti->GetFuncDesc(i, &fd));
        EXPECT_EQ(fd->memid, helper.members[i].memberId) << "row " << i;
        EXPECT_EQ(fd->invkind, helper.members[i].invokeKind) << "row " << i;
        ti->ReleaseFuncDesc(fd);
    }

    const auto row = [&](const char* name, uint16_t kind) -> const MemberEntry& {
        const int32_t index = helper.FindMember(name, kind);
        EXPECT_GE(index, 0) << name;
        return helper.members[index < 0 ? 0 : index];
    };
    const MemberEntry& area = row("Area", kv::kInvokeFunc);
    EXPECT_EQ(VT_R8, area.resultType);
    ASSERT_EQ(7, area.paramCount);
    const VARTYPE expected[8] = {0x4003, 0x2008, 0x401B, VT_USERDEFINED, 0x401D, 0x401A, VT_BSTR, 0};
    for (int p = 0; p < 8; ++p) EXPECT_EQ(expected[p], area.paramTypes[p]) << "parameter " << p;
    EXPECT_EQ(CC_STDCALL, area.callConv);

    const MemberEntry& reset = row("Reset", kv::kInvokeFunc);
    EXPECT_EQ(VT_EMPTY, reset.resultType) << "VT_VOID is stored as VT_EMPTY";
    EXPECT_EQ(0, reset.paramCount);
    ASSERT_NE(nullptr, reset.paramTypes);
    EXPECT_EQ(0, reset.paramTypes[0]);

    const VARTYPE varTypes[2] = {VT_R8, VT_BSTR};
    const wchar_t* varNames[2] = {L"Width", L"Tag"};
    for (int32_t j = 0; j < V; ++j) {
        SCOPED_TRACE(j);
        const MemberEntry& read = helper.members[F + j];
        const MemberEntry& write = helper.members[F + V + j];
        EXPECT_EQ(10 + j, read.memberId);
        EXPECT_EQ(10 + j, write.memberId);
        EXPECT_EQ(varNames[j], Text(read.name.get()));
        EXPECT_EQ(varNames[j], Text(write.name.get()));
        EXPECT_NE(read.name.get(), write.name.get()) << "each row owns its name";
        EXPECT_EQ(kv::kInvokePropertyGet, read.invokeKind);
        EXPECT_EQ(kv::kInvokePropertyPut, write.invokeKind);
        EXPECT_EQ(varTypes[j], read.resultType);
        EXPECT_EQ(VT_EMPTY, write.resultType);
        EXPECT_EQ(0, read.paramCount);
        EXPECT_EQ(nullptr, read.paramTypes);
        ASSERT_EQ(1, write.paramCount);
        EXPECT_EQ(varTypes[j], write.paramTypes[0]);
        EXPECT_EQ(0, write.paramTypes[1]);
        EXPECT_EQ(-1, read.vtableOffset);
        EXPECT_EQ(VT_EMPTY, read.result.vt);
    }

    helper.Clear();
    EXPECT_EQ(1, object.refs());
    EXPECT_EQ(nullptr, helper.members.get());
    EXPECT_EQ(0, helper.memberCount);
    helper.Clear();  // twice is harmless
}

TEST(MemberTable, LongParameterListsBeyondTheRoomSetAside) {
    // The table sets aside room for a few parameters per function; longer
    // lists go to further blocks, which can fail to come. Each row keeps its
    // own list, whole, whichever block it landed in.
    std::vector<kvtest::ParamDesc> more;
    std::vector<VARTYPE> moreTypes;
    for (int p = 0; p < 600; ++p) {
        more.push_back(p % 2 ? kvtest::ParamDesc{VT_PTR, VT_I4} : kvtest::ParamDesc{VT_BSTR});
        moreTypes.push_back(p % 2 ? VT_BYREF | VT_I4 : VT_BSTR);
    }
    TypeLibBuilder lib;
    TestObject object(lib.Dispatch(L"ILong", {
                                                 {L"Many", 1, INVOKE_FUNC, VT_I4, std::vector<kvtest::ParamDesc>(200, {VT_I4})},
                                                 {L"More", 2, INVOKE_FUNC, VT_I4, more},
                                                 {L"Last", 3, INVOKE_FUNC, VT_I4, {{VT_R8}}},
                                             }));
    const std::pair<const char*, std::vector<VARTYPE>> expected[] = {
        {"Many", std::vector<VARTYPE>(200, VT_I4)}, {"More", moreTypes}, {"Last", {VT_R8}}};
    // Every block, the table's own and each further one, goes back with the
    // helper, after a failed build as after a whole one. A first build fills
    // oleaut32's cache of freed strings with the names.
    { DispatchHelper().Attach(&object); }
    const long blocks = LiveBlocks(), strings = LiveTaskMemory();
    SweepAllocationFailures(20, [&](int k) {
        DispatchHelper helper;
        bool built = false;
        WithAllocationFailing(k, [&] { built = helper.Attach(&object); });
        if (!built) {
            KV_EXPECT_HR(E_OUTOFMEMORY, helper.status);
            EXPECT_EQ(0, helper.memberCount);
            helper.Clear();
            EXPECT_EQ(blocks, LiveBlocks()) << "blocks left by a failed build";
            EXPECT_EQ(strings, LiveTaskMemory()) << "names left by a failed build";
            return false;
        }
        EXPECT_GE(LiveBlocks() - blocks, 4) << "the table's block and at least three further ones";
        for (const auto& e : expected) {
            SCOPED_TRACE(e.first);
            [&] {
                const int32_t index = helper.FindMember(e.first, kv::kInvokeFunc);
                ASSERT_GE(index, 0);
                const MemberEntry& row = helper.members[index];
                ASSERT_EQ(static_cast<int32_t>(e.second.size()), row.paramCount);
                for (size_t p = 0; p < e.second.size(); ++p) ASSERT_EQ(e.second[p], row.paramTypes[p]) << p;
                EXPECT_EQ(0, row.paramTypes[e.second.size()]);
            }();
        }
        return true;
    });
    EXPECT_EQ(1, object.refs());
    EXPECT_EQ(blocks, LiveBlocks()) << "blocks left by the whole build";
    EXPECT_EQ(strings, LiveTaskMemory()) << "names left by the whole build";
}

TEST(MemberTable, LookupIsExactKindAwareAndFirstMatchWins) {
    const std::wstring longest(kv::kMaxMemberName, L'n');
    const std::wstring tooLong(kv::kMaxMemberName + 1, L'n');
    TypeLibBuilder lib;
    auto info = lib.Dispatch(
        L"ILookup",
        {
            {L"Run", 9, INVOKE_FUNC},  // a method ahead of getters of other names
            {L"Width", 10, INVOKE_FUNC},  // a method ahead of the variable's getter
            {L"Item", 1, INVOKE_PROPERTYGET},
            {L"Item", 2, INVOKE_PROPERTYPUT, VT_VOID, {{VT_I4}}},
            {L"Size", 3, INVOKE_PROPERTYGET},
            {L"Secret", 4, INVOKE_PROPERTYPUT, VT_VOID, {{VT_I4}}},
            {L"caf\xFFE9", 5, INVOKE_PROPERTYGET},
            {L"caf\x00E9", 6, INVOKE_PROPERTYGET},
            {longest, 7, INVOKE_PROPERTYGET},
            {tooLong, 8, INVOKE_PROPERTYGET},
        },
        {{L"Size", 20, VAR_DISPATCH}, {L"Limit", 21, VAR_CONST}, {L"Width", 22, VAR_DISPATCH}});
    TestObject object(std::move(info));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object)) << kvtest::Hex{helper.status};

    const std::string longestA(kv::kMaxMemberName, 'n');
    const std::string tooLongA(kv::kMaxMemberName + 1, 'n');
    struct Case {
        const char* name;
        uint16_t kind;
        DISPID expected;  // 0: no row
    } cases[] = {
        {"Item", kv::kInvokePropertyGet, 1},
        {"Item", kv::kInvokePropertyPut, 2},
        {"Item", kv::kInvokeFunc, 0},
        {"item", kv::kInvokePropertyGet, 0},   // letter case counts
        {"ITEM", kv::kInvokePropertyGet, 0},
        {"Size", kv::kInvokePropertyGet, 3},   // the function comes before the variable
        {"Size", kv::kInvokePropertyPut, 20},  // the variable's write row
        {"Secret", kv::kInvokePropertyGet, 0}, // write-only
        {"Secret", kv::kInvokePropertyPut, 4},
        {"Run", kv::kInvokePropertyGet, 0},    // a method is never a property
        {"Run", kv::kInvokeFunc, 9},
        {"Width", kv::kInvokePropertyGet, 22}, // not hidden by the method ahead of it
        {"Width", kv::kInvokeFunc, 10},
        {"Limit", kv::kInvokePropertyGet, 0},  // constants cannot be invoked
        {"Limit", kv::kInvokePropertyPut, 0},
        {"caf\xE9", kv::kInvokePropertyGet, 5},  // 0xE9 widens to 0xFFE9
        {longestA.c_str(), kv::kInvokePropertyGet, 7},
        {tooLongA.c_str(), kv::kInvokePropertyGet, 0},  // refused, not overrun
        {"", kv::kInvokePropertyGet, 0},
        {nullptr, kv::kInvokePropertyGet, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name).substr(0, 20) : "(null)");
        const int32_t index = helper.FindMember(c.name, c.kind);
        if (c.expected == 0) {
            EXPECT_EQ(-1, index);
        } else {
            ASSERT_GE(index, 0);
            EXPECT_EQ(c.expected, helper.members[index].memberId);
        }
    }
    // A longer name never writes past the lookup buffer, however long.
    const std::string huge(100000, 'x');
    EXPECT_EQ(-1, helper.FindPropertyGet(huge.c_str()));
    KV_EXPECT_HR(S_OK, helper.status) << "lookups leave status alone";
}

TEST(MemberTable, CoclassUsesItsDefaultInterfaceOtherKindsAreRefused) {
    TypeLibBuilder lib;
    auto first = lib.Dispatch(L"IFirst", {{L"FromFirst", 1, INVOKE_PROPERTYGET}});
    auto second = lib.Dispatch(L"ISecond", {{L"FromSecond", 1, INVOKE_PROPERTYGET}});
    auto withDefault = lib.Coclass(L"Both", {{first.get(), 0}, {second.get(), IMPLTYPEFLAG_FDEFAULT}});
    auto noDefault = lib.Coclass(L"Neither", {{first.get(), 0}});
    auto vtableOnly = lib.Interface(L"IPlain");

    {
        TestObject object(std::move(withDefault));
        DispatchHelper helper;
        ASSERT_TRUE(helper.Attach(&object)) << kvtest::Hex{helper.status};
        EXPECT_GE(helper.FindPropertyGet("FromSecond"), 0);
        EXPECT_EQ(-1, helper.FindPropertyGet("FromFirst"));
    }
    struct Refused {
        const char* what;
        ComPtr<ITypeInfo> info;
    } refused[] = {{"coclass without default", std::move(noDefault)},
                   {"vtable interface", std::move(vtableOnly)}};
    for (auto& r : refused) {
        SCOPED_TRACE(r.what);
        TestObject object(std::move(r.info));
        DispatchHelper helper;
        EXPECT_FALSE(helper.Attach(&object));
        KV_EXPECT_HR(kv::kRefused, helper.status);
        EXPECT_EQ(nullptr, helper.members.get());
        EXPECT_EQ(2, object.refs()) << "the object stays held until Clear";
        helper.Clear();
        EXPECT_EQ(1, object.refs());
        KV_EXPECT_HR(S_OK, helper.status);
    }
}

TEST(MemberTable, DualInterfaceOfARealObject) {
    // Scripting.Dictionary answers with the dispatch half of a dual
    // interface from a compiled type library.
    ComPtr<IDispatch> dictionary;
    KV_ASSERT_HR(S_OK, kv::CreateByProgId(L"Scripting.Dictionary", dictionary));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(dictionary.get())) << kvtest::Hex{helper.status};
    EXPECT_EQ(helper.funcCount, helper.memberCount) << "no variables";
    struct Row {
        const char* name;
        uint16_t kind;
        VARTYPE result;
        std::vector<VARTYPE> params;
    } rows[] = {
        {"Count", kv::kInvokePropertyGet, VT_I4, {}},
        {"Item", kv::kInvokePropertyGet, VT_VARIANT, {VT_BYREF | VT_VARIANT}},  // the retval is gone
        {"Add", kv::kInvokeFunc, VT_EMPTY, {VT_BYREF | VT_VARIANT, VT_BYREF | VT_VARIANT}},
        {"QueryInterface", kv::kInvokeFunc, VT_EMPTY, {VT_BYREF | VT_USERDEFINED, VT_BYREF | VT_PTR}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int32_t index = helper.FindMember(r.name, r.kind);
        ASSERT_GE(index, 0);
        const MemberEntry& row = helper.members[index];
        EXPECT_EQ(r.result, row.resultType);
        ASSERT_EQ(static_cast<int32_t>(r.params.size()), row.paramCount);
        for (size_t p = 0; p < r.params.size(); ++p) EXPECT_EQ(r.params[p], row.paramTypes[p]) << p;
    }
    helper.Clear();

    // The vtable half of the same interface is not something to dispatch through.
    ComPtr<ITypeInfo> dispatchHalf, vtableHalf;
    KV_ASSERT_HR(S_OK, dictionary->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, dispatchHalf.put()));
    HREFTYPE ref = 0;
    KV_ASSERT_HR(S_OK, dispatchHalf->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref));
    KV_ASSERT_HR(S_OK, dispatchHalf->GetRefTypeInfo(ref, vtableHalf.put()));
    TestObject object(std::move(vtableHalf));
    EXPECT_FALSE(helper.Attach(&object));
    KV_EXPECT_HR(kv::kRefused, helper.status);
    helper.Clear();
}

// ---- failure paths of the build ------------------------------------------

TEST(MemberTable, EveryFailedStepReleasesWhatItObtained) {
    TypeLibBuilder lib;
    auto iface = lib.Dispatch(L"IOneOfEach", {{L"One", 1, INVOKE_PROPERTYGET}, {L"Two", 2, INVOKE_FUNC}},
                              {{L"Three", 3, VAR_DISPATCH}});
    auto other = lib.Dispatch(L"IOther", {{L"Other", 1, INVOKE_PROPERTYGET}});
    auto coclass = lib.Coclass(L"OneOfEach", {{other.get(), 0}, {iface.get(), IMPLTYPEFLAG_FDEFAULT}});

    const HRESULT kFail = TYPE_E_ELEMENTNOTFOUND;
    struct Case {
        const char* what;
        bool viaCoclass;
        Call call;
        int nth;
        HRESULT status;      // expected status
        bool partialTable;   // the table array stays allocated
    } cases[] = {
        {"GetTypeAttr", false, Call::TypeAttr, 0, kFail, false},
        {"GetFuncDesc of the first function", false, Call::FuncDesc, 0, kFail, true},
        {"GetFuncDesc of a later function", false, Call::FuncDesc, 1, kFail, true},
        {"GetNames of a function", false, Call::Names, 1, kFail, true},
        {"GetVarDesc", false, Call::VarDesc, 0, kFail, true},
        {"GetNames of a variable", false, Call::Names, 1000, kFail, true},  // patched below
        {"coclass: GetImplTypeFlags fails for the default", true, Call::ImplFlags, 1, kv::kRefused, false},
        {"coclass: GetRefTypeOfImplType", true, Call::RefTypeOfImpl, 0, kFail, false},
        {"coclass: GetRefTypeInfo", true, Call::RefTypeInfo, 0, kFail, false},
        {"coclass: GetTypeAttr of the default", true, Call::TypeAttr, 1, kFail, false},
        {"coclass: GetFuncDesc of the default", true, Call::FuncDesc, 0, kFail, true},
    };
    // The variable's name is asked for after every function's.
    TYPEATTR* attr = nullptr;
    KV_ASSERT_HR(S_OK, iface->GetTypeAttr(&attr));
    cases[5].nth = attr->cFuncs;
    iface->ReleaseTypeAttr(attr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultPlan plan{c.call, c.nth, kFail};
        {
            ComPtr<ITypeInfo> wrapped;
            *wrapped.put() = new FaultyTypeInfo(Share(c.viaCoclass ? coclass.get() : iface.get()), plan);
            TestObject object(std::move(wrapped));
            DispatchHelper helper;
            EXPECT_FALSE(helper.Attach(&object));
            KV_EXPECT_HR(c.status, helper.status);
            EXPECT_EQ(0, helper.memberCount);
            EXPECT_EQ(0, helper.funcCount);
            EXPECT_EQ(0, helper.varCount);
            EXPECT_EQ(c.partialTable, helper.members.get() != nullptr);
            EXPECT_EQ(2, object.refs()) << "object held until Clear";
            EXPECT_EQ(-1, helper.FindPropertyGet("One"));
            EXPECT_EQ(0, plan.attrsOut);
            EXPECT_EQ(0, plan.funcsOut);
            EXPECT_EQ(0, plan.varsOut);
            EXPECT_EQ(1, plan.wrappersAlive) << "only the object's own reference is left";
            helper.Clear();
            EXPECT_EQ(1, object.refs());
        }
        EXPECT_EQ(0, plan.wrappersAlive);
    }
}

TEST(MemberTable, ANameTheTypeInformationWithholdsLeavesTheRowNameless) {
    // GetNames answers S_OK, counts no name and leaves garbage in the slot:
    // the row stays without a name (nothing to free), and no lookup finds it.
    TypeLibBuilder lib;
    auto iface = lib.Dispatch(L"IWithheld", {{L"Hidden", 1, INVOKE_PROPERTYGET}, {L"Shown", 2, INVOKE_PROPERTYGET}},
                              {{L"Field", 3, VAR_DISPATCH}});
    FaultPlan plan{Call::Names, -1, S_OK, {1, 3}};
    {
        ComPtr<ITypeInfo> wrapped;
        *wrapped.put() = new FaultyTypeInfo(Share(iface.get()), plan);
        TestObject object(std::move(wrapped));
        DispatchHelper helper;
        ASSERT_TRUE(helper.Attach(&object)) << kvtest::Hex{helper.status};
        EXPECT_EQ(helper.funcCount + 2, helper.memberCount);
        const int32_t hidden = helper.funcCount - 2, read = helper.funcCount, write = read + 1;
        EXPECT_EQ(1, helper.members[hidden].memberId);
        for (int32_t row : {hidden, read, write}) EXPECT_EQ(nullptr, helper.members[row].name.get()) << row;
        for (const char* name : {"Hidden", "Field", ""}) {
            for (uint16_t kind : {kv::kInvokePropertyGet, kv::kInvokePropertyPut}) {
                EXPECT_EQ(-1, helper.FindMember(name, kind)) << name << " kind " << kind;
            }
        }
        EXPECT_EQ(2, helper.members[helper.FindPropertyGet("Shown")].memberId);
        helper.Clear();
        EXPECT_EQ(1, object.refs());
    }
    EXPECT_EQ(0, plan.wrappersAlive);
}

TEST(MemberTable, TypeInformationThatIsNotThere) {
    TypeLibBuilder lib;
    struct Case {
        const char* what;
        HRESULT answer;
        bool giveNull;
        HRESULT status;
    } cases[] = {
        {"GetTypeInfo fails", E_NOTIMPL, false, E_NOTIMPL},
        {"GetTypeInfo succeeds with null", S_OK, true, S_OK},
    };
    auto info = lib.Dispatch(L"IUnused", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestObject object(Share(info.get()));
        object.SetTypeInfoAnswer(c.answer, c.giveNull);
        DispatchHelper helper;
        EXPECT_FALSE(helper.Attach(&object));
        KV_EXPECT_HR(c.status, helper.status);
        EXPECT_EQ(nullptr, helper.members.get());
        EXPECT_EQ(&object, helper.object.get());
        helper.Clear();
        EXPECT_EQ(nullptr, helper.object.get());
    }
    DispatchHelper helper;
    EXPECT_FALSE(helper.Attach(nullptr));
    KV_EXPECT_HR(S_OK, helper.status);
    EXPECT_EQ(nullptr, helper.object.get());
}

TEST(MemberTable, AllocationFailureFailsTheBuildCleanly) {
    TypeLibBuilder lib;
    auto info = lib.Dispatch(L"IAlloc", {{L"Get", 1, INVOKE_PROPERTYGET, VT_I4, {}}, {L"Do", 2, INVOKE_FUNC, VT_VOID, {{VT_I4}}}},
                             {{L"Field", 3, VAR_DISPATCH}});
    TestObject object(std::move(info));
    SweepAllocationFailures(200, [&](int k) {
        DispatchHelper helper;
        bool built = false;
        const bool injected = WithAllocationFailing(k, [&] { built = helper.Attach(&object); });
        if (!built) {
            EXPECT_TRUE(injected);
            KV_EXPECT_HR(E_OUTOFMEMORY, helper.status);
            EXPECT_EQ(0, helper.memberCount);
            EXPECT_EQ(-1, helper.FindPropertyGet("Get"));
        } else {
            EXPECT_GE(helper.FindPropertyGet("Get"), 0);
        }
        helper.Clear();
        EXPECT_EQ(1, object.refs());
        return built;
    });
}

// ---- invocation -----------------------------------------------------------

ComPtr<ITypeInfo> CalcType(TypeLibBuilder& lib) {
    return lib.Dispatch(
        L"ICalc",
        {
            {L"Mix", 1, INVOKE_FUNC, VT_I4, {{VT_I4}, {VT_R8}, {VT_BSTR}}},
            {L"Kinds", 2, INVOKE_FUNC, VT_I4,
             {{VT_I2}, {VT_UI1}, {VT_BOOL}, {VT_BOOL}, {VT_UI4}, {VT_ERROR}, {VT_VARIANT},
              {VT_PTR, VT_BOOL}, {VT_PTR, VT_BOOL}, {VT_CY}, {VT_I4}}},
            {L"Level", 3, INVOKE_PROPERTYPUT, VT_VOID, {{VT_I4}}},
            {L"Total", 4, INVOKE_PROPERTYGET, VT_I4},
            {L"Indexed", 5, INVOKE_PROPERTYGET, VT_I4, {{VT_I4}}},
            {L"Scale", 8, INVOKE_FUNC, VT_I4, {{VT_R4}, {VT_I4}, {VT_R4}}},
            {L"Target", 9, INVOKE_PROPERTYPUTREF, VT_VOID, {{VT_DISPATCH}}},
            {L"Join", 10, INVOKE_FUNC, VT_I4, {{VT_BSTR}, {VT_I4}, {VT_BSTR}, {VT_BSTR}}},
        },
        {{L"Width", 6, VAR_DISPATCH, VT_I4}, {L"Limit", 7, VAR_CONST}});
}

TEST(Invocation, ArgumentsStandInReverseWithTheirSlots) {
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));

    // Mix(7, 2.5, "h\xE9"): an integer, a double (two slots on x86, one on
    // x64), a string address.
    const auto mix = ArgumentSlots().Int(7).Double(2.5).Ptr("h\xE9");
    KV_EXPECT_HR(S_OK, helper.InvokeMember(helper.FindMember("Mix", kv::kInvokeFunc), mix.list()));
    ASSERT_EQ(1u, object.calls().size());
    const auto& call = object.calls()[0];
    EXPECT_EQ(1, call.id);
    EXPECT_EQ(DISPATCH_METHOD, call.flags);
    EXPECT_EQ(static_cast<LCID>(LOCALE_SYSTEM_DEFAULT), call.lcid);
    EXPECT_TRUE(call.nullIid && call.hadResult && call.hadExcepInfo);
    EXPECT_TRUE(call.named.empty());
    ASSERT_EQ(3u, call.args.size());
    EXPECT_EQ(VT_I4, call.args[2].vt);
    EXPECT_EQ(7, call.args[2].lVal);
    EXPECT_EQ(VT_R8, call.args[1].vt);
    EXPECT_EQ(2.5, call.args[1].dblVal);
    EXPECT_EQ(VT_BSTR, call.args[0].vt);
    EXPECT_EQ(std::wstring(L"h\xFFE9"), call.strings[0]) << "widened by sign";

    // Kinds: truncation, Boolean rewriting, a type that takes no slot, a whole
    // VARIANT (four slots on x86, three on x64), and a last integer that
    // proves where reading ended.
    VARIANT passed;
    ::VariantInit(&passed);
    passed.vt = VT_R4;
    passed.fltVal = 1.5f;
    int32_t yes = 7, no = 0;
    const int64_t cents = 123456789012LL;
    const auto kinds = ArgumentSlots()
                           .Int(0x12345).Int(0x1FF).Int(5).Int(0).Int(0x80004005u)
                           .Variant(passed).Ptr(&yes).Ptr(&no).Int64(cents).Int(42)
                           .Int(0xDEAD);  // never read
    const size_t used = kinds.size() - 1;
    KV_EXPECT_HR(S_OK, helper.InvokeMember(helper.FindMember("Kinds", kv::kInvokeFunc), kinds.list(used)));
    ASSERT_EQ(2u, object.calls().size());
    const auto& args = object.calls()[1].args;
    ASSERT_EQ(11u, args.size());
    const auto arg = [&](int p) { return args[10 - p]; };  // parameter p
    EXPECT_EQ(VT_I2, arg(0).vt);
    EXPECT_EQ(0x2345, arg(0).iVal);
    EXPECT_EQ(VT_UI1, arg(1).vt);
    EXPECT_EQ(0xFF, arg(1).bVal);
    EXPECT_EQ(VARIANT_TRUE, arg(2).boolVal);
    EXPECT_EQ(VARIANT_FALSE, arg(3).boolVal);
    EXPECT_EQ(VT_UI4, arg(4).vt);
    EXPECT_EQ(0u, arg(4).ulVal);
    EXPECT_EQ(VT_ERROR, arg(5).vt);
    EXPECT_EQ(static_cast<SCODE>(0x80004005u), arg(5).scode);
    EXPECT_EQ(VT_R4, arg(6).vt) << "a VARIANT brings its own type";
    EXPECT_EQ(1.5f, arg(6).fltVal);
    EXPECT_EQ(VT_BYREF | VT_BOOL, arg(7).vt);
    EXPECT_EQ(reinterpret_cast<VARIANT_BOOL*>(&yes), arg(7).pboolVal);
    EXPECT_EQ(-1, yes);
    EXPECT_EQ(0, no);
    EXPECT_EQ(VT_CY, arg(9).vt);
    EXPECT_EQ(cents, arg(9).cyVal.int64);
    EXPECT_EQ(VT_I4, arg(10).vt);
    EXPECT_EQ(42, arg(10).lVal);

    // Too few slots: refused before anything is read or called.
    KV_EXPECT_HR(DISP_E_BADPARAMCOUNT,
                 helper.InvokeMember(helper.FindMember("Kinds", kv::kInvokeFunc), kinds.list(used - 1)));
    EXPECT_EQ(2u, object.calls().size());
}

TEST(Invocation, PutsNameTheirValueOthersNameNothing) {
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));
    const auto value = ArgumentSlots().Int(9);
    struct Case {
        const char* name;
        uint16_t kind;
        size_t slots;
        WORD flags;
        bool named;
    } cases[] = {
        {"Level", kv::kInvokePropertyPut, 1, DISPATCH_PROPERTYPUT, true},
        {"Width", kv::kInvokePropertyPut, 1, DISPATCH_PROPERTYPUT, true},  // a variable's write row
        {"Target", kv::kInvokePropertyPutRef, 1, DISPATCH_PROPERTYPUTREF, true},
        {"Width", kv::kInvokePropertyGet, 0, DISPATCH_PROPERTYGET, false},
        {"Total", kv::kInvokePropertyGet, 0, DISPATCH_PROPERTYGET, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = object.calls().size();
        KV_EXPECT_HR(S_OK, helper.InvokeMember(helper.FindMember(c.name, c.kind), value.list(c.slots)));
        ASSERT_EQ(before + 1, object.calls().size());
        const auto& call = object.calls().back();
        EXPECT_EQ(c.flags, call.flags);
        if (c.named) {
            ASSERT_EQ(1u, call.named.size());
            EXPECT_EQ(DISPID_PROPERTYPUT, call.named[0]);
            ASSERT_EQ(1u, call.args.size());
            EXPECT_EQ(9, call.args[0].lVal);
        } else {
            EXPECT_TRUE(call.named.empty());
            EXPECT_TRUE(call.args.empty());
        }
    }
}

TEST(Invocation, SinglesReachTheMethodBitForBit) {
    // Each VT_R4 is the low 4 bytes of its slot (the whole slot on x86), taken
    // as bits: no conversion may quiet a signalling NaN or change a payload.
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));
    const int32_t scale = helper.FindMember("Scale", kv::kInvokeFunc);
    ASSERT_GE(scale, 0);
    const struct {
        const char* what;
        uint32_t bits;
    } cases[] = {
        {"1.5", 0x3FC00000u},
        {"quiet NaN with a payload", 0x7FC12345u},
        {"signalling NaN with a payload", 0x7F812345u},
        {"negative signalling NaN", 0xFF800001u},
        {"-0", 0x80000000u},
        {"smallest denormal", 0x00000001u},
        {"-infinity", 0xFF800000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t second = ~c.bits;
        const auto slots = ArgumentSlots().Float(c.bits).Int(77).Float(second);
        KV_EXPECT_HR(S_OK, helper.InvokeMember(scale, slots.list()));
        const auto& args = object.calls().back().args;
        ASSERT_EQ(3u, args.size());
        uint32_t got[2];
        std::memcpy(&got[0], &args[2].fltVal, 4);
        std::memcpy(&got[1], &args[0].fltVal, 4);
        EXPECT_EQ(VT_R4, args[2].vt);
        EXPECT_EQ(c.bits, got[0]) << std::hex << "first: 0x" << got[0];
        EXPECT_EQ(77, args[1].lVal);
        EXPECT_EQ(VT_R4, args[0].vt);
        EXPECT_EQ(second, got[1]) << std::hex << "last: 0x" << got[1];
    }
}

TEST(Invocation, StringArgumentsGoBackAfterEveryCall) {
    // Each string argument is widened into a copy of its own and made a BSTR
    // for the call; all of it is freed after the call. The red zone after the
    // copy shows that its terminator stays inside it, whatever the length.
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));
    const int32_t join = helper.FindMember("Join", kv::kInvokeFunc);
    ASSERT_GE(join, 0);
    std::vector<std::string> texts;
    for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 1000}) texts.emplace_back(n, 'a' + n % 26);
    texts.push_back("caf\xE9");

    // The first round fills oleaut32's cache of freed strings of each length.
    long blocks = 0, strings = 0;
    for (int round = 0; round < 40; ++round) {
        if (round == 1) {
            blocks = LiveBlocks();
            strings = LiveTaskMemory();
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& a = texts[i];
            const std::string& b = texts[(i + 5) % texts.size()];
            const auto slots = ArgumentSlots().Ptr(a.c_str()).Int(round).Ptr(b.c_str()).Ptr(i % 3 ? nullptr : "last");
            KV_ASSERT_HR(S_OK, helper.InvokeMember(join, slots.list())) << "text " << i;
        }
    }
    EXPECT_EQ(blocks, LiveBlocks()) << "blocks the calls left";
    EXPECT_EQ(strings, LiveTaskMemory()) << "strings the calls left";
    const auto& last = object.calls().back();
    ASSERT_EQ(4u, last.strings.size());
    EXPECT_EQ(std::wstring(L"caf\xFFE9"), last.strings[3]);
    EXPECT_EQ(std::wstring(4, L'e'), last.strings[1]);
    EXPECT_EQ(nullptr, last.args[0].bstrVal) << "a null string stays null";
}

int g_fillIns = 0;
HRESULT STDMETHODCALLTYPE FillIn(EXCEPINFO* info) {
    ++g_fillIns;
    info->bstrDescription = ::SysAllocString(L"filled in later");
    info->scode = E_ABORT;
    return S_OK;
}

TEST(Invocation, OutcomesOfInvoke) {
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));
    const int32_t total = helper.FindPropertyGet("Total");
    ASSERT_GE(total, 0);

    HRESULT answer = S_OK;
    object.SetHandler([&](DISPID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* excep) {
        kvtest::ReturnI4(result, 5);
        if (answer == DISP_E_EXCEPTION) {
            excep->bstrSource = ::SysAllocString(L"calc");
            excep->pfnDeferredFillIn = FillIn;
        }
        return answer;
    });

    // An automation exception: the record is kept, filled in exactly once.
    answer = DISP_E_EXCEPTION;
    g_fillIns = 0;
    KV_EXPECT_HR(DISP_E_EXCEPTION, helper.InvokeMember(total, {}));
    EXPECT_EQ(1, g_fillIns);
    ASSERT_NE(nullptr, helper.pendingException.get());
    EXPECT_EQ(L"calc", Text(helper.pendingException->bstrSource));
    EXPECT_EQ(L"filled in later", Text(helper.pendingException->bstrDescription));
    EXPECT_EQ(VT_EMPTY, helper.members[total].result.vt);
    EXPECT_EQ(nullptr, helper.GetProperty(total));
    EXPECT_EQ(2, g_fillIns) << "a second raising read fills its own record";

    // S_FALSE: a value, and a success code, but not a readable property.
    answer = S_FALSE;
    KV_EXPECT_HR(S_FALSE, helper.InvokeMember(total, {}));
    EXPECT_EQ(nullptr, helper.pendingException.get()) << "the next invocation gave the record back";
    EXPECT_EQ(VT_I4, helper.members[total].result.vt);
    EXPECT_EQ(nullptr, helper.GetProperty(total));
    KV_EXPECT_HR(S_FALSE, helper.status);

    // Another failure empties the result and keeps no record.
    answer = E_FAIL;
    KV_EXPECT_HR(E_FAIL, helper.InvokeMember(total, {}));
    EXPECT_EQ(VT_EMPTY, helper.members[total].result.vt);
    EXPECT_EQ(nullptr, helper.pendingException.get());

    answer = S_OK;
    const VARIANT* value = helper.GetProperty(total);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(5, value->lVal);
    EXPECT_EQ(value, helper.GetProperty(total)) << "the row's own VARIANT";

    // Refused without calling the object.
    const size_t calls = object.calls().size();
    helper.status = E_PENDING;
    EXPECT_EQ(nullptr, helper.GetProperty(helper.FindMember("Mix", kv::kInvokeFunc)));
    KV_EXPECT_HR(E_PENDING, helper.status) << "a method row is not read";
    EXPECT_EQ(nullptr, helper.GetProperty(helper.FindPropertyGet("Indexed")));
    const int32_t limit = helper.funcCount;  // the constant's read row
    EXPECT_EQ(7, helper.members[limit + 1].memberId);
    KV_EXPECT_HR(kv::kRefused, helper.InvokeMember(limit + 1, {}));
    KV_EXPECT_HR(kv::kRefused, helper.status);
    EXPECT_EQ(calls, object.calls().size());

    answer = DISP_E_EXCEPTION;
    helper.InvokeMember(total, {});
    EXPECT_NE(nullptr, helper.pendingException.get());
    helper.Clear();  // gives back the kept record with its strings
    EXPECT_EQ(nullptr, helper.pendingException.get());
}

TEST(Invocation, ValuesReadAreReleased) {
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    kvtest::CountedUnknown value;
    object.SetHandler([&](DISPID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        value.AddRef();
        result->vt = VT_UNKNOWN;
        result->punkVal = &value;
        return S_OK;
    });
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));
    const int32_t total = helper.FindPropertyGet("Total");
    ASSERT_NE(nullptr, helper.GetProperty(total));
    EXPECT_EQ(2, value.refs());
    ASSERT_NE(nullptr, helper.GetProperty(total));
    EXPECT_EQ(2, value.refs()) << "the first value went before the second read";
    helper.Clear();
    EXPECT_EQ(1, value.refs());
}

// Each string the automation code makes fails in turn (its blocks too, all
// counted together): the BSTR arguments of a call (a null one makes none);
// the member table copies its names, those of the write rows too, into its
// own block and makes no string, but each of its blocks fails in turn alike.
// The answer is E_OUTOFMEMORY, the call is never made, and every string and
// block made before the failure is given back.
TEST(Invocation, EachStringItMakesFailsInTurn) {
    TypeLibBuilder lib;
    TestObject object(lib.Dispatch(L"IStrings", {{L"Join", 1, INVOKE_FUNC, VT_I4, {{VT_BSTR}, {VT_I4}, {VT_BSTR}, {VT_BSTR}, {VT_BSTR}}}},
                                   {{L"Left", 2, VAR_DISPATCH}, {L"Right", 3, VAR_DISPATCH}, {L"Middle", 4, VAR_DISPATCH}}));
    DispatchHelper helper;
    const auto slots = ArgumentSlots().Ptr("first").Int(2).Ptr("").Ptr(nullptr).Ptr("caf\xE9");
    struct Step {
        const char* what;
        int strings;  // what a whole run makes
        std::function<HRESULT()> run;
    };
    const Step steps[] = {
        {"the member table's names", 0,
         [&] {
             helper.Clear();
             helper.Attach(&object);
             return helper.status;
         }},
        {"the call's arguments", 3,
         [&] { return helper.InvokeMember(helper.FindMember("Join", kv::kInvokeFunc), slots.list()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(helper.Attach(&object)) << kvtest::Hex{helper.status};
        const kvtest::HeapCounts clean = kvtest::HeapNow();
        KV_ASSERT_HR(S_OK, step.run());
        const kvtest::HeapCounts whole = kvtest::HeapNow();
        ASSERT_EQ(static_cast<uint64_t>(step.strings), whole.stringsRecorded - clean.stringsRecorded);
        const int allocations = static_cast<int>(whole.allocations - clean.allocations);
        const kvtest::HeapCounts before = kvtest::HeapNow();
        int failed = 0;
        SweepAllocationFailures(allocations + 1, [&](int k) {
            const size_t calls = object.calls().size();
            HRESULT hr = S_OK;
            const bool injected = WithAllocationFailing(k, [&] { hr = step.run(); });
            if (injected) {
                ++failed;
                KV_EXPECT_HR(E_OUTOFMEMORY, hr);
                EXPECT_EQ(calls, object.calls().size()) << "Invoke not called";
                helper.Clear();
                EXPECT_TRUE(helper.Attach(&object)) << kvtest::Hex{helper.status};
            } else {
                KV_EXPECT_HR(S_OK, hr);
            }
            EXPECT_EQ(before.strings, kvtest::HeapNow().strings) << "strings left";
            EXPECT_EQ(before.blocks, kvtest::HeapNow().blocks) << "blocks left";
            return !injected;
        });
        EXPECT_EQ(allocations, failed) << "each allocation of a whole run failed once";
        helper.Clear();
    }
    EXPECT_EQ(1, object.refs());
}

TEST(Invocation, AllocationFailureSkipsTheCall) {
    TypeLibBuilder lib;
    TestObject object(CalcType(lib));
    DispatchHelper helper;
    ASSERT_TRUE(helper.Attach(&object));
    const int32_t mix = helper.FindMember("Mix", kv::kInvokeFunc);
    const auto slots = ArgumentSlots().Int(1).Double(0).Ptr("text");
    SweepAllocationFailures(10, [&](int k) {
        const size_t calls = object.calls().size();
        HRESULT hr = E_OUTOFMEMORY;
        WithAllocationFailing(k, [&] { hr = helper.InvokeMember(mix, slots.list()); });
        KV_EXPECT_HR(hr, helper.status);
        if (hr == E_OUTOFMEMORY) {
            EXPECT_EQ(calls, object.calls().size()) << "Invoke not called";
            return false;
        }
        KV_EXPECT_HR(S_OK, hr);
        return true;
    });
}

}  // namespace
