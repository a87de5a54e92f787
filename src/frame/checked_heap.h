#pragma once
// The test builds of the DLLs allocate through a checking heap that the test
// program offers: every block of the module (operator new) and every string
// it makes or gives back through oleaut32. The same table routes a few
// platform calls through the program (frame/checked_calls.h). The shipped DLLs never include
// this; they allocate straight on malloc.
//
// The host exports KV_CHECKED_HEAP_EXPORT, a function returning its table. A
// host without it (kvtool, a plain C host) gets plain malloc and free from a
// test build too, so the same DLL also loads anywhere.
#include <cstddef>

extern "C" {

struct KVCheckedCalls;  // frame/checked_calls.h

struct KVCheckedHeap {
    // A block of `size` bytes (never 0), or null: out of memory, or a
    // failure the test injected.
    void* (*allocate)(std::size_t size);
    // Gives back a block from `allocate` (null is nothing); `size` is the
    // size the module believes it has, 0 when it does not say.
    void (*release)(void* block, std::size_t size);
    // Asked before the module makes a string: false fails it as injected.
    bool (*mayMakeString)();
    // A string the module made, and one it frees (whoever made it).
    void (*madeString)(const void* text);
    void (*freeingString)(const void* text);
    // The platform calls the host may fail or watch; null leaves them all
    // to the platform.
    const KVCheckedCalls* calls;
};

using KVCheckedHeapGetter = const KVCheckedHeap* (*)();

}  // extern "C"

#define KV_CHECKED_HEAP_EXPORT "KVTestHookHeap"

namespace kv {

// The host's table, looked up once per load; null without one.
const KVCheckedHeap* CheckedHeap() noexcept;

}  // namespace kv
