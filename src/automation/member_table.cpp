// The member table: built from the attached object's type information, one
// row per function and a read and a write row per variable; lookup by name
// and kind; Clear gives everything back.
#include <cwchar>
#include <new>
#include <utility>

#include "automation/dispatch_helper.h"
#include "widen.h"

namespace kv {
namespace {

VARIANT* NewEmptyVariant() noexcept {
    auto* v = new (std::nothrow) VARIANT;
    if (v) ::VariantInit(v);
    return v;
}

// One level only: a pointer becomes BYREF of what it points to, a SAFEARRAY
// becomes ARRAY of its element type.
VARTYPE EncodeParamType(const TYPEDESC& type) noexcept {
    if (type.vt == VT_PTR && type.lptdesc) return type.lptdesc->vt | VT_BYREF;
    if (type.vt == VT_SAFEARRAY && type.lptdesc) return type.lptdesc->vt | VT_ARRAY;
    return type.vt;
}

uint16_t InvokeKindOf(INVOKEKIND kind) noexcept {
    switch (kind) {
        case INVOKE_FUNC:
        case INVOKE_PROPERTYGET:
        case INVOKE_PROPERTYPUT:
        case INVOKE_PROPERTYPUTREF:
            return static_cast<uint16_t>(kind);
        default:
            return kInvokeNone;
    }
}

}  // namespace

MemberEntry::~MemberEntry() {
    ::SysFreeString(name);
    if (result) {
        ::VariantClear(result);
        delete result;
    }
    delete[] paramTypes;
}

void FreeExceptionRecord(ExceptionRecord* record) noexcept {
    if (!record) return;
    ::SysFreeString(record->bstrSource);
    ::SysFreeString(record->bstrDescription);
    ::SysFreeString(record->bstrHelpFile);
    delete record;
}

void DispatchHelper::DropPendingException() noexcept {
    FreeExceptionRecord(std::exchange(pendingException, nullptr));
}

void DispatchHelper::Clear() noexcept {
    status = S_OK;
    DropPendingException();
    if (object) std::exchange(object, nullptr)->Release();
    delete[] std::exchange(members, nullptr);
    varCount = 0;
    funcCount = 0;
    memberCount = 0;
}

bool DispatchHelper::Attach(IDispatch* target) noexcept {
    Clear();
    if (!target) return false;
    object = target;
    object->AddRef();
    return BuildMemberTable();
}

namespace {

// GetTypeAttr into an owner; a success without a record counts as a refusal.
HRESULT ReadTypeAttr(ITypeInfo* info, TypeAttrPtr& attr) noexcept {
    TYPEATTR* raw = nullptr;
    const HRESULT hr = info->GetTypeAttr(&raw);
    if (FAILED(hr)) return hr;
    attr.adopt(info, raw);
    return attr ? hr : kRefused;
}

}  // namespace

bool DispatchHelper::ChooseTableType(ComPtr<ITypeInfo>& info, TypeAttrPtr& attr) noexcept {
    if (attr->typekind == TKIND_DISPATCH) return true;
    if (attr->typekind != TKIND_COCLASS) {
        status = kRefused;
        return false;
    }
    // A coclass stands for its default interface: the first one flagged so.
    ComPtr<ITypeInfo> chosen;
    TypeAttrPtr chosenAttr;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        INT flags = 0;
        if (FAILED(info->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
        HREFTYPE ref = 0;
        status = info->GetRefTypeOfImplType(i, &ref);
        if (SUCCEEDED(status)) status = info->GetRefTypeInfo(ref, chosen.put());
        if (SUCCEEDED(status) && chosen) status = ReadTypeAttr(chosen.get(), chosenAttr);
        break;
    }
    // An implemented type whose attributes could not be read goes back before
    // the coclass's own attributes and information.
    if (!chosenAttr) chosen.reset();
    attr.reset();
    info.reset();
    if (!chosenAttr) {
        // No default at all (status still S_OK) is our own refusal.
        if (SUCCEEDED(status)) status = kRefused;
        return false;
    }
    info = std::move(chosen);
    attr = std::move(chosenAttr);
    return true;
}

bool DispatchHelper::FillFunctionRow(ITypeInfo* info, UINT index, MemberEntry& row) noexcept {
    FUNCDESC* raw = nullptr;
    status = info->GetFuncDesc(index, &raw);
    if (FAILED(status)) return false;
    FuncDescPtr desc;
    desc.adopt(info, raw);
    if (!desc) return (status = kRefused, false);

    row.memberId = desc->memid;
    UINT names = 0;
    status = info->GetNames(row.memberId, &row.name, 1, &names);
    if (FAILED(status)) return false;
    row.invokeKind = InvokeKindOf(desc->invkind);
    row.vtableOffset = desc->oVft;
    row.callConv = desc->callconv;
    row.result = NewEmptyVariant();
    if (!row.result) return (status = E_OUTOFMEMORY, false);
    const VARTYPE resultType = desc->elemdescFunc.tdesc.vt;
    row.resultType = (resultType == VT_VOID || resultType == VT_NULL) ? VARTYPE(VT_EMPTY) : resultType;

    const int32_t params = desc->cParams;
    if (params < 0 || (params > 0 && !desc->lprgelemdescParam)) return (status = kRefused, false);
    row.paramTypes = new (std::nothrow) VARTYPE[params + 1];
    if (!row.paramTypes) return (status = E_OUTOFMEMORY, false);
    for (int32_t p = 0; p < params; ++p) {
        row.paramTypes[p] = EncodeParamType(desc->lprgelemdescParam[p].tdesc);
    }
    row.paramTypes[params] = 0;
    row.paramCount = params;
    return true;
}

bool DispatchHelper::FillVariableRows(ITypeInfo* info, UINT index, MemberEntry& read,
                                      MemberEntry& write) noexcept {
    VARDESC* raw = nullptr;
    status = info->GetVarDesc(index, &raw);
    if (FAILED(status)) return false;
    VarDescPtr desc;
    desc.adopt(info, raw);
    if (!desc) return (status = kRefused, false);

    read.memberId = desc->memid;
    write.memberId = desc->memid;
    UINT names = 0;
    status = info->GetNames(read.memberId, &read.name, 1, &names);
    if (FAILED(status)) return false;
    if (read.name) {
        write.name = ::SysAllocString(read.name);
        if (!write.name) return (status = E_OUTOFMEMORY, false);
    }
    if (desc->varkind == VAR_DISPATCH) {
        // The variable's own type, as stored: it is a value, not a parameter.
        const VARTYPE type = desc->elemdescVar.tdesc.vt;
        write.paramTypes = new (std::nothrow) VARTYPE[2]{type, 0};
        if (!write.paramTypes) return (status = E_OUTOFMEMORY, false);
        write.paramCount = 1;
        read.invokeKind = kInvokePropertyGet;
        write.invokeKind = kInvokePropertyPut;
        read.resultType = type;
    }
    read.result = NewEmptyVariant();
    if (read.result) write.result = NewEmptyVariant();
    if (!write.result) return (status = E_OUTOFMEMORY, false);
    return true;
}

bool DispatchHelper::BuildMemberTable() noexcept {
    ComPtr<ITypeInfo> info;
    status = object->GetTypeInfo(0, kSystemLocale, info.put());
    if (FAILED(status)) return false;
    if (!info) return (status = S_OK, false);
    TypeAttrPtr attr;
    status = ReadTypeAttr(info.get(), attr);
    if (!attr) return false;
    if (!ChooseTableType(info, attr)) return false;

    funcCount = attr->cFuncs;
    varCount = attr->cVars;
    memberCount = funcCount + 2 * varCount;
    members = new (std::nothrow) MemberEntry[memberCount];
    bool complete = members != nullptr;
    if (!complete) status = E_OUTOFMEMORY;
    for (int32_t i = 0; complete && i < funcCount; ++i) {
        complete = FillFunctionRow(info.get(), i, members[i]);
    }
    for (int32_t j = 0; complete && j < varCount; ++j) {
        complete = FillVariableRows(info.get(), j, members[funcCount + j],
                                    members[funcCount + varCount + j]);
    }
    // The owners give back the TYPEATTR, then the type information.
    if (!complete) {
        memberCount = 0;
        varCount = 0;
        funcCount = 0;
        return false;
    }
    status = S_OK;
    return true;
}

int32_t DispatchHelper::FindMember(const char* name, uint16_t kind) const noexcept {
    if (!name) return -1;
    // Bounded scan: a name that does not fit the buffer is refused unread past it.
    size_t length = 0;
    while (length <= kMaxMemberName && name[length] != '\0') ++length;
    if (length > kMaxMemberName) return -1;
    WChar wide[kMaxMemberName + 1];
    WidenAnsi(wide, name);
    for (int32_t i = 0; i < memberCount; ++i) {
        const MemberEntry& row = members[i];
        if (row.invokeKind == kind && row.name && std::wcscmp(wide, row.name) == 0) return i;
    }
    return -1;
}

}  // namespace kv
