// The main of every Windows GoogleTest program: the crash filter goes in
// before anything else runs, each test's name is kept where the filter can
// report it without touching the heap, and each test case must leave the
// checking heap (harness/checked_heap.h) as it found it, with no file of the test
// builds left open (harness/platform_faults.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "harness/checked_heap.h"
#include "harness/crash_filter.h"
#include "harness/platform_faults.h"

namespace {

class CrashContext : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::snprintf(name_, sizeof name_, "%s.%s", test.test_suite_name(), test.name());
        kv_crash_context = name_;
    }
    void OnTestEnd(const testing::TestInfo&) override { kv_crash_context = nullptr; }

    char name_[200] = {};
};

// Runs before the result printer, so that what it finds fails the test case
// it belongs to: damaged or doubly freed blocks, blocks or strings of the
// test builds left live, and files they left open.
class HeapCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { before_ = kvtest::HeapNow(); }
    void OnTestEnd(const testing::TestInfo&) override {
        kvtest::FailNthAllocation(0);
        kvtest::ClearPlatformFault();
        for (const std::string& error : kvtest::TakeCaseErrors(before_)) ADD_FAILURE() << "checking heap: " << error;
        if (const size_t open = kvtest::CloseFilesLeftOpen()) {
            ADD_FAILURE() << open << " file(s) the test builds opened left open";
        }
    }

    kvtest::HeapCounts before_;
};

}  // namespace

int main(int argc, char** argv) {
    kv_install_crash_filter();
    // The filter ends the process at once: nothing may wait in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new CrashContext);
    testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new HeapCheck);
    if (printer) listeners.Append(printer);
    int failed = RUN_ALL_TESTS();
    if (!kv_crash_filter_installed()) {
        std::printf("[  FAILED  ] the crash filter was replaced during the run\n");
        failed = 1;
    }
    // What the DLLs freed (or damaged) after the last test case, at unload.
    for (const std::string& error : kvtest::TakeHeapErrors()) {
        std::printf("[  FAILED  ] checking heap, after the last test case: %s\n", error.c_str());
        failed = 1;
    }
    return failed;
}
