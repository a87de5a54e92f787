#pragma once
// Owners for the COM resources the automation code holds across more than
// one statement. Each destructor gives back exactly what was taken.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <utility>

namespace kv {

// One reference on an interface.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Holds a reference of its own on `p` (null empties the owner).
    void copy_from(T* p) {
        if (p) p->AddRef();
        reset();
        p_ = p;
    }
    // Releases what was held, then hands out the slot for an out-parameter.
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

// A descriptor that must go back to the ITypeInfo it came from; the owner
// keeps a reference on that type information so the order of destruction
// never matters.
template <typename Desc, void (STDMETHODCALLTYPE ITypeInfo::*ReleaseFn)(Desc*)>
class TypeInfoDesc {
public:
    TypeInfoDesc() = default;
    ~TypeInfoDesc() { reset(); }
    TypeInfoDesc(TypeInfoDesc&& other) noexcept
        : info_(std::move(other.info_)), desc_(std::exchange(other.desc_, nullptr)) {}
    TypeInfoDesc& operator=(TypeInfoDesc&& other) noexcept {
        if (this != &other) {
            reset();
            info_ = std::move(other.info_);
            desc_ = std::exchange(other.desc_, nullptr);
        }
        return *this;
    }
    TypeInfoDesc(const TypeInfoDesc&) = delete;
    TypeInfoDesc& operator=(const TypeInfoDesc&) = delete;

    // Takes a descriptor that `info` handed out (null is kept as empty).
    void adopt(ITypeInfo* info, Desc* desc) {
        reset();
        if (!desc) return;
        info_.copy_from(info);
        desc_ = desc;
    }
    const Desc* get() const { return desc_; }
    const Desc* operator->() const { return desc_; }
    explicit operator bool() const { return desc_ != nullptr; }
    void reset() {
        if (!desc_) return;
        (info_.get()->*ReleaseFn)(std::exchange(desc_, nullptr));
        info_.reset();
    }

private:
    ComPtr<ITypeInfo> info_;
    Desc* desc_ = nullptr;
};

using TypeAttrPtr = TypeInfoDesc<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDescPtr = TypeInfoDesc<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using VarDescPtr = TypeInfoDesc<VARDESC, &ITypeInfo::ReleaseVarDesc>;

// One BSTR.
class UniqueBstr {
public:
    UniqueBstr() = default;
    ~UniqueBstr() { reset(); }
    UniqueBstr(UniqueBstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.s_, nullptr));
        return *this;
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;

    BSTR get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }
    // Frees what was held, then owns `s`.
    void reset(BSTR s = nullptr) {
        ::SysFreeString(std::exchange(s_, s));
    }

private:
    BSTR s_ = nullptr;
};

// A VARIANT held by value: VT_EMPTY from the start, cleared at the end. It
// stays where it was made (no copies, no moves), since callees write into it
// through its address.
struct UniqueVariant : VARIANT {
    UniqueVariant() { ::VariantInit(this); }
    ~UniqueVariant() { reset(); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    // Releases what the VARIANT refers to; it is VT_EMPTY afterwards.
    void reset() {
        if (vt != VT_EMPTY) ::VariantClear(this);
    }
};

}  // namespace kv
