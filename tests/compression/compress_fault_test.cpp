// Each block zlib takes for a stream, failing in turn through the module's
// allocator (the test build of KavrolinMisc allocates on the checking heap).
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

// Far beyond the allocations of one call: a loop that gets here does not end.
constexpr int kMaxK = 2000;

void Report(const std::string& what, const std::vector<int>& runs) {
    std::string line = "  " + what + ":";
    for (int r : runs) line += " " + std::to_string(r);
    std::printf("%s\n", line.c_str());
}

// Each block zlib takes for a stream fails in turn, through the module's
// allocator: every run that meets the failure answers -1 and leaves no block
// behind; the run that meets none answers as it always does.
TEST(CompressionFaultLoop, EveryAllocationOfZlibFailsInTurn) {
    kvtest::Library dll(kvtest::kMiscDll);
    const auto compress = dll.proc<decltype(&KVCompress)>("KVCompress");
    const auto uncompress = dll.proc<decltype(&KVUncompress)>("KVUncompress");
    ASSERT_NE(nullptr, compress);
    ASSERT_NE(nullptr, uncompress);
    std::vector<uint8_t> data(50000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * i >> 7);
    const auto n = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> stream(n + n / 8 + 64), packed(stream.size()), out(n);
    const int32_t length = compress(stream.data(), static_cast<uint32_t>(stream.size()), data.data(), n);
    ASSERT_GT(length, 0);
    const auto streamLength = static_cast<uint32_t>(length);

    struct Row {
        const char* name;
        std::function<int32_t()> call;
        int32_t answer;  // when no allocation fails
    };
    const Row rows[] = {
        {"compress", [&] { return compress(packed.data(), streamLength, data.data(), n); }, length},
        {"compress, empty source", [&] { return compress(packed.data(), 8, data.data(), 0); }, 8},
        {"uncompress", [&] { return uncompress(out.data(), n, stream.data(), streamLength); }, static_cast<int32_t>(n)},
        // Cut short of room, inflate also asks for its window.
        {"uncompress, one byte short", [&] { return uncompress(out.data(), n - 1, stream.data(), streamLength); }, -1},
        {"uncompress, capacity 0", [&] { return uncompress(out.data(), 0, stream.data(), streamLength); }, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int k = 1;
        for (; k <= kMaxK; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            const kvtest::HeapCounts before = kvtest::HeapNow();
            kvtest::FailNthAllocation(static_cast<uint64_t>(k));
            const int32_t answer = row.call();
            kvtest::FailNthAllocation(0);
            const kvtest::HeapCounts after = kvtest::HeapNow();
            kvtest::CheckLiveBlocks();
            for (const std::string& error : kvtest::TakeHeapErrors()) ADD_FAILURE() << "checking heap: " << error;
            ASSERT_EQ(before.blocks, after.blocks) << "zlib's blocks were given back";
            if (after.injected == before.injected) {
                EXPECT_EQ(row.answer, answer) << "no allocation failed";
                break;
            }
            ASSERT_EQ(-1, answer) << "an allocation failed";
        }
        ASSERT_LE(k, kMaxK);
        ASSERT_GT(k, 1) << "zlib allocates on the checking heap";
        Report(std::string(row.name) + ", runs until no allocation failed", {k});
    }
}

}  // namespace
