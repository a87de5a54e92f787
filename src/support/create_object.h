#pragma once
// An automation object made from its ProgID: CLSIDFromProgID, then
// CoCreateInstance for IDispatch. COM must be up on the calling thread.
#include <windows.h>
#include <objbase.h>

#include "support/com_ptr.h"

namespace kv {

// `object` is empty unless the answer is a success. `unknownProgId`, when
// given, tells a failed lookup of the name from a failed creation.
inline HRESULT CreateByProgId(const wchar_t* progid, ComPtr<IDispatch>& object,
                              DWORD context = CLSCTX_INPROC_SERVER, bool* unknownProgId = nullptr) noexcept {
    object.reset();
    CLSID clsid;
    const HRESULT lookup = ::CLSIDFromProgID(progid, &clsid);
    if (unknownProgId) *unknownProgId = FAILED(lookup);
    if (FAILED(lookup)) return lookup;
    return ::CoCreateInstance(clsid, nullptr, context, IID_IDispatch, reinterpret_cast<void**>(object.put()));
}

}  // namespace kv
