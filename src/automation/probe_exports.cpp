// KVTestPropertyAvailable: the module's own helper for the call that claims
// it, a helper of the call's own for any call that finds it claimed.
#include <atomic>

#include "automation/dispatch_helper.h"
#include "automation/property_probe.h"
#include "kavrolin.h"

namespace kv {
namespace {

// The module's one static object: constructed at load (COM comes up on the
// loading thread), destroyed at unload. Each DLL links its own copy.
DispatchHelper g_dispatchHelper;

// The object the claiming probe has attached; null between calls. No
// reference of its own: the helper holds one while it is attached.
IDispatch* CurrentObject = nullptr;

// Set while a probe uses the two above. A probe that finds it set arrives
// from another thread, or nested inside the claimer's Invoke, and must not
// touch them. One atomic exchange claims them; nothing ever waits.
std::atomic<bool> g_helperClaimed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the claim needs no lock");

}  // namespace
}  // namespace kv

extern "C" int32_t KVAPI KVTestPropertyAvailable(IDispatch* object, const char* name) noexcept {
    using namespace kv;
    if (!name) return 0;
    if (g_helperClaimed.exchange(true, std::memory_order_acquire)) {
        // A helper of its own for this call leaves the claimer's table,
        // reference and CurrentObject as they are.
        DispatchHelper own;
        IDispatch* ownCurrent = nullptr;
        return ProbeProperty(own, ownCurrent, object, name);
    }
    const int32_t answer = ProbeProperty(g_dispatchHelper, CurrentObject, object, name);
    g_helperClaimed.store(false, std::memory_order_release);
    return answer;
}
