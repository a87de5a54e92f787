#pragma once
// DispatchHelper: one automation object, its member table read from the
// object's type information, lookup by name and kind, invocation by row.
#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <cstdint>

#include "automation/com_init_guard.h"
#include "automation/com_ptr.h"

namespace kv {

// Invocation kinds, as passed unchanged as the wFlags of IDispatch::Invoke.
enum : uint16_t {
    kInvokeNone = 0,
    kInvokeFunc = INVOKE_FUNC,
    kInvokePropertyGet = INVOKE_PROPERTYGET,
    kInvokePropertyPut = INVOKE_PROPERTYPUT,
    kInvokePropertyPutRef = INVOKE_PROPERTYPUTREF,
};

// `status` when the helper itself refuses a step.
constexpr HRESULT kRefused = 1;

// Longest name a lookup accepts; longer ones never match.
constexpr size_t kMaxMemberName = 121;

// LCID passed to every type information and invocation call.
constexpr LCID kSystemLocale = LOCALE_SYSTEM_DEFAULT;

// One reachable member. Owns its name, result VARIANT and parameter types.
struct MemberEntry {
    MemberEntry() = default;
    ~MemberEntry();
    MemberEntry(const MemberEntry&) = delete;
    MemberEntry& operator=(const MemberEntry&) = delete;

    DISPID memberId = 0;
    BSTR name = nullptr;
    uint16_t invokeKind = kInvokeNone;  // 0: cannot be invoked
    int16_t vtableOffset = -1;          // recorded only
    int32_t callConv = CC_STDCALL;      // recorded only
    VARTYPE resultType = VT_EMPTY;      // recorded only
    VARIANT* result = nullptr;          // written by every invocation of the row
    int32_t paramCount = 0;
    VARTYPE* paramTypes = nullptr;      // paramCount entries, then a 0
};

// The table is a plain array of rows; `MemberTable` names its element type.
using MemberTable = MemberEntry;

// Same layout as EXCEPINFO: the object fills it in, pfnDeferredFillIn takes it.
using ExceptionRecord = EXCEPINFO;

// Arguments of one invocation: 4-byte slots as on the 32-bit call stack,
// with their number so that no read goes past what the caller supplied.
struct ArgumentList {
    const uint32_t* slots = nullptr;
    size_t slotCount = 0;
};

class DispatchHelper {
public:
    DispatchHelper() = default;
    ~DispatchHelper() { Clear(); }
    DispatchHelper(const DispatchHelper&) = delete;
    DispatchHelper& operator=(const DispatchHelper&) = delete;

    // Gives back the object, the table and any kept exception record.
    void Clear() noexcept;
    // Clear, then hold `object` (one reference) and read its members. The
    // reference stays when the build fails; the next Clear returns it.
    bool Attach(IDispatch* object) noexcept;
    // Index of the first row named exactly `name` (8-bit, widened by sign)
    // with invocation kind `kind`, or -1; null and over-long names give -1.
    int32_t FindMember(const char* name, uint16_t kind) const noexcept;
    int32_t FindPropertyGet(const char* name) const noexcept {
        return FindMember(name, kInvokePropertyGet);
    }

    // Invokes row `index` (0..memberCount-1) with `arguments` laid out by its
    // parameter types. Returns the HRESULT, also left in `status`; 1 when the
    // row cannot be invoked.
    HRESULT InvokeMember(int32_t index, ArgumentList arguments) noexcept;
    // Reads property-get row `index` with no arguments; the row's result on
    // exactly S_OK, else null. The VARIANT stays owned by the row.
    const VARIANT* GetProperty(int32_t index) noexcept;
    // FindPropertyGet, then GetProperty.
    const VARIANT* TestProperty(const char* name) noexcept;

    // The fields, in this order, are the helper's whole state.
    ComInitGuard comInit;  // first: COM is up before the rest and down after
    IDispatch* object = nullptr;
    int32_t memberCount = 0;
    MemberTable* members = nullptr;
    HRESULT status = S_OK;
    ExceptionRecord* pendingException = nullptr;
    int32_t varCount = 0;
    int32_t funcCount = 0;

private:
    bool BuildMemberTable() noexcept;
    bool ChooseTableType(ComPtr<ITypeInfo>& info, TypeAttrPtr& attr) noexcept;
    bool FillFunctionRow(ITypeInfo* info, UINT index, MemberEntry& row) noexcept;
    bool FillVariableRows(ITypeInfo* info, UINT index, MemberEntry& read, MemberEntry& write) noexcept;
    void DropPendingException() noexcept;
};

// Frees a kept record and the three strings the object put in it.
void FreeExceptionRecord(ExceptionRecord* record) noexcept;

}  // namespace kv
