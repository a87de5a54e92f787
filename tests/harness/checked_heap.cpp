// The checking heap behind the test builds of the DLLs (frame/checked_heap.h
// is the module's side). Every block carries red zones right before and
// after it, so an overrun of even one byte shows; a freed block waits, filled,
// in a quarantine, so a second free or a late write shows too.
#include "harness/checked_heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

#include "frame/checked_heap.h"
#include "harness/platform_faults.h"

namespace kvtest {
namespace {

// 16 bytes keep the alignment malloc gives to the block behind the zone.
constexpr size_t kZone = 16;
constexpr uint8_t kFrontFill = 0xFA, kBackFill = 0xFB, kNewFill = 0xCD, kFreedFill = 0xDD;
// Freed blocks kept back before their memory really goes; larger ones go at
// once. Few, so that the process's committed memory, which the lifecycle test
// watches, settles within a few cycles; a second free is caught without
// them too (the block is no longer live).
constexpr size_t kQuarantineBlocks = 16;
constexpr size_t kQuarantineLargest = 16 * 1024;
// Blocks larger than this take whole pages of their own and give them back
// whole. Kept back among the small ones in the process heap, blocks of a
// few KiB (zlib's stream states) leave holes that shift from cycle to cycle,
// and the heap's committed memory then swings by 64 KiB and more.
constexpr size_t kPagedAbove = 4 * 1024;

struct Block {
    size_t size;
    uint64_t serial;  // which allocation it was, for the report
};

struct Freed {
    uint8_t* user;
    Block block;
};

// Who made a live string: a module, or the test that handed it to one.
enum class Origin { Module, Given };

class Heap {
public:
    void* Allocate(size_t size) {
        Lock lock(lock_);
        const uint64_t serial = ++allocations_;
        if (Injected()) return nullptr;
        if (size > SIZE_MAX - 2 * kZone) return nullptr;
        auto* raw = static_cast<uint8_t*>(RawAllocate(size));
        if (!raw) return nullptr;
        uint8_t* user = raw + kZone;
        std::memset(raw, kFrontFill, kZone);
        std::memset(user, kNewFill, size);
        std::memset(user + size, kBackFill, kZone);
        live_.emplace(user, Block{size, serial});
        return user;
    }

    void Release(void* block, size_t claimed) {
        if (!block) return;
        Lock lock(lock_);
        auto* user = static_cast<uint8_t*>(block);
        const auto found = live_.find(user);
        if (found == live_.end()) {
            const auto freed = quarantined_.find(user);
            if (freed != quarantined_.end()) {
                Error("a block freed twice", user, freed->second.size, freed->second.serial);
            } else {
                Error("a free of a block that is not live (foreign, or freed long ago)", user, 0);
            }
            return;  // never handed on: the real heap would be corrupted
        }
        const Block b = found->second;
        live_.erase(found);
        if (claimed != 0 && claimed != b.size) {
            Error("a block freed with another size (" + std::to_string(claimed) + ")", user, b.size);
        }
        if (!ZonesIntact(user, b)) return;  // kept: its neighbours' state is unknown
        std::memset(user, kFreedFill, b.size);
        if (b.size > kQuarantineLargest) {
            RawFree(user - kZone, b.size);
            return;
        }
        quarantine_.push_back({user, b});
        quarantined_.emplace(user, b);
        if (quarantine_.size() > kQuarantineBlocks) Evict();
    }

    bool Owns(const void* block) {
        // What the heap frees for itself (its tables, its messages) came from
        // the program's other allocations, never from the heap, and comes
        // back here while the lock is held.
        if (held) return false;
        Lock lock(lock_);
        const auto* user = static_cast<const uint8_t*>(block);
        return live_.count(user) != 0 || quarantined_.count(user) != 0;
    }

    bool MayMakeString() {
        Lock lock(lock_);
        ++allocations_;
        return !Injected();
    }
    void MadeString(const void* text, Origin origin) {
        Lock lock(lock_);
        strings_[text] = {origin, ++stringsRecorded_};
    }
    void FreeingString(const void* text) {
        Lock lock(lock_);
        strings_.erase(text);
    }

    HeapCounts Counts() {
        Lock lock(lock_);
        HeapCounts c;
        c.blocks = static_cast<long>(live_.size());
        c.strings = static_cast<long>(strings_.size());
        c.allocations = allocations_;
        c.injected = injected_;
        c.stringsRecorded = stringsRecorded_;
        return c;
    }

    void FailNth(uint64_t n) {
        Lock lock(lock_);
        failIn_ = n;
    }

    void CheckAll() {
        Lock lock(lock_);
        for (const auto& entry : live_) ZonesIntact(entry.first, entry.second);
        for (const Freed& f : quarantine_) FillIntact(f);
    }

    // What a case that began at `before` left live beyond the counts it
    // found: each block and string made since then and still live, by name.
    void LeftLive(const HeapCounts& before) {
        Lock lock(lock_);
        if (static_cast<long>(live_.size()) != before.blocks) {
            CountError("live blocks", before.blocks, live_.size());
            for (const auto& entry : live_) {
                const Block& b = entry.second;
                if (b.serial > before.allocations) Error("a block left live", entry.first, b.size, b.serial);
            }
        }
        if (static_cast<long>(strings_.size()) != before.strings) {
            CountError("live strings", before.strings, strings_.size());
            for (const auto& entry : strings_) {
                const LiveString& t = entry.second;
                if (t.recorded <= before.stringsRecorded) continue;
                StringError(t.origin == Origin::Given ? "a string handed to a module and never freed"
                                                      : "a string a module made and never freed",
                            entry.first, t.recorded);
            }
        }
    }

    std::vector<std::string> TakeErrors() {
        Lock lock(lock_);
        return std::exchange(errors_, {});
    }

    std::atomic<bool> inUse{false};

    static thread_local bool held;  // this thread is inside the heap

private:
    class Lock {
    public:
        explicit Lock(SRWLOCK& l) : l_(l) {
            ::AcquireSRWLockExclusive(&l_);
            held = true;
        }
        ~Lock() {
            held = false;
            ::ReleaseSRWLockExclusive(&l_);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SRWLOCK& l_;
    };

    bool Injected() {
        if (failIn_ == 0 || --failIn_ != 0) return false;
        ++injected_;
        return true;
    }

    // The memory of a block of `size` bytes with its zones, and its return.
    static void* RawAllocate(size_t size) {
        if (size <= kPagedAbove) return std::malloc(size + 2 * kZone);
        return ::VirtualAlloc(nullptr, size + 2 * kZone, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    static void RawFree(void* raw, size_t size) {
        if (size <= kPagedAbove) {
            std::free(raw);
        } else {
            ::VirtualFree(raw, 0, MEM_RELEASE);
        }
    }

    static bool AllEqual(const uint8_t* at, size_t n, uint8_t fill) {
        for (size_t i = 0; i < n; ++i) {
            if (at[i] != fill) return false;
        }
        return true;
    }

    bool ZonesIntact(const uint8_t* user, const Block& b) {
        const bool front = AllEqual(user - kZone, kZone, kFrontFill);
        const bool back = AllEqual(user + b.size, kZone, kBackFill);
        if (!front) Error("a write before the start of a block", user, b.size, b.serial);
        if (!back) Error("a write past the end of a block", user, b.size, b.serial);
        return front && back;
    }

    // A damaged block is reported once: filled again, it is clean for the
    // checks of later cases and its eviction.
    bool FillIntact(const Freed& f) {
        if (AllEqual(f.user, f.block.size, kFreedFill)) return true;
        Error("a write into a freed block", f.user, f.block.size, f.block.serial);
        std::memset(f.user, kFreedFill, f.block.size);
        return false;
    }

    void Evict() {
        const Freed oldest = quarantine_.front();
        quarantine_.pop_front();
        quarantined_.erase(oldest.user);
        if (FillIntact(oldest) && ZonesIntact(oldest.user, oldest.block)) {
            RawFree(oldest.user - kZone, oldest.block.size);
        }
    }

    void Error(const std::string& what, const void* user, size_t size, uint64_t serial = 0) {
        char where[96];
        std::snprintf(where, sizeof where, " at %p (%zu bytes, allocation %llu)", user, size,
                      static_cast<unsigned long long>(serial));
        errors_.push_back(what + where);
    }
    void StringError(const char* what, const void* text, uint64_t recorded) {
        char where[64];
        std::snprintf(where, sizeof where, " at %p (string %llu)", text, static_cast<unsigned long long>(recorded));
        errors_.push_back(what + std::string(where));
    }
    void CountError(const char* what, long before, size_t now) {
        errors_.push_back(std::string(what) + ": " + std::to_string(before) + " at the start of the case, " +
                          std::to_string(now) + " at its end");
    }

    SRWLOCK lock_ = SRWLOCK_INIT;
    std::unordered_map<const uint8_t*, Block> live_;
    std::deque<Freed> quarantine_;
    std::unordered_map<const uint8_t*, Block> quarantined_;
    struct LiveString {
        Origin origin;
        uint64_t recorded;  // which string the heap recorded it as
    };
    std::unordered_map<const void*, LiveString> strings_;
    std::vector<std::string> errors_;
    uint64_t allocations_ = 0, injected_ = 0, failIn_ = 0, stringsRecorded_ = 0;
};

thread_local bool Heap::held = false;

// Never destroyed: a DLL may still free into it while the process ends.
Heap& TheHeap() {
    static Heap* const heap = new Heap;
    return *heap;
}

void* HookAllocate(size_t size) { return TheHeap().Allocate(size); }
void HookRelease(void* block, size_t size) { TheHeap().Release(block, size); }
bool HookMayMakeString() { return TheHeap().MayMakeString(); }
void HookMadeString(const void* text) { TheHeap().MadeString(text, Origin::Module); }
void HookFreeingString(const void* text) { TheHeap().FreeingString(text); }

const KVCheckedHeap kHooks = {HookAllocate,   HookRelease,       HookMayMakeString,
                               HookMadeString, HookFreeingString, &kPlatformCalls};

}  // namespace

HeapCounts HeapNow() { return TheHeap().Counts(); }
void FailNthAllocation(uint64_t n) { TheHeap().FailNth(n); }
void GiveStringToModule(BSTR text) {
    if (text) TheHeap().MadeString(text, Origin::Given);
}
BSTR StringForModule(const wchar_t* text) {
    const BSTR s = ::SysAllocString(text);
    GiveStringToModule(s);
    return s;
}
void CheckLiveBlocks() { TheHeap().CheckAll(); }
std::vector<std::string> TakeHeapErrors() { return TheHeap().TakeErrors(); }
std::vector<std::string> TakeCaseErrors(const HeapCounts& before) {
    TheHeap().CheckAll();
    TheHeap().LeftLive(before);
    return TheHeap().TakeErrors();
}
bool HeapInUse() { return TheHeap().inUse; }
void* HeapAllocate(size_t size) { return TheHeap().Allocate(size); }
void HeapRelease(void* block, size_t size) { TheHeap().Release(block, size); }
bool HeapOwns(const void* block) { return block && TheHeap().Owns(block); }

}  // namespace kvtest

// What the test builds of the DLLs look up in the program that loads them.
extern "C" __declspec(dllexport) const KVCheckedHeap* KVTestHookHeap() {
    kvtest::TheHeap().inUse = true;
    return &kvtest::kHooks;
}
