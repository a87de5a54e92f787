// The checking heap's self-tests: each kind of damage it claims to report,
// made on purpose through the table the test builds of the DLLs use.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame/checked_heap.h"
#include "kavrolin.h"
#include "harness/checked_heap.h"
#include "harness/dll_under_test.h"

namespace {

// Each fault the heap is there for, made on purpose through the table the
// test builds use: a heap that stopped seeing one would make every fault loop
// pass for nothing.
TEST(CheckingHeap, ReportsEachFaultItIsFor) {
    const KVCheckedHeap& heap = *KVTestHookHeap();
    const auto takeOne = [](const char* expected) {
        const std::vector<std::string> errors = kvtest::TakeHeapErrors();
        ASSERT_EQ(1u, errors.size()) << expected;
        EXPECT_NE(std::string::npos, errors[0].find(expected)) << errors[0];
    };
    const kvtest::HeapCounts start = kvtest::HeapNow();

    auto* block = static_cast<uint8_t*>(heap.allocate(10));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(start.blocks + 1, kvtest::HeapNow().blocks);
    block[10] = 0;  // one byte past the end
    kvtest::CheckLiveBlocks();
    takeOne("a write past the end of a block");
    block[10] = 0xFB;  // the zone's own fill: intact again
    heap.release(block, 10);
    EXPECT_TRUE(kvtest::TakeHeapErrors().empty());
    EXPECT_EQ(start.blocks, kvtest::HeapNow().blocks);

    heap.release(block, 0);
    takeOne("a block freed twice");

    auto* before = static_cast<uint8_t*>(heap.allocate(4));
    before[-1] = 0;  // one byte before the start
    heap.release(before, 0);
    takeOne("a write before the start of a block");

    void* smaller = heap.allocate(24);
    heap.release(smaller, 16);
    takeOne("a block freed with another size (16)");
    void* larger = heap.allocate(24);
    heap.release(larger, 32);
    takeOne("a block freed with another size (32)");

    int local = 0;
    heap.release(&local, 0);
    takeOne("a free of a block that is not live");

    // A write after the free shows when the block leaves the quarantine.
    auto* late = static_cast<uint8_t*>(heap.allocate(8));
    heap.release(late, 8);
    late[3] = 1;
    for (int i = 0; i < 64; ++i) heap.release(heap.allocate(8), 8);
    takeOne("a write into a freed block");

    // The n-th allocation fails, strings and blocks counted alike, once.
    kvtest::FailNthAllocation(2);
    void* first = heap.allocate(8);
    EXPECT_FALSE(heap.mayMakeString());
    void* third = heap.allocate(8);
    EXPECT_NE(nullptr, first);
    EXPECT_NE(nullptr, third);
    heap.release(first, 0);
    heap.release(third, 0);
    EXPECT_EQ(start.injected + 1, kvtest::HeapNow().injected);
    EXPECT_EQ(start.blocks, kvtest::HeapNow().blocks);
}

// What the check at the end of every test case reports, asked for directly
// with the case's own start: each fault made, reported by name, then undone
// so that this case itself ends clean.
TEST(CheckingHeap, ReportsWhatACaseLeavesBehind) {
    const KVCheckedHeap& heap = *KVTestHookHeap();
    const auto moduleString = [&](const wchar_t* text) {
        EXPECT_TRUE(heap.mayMakeString());
        const BSTR s = ::SysAllocString(text);
        heap.madeString(s);
        return s;
    };
    const auto freeString = [&](BSTR s) {
        heap.freeingString(s);
        ::SysFreeString(s);
    };
    struct Row {
        const char* fault;
        std::function<std::function<void()>()> make;  // makes the fault, answers its undoing
        const char* report;
    };
    const Row rows[] = {
        {"a string handed to the module and never freed",
         [&] {
             const BSTR s = kvtest::StringForModule(L"handed over");
             return [=] { freeString(s); };
         },
         "a string handed to a module and never freed"},
        {"a string the module made left live",
         [&] {
             const BSTR s = moduleString(L"made");
             return [=] { freeString(s); };
         },
         "a string a module made and never freed"},
        {"a block left live",
         [&] {
             void* block = heap.allocate(12);
             return [=] { heap.release(block, 12); };
         },
         "a block left live"},
        {"a write into a freed block still in quarantine",
         [&] {
             auto* block = static_cast<uint8_t*>(heap.allocate(8));
             heap.release(block, 8);
             block[7] = 0;
             return [] {};
         },
         "a write into a freed block"},
        {"a block freed with a larger size than it had",
         [&] {
             heap.release(heap.allocate(40), 41);
             return [] {};
         },
         "a block freed with another size (41)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const kvtest::HeapCounts start = kvtest::HeapNow();
        // Blocks and strings from before the case are not its own.
        void* older = heap.allocate(4);
        const BSTR olderString = moduleString(L"older");
        const kvtest::HeapCounts before = kvtest::HeapNow();
        const std::function<void()> undo = row.make();
        const std::vector<std::string> errors = kvtest::TakeCaseErrors(before);
        std::string all;
        for (const std::string& e : errors) all += e + "\n";
        EXPECT_NE(std::string::npos, all.find(row.report)) << all;
        EXPECT_EQ(std::string::npos, all.find("allocation " + std::to_string(start.allocations + 1) + ")")) << all;
        EXPECT_EQ(std::string::npos, all.find("(string " + std::to_string(before.stringsRecorded) + ")")) << all;
        undo();
        heap.release(older, 4);
        freeString(olderString);
        EXPECT_TRUE(kvtest::TakeCaseErrors(start).empty()) << "reported once, and clean once undone";
    }
    // A write reported in quarantine is not reported again at its eviction.
    for (int i = 0; i < 64; ++i) heap.release(heap.allocate(8), 8);
    EXPECT_TRUE(kvtest::TakeHeapErrors().empty());
}

}  // namespace
