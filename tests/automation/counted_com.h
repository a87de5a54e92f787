#pragma once
// Small COM objects for tests and the automation fuzzer alike (no test
// framework here): objects that live on the stack or in a member and count
// the references taken on them, and an address no string may be read from.
#include <windows.h>
#include <objidl.h>

namespace kvtest {

// IUnknown's three methods over a reference count for an object of
// interface `I` (identity `iid`): the count starts at the owner's 1, and
// nothing is deleted at 0.
template <typename I, const IID& iid>
class Counted : public I {
public:
    LONG refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == iid) ? static_cast<I*>(this) : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

private:
    LONG refs_ = 1;
};

// A message filter that counts its references. Objects in this process on
// this thread never call through it: `Unexpected` hears of each call.
class CountedFilter : public Counted<IMessageFilter, IID_IMessageFilter> {
public:
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        Unexpected("HandleInComingCall");
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
        Unexpected("RetryRejectedCall");
        return static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        Unexpected("MessagePending");
        return PENDINGMSG_WAITDEFPROCESS;
    }

protected:
    virtual void Unexpected(const char* /*method*/) {}
};

// An address in a page that may not be touched: any read or free of it as a
// string faults.
inline BSTR UnreadableBstr() {
    static void* const page = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    return reinterpret_cast<BSTR>(static_cast<char*>(page) + 64);
}

}  // namespace kvtest
