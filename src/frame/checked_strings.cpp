// The test builds only: the module's calls of the oleaut32 string functions
// go through the test host's checking heap, which counts the strings the
// module makes and frees and can fail the making. The module's code calls
// these through its import slots (__imp_ symbols); defining the slots here
// points them at the counting versions, so the objects are the shipped ones.
#include <windows.h>
#include <oleauto.h>

#include "frame/checked_heap.h"
#include "frame/import_slot.h"
#include "support/bind_export.h"

namespace {

template <typename Fn>
Fn Real(const char* name) noexcept {
    return kv::BindExport<Fn>(::GetModuleHandleW(L"oleaut32.dll"), name);
}

// Null when the host injects a failure; otherwise the string, counted.
template <typename Make>
BSTR Made(Make make) noexcept {
    const KVCheckedHeap* heap = kv::CheckedHeap();
    if (heap && !heap->mayMakeString()) return nullptr;
    const BSTR text = make();
    if (heap && text) heap->madeString(text);
    return text;
}

void Freeing(const void* text) noexcept {
    const KVCheckedHeap* heap = kv::CheckedHeap();
    if (heap && text) heap->freeingString(text);
}

BSTR WINAPI CountedSysAllocString(const OLECHAR* text) {
    return Made([&] { return Real<decltype(&::SysAllocString)>("SysAllocString")(text); });
}
BSTR WINAPI CountedSysAllocStringLen(const OLECHAR* text, UINT length) {
    return Made([&] { return Real<decltype(&::SysAllocStringLen)>("SysAllocStringLen")(text, length); });
}
BSTR WINAPI CountedSysAllocStringByteLen(LPCSTR text, UINT length) {
    return Made([&] { return Real<decltype(&::SysAllocStringByteLen)>("SysAllocStringByteLen")(text, length); });
}
void WINAPI CountedSysFreeString(BSTR text) {
    Freeing(text);
    Real<decltype(&::SysFreeString)>("SysFreeString")(text);
}
HRESULT WINAPI CountedVariantClear(VARIANTARG* value) {
    if (value && value->vt == VT_BSTR) Freeing(value->bstrVal);
    return Real<decltype(&::VariantClear)>("VariantClear")(value);
}

}  // namespace

KV_IMPORT_SLOT(SysAllocString, 4, CountedSysAllocString);
KV_IMPORT_SLOT(SysAllocStringLen, 8, CountedSysAllocStringLen);
KV_IMPORT_SLOT(SysAllocStringByteLen, 8, CountedSysAllocStringByteLen);
KV_IMPORT_SLOT(SysFreeString, 4, CountedSysFreeString);
KV_IMPORT_SLOT(VariantClear, 4, CountedVariantClear);
