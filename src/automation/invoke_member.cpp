// Invoking one row: the argument slots become VARIANTARGs (last
// parameter first), the result lands in the row's VARIANT, an automation
// exception record is kept for the caller to inspect.
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "automation/dispatch_helper.h"
#include "widen.h"

namespace kv {
namespace {

// Where the 32-bit and the x64 build differ: the slot is the caller's stack
// slot, 4 bytes on x86 and 8 on x64. A 64-bit value (VT_R8, VT_CY, VT_DATE)
// takes two slots on x86 and one on x64; a VARIANT (16 bytes on x86, 24 on
// x64) takes four slots or three. A 32-bit value sits in the low half of an
// x64 slot, whose upper half carries nothing. Everything else is the same.
constexpr size_t kSlotsPer64BitValue = 8 / sizeof(ArgumentSlot);
constexpr size_t kSlotsPerVariant = sizeof(VARIANT) / sizeof(ArgumentSlot);
static_assert(sizeof(void*) == sizeof(ArgumentSlot), "addresses travel in one slot");
static_assert(sizeof(VARIANT) % sizeof(ArgumentSlot) == 0, "a VARIANT fills whole slots");

bool IsScalarBase(VARTYPE base) noexcept {
    return (base >= VT_I2 && base <= VT_UNKNOWN) || base == VT_UI1;
}

// Slots an argument of type t takes; 0 for types that are not marshalled
// (they go out as that type with an all-zero value).
size_t SlotsFor(VARTYPE t) noexcept {
    switch (t) {
        case VT_I2: case VT_I4: case VT_R4: case VT_BSTR: case VT_DISPATCH:
        case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_UI1:
            return 1;
        case VT_R8: case VT_CY: case VT_DATE:
            return kSlotsPer64BitValue;
        case VT_VARIANT:
            return kSlotsPerVariant;
        default:
            break;
    }
    const VARTYPE base = t & VT_TYPEMASK;
    switch (t & ~VT_TYPEMASK) {
        case VT_ARRAY:
        case VT_BYREF | VT_ARRAY:
            return (base == VT_EMPTY || IsScalarBase(base)) ? 1 : 0;
        case VT_BYREF:
            return IsScalarBase(base) ? 1 : 0;
        default:
            return 0;
    }
}

void* SlotAddress(const ArgumentSlot* slot) noexcept { return reinterpret_cast<void*>(*slot); }

// The 32-bit value in a slot (its low half on x64).
uint32_t Slot32(const ArgumentSlot* slot) noexcept { return static_cast<uint32_t>(*slot); }

// A new BSTR holding the 8-bit string widened by sign; null stays null.
HRESULT WidenToBstr(const char* text, BSTR& out) noexcept {
    out = nullptr;
    if (!text) return S_OK;
    const size_t length = std::strlen(text);
    std::unique_ptr<WChar[]> wide(new (std::nothrow) WChar[length + 1]);
    if (!wide) return E_OUTOFMEMORY;
    WidenAnsi(wide.get(), text);
    out = ::SysAllocString(wide.get());
    return out ? S_OK : E_OUTOFMEMORY;
}

// The VARIANTARG array of one call, for the first `passed` parameters of the
// row. Owns the BSTRs made for it: whatever was marshalled is freed on every
// path, by the parameter types, not by the vt the arguments ended up with.
class ArgumentArray {
public:
    ArgumentArray(const MemberEntry& row, int32_t passed) : types_(row.paramTypes), count_(passed) {}
    ~ArgumentArray() { reset(); }
    ArgumentArray(const ArgumentArray&) = delete;
    ArgumentArray& operator=(const ArgumentArray&) = delete;

    VARIANTARG* data() const { return args_; }

    HRESULT Marshal(ArgumentList arguments) noexcept {
        if (count_ == 0) return S_OK;
        args_ = new (std::nothrow) VARIANTARG[count_]();
        if (!args_) return E_OUTOFMEMORY;
        const ArgumentSlot* slot = arguments.slots;
        for (int32_t p = 0; p < count_ && types_[p] != 0; ++p) {
            VARIANTARG& arg = args_[count_ - 1 - p];
            const VARTYPE t = types_[p];
            arg.vt = t;
            KV_RETURN_IF_NOT_OK(Fill(t, slot, arg));
            slot += SlotsFor(t);
        }
        return S_OK;
    }

    void reset() noexcept {
        if (!args_) return;
        for (int32_t p = 0; p < count_ && types_[p] != 0; ++p) {
            if (types_[p] == VT_BSTR) ::SysFreeString(args_[count_ - 1 - p].bstrVal);
        }
        delete[] args_;
        args_ = nullptr;
    }

private:
    static HRESULT Fill(VARTYPE t, const ArgumentSlot* slot, VARIANTARG& arg) noexcept {
        switch (t) {
            case VT_I2: arg.iVal = static_cast<SHORT>(Slot32(slot) & 0xFFFF); return S_OK;
            case VT_UI1: arg.bVal = static_cast<BYTE>(Slot32(slot) & 0xFF); return S_OK;
            case VT_I4: arg.lVal = static_cast<LONG>(Slot32(slot)); return S_OK;
            case VT_ERROR: arg.scode = static_cast<SCODE>(Slot32(slot)); return S_OK;
            case VT_R4: std::memcpy(&arg.fltVal, slot, 4); return S_OK;
            case VT_R8: case VT_CY: case VT_DATE: std::memcpy(&arg.llVal, slot, 8); return S_OK;
            case VT_BOOL: arg.boolVal = Slot32(slot) ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
            case VT_VARIANT: std::memcpy(&arg, slot, sizeof(VARIANT)); return S_OK;
            case VT_BSTR: return WidenToBstr(static_cast<const char*>(SlotAddress(slot)), arg.bstrVal);
            case VT_BYREF | VT_BOOL: {
                // The callee reads 16 bits; make the low half a proper VARIANT_BOOL.
                auto* value = static_cast<int32_t*>(SlotAddress(slot));
                if (value) *value = *value ? -1 : 0;
                arg.pboolVal = reinterpret_cast<VARIANT_BOOL*>(value);
                return S_OK;
            }
            default:
                // Interfaces, arrays and references: the address goes in as given.
                if (SlotsFor(t) == 1) arg.byref = SlotAddress(slot);
                return S_OK;
        }
    }

    const VARTYPE* types_;
    int32_t count_;
    VARIANTARG* args_ = nullptr;
};

// Slots the first `passed` parameters of the row take.
size_t SlotsNeeded(const MemberEntry& row, int32_t passed) noexcept {
    size_t slots = 0;
    for (int32_t p = 0; p < passed && row.paramTypes[p] != 0; ++p) slots += SlotsFor(row.paramTypes[p]);
    return slots;
}

}  // namespace

void ExceptionRecordPtr::reset(ExceptionRecord* record) noexcept {
    if (record_) {
        ::SysFreeString(record_->bstrSource);
        ::SysFreeString(record_->bstrDescription);
        ::SysFreeString(record_->bstrHelpFile);
    }
    discard();
    record_ = record;
}

void ExceptionRecordPtr::discard() noexcept {
    delete std::exchange(record_, nullptr);
}

HRESULT DispatchHelper::InvokeMember(int32_t index, ArgumentList arguments) noexcept {
    status = S_OK;
    MemberEntry& row = members[index];
    status = InvokeRow(row, arguments, row.paramCount);
    return status;
}

// Invokes `row` with its first `passed` parameters (all of them, or none for
// a read that leaves the optional ones out).
HRESULT DispatchHelper::InvokeRow(MemberEntry& row, ArgumentList arguments, int32_t passed) noexcept {
    if (row.invokeKind == kInvokeNone) return kRefused;
    // Never read past the slots the caller supplied.
    if (SlotsNeeded(row, passed) > arguments.slotCount) return DISP_E_BADPARAMCOUNT;

    DISPID namedPut = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(passed);
    if (row.invokeKind & (kInvokePropertyPut | kInvokePropertyPutRef)) {
        params.rgdispidNamedArgs = &namedPut;
        params.cNamedArgs = 1;
    }
    ArgumentArray args(row, passed);
    KV_RETURN_IF_NOT_OK(args.Marshal(arguments));
    params.rgvarg = args.data();
    auto* record = new (std::nothrow) ExceptionRecord{};
    if (!record) return E_OUTOFMEMORY;

    row.result.reset();
    pendingException.reset(record);
    UINT argError = UINT_MAX;
    const HRESULT hr = object->Invoke(row.memberId, IID_NULL, kSystemLocale, row.invokeKind, &params,
                                      &row.result, record, &argError);
    args.reset();

    if (FAILED(hr)) {
        row.result.reset();
        if (hr == DISP_E_EXCEPTION) {
            if (record->pfnDeferredFillIn) record->pfnDeferredFillIn(record);
            return hr;  // kept, strings and all, until the next invocation or Clear
        }
    }
    pendingException.discard();
    return hr;
}

const VARIANT* DispatchHelper::GetProperty(int32_t index) noexcept {
    MemberEntry& row = members[index];
    if (row.invokeKind != kInvokePropertyGet) return nullptr;
    // A parameter that must be given has no argument here: such a row is
    // refused unread. Optional parameters are left out, as automation
    // clients leave them out: no arguments at all (cArgs 0).
    if (row.requiredParams != 0) {
        status = kRefused;
        return nullptr;
    }
    status = S_OK;
    status = InvokeRow(row, ArgumentList{}, 0);
    return status == S_OK ? &row.result : nullptr;
}

const VARIANT* DispatchHelper::TestProperty(const char* name) noexcept {
    const int32_t index = FindPropertyGet(name);
    return index < 0 ? nullptr : GetProperty(index);
}

}  // namespace kv
