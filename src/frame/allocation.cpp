// The DLLs' allocation functions: the nothrow forms, which are all the code
// uses, straight on malloc, and the deletes that match them. The library's
// nothrow new calls the throwing one inside a try block, and so links the
// exception run time into the DLL; static, that run time cannot be unloaded
// cleanly (libstdc++'s emergency pool, 18.5 KiB, is never freed, and libgcc's
// unwinder never closes the semaphore of its frame registry), so every load
// and unload by a host would leave both behind. The DLLs are compiled without
// exceptions (failures travel in results) and with these definitions nothing
// pulls that run time in. A plain `new` would: use the nothrow form.
// The test builds (KV_CHECKED_HEAP) hand the same calls to the test host's
// checking heap (frame/checked_heap.h) when the host offers one.
#include <cstdlib>
#include <new>

#ifndef KV_CHECKED_HEAP
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#else
#include <windows.h>

#include <atomic>

#include "frame/checked_heap.h"
#include "support/bind_export.h"

namespace kv {

const KVCheckedHeap* CheckedHeap() noexcept {
    // Two threads that race here find the same answer.
    static std::atomic<const KVCheckedHeap*> heap{nullptr};
    static std::atomic<bool> looked{false};
    if (looked.load(std::memory_order_acquire)) return heap.load(std::memory_order_relaxed);
    const auto getter = kv::BindExport<KVCheckedHeapGetter>(::GetModuleHandleW(nullptr), KV_CHECKED_HEAP_EXPORT);
    heap.store(getter ? getter() : nullptr, std::memory_order_relaxed);
    looked.store(true, std::memory_order_release);
    return heap.load(std::memory_order_relaxed);
}

}  // namespace kv

namespace {

void* Allocate(std::size_t size) noexcept {
    if (size == 0) size = 1;
    const KVCheckedHeap* heap = kv::CheckedHeap();
    return heap ? heap->allocate(size) : std::malloc(size);
}

void Release(void* block, std::size_t size) noexcept {
    const KVCheckedHeap* heap = kv::CheckedHeap();
    if (heap) {
        heap->release(block, size);
    } else {
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* block) noexcept { Release(block, 0); }
void operator delete[](void* block) noexcept { Release(block, 0); }
void operator delete(void* block, std::size_t size) noexcept { Release(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { Release(block, size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block, 0); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block, 0); }
#endif
