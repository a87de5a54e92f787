// KVTestPropertyAvailable: attach, look the name up among the property
// gets, read it once with the host's message filter taken down, clear.
#include "automation/dispatch_helper.h"
#include "automation/property_probe.h"
#include "kavrolin.h"

namespace kv {

// The module's one static object: constructed at load (COM comes up on the
// loading thread), destroyed at unload. Each DLL links its own copy.
DispatchHelper g_dispatchHelper;

// The object the probe in progress has attached; null between calls. No
// reference of its own: the helper holds one while it is attached.
IDispatch* CurrentObject = nullptr;

namespace {

// Set for the whole of a probe through the module helper. A probe that comes
// in while it is set arrives re-entrantly (the host calls from one thread at a
// time) from inside the object's Invoke, and must not touch the outer state.
bool g_probeInProgress = false;

// Takes the thread's message filter down for its lifetime and puts the host's
// back afterwards.
class MessageFilterSuspension {
public:
    MessageFilterSuspension() noexcept { ::CoRegisterMessageFilter(nullptr, &previous_); }
    ~MessageFilterSuspension() {
        if (!previous_) return;
        IMessageFilter* const host = previous_;
        // The same out-pointer again: it now receives whatever was registered
        // meanwhile (normally nothing). Registering took a reference of its
        // own; the one the first call handed to us, and one on anything
        // registered meanwhile, are ours to give back.
        ::CoRegisterMessageFilter(host, &previous_);
        if (previous_) previous_->Release();
        host->Release();
    }
    MessageFilterSuspension(const MessageFilterSuspension&) = delete;
    MessageFilterSuspension& operator=(const MessageFilterSuspension&) = delete;

private:
    IMessageFilter* previous_ = nullptr;
};

}  // namespace

int32_t ProbeProperty(DispatchHelper& helper, IDispatch*& current, IDispatch* object,
                      const char* name) noexcept {
    if (object != current) {
        current = nullptr;
        helper.Clear();
        if (!object) return 0;
        if (!helper.Attach(object)) {
            helper.Clear();
            return 0;
        }
        current = object;
    }
    bool readable = false;
    {
        MessageFilterSuspension filterDown;
        readable = helper.TestProperty(name) != nullptr;
    }
    helper.Clear();
    current = nullptr;
    return readable ? -1 : 0;
}

}  // namespace kv

extern "C" int32_t KVAPI KVTestPropertyAvailable(IDispatch* object, const char* name) noexcept {
    using namespace kv;
    if (!name) return 0;
    if (g_probeInProgress) {
        // Nested inside the outer probe's Invoke: a helper of its own for this
        // call leaves the outer table, reference and CurrentObject as they are.
        DispatchHelper nested;
        IDispatch* nestedCurrent = nullptr;
        return ProbeProperty(nested, nestedCurrent, object, name);
    }
    g_probeInProgress = true;
    const int32_t answer = ProbeProperty(g_dispatchHelper, CurrentObject, object, name);
    g_probeInProgress = false;
    return answer;
}
