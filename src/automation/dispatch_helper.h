#pragma once
// DispatchHelper: one automation object, its member table read from the
// object's type information, lookup by name and kind, invocation by row.
#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <cstdint>

#include "support/com_apartment.h"
#include "support/com_ptr.h"

namespace kv {

// Invocation kinds, as passed unchanged as the wFlags of IDispatch::Invoke.
enum : uint16_t {
    kInvokeNone = 0,
    kInvokeFunc = INVOKE_FUNC,
    kInvokePropertyGet = INVOKE_PROPERTYGET,
    kInvokePropertyPut = INVOKE_PROPERTYPUT,
    kInvokePropertyPutRef = INVOKE_PROPERTYPUTREF,
};

// `status` when the helper itself refuses a step. COM would count it as a
// success, so the helper's steps go on only on exactly S_OK.
constexpr HRESULT kRefused = 1;

// Leaves the enclosing step with the HRESULT of `expr` unless it is S_OK.
#define KV_RETURN_IF_NOT_OK(expr)                  \
    do {                                           \
        const HRESULT kv_step_ = (expr);           \
        if (kv_step_ != S_OK) return kv_step_;     \
    } while (0)

// A platform call's result as a step's: any success is S_OK.
inline HRESULT OkUnlessFailed(HRESULT hr) noexcept { return FAILED(hr) ? hr : S_OK; }

// Longest name a lookup accepts; longer ones never match.
constexpr size_t kMaxMemberName = 121;

// LCID passed to every type information and invocation call.
constexpr LCID kSystemLocale = LOCALE_SYSTEM_DEFAULT;

// A member's name, copied into the storage of the table that holds the row
// and laid out as a BSTR there (byte length first, a 0 after the text), so
// that it reads as one. The storage gives it back with the rows: it is never
// handed to SysFreeString.
class MemberName {
public:
    BSTR get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    void set(BSTR text) { text_ = text; }

private:
    BSTR text_ = nullptr;
};

// One reachable member. Owns its result; its name and parameter types live
// in the storage of the table that holds the row.
struct MemberEntry {
    DISPID memberId = 0;
    MemberName name;                      // null when the type information gave none
    uint16_t invokeKind = kInvokeNone;    // 0: cannot be invoked
    int16_t vtableOffset = -1;            // recorded only
    int32_t callConv = CC_STDCALL;        // recorded only
    VARTYPE resultType = VT_EMPTY;        // recorded only
    UniqueVariant result;                 // written by every invocation of the row
    int32_t paramCount = 0;
    const VARTYPE* paramTypes = nullptr;  // paramCount entries, then a 0
    // The leading parameters a call must pass: up to the last one that is
    // neither optional nor defaulted. 0 when every one may be left out.
    int32_t requiredParams = 0;
};

// The rows of one table, then room for their parameter types, then room for
// their names, in one block sized by the caller's estimates; what goes
// beyond either room goes into further blocks, so no row ever allocates on
// its own.
class MemberTable {
public:
    MemberTable() = default;
    ~MemberTable() { reset(); }
    MemberTable(const MemberTable&) = delete;
    MemberTable& operator=(const MemberTable&) = delete;

    // Gives back any table held, then makes `rows` default rows (0 is a
    // valid, non-null table) with room for `paramTypes` parameter types and
    // `nameBytes` of names. False when out of memory.
    bool allocate(int32_t rows, size_t paramTypes, size_t nameBytes) noexcept;
    // `count` parameter-type entries that live as long as the rows; null
    // when out of memory.
    VARTYPE* newParamTypes(size_t count) noexcept;
    // A copy of `text` (any BSTR, embedded 0s and all) that lives as long as
    // the rows; null when out of memory.
    BSTR newName(BSTR text) noexcept;
    // Destroys every row (its result) and frees the storage.
    void reset() noexcept;

    MemberEntry* get() const { return rows_; }
    MemberEntry& operator[](int32_t index) const { return rows_[index]; }
    explicit operator bool() const { return rows_ != nullptr; }

private:
    struct Overflow;  // a further block of storage, chained

    // Room not handed out yet, for one kind of piece.
    struct Room {
        char* next = nullptr;
        size_t bytes = 0;
    };

    // `bytes` of `room`, aligned to `alignment`; null when out of memory.
    void* take(Room& room, size_t bytes, size_t alignment) noexcept;

    MemberEntry* rows_ = nullptr;  // the start of the first block
    int32_t rowCount_ = 0;
    Room paramTypes_;
    Room names_;
    Overflow* overflow_ = nullptr;
};

// Same layout as EXCEPINFO: the object fills it in, pfnDeferredFillIn takes it.
using ExceptionRecord = EXCEPINFO;

// The record of an invocation in progress, or the one kept after it raised
// an automation exception. Giving a kept record back frees its three strings.
class ExceptionRecordPtr {
public:
    ExceptionRecordPtr() = default;
    ~ExceptionRecordPtr() { reset(); }
    ExceptionRecordPtr(const ExceptionRecordPtr&) = delete;
    ExceptionRecordPtr& operator=(const ExceptionRecordPtr&) = delete;

    // Frees the record held, strings and all, then holds `record`.
    void reset(ExceptionRecord* record = nullptr) noexcept;
    // Frees the record held without touching its strings: outside
    // DISP_E_EXCEPTION they are not the object's to hand over.
    void discard() noexcept;

    ExceptionRecord* get() const { return record_; }
    ExceptionRecord* operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

private:
    ExceptionRecord* record_ = nullptr;
};

// One argument slot as on the caller's stack: 4 bytes in the 32-bit build,
// pointer-sized (8 bytes) in the x64 build, whose calling convention gives
// every argument a slot of its own.
using ArgumentSlot = uintptr_t;

// Arguments of one invocation, slot after slot, with their number so that no
// read goes past what the caller supplied.
struct ArgumentList {
    const ArgumentSlot* slots = nullptr;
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
    ComApartment comInit;  // first: COM is up before the rest and down after
    ComPtr<IDispatch> object;
    int32_t memberCount = 0;
    MemberTable members;
    HRESULT status = S_OK;
    ExceptionRecordPtr pendingException;
    int32_t varCount = 0;
    int32_t funcCount = 0;

private:
    bool BuildMemberTable() noexcept;
    HRESULT FillTable(ComPtr<ITypeInfo> info) noexcept;
    HRESULT FillFunctionRow(ITypeInfo* info, UINT index, MemberEntry& row) noexcept;
    HRESULT FillVariableRows(ITypeInfo* info, UINT index, MemberEntry& read, MemberEntry& write) noexcept;
    HRESULT InvokeRow(MemberEntry& row, ArgumentList arguments, int32_t passed) noexcept;
};

}  // namespace kv
