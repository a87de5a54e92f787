// The member table: built from the attached object's type information, one
// row per function and a read and a write row per variable; lookup by name
// and kind; Clear gives everything back.
#include <cwchar>
#include <utility>

#include "automation/dispatch_helper.h"
#include "widen.h"

namespace kv {
namespace {

// Room set aside in the table's own block: for each function six
// parameter types and the terminating 0, on average, and for each row a name
// of up to 16 characters (with its length and terminator) need nothing more.
constexpr size_t kParamTypesPerFunction = 7;
constexpr size_t kNameBytesPerRow = 4 + 2 * 16 + 4;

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

// A record the type information handed out, into its owner: S_OK, the
// failure, or a refusal for a success that came without a record.
template <typename Owner, typename Desc>
HRESULT Adopt(HRESULT hr, ITypeInfo* info, Desc* raw, Owner& owner) noexcept {
    if (FAILED(hr)) return hr;
    owner.adopt(info, raw);
    return owner ? S_OK : kRefused;
}

HRESULT ReadTypeAttr(ITypeInfo* info, TypeAttrPtr& attr) noexcept {
    TYPEATTR* raw = nullptr;
    const HRESULT hr = info->GetTypeAttr(&raw);
    return Adopt(hr, info, raw, attr);
}

HRESULT GetMemberDesc(ITypeInfo* info, UINT index, FUNCDESC** out) noexcept {
    return info->GetFuncDesc(index, out);
}
HRESULT GetMemberDesc(ITypeInfo* info, UINT index, VARDESC** out) noexcept {
    return info->GetVarDesc(index, out);
}

// The descriptor of function or variable `index`.
template <typename Desc, void (STDMETHODCALLTYPE ITypeInfo::*ReleaseFn)(Desc*)>
HRESULT ReadMemberDesc(ITypeInfo* info, UINT index, TypeInfoDesc<Desc, ReleaseFn>& desc) noexcept {
    Desc* raw = nullptr;
    const HRESULT hr = GetMemberDesc(info, index, &raw);
    return Adopt(hr, info, raw, desc);
}

// The member's own name, copied into the table's storage; the string the
// type information made goes back at once. The slot is null before the call
// and taken only when the count says a name came back: an object may answer
// S_OK with no name and leave garbage there. Without a name the row stays
// nameless, and no lookup finds it.
HRESULT ReadName(ITypeInfo* info, MEMBERID id, MemberTable& table, MemberName& name) noexcept {
    BSTR slot = nullptr;
    UINT returned = 0;
    const HRESULT hr = info->GetNames(id, &slot, 1, &returned);
    if (FAILED(hr)) return hr;
    if (returned < 1 || !slot) return S_OK;
    UniqueBstr given;
    given.reset(slot);
    name.set(table.newName(given.get()));
    return name ? S_OK : E_OUTOFMEMORY;
}

// Optional, or with a default value: a caller may leave the parameter out.
bool MayBeLeftOut(const ELEMDESC& param) noexcept {
    return (param.paramdesc.wParamFlags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0;
}

// The implemented type a coclass stands for: the first one flagged default.
HRESULT ReadDefaultInterface(ITypeInfo* coclass, UINT implTypes, ComPtr<ITypeInfo>& chosen,
                             TypeAttrPtr& chosenAttr) noexcept {
    for (UINT i = 0; i < implTypes; ++i) {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
        HREFTYPE ref = 0;
        KV_RETURN_IF_NOT_OK(OkUnlessFailed(coclass->GetRefTypeOfImplType(i, &ref)));
        KV_RETURN_IF_NOT_OK(OkUnlessFailed(coclass->GetRefTypeInfo(ref, chosen.put())));
        if (!chosen) return kRefused;
        return ReadTypeAttr(chosen.get(), chosenAttr);
    }
    return kRefused;  // none flagged default
}

// The type whose members fill the table, in place of `info` and `attr`: a
// dispinterface itself, a coclass's default interface; any other kind is
// refused.
HRESULT ChooseTableType(ComPtr<ITypeInfo>& info, TypeAttrPtr& attr) noexcept {
    if (attr->typekind == TKIND_DISPATCH) return S_OK;
    if (attr->typekind != TKIND_COCLASS) return kRefused;
    ComPtr<ITypeInfo> chosen;
    TypeAttrPtr chosenAttr;
    const HRESULT hr = ReadDefaultInterface(info.get(), attr->cImplTypes, chosen, chosenAttr);
    // An implemented type whose attributes could not be read goes back before
    // the coclass's own attributes and information.
    if (hr != S_OK) chosen.reset();
    attr.reset();
    info.reset();
    KV_RETURN_IF_NOT_OK(hr);
    info = std::move(chosen);
    attr = std::move(chosenAttr);
    return S_OK;
}

}  // namespace

void DispatchHelper::Clear() noexcept {
    status = S_OK;
    pendingException.reset();
    object.reset();
    members.reset();
    varCount = 0;
    funcCount = 0;
    memberCount = 0;
}

bool DispatchHelper::Attach(IDispatch* target) noexcept {
    Clear();
    if (!target) return false;
    object.copy_from(target);
    return BuildMemberTable();
}

HRESULT DispatchHelper::FillFunctionRow(ITypeInfo* info, UINT index, MemberEntry& row) noexcept {
    FuncDescPtr desc;
    KV_RETURN_IF_NOT_OK(ReadMemberDesc(info, index, desc));
    row.memberId = desc->memid;
    KV_RETURN_IF_NOT_OK(ReadName(info, row.memberId, members, row.name));
    row.invokeKind = InvokeKindOf(desc->invkind);
    row.vtableOffset = desc->oVft;
    row.callConv = desc->callconv;
    const VARTYPE resultType = desc->elemdescFunc.tdesc.vt;
    row.resultType = (resultType == VT_VOID || resultType == VT_NULL) ? VARTYPE(VT_EMPTY) : resultType;

    const int32_t params = desc->cParams;
    if (params < 0 || (params > 0 && !desc->lprgelemdescParam)) return kRefused;
    VARTYPE* types = members.newParamTypes(static_cast<size_t>(params) + 1);
    if (!types) return E_OUTOFMEMORY;
    int32_t required = 0;
    for (int32_t p = 0; p < params; ++p) {
        const ELEMDESC& param = desc->lprgelemdescParam[p];
        types[p] = EncodeParamType(param.tdesc);
        if (!MayBeLeftOut(param)) required = p + 1;
    }
    types[params] = 0;
    row.paramTypes = types;
    row.paramCount = params;
    row.requiredParams = required;
    return S_OK;
}

HRESULT DispatchHelper::FillVariableRows(ITypeInfo* info, UINT index, MemberEntry& read,
                                         MemberEntry& write) noexcept {
    VarDescPtr desc;
    KV_RETURN_IF_NOT_OK(ReadMemberDesc(info, index, desc));
    read.memberId = desc->memid;
    write.memberId = desc->memid;
    KV_RETURN_IF_NOT_OK(ReadName(info, read.memberId, members, read.name));
    if (read.name) {
        write.name.set(members.newName(read.name.get()));
        if (!write.name) return E_OUTOFMEMORY;
    }
    if (desc->varkind == VAR_DISPATCH) {
        // The variable's own type, as stored: it is a value, not a parameter.
        const VARTYPE type = desc->elemdescVar.tdesc.vt;
        VARTYPE* types = members.newParamTypes(2);
        if (!types) return E_OUTOFMEMORY;
        types[0] = type;
        types[1] = 0;
        write.paramTypes = types;
        write.paramCount = 1;
        write.requiredParams = 1;
        read.invokeKind = kInvokePropertyGet;
        write.invokeKind = kInvokePropertyPut;
        read.resultType = type;
    }
    return S_OK;
}

HRESULT DispatchHelper::FillTable(ComPtr<ITypeInfo> info) noexcept {
    TypeAttrPtr attr;
    KV_RETURN_IF_NOT_OK(ReadTypeAttr(info.get(), attr));
    KV_RETURN_IF_NOT_OK(ChooseTableType(info, attr));
    funcCount = attr->cFuncs;
    varCount = attr->cVars;
    memberCount = funcCount + 2 * varCount;
    const size_t paramTypes = kParamTypesPerFunction * funcCount + 2 * static_cast<size_t>(varCount);
    const size_t nameBytes = kNameBytesPerRow * static_cast<size_t>(memberCount);
    if (!members.allocate(memberCount, paramTypes, nameBytes)) return E_OUTOFMEMORY;
    for (int32_t i = 0; i < funcCount; ++i) KV_RETURN_IF_NOT_OK(FillFunctionRow(info.get(), i, members[i]));
    for (int32_t j = 0; j < varCount; ++j) {
        KV_RETURN_IF_NOT_OK(FillVariableRows(info.get(), j, members[funcCount + j],
                                             members[funcCount + varCount + j]));
    }
    return S_OK;  // the owners give back the TYPEATTR, then the type information
}

bool DispatchHelper::BuildMemberTable() noexcept {
    ComPtr<ITypeInfo> info;
    status = object->GetTypeInfo(0, kSystemLocale, info.put());
    // A success without type information leaves nothing to build, and
    // nothing that failed.
    if (FAILED(status) || !info) {
        if (SUCCEEDED(status)) status = S_OK;
        return false;
    }
    status = FillTable(std::move(info));
    if (status == S_OK) return true;
    // The rows filled so far stay until the next Clear; no lookup reaches them.
    memberCount = 0;
    varCount = 0;
    funcCount = 0;
    return false;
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
        if (row.invokeKind == kind && row.name && std::wcscmp(wide, row.name.get()) == 0) return i;
    }
    return -1;
}

}  // namespace kv
