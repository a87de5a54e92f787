// The DLLs' allocation functions: the nothrow forms, which are all the code
// uses, straight on malloc, and the deletes that match them.
//
// The library's own nothrow operator new calls the throwing one inside a
// try block, and so links the whole exception run time into the DLL. Static,
// that run time cannot be unloaded cleanly: libstdc++'s emergency exception
// pool (18.5 KiB) is never freed, and libgcc's unwinder creates a semaphore
// for its frame registry that it never closes, so every load and unload by a
// host would leave both behind. The DLLs are compiled without exceptions
// (nothing in them throws; failures travel in results) and with these
// definitions nothing pulls that run time in. A plain `new` would: use the
// nothrow form.
#include <cstdlib>
#include <new>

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
