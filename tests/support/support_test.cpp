// The owners in src/support that the whole tree leans on: each gives back
// exactly what it holds, once, and nothing it does not hold.
#include <windows.h>
#include <objbase.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/com_apartment.h"
#include "support/com_ptr.h"
#include "support/create_object.h"
#include "support/scope_exit.h"
#include "support/unique_any.h"
#include "automation/counted_com.h"
#include "harness/test_support.h"

namespace {

// Records every value given to it instead of closing anything.
std::vector<HANDLE> g_closed;
BOOL WINAPI RecordClose(HANDLE h) {
    g_closed.push_back(h);
    return TRUE;
}

using Recorded = kv::unique_any<HANDLE, RecordClose>;
using RecordedFile = kv::unique_any<HANDLE, RecordClose, kv::InvalidHandleIsEmpty>;

HANDLE Fake(uintptr_t n) { return reinterpret_cast<HANDLE>(n); }

TEST(UniqueAny, GivesBackEachValueOnceAndOnlyWhatItHolds) {
    struct Case {
        const char* name;
        std::function<void()> steps;
        std::vector<HANDLE> closed;
    };
    const Case cases[] = {
        {"destructor", [] { Recorded a(Fake(1)); }, {Fake(1)}},
        {"reset to another, then the end", [] {
             Recorded a(Fake(1));
             a.reset(Fake(2));
         }, {Fake(1), Fake(2)}},
        {"put() gives back the old value first", [] {
             Recorded a(Fake(1));
             *a.put() = Fake(3);
             EXPECT_EQ(Fake(3), a.get());
         }, {Fake(1), Fake(3)}},
        {"release hands it over unclosed", [] {
             Recorded a(Fake(4));
             EXPECT_EQ(Fake(4), a.release());
             EXPECT_FALSE(a);
         }, {}},
        {"move construction: one owner", [] {
             Recorded a(Fake(5));
             Recorded b(std::move(a));
             EXPECT_FALSE(a);
             EXPECT_EQ(Fake(5), b.get());
         }, {Fake(5)}},
        {"move assignment gives back the target's own", [] {
             Recorded a(Fake(6)), b(Fake(7));
             b = std::move(a);
             EXPECT_EQ(Fake(6), b.get());
         }, {Fake(7), Fake(6)}},
        {"self move keeps it", [] {
             Recorded a(Fake(8));
             Recorded& same = a;
             a = std::move(same);
             EXPECT_EQ(Fake(8), a.get());
         }, {Fake(8)}},
        {"null holds nothing", [] { Recorded a(nullptr); EXPECT_FALSE(a); }, {}},
        {"a file owner holds neither null nor INVALID_HANDLE_VALUE", [] {
             RecordedFile a(INVALID_HANDLE_VALUE), b(nullptr), c;
             EXPECT_FALSE(a);
             EXPECT_FALSE(b);
             EXPECT_FALSE(c);
             EXPECT_EQ(INVALID_HANDLE_VALUE, c.get());
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_closed.clear();
        c.steps();
        EXPECT_EQ(c.closed, g_closed);
    }
}

TEST(UniqueAny, RealHandlesAndModules) {
    kv::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    const HANDLE raw = event.get();
    event.reset();
    EXPECT_FALSE(::SetEvent(raw)) << "the handle was closed";

    // Each owner gives back its own reference: the module stays while
    // another owner holds one and goes with the last.
    const wchar_t* const dll = L"KavrolinReenter.dll";  // loaded by nothing else here
    ASSERT_EQ(nullptr, ::GetModuleHandleW(dll));
    kv::UniqueModule first(::LoadLibraryW(dll));
    ASSERT_TRUE(first);
    {
        const kv::UniqueModule second(::LoadLibraryW(dll));
        EXPECT_EQ(first.get(), second.get());
    }
    EXPECT_EQ(first.get(), ::GetModuleHandleW(dll));
    first.reset();
    EXPECT_EQ(nullptr, ::GetModuleHandleW(dll));
}

using Counted = kvtest::Counted<IUnknown, IID_IUnknown>;

TEST(ComPtr, EachReferenceTakenIsGivenBack) {
    Counted a, b;
    {
        kv::ComPtr<IUnknown> p;
        p.copy_from(&a);
        EXPECT_EQ(2, a.refs());
        *p.put() = &b;  // an out-parameter's reference, as a callee hands it
        b.AddRef();
        EXPECT_EQ(1, a.refs()) << "put() gave back the old reference";
        kv::ComPtr<IUnknown> moved(std::move(p));
        EXPECT_FALSE(p);
        EXPECT_EQ(2, b.refs());
    }
    EXPECT_EQ(1, a.refs());
    EXPECT_EQ(1, b.refs());
}

DWORD WINAPI RunBody(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

// Runs `body` on a thread of its own, so that its apartment starts clean.
void OnNewThread(const std::function<void()>& body) {
    const kv::UniqueHandle thread(
        ::CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr));
    ASSERT_TRUE(thread);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.get(), 30000));
}

// This thread's apartment, asked without changing it: "STA", "MTA", "none".
std::string Apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT hr = ::CoGetApartmentType(&type, &qualifier);
    if (hr == CO_E_NOTINITIALIZED) return "none";
    KV_EXPECT_HR(S_OK, hr) << "CoGetApartmentType";
    if (type == APTTYPE_MTA) return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "none" : "MTA";
    return "STA";
}

TEST(ComApartment, UndoesOnlyAnInitialisationItMade) {
    OnNewThread([] {
        {
            const kv::ComApartment sta;
            KV_EXPECT_HR(S_OK, sta.result());
            EXPECT_TRUE(sta.initialised());
            {
                const kv::ComApartment refused(COINIT_MULTITHREADED);
                KV_EXPECT_HR(RPC_E_CHANGED_MODE, refused.result());
                EXPECT_FALSE(refused.initialised());
            }
            EXPECT_EQ("STA", Apartment()) << "the refused guard left the STA alone";
            {
                const kv::ComApartment nested;
                KV_EXPECT_HR(S_FALSE, nested.result());
                EXPECT_TRUE(nested.initialised());
            }
            EXPECT_EQ("STA", Apartment()) << "the nested guard took away its own count only";
        }
        EXPECT_EQ("none", Apartment()) << "after the last guard";
    });
}

TEST(ScopeExit, RunsAtTheEndUnlessDismissed) {
    int runs = 0;
    { const kv::ScopeExit count([&] { ++runs; }); }
    EXPECT_EQ(1, runs);
    {
        kv::ScopeExit count([&] { ++runs; });
        count.dismiss();
    }
    EXPECT_EQ(1, runs);
}

TEST(CreateByProgId, MakesTheObjectOrSaysWhichStepFailed) {
    const kv::ComApartment apartment;
    ASSERT_TRUE(apartment.initialised());
    kv::ComPtr<IDispatch> object;
    bool unknown = true;
    KV_EXPECT_HR(S_OK, kv::CreateByProgId(L"Scripting.Dictionary", object, CLSCTX_INPROC_SERVER, &unknown));
    EXPECT_TRUE(object);
    EXPECT_FALSE(unknown);

    const HRESULT hr = kv::CreateByProgId(L"Kavrolin.NoSuchObject", object, CLSCTX_INPROC_SERVER, &unknown);
    EXPECT_TRUE(FAILED(hr)) << kvtest::Hex{hr};
    EXPECT_TRUE(unknown);
    EXPECT_FALSE(object) << "the object held before is given back, none is made";
}

}  // namespace
