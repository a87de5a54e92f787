#pragma once
// The checking heap of every Windows test program. The test builds of the
// DLLs (bin/checked/) take each block and string from it; it keeps red zones
// before and after every block, checked when the block is freed and at the
// end of each test case, counts the live blocks and strings, and fails the
// n-th allocation on request. The test main checks at the end of every test
// case that the case left the counts as it found them.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/checked_heap.h"

// The table the test builds look up in this program (exported by it).
extern "C" __declspec(dllexport) const KVCheckedHeap* KVTestHookHeap();

namespace kvtest {

struct HeapCounts {
    long blocks = 0;               // blocks allocated and not yet freed
    long strings = 0;              // strings made by or given to a module, not yet freed
    uint64_t allocations = 0;      // blocks and strings asked for, failed ones too
    uint64_t injected = 0;         // allocations failed on request
    uint64_t stringsRecorded = 0;  // strings made or handed over so far
};

HeapCounts HeapNow();

// The n-th allocation from now (blocks and strings alike, 1 for the next)
// fails; 0 takes a pending failure back. One failure per request.
void FailNthAllocation(uint64_t n);

// A string the test hands to a module that the module must free (an
// exception record's text, a name, a result): counted as live until a
// module frees it.
BSTR StringForModule(const wchar_t* text);
void GiveStringToModule(BSTR text);

// Checks the red zones of every live block; damage is reported like any
// other heap error.
void CheckLiveBlocks();

// Damaged red zones, frees of blocks that are not live, writes into freed
// blocks, sizes that do not match: each a line, taken out of the record.
std::vector<std::string> TakeHeapErrors();

// Everything a test case that began at `before` did wrong on the heap, taken
// out of the record: the errors above, damage found now (CheckLiveBlocks),
// and live blocks or strings that differ from the counts it found, each
// block and string made since then and still live named with its origin.
std::vector<std::string> TakeCaseErrors(const HeapCounts& before);

// True once a module has asked for the heap: a test build is loaded.
bool HeapInUse();

// For a program that links the DLLs' objects in directly and routes their
// allocations here (its nothrow operator new): a block like a module's,
// counted, checked and failed on request alike, and given back.
void* HeapAllocate(size_t size);
void HeapRelease(void* block, size_t size);
// True when `block` came from the heap and is live or kept back after its
// free: the program's operator delete hands it back here, anything else to
// free().
bool HeapOwns(const void* block);

}  // namespace kvtest
