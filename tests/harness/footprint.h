#pragma once
// What the process holds that a leaking DLL or test would use up: handles,
// TLS slots, committed private memory. The one counter every test and the
// soak program use.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/bind_export.h"

namespace kvtest {

// The process resources a leaking DLL would use up.
struct Footprint {
    DWORD handles = 0;
    DWORD firstFreeTls = 0;    // the index TlsAlloc answers now
    uint64_t privateBytes = 0;  // committed private memory (heaps, stacks, VirtualAlloc)
};

// This process's entries in the system's handle list. Wine answers
// GetProcessHandleCount with 0, so the list is the count that works on both.
inline DWORD CountHandles() {
    struct Entry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO; the owner's id in the low half
        ULONG owner;
        UCHAR type, flags;
        USHORT value;
        void* object;
        ULONG access;
    };
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    const auto query = kv::BindExport<Query>(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    constexpr int kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<uint8_t> buffer(256 * 1024);
    ULONG length = 0;
    LONG status = kInfoLengthMismatch;
    while (query && (status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                    &length)) == kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (!query || status != 0) return 0;
    ULONG entries;
    std::memcpy(&entries, buffer.data(), sizeof entries);
    const auto* entry = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
    const ULONG self = ::GetCurrentProcessId() & 0xFFFF;
    DWORD count = 0;
    for (ULONG i = 0; i < entries; ++i) count += (entry[i].owner & 0xFFFF) == self;
    return count;
}

inline Footprint Measure() {
    Footprint f;
    f.handles = CountHandles();
    f.firstFreeTls = ::TlsAlloc();
    if (f.firstFreeTls != TLS_OUT_OF_INDEXES) ::TlsFree(f.firstFreeTls);
    // A walk of the address space rather than the process counters: under
    // Wine those count resident pages, which move with the host's own heap.
    MEMORY_BASIC_INFORMATION region;
    for (auto* at = static_cast<const uint8_t*>(nullptr);
         ::VirtualQuery(at, &region, sizeof region) == sizeof region; at += region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) f.privateBytes += region.RegionSize;
        if (at + region.RegionSize < at) break;  // the top of the address space
    }
    return f;
}

}  // namespace kvtest
