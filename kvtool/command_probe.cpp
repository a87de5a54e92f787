#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include <kavrolin.h>

#include "commands.h"
#include "system_error.h"

namespace kvtool {
namespace {

// COM on this thread for the command; uninitialised only if it initialised.
class ComApartment {
public:
    ComApartment() : hr_(CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT hr_;
};

class DispatchRef {
public:
    DispatchRef() = default;
    ~DispatchRef() {
        if (p_) p_->Release();
    }
    DispatchRef(const DispatchRef&) = delete;
    DispatchRef& operator=(const DispatchRef&) = delete;

    IDispatch* get() const { return p_; }
    void** put() {
        if (p_) p_->Release();
        p_ = nullptr;
        return reinterpret_cast<void**>(&p_);
    }

private:
    IDispatch* p_ = nullptr;
};

std::string Narrow(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

}  // namespace

int RunProbe(const Library& dll, const Args& args) {
    if (args.size() < 2) return Usage();
    decltype(&KVTestPropertyAvailable) test;
    if (!dll.Bind("KVTestPropertyAvailable", test)) return 1;

    const ComApartment com;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(args[0].c_str(), &clsid);
    if (FAILED(hr)) {
        std::fprintf(stderr, "kvtool: unknown ProgID %ls: %ls\n", args[0].c_str(), ErrorText(hr).c_str());
        return 1;
    }
    DispatchRef object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, object.put());
    if (FAILED(hr)) {
        std::fprintf(stderr, "kvtool: cannot create %ls with IDispatch: %ls\n", args[0].c_str(),
                     ErrorText(hr).c_str());
        return 1;
    }
    int status = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const int32_t answer = test(object.get(), Narrow(args[i]).c_str());
        std::printf("%ls: %s\n", args[i].c_str(), answer == -1 ? "readable" : "not readable");
        if (answer != -1) status = 1;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace kvtool
