#pragma once
// The probe behind KVTestPropertyAvailable, on a given helper and current
// object, so that a call that cannot have the module's runs on its own.
#include <cstdint>

#include "automation/dispatch_helper.h"

namespace kv {

// -1 when `object` has a property get named exactly `name` that reads with
// S_OK, else 0. Leaves `helper` empty and `current` null.
int32_t ProbeProperty(DispatchHelper& helper, IDispatch*& current, IDispatch* object,
                      const char* name) noexcept;

}  // namespace kv
