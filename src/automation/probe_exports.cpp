// KVTestPropertyAvailable on the module's own helper, or on a helper of its
// own when nested inside a probe's Invoke.
#include "automation/dispatch_helper.h"
#include "automation/property_probe.h"
#include "kavrolin.h"

namespace kv {
namespace {

// The module's one static object: constructed at load (COM comes up on the
// loading thread), destroyed at unload. Each DLL links its own copy.
DispatchHelper g_dispatchHelper;

// The object the probe in progress has attached; null between calls. No
// reference of its own: the helper holds one while it is attached.
IDispatch* CurrentObject = nullptr;

// Set for the whole of a probe through the module helper. A probe that comes
// in while it is set arrives re-entrantly (the host calls from one thread at a
// time) from inside the object's Invoke, and must not touch the outer state.
bool g_probeInProgress = false;

}  // namespace
}  // namespace kv

extern "C" int32_t KVAPI KVTestPropertyAvailable(IDispatch* object, const char* name) noexcept {
    using namespace kv;
    if (!name) return 0;
    if (g_probeInProgress) {
        // Nested inside the outer probe's Invoke: a helper of its own for this
        // call leaves the outer table, reference and CurrentObject as they are.
        DispatchHelper own;
        IDispatch* ownCurrent = nullptr;
        return ProbeProperty(own, ownCurrent, object, name);
    }
    g_probeInProgress = true;
    const int32_t answer = ProbeProperty(g_dispatchHelper, CurrentObject, object, name);
    g_probeInProgress = false;
    return answer;
}
