// The probe behind KVTestPropertyAvailable: attach, look the name up among
// the property gets, read it once with the thread's message filter taken
// down, clear.
#include "automation/property_probe.h"

#include <utility>

#include "support/com_ptr.h"

namespace kv {
namespace {

// Takes the thread's message filter down for its lifetime and puts the host's
// back afterwards.
class MessageFilterSuspension {
public:
    MessageFilterSuspension() noexcept { ::CoRegisterMessageFilter(nullptr, previous_.put()); }
    ~MessageFilterSuspension() {
        if (!previous_) return;
        // The same out-pointer again: it now receives whatever was registered
        // meanwhile (normally nothing). Registering took a reference of its
        // own; the one the first call handed to us, and the one on anything
        // registered meanwhile, go back once the host's filter is in place.
        const ComPtr<IMessageFilter> host = std::move(previous_);
        ::CoRegisterMessageFilter(host.get(), previous_.put());
    }
    MessageFilterSuspension(const MessageFilterSuspension&) = delete;
    MessageFilterSuspension& operator=(const MessageFilterSuspension&) = delete;

private:
    ComPtr<IMessageFilter> previous_;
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
