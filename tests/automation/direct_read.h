#pragma once
// A property read straight through IDispatch, the way a host asks without
// the probe: GetIDsOfNames, then one property-get Invoke with no arguments.
#include <windows.h>
#include <oaidl.h>

#include "support/com_ptr.h"

namespace kvtest {

// True when the read returned exactly S_OK; the value is thrown away.
inline bool DirectRead(IDispatch* object, const wchar_t* name) {
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    if (object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id) != S_OK) return false;
    DISPPARAMS none{};
    kv::UniqueVariant result;
    return object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                          nullptr) == S_OK;
}

}  // namespace kvtest
