#pragma once
// A one-off cleanup run when the scope ends, however it ends (an early
// return, a failed ASSERT_*), unless dismissed.
#include <utility>

namespace kv {

template <typename Fn>
class ScopeExit {
public:
    explicit ScopeExit(Fn fn) noexcept : fn_(std::move(fn)) {}
    ~ScopeExit() {
        if (armed_) fn_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The cleanup is not needed after all (the resource was handed on).
    void dismiss() noexcept { armed_ = false; }

private:
    Fn fn_;
    bool armed_ = true;
};

}  // namespace kv
