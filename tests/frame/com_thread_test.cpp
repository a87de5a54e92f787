// COM as each thread's host left it: a DLL initialises COM on the thread that
// loads it and undoes that on the same thread only. A host that unloads on
// another thread keeps that thread's apartment, whatever it was. In a process
// of its own, so that every FreeLibrary really unloads.
#include <windows.h>
#include <objbase.h>

#include <functional>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include "support/com_apartment.h"
#include "support/unique_any.h"
#include "harness/dll_under_test.h"
#include "harness/test_support.h"

namespace {

enum class Apartment { None, Sta, Mta };

const char* Name(Apartment a);
std::ostream& operator<<(std::ostream& out, Apartment a) { return out << Name(a); }

const char* Name(Apartment a) {
    switch (a) {
        case Apartment::None: return "none";
        case Apartment::Sta: return "STA";
        case Apartment::Mta: return "MTA";
    }
    return "?";
}

// The calling thread's own apartment. A thread without COM counts as none
// even while another thread keeps the multithreaded apartment alive (COM then
// reports it as implicitly in the MTA).
Apartment Current() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT hr = ::CoGetApartmentType(&type, &qualifier);
    if (hr == CO_E_NOTINITIALIZED) return Apartment::None;
    KV_EXPECT_HR(S_OK, hr) << "CoGetApartmentType";
    if (type == APTTYPE_MTA) return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? Apartment::None : Apartment::Mta;
    return Apartment::Sta;
}

// The host's own initialisation of the calling thread, undone when it goes.
class HostCom {
public:
    explicit HostCom(Apartment a) {
        if (a == Apartment::None) return;
        com_.emplace(a == Apartment::Sta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
        KV_EXPECT_HR(S_OK, com_->result()) << "the host's CoInitializeEx";
    }

private:
    std::optional<kv::ComApartment> com_;
};

DWORD WINAPI RunBody(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

// Runs `body` on a new thread and waits for it to end.
void OnNewThread(const std::function<void()>& body) {
    kv::UniqueHandle thread(::CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0, nullptr));
    ASSERT_NE(nullptr, thread.get());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.get(), 60000));
}

// A thread that loads a DLL, then waits until told to end; it notes its
// apartment at both points.
class LoadingThread {
public:
    LoadingThread(const wchar_t* dll, Apartment own)
        : dll_(dll), own_(own), loaded_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_(::CreateThread(nullptr, 0, &LoadingThread::Run, this, 0, nullptr)) {
        EXPECT_NE(nullptr, thread_.get());
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(loaded_.get(), 60000));
    }
    ~LoadingThread() { Finish(); }

    HMODULE module() const { return module_.get(); }
    // Unloads on the calling thread.
    void Unload() { module_.reset(); }
    Apartment whileLoaded() const { return whileLoaded_; }
    // Lets the thread end (after its last look at its apartment).
    Apartment Finish() {
        if (thread_.get()) {
            ::SetEvent(release_.get());
            ::WaitForSingleObject(thread_.get(), 60000);
        }
        return atEnd_;
    }

private:
    static DWORD WINAPI Run(void* p) {
        auto& self = *static_cast<LoadingThread*>(p);
        HostCom host(self.own_);
        self.module_.reset(::LoadLibraryW(self.dll_));
        self.whileLoaded_ = Current();
        ::SetEvent(self.loaded_.get());
        ::WaitForSingleObject(self.release_.get(), 60000);
        self.atEnd_ = Current();
        return 0;
    }

    const wchar_t* dll_;
    Apartment own_;
    kv::UniqueModule module_;
    Apartment whileLoaded_ = Apartment::None, atEnd_ = Apartment::None;
    kv::UniqueHandle loaded_, release_, thread_;
};

const wchar_t* const kDlls[] = {kvtest::kMiscDll, kvtest::kReenterDll};

TEST(ComThreads, LoadAndUnloadOnOneThreadLeaveItsApartmentAsFound) {
    // The DLL's CoInitialize nests inside an STA, is refused in the MTA
    // (nothing to undo) and makes the STA of a thread without COM; the
    // unload takes away exactly what the load added.
    const struct {
        Apartment host, whileLoaded;
    } cases[] = {{Apartment::None, Apartment::Sta}, {Apartment::Sta, Apartment::Sta}, {Apartment::Mta, Apartment::Mta}};
    for (const wchar_t* dll : kDlls) {
        for (const auto& c : cases) {
            SCOPED_TRACE(kvtest::Narrow(dll) + ", host " + Name(c.host));
            OnNewThread([&] {
                {
                    HostCom host(c.host);
                    kv::UniqueModule module(::LoadLibraryW(dll));
                    ASSERT_TRUE(module);
                    EXPECT_EQ(c.whileLoaded, Current()) << "while loaded";
                    module.reset();
                    EXPECT_EQ(nullptr, ::GetModuleHandleW(dll)) << "still loaded";
                    EXPECT_EQ(c.host, Current()) << "after the unload";
                }
                EXPECT_EQ(Apartment::None, Current()) << "after the host's own CoUninitialize";
            });
        }
    }
}

TEST(ComThreads, UnloadOnAnotherThreadLeavesThatThreadsApartmentAsFound) {
    // Loaded on A (with or without COM of its own), unloaded on B: B's
    // apartment, which the host set up, is still there after FreeLibrary and
    // goes with the host's own CoUninitialize. A keeps the initialisation the
    // load made there: no thread but A may undo it.
    const Apartment apartments[] = {Apartment::None, Apartment::Sta, Apartment::Mta};
    for (const wchar_t* dll : kDlls) {
        for (const Apartment a : {Apartment::None, Apartment::Mta}) {
            for (const Apartment b : apartments) {
                SCOPED_TRACE(kvtest::Narrow(dll) + ", A " + Name(a) + ", B " + Name(b));
                LoadingThread loader(dll, a);
                ASSERT_NE(nullptr, loader.module());
                EXPECT_EQ(a == Apartment::Mta ? Apartment::Mta : Apartment::Sta, loader.whileLoaded());
                OnNewThread([&] {
                    {
                        HostCom host(b);
                        EXPECT_EQ(b, Current()) << "before the unload";
                        loader.Unload();
                        EXPECT_EQ(nullptr, ::GetModuleHandleW(dll)) << "still loaded";
                        EXPECT_EQ(b, Current()) << "after the unload";
                    }
                    EXPECT_EQ(Apartment::None, Current()) << "after the host's own CoUninitialize";
                });
                EXPECT_EQ(a == Apartment::Mta ? Apartment::Mta : Apartment::Sta, loader.Finish())
                    << "A after the unload on B";
            }
        }
    }
}

TEST(ComThreads, ALaterThreadWithTheLoadersIdIsAnotherThread) {
    // A thread's id is handed out again once the thread has ended. The loader
    // ends, a later thread that happens to get its id sets up an STA of its
    // own and unloads: that apartment is the host's, not the DLL's.
    for (const wchar_t* dll : kDlls) {
        SCOPED_TRACE(kvtest::Narrow(dll));
        kv::UniqueModule module;
        DWORD loaderId = 0;
        OnNewThread([&] {
            module.reset(::LoadLibraryW(dll));
            loaderId = ::GetCurrentThreadId();
        });
        ASSERT_TRUE(module);
        bool reused = false;
        for (int attempt = 0; attempt < 500 && !reused; ++attempt) {
            OnNewThread([&] {
                if (::GetCurrentThreadId() != loaderId) return;
                reused = true;
                {
                    HostCom host(Apartment::Sta);
                    module.reset();
                    EXPECT_EQ(nullptr, ::GetModuleHandleW(dll)) << "still loaded";
                    EXPECT_EQ(Apartment::Sta, Current()) << "after the unload";
                }
                EXPECT_EQ(Apartment::None, Current()) << "after the host's own CoUninitialize";
            });
        }
        if (!reused) {
            module.reset();
            GTEST_SKIP() << "no later thread got the loader's id";
        }
    }
}

}  // namespace
