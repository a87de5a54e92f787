// The main of every Windows GoogleTest program: the crash filter goes in
// before anything else runs, and each test's name is kept where the filter
// can report it without touching the heap.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "win/crash_filter.h"

namespace {

class CrashContext : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::snprintf(name_, sizeof name_, "%s.%s", test.test_suite_name(), test.name());
        kv_crash_context = name_;
    }
    void OnTestEnd(const testing::TestInfo&) override { kv_crash_context = nullptr; }

    char name_[200] = {};
};

}  // namespace

int main(int argc, char** argv) {
    kv_install_crash_filter();
    // The filter ends the process at once: nothing may wait in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CrashContext);
    int failed = RUN_ALL_TESTS();
    if (!kv_crash_filter_installed()) {
        std::printf("[  FAILED  ] the crash filter was replaced during the run\n");
        failed = 1;
    }
    return failed;
}
