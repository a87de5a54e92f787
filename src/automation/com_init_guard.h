#pragma once
// COM on the thread that constructs the guard, as a single-threaded apartment.
#include <objbase.h>

namespace kv {

class ComInitGuard {
public:
    // S_OK and S_FALSE both count one initialisation that must be undone. A
    // thread already in the multithreaded apartment answers RPC_E_CHANGED_MODE:
    // nothing was added, so nothing is taken away from the host.
    ComInitGuard() noexcept : initialised_(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~ComInitGuard() {
        if (initialised_) ::CoUninitialize();
    }
    ComInitGuard(const ComInitGuard&) = delete;
    ComInitGuard& operator=(const ComInitGuard&) = delete;

    bool initialised() const { return initialised_; }

private:
    bool initialised_;
};

}  // namespace kv
