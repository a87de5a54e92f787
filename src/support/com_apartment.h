#pragma once
// COM on the thread that constructs the guard, for as long as it lives,
// undone on that thread only.
#include <windows.h>
#include <objbase.h>

#include <cstdint>

namespace kv {

class ComApartment {
public:
    // S_OK and S_FALSE both count one initialisation that must be undone. A
    // thread already in the other apartment answers RPC_E_CHANGED_MODE:
    // nothing was added, so nothing is taken away from whoever set it up.
    explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED) noexcept
        : result_(::CoInitializeEx(nullptr, model)) {
        if (SUCCEEDED(result_)) owner_ = ThisThread();
    }
    // A module's guard is destroyed on whichever thread unloads it. An
    // initialisation belongs to the thread that made it: on any other thread
    // CoUninitialize would end an apartment the host set up for itself, so
    // there nothing is undone (the initialising thread keeps its one count).
    ~ComApartment() {
        if (owner_.id != 0 && owner_ == ThisThread()) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool initialised() const noexcept { return owner_.id != 0; }
    // What CoInitializeEx answered.
    HRESULT result() const noexcept { return result_; }

private:
    // A thread id is handed out again once its thread has ended; with the
    // thread's creation time it names one thread for the life of the process.
    struct Thread {
        DWORD id = 0;
        uint64_t created = 0;
        bool operator==(const Thread& other) const { return id == other.id && created == other.created; }
    };

    static Thread ThisThread() noexcept {
        Thread thread;
        thread.id = ::GetCurrentThreadId();
        FILETIME created{}, exited, kernel, user;
        if (::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) {
            thread.created = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
        }
        return thread;
    }

    HRESULT result_;
    Thread owner_;  // id 0 (no thread has it): nothing to undo
};

}  // namespace kv
