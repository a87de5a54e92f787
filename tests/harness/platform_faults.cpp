// The replacements behind harness/platform_faults.h: each asks whether it is the
// call to fail, and otherwise, or after failing as asked, makes the platform
// call itself.
#include "harness/platform_faults.h"

#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include "support/unique_any.h"

namespace kvtest {
namespace {

constexpr HRESULT kFilterFailure = E_FAIL;

class Script {
public:
    // Counts a call of `call`; the fault when it is the one to fail.
    std::optional<PlatformFault> Next(PlatformCall call) {
        Lock lock(lock_);
        ++made_[static_cast<size_t>(call)];
        if (!pending_ || pending_->call != call || --remaining_ != 0) return std::nullopt;
        met_ = true;
        return std::exchange(pending_, std::nullopt);
    }

    void Fail(const PlatformFault& fault) {
        Lock lock(lock_);
        pending_ = fault;
        remaining_ = fault.nth;
        met_ = false;
    }
    void Clear() {
        Lock lock(lock_);
        pending_.reset();
    }
    bool Met() {
        Lock lock(lock_);
        return met_;
    }
    uint64_t Made(PlatformCall call) {
        Lock lock(lock_);
        return made_[static_cast<size_t>(call)];
    }

    void Opened(HANDLE file) {
        Lock lock(lock_);
        open_.insert(file);
    }
    bool IsOpen(HANDLE file) {
        Lock lock(lock_);
        return open_.count(file) != 0;
    }
    void Closed(HANDLE file) {
        Lock lock(lock_);
        open_.erase(file);
    }
    std::unordered_set<HANDLE> TakeOpen() {
        Lock lock(lock_);
        return std::exchange(open_, {});
    }

private:
    using Lock = std::lock_guard<std::mutex>;

    std::mutex lock_;
    std::optional<PlatformFault> pending_;
    uint64_t remaining_ = 0;
    bool met_ = false;
    uint64_t made_[static_cast<size_t>(PlatformCall::CloseFile) + 1] = {};
    std::unordered_set<HANDLE> open_;
};

// Never destroyed: a DLL may still close a file while the process ends.
Script& TheScript() {
    static Script* const script = new Script;
    return *script;
}

HRESULT WINAPI FilterCall(LPMESSAGEFILTER filter, LPMESSAGEFILTER* previous) {
    const auto fault = TheScript().Next(PlatformCall::MessageFilter);
    if (fault && fault->how == CallFailure::Refused) return kFilterFailure;
    const HRESULT hr = ::CoRegisterMessageFilter(filter, previous);
    return fault ? kFilterFailure : hr;
}

HANDLE WINAPI OpenCall(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                       DWORD flags, HANDLE model) {
    const auto fault = TheScript().Next(PlatformCall::OpenFile);
    if (fault && fault->how == CallFailure::Refused) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    kv::UniqueFile file(::CreateFileW(name, access, share, security, disposition, flags, model));
    if (fault) {
        file.reset();  // done, yet failed: a failed open leaves nothing open
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!file) return INVALID_HANDLE_VALUE;  // the platform's own error stays
    TheScript().Opened(file.get());
    return file.release();
}

BOOL WINAPI ReadCall(HANDLE file, LPVOID into, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    const auto fault = TheScript().Next(PlatformCall::ReadFile);
    if (!fault) return ::ReadFile(file, into, size, read, overlapped);
    switch (fault->how) {
        case CallFailure::Refused:
            break;
        case CallFailure::DoneYetFailed:
            ::ReadFile(file, into, size, read, overlapped);
            break;
        case CallFailure::ShortRead:
            return ::ReadFile(file, into, fault->bytes < size ? fault->bytes : size, read, overlapped);
    }
    ::SetLastError(ERROR_READ_FAULT);
    return FALSE;
}

BOOL WINAPI CloseCall(HANDLE handle) {
    // Whatever else the module closes is none of the script's business.
    if (!TheScript().IsOpen(handle)) return ::CloseHandle(handle);
    const auto fault = TheScript().Next(PlatformCall::CloseFile);
    if (fault && fault->how == CallFailure::Refused) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;  // and the file stays open
    }
    // Forgotten first: once closed, the value may come back from another open.
    TheScript().Closed(handle);
    const BOOL closed = ::CloseHandle(handle);
    if (!fault) return closed;
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

}  // namespace

const KVCheckedCalls kPlatformCalls = {FilterCall, OpenCall, ReadCall, CloseCall};

void FailPlatformCall(const PlatformFault& fault) { TheScript().Fail(fault); }
void ClearPlatformFault() { TheScript().Clear(); }
bool PlatformFaultMet() { return TheScript().Met(); }
uint64_t PlatformCallsMade(PlatformCall call) { return TheScript().Made(call); }

size_t CloseFilesLeftOpen() {
    const std::unordered_set<HANDLE> open = TheScript().TakeOpen();
    for (HANDLE file : open) {
        const kv::UniqueFile closing(file);
    }
    return open.size();
}

}  // namespace kvtest
