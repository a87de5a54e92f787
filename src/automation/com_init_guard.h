#pragma once
// COM on the thread that constructs the guard, as a single-threaded apartment,
// undone on that thread only.
#include <windows.h>
#include <objbase.h>

#include <cstdint>

namespace kv {

class ComInitGuard {
public:
    // S_OK and S_FALSE both count one initialisation that must be undone. A
    // thread already in the multithreaded apartment answers RPC_E_CHANGED_MODE:
    // nothing was added, so nothing is taken away from the host.
    ComInitGuard() noexcept {
        if (SUCCEEDED(::CoInitialize(nullptr))) owner_ = ThisThread();
    }
    // The module's guard is destroyed on whichever thread unloads it. An
    // initialisation belongs to the thread that made it: on any other thread
    // CoUninitialize would end an apartment the host set up for itself, so
    // there nothing is undone (the initialising thread keeps its one count).
    ~ComInitGuard() {
        if (owner_.id != 0 && owner_ == ThisThread()) ::CoUninitialize();
    }
    ComInitGuard(const ComInitGuard&) = delete;
    ComInitGuard& operator=(const ComInitGuard&) = delete;

    bool initialised() const { return owner_.id != 0; }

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

    Thread owner_;  // id 0 (no thread has it): nothing to undo
};

}  // namespace kv
