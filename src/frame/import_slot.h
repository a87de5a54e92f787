#pragma once
// The test builds only. The module's code calls a platform function through
// its import slot (an __imp_ symbol); a slot defined in the module itself
// points the calls at a function of ours instead, so the objects stay the
// shipped ones and only the test builds' frame differs.
//
// The slots by their linker names: x86 decorates stdcall names with the
// argument bytes, x64 decorates nothing.
#ifdef _WIN64
#define KV_IMPORT_SLOT_NAME(name, bytes) __asm__("__imp_" #name)
#else
#define KV_IMPORT_SLOT_NAME(name, bytes) __asm__("__imp__" #name "@" #bytes)
#endif

// Points the module's calls of `name` (`bytes` of arguments on x86) at `target`.
#define KV_IMPORT_SLOT(name, bytes, target)                                              \
    extern "C" decltype(&::name) const kv_slot_##name KV_IMPORT_SLOT_NAME(name, bytes);  \
    extern "C" decltype(&::name) const kv_slot_##name = target
