#pragma once
// Move-only owners for the COM resources the automation code holds across
// more than one statement. Each destructor gives back exactly what was taken.
#include <windows.h>
#include <oaidl.h>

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
        : info_(std::exchange(other.info_, nullptr)), desc_(std::exchange(other.desc_, nullptr)) {}
    TypeInfoDesc& operator=(TypeInfoDesc&& other) noexcept {
        if (this != &other) {
            reset();
            info_ = std::exchange(other.info_, nullptr);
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
        info->AddRef();
        info_ = info;
        desc_ = desc;
    }
    const Desc* get() const { return desc_; }
    const Desc* operator->() const { return desc_; }
    explicit operator bool() const { return desc_ != nullptr; }
    void reset() {
        if (!desc_) return;
        (info_->*ReleaseFn)(std::exchange(desc_, nullptr));
        std::exchange(info_, nullptr)->Release();
    }

private:
    ITypeInfo* info_ = nullptr;
    Desc* desc_ = nullptr;
};

using TypeAttrPtr = TypeInfoDesc<TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDescPtr = TypeInfoDesc<FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using VarDescPtr = TypeInfoDesc<VARDESC, &ITypeInfo::ReleaseVarDesc>;

}  // namespace kv
