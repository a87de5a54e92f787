// Compression exports as a host calls them (natively the linked objects,
// under Wine the real DLL). Foreign streams are made here with zlib itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/codec_api.h"
#include "codec/guarded_buffer.h"

namespace {

using kvtest::Codec;
using kvtest::GuardedBuffer;
using Bytes = std::vector<uint8_t>;

// Blocks of 64 bytes alternate between the repeating 0 to 6 pattern and random bytes, starting
// with the pattern. A sample of up to 64 bytes therefore holds no random byte and is the same for
// each seed; one of 100 bytes has 36 random ones at its end.
Bytes Sample(size_t n, uint32_t seed) {
    // Half random, half repetitive, so that it compresses but not to nothing.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (i / 64) % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i % 7);
    return b;
}

// KVCompress into a buffer of exactly `capacity` bytes; the stream or empty.
int32_t Compress(const Bytes& in, uint32_t capacity, Bytes* stream = nullptr) {
    GuardedBuffer<uint8_t> out(capacity);
    const int32_t r = Codec().compress(out.data(), capacity, in.data(), static_cast<uint32_t>(in.size()));
    // A failed call returns -1, which cast to size_t would ask prefix for a huge range, so just a
    // positive count is copied.
    if (stream) *stream = r > 0 ? out.prefix(static_cast<size_t>(r)) : Bytes();
    return r;
}

// Returns the export's own answer. A result of 0 and a failure both leave `data` empty, so callers
// tell them apart by the return value.
int32_t Uncompress(const Bytes& stream, uint32_t capacity, Bytes* data = nullptr) {
    GuardedBuffer<uint8_t> out(capacity);
    const int32_t r = Codec().uncompress(out.data(), capacity, stream.data(), static_cast<uint32_t>(stream.size()));
    if (data) *data = r > 0 ? out.prefix(static_cast<size_t>(r)) : Bytes();
    return r;
}

// A stream written by zlib's deflate with other settings.
Bytes Deflate(const Bytes& in, int level, int windowBits, const Bytes& dictionary = {}) {
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
    // The dictionary has to be set after deflateInit2 and before the first deflate call.
    if (!dictionary.empty()) {
        EXPECT_EQ(Z_OK, deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())));
    }
    // The whole output must fit at once, since a single deflate call with Z_FINISH has to reach
    // Z_STREAM_END.
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What an empty source must compress to. It also serves as the input that decodes to zero bytes
// and as a tail behind another stream.
const Bytes kEmptyStream = {0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

// The rows fit n + n/4096 + n/16384 + n/33554432 + 13, each quotient rounded down: 16384 gives
// 16384 + 4 + 1 + 0 + 13 = 16402.
TEST(CompressBound, Table) {
    // An export that was not found is a null pointer, so the test stops here before calling
    // through it.
    ASSERT_TRUE(Codec().complete());
    const uint32_t rows[][2] = {
        {0, 13}, {1, 14}, {100, 113}, {4096, 4110}, {16384, 16402},
        {UINT32_MAX, 1310857u},  // formed modulo 2^32
    };
    for (const auto& r : rows) EXPECT_EQ(r[1], Codec().compressBound(r[0])) << r[0];
}

TEST(Compress, EmptySourceAndCapacityAtTheStreamLength) {
    Bytes stream;
    // The source pointer of an empty vector may be null, and the call must still succeed.
    EXPECT_EQ(8, Compress({}, 8, &stream));
    EXPECT_EQ(kEmptyStream, stream);
    EXPECT_EQ(-1, Compress({}, 7));

    const Bytes data = Sample(5000, 1);
    Bytes full;
    const int32_t length = Compress(data, Codec().compressBound(5000), &full);
    ASSERT_GT(length, 2);
    // Read as one big-endian number the two header bytes are 30938 = 31 * 998, which satisfies
    // zlib's header check.
    EXPECT_EQ(0x78, full[0]);
    EXPECT_EQ(0xDA, full[1]);
    Bytes again;
    // The roomy run above supplied the length. Exactly that much room must give the same bytes,
    // and one byte less must fail rather than return a cut stream.
    EXPECT_EQ(length, Compress(data, static_cast<uint32_t>(length), &again));
    EXPECT_EQ(full, again);
    EXPECT_EQ(-1, Compress(data, static_cast<uint32_t>(length) - 1));
}

TEST(Uncompress, RoundTripsAtExactCapacityAndOneBelow) {
    // For n = 1 the capacity one below is already 0.
    for (size_t n : {1u, 2u, 100u, 4096u, 65537u, 3000000u}) {
        SCOPED_TRACE(n);
        const Bytes data = Sample(n, static_cast<uint32_t>(n));
        Bytes stream;
        ASSERT_GT(Compress(data, Codec().compressBound(static_cast<uint32_t>(n)), &stream), 0);
        Bytes back;
        EXPECT_EQ(static_cast<int32_t>(n), Uncompress(stream, static_cast<uint32_t>(n), &back));
        EXPECT_EQ(data, back);
        EXPECT_EQ(-1, Uncompress(stream, static_cast<uint32_t>(n) - 1));
        // Capacity 0 for a stream that holds data fails, whatever zlib's
        // uncompress reports for a zero-length destination.
        EXPECT_EQ(-1, Uncompress(stream, 0));
    }
    // Here 0 means success: the stream holds no data, so no room is needed and spare room changes
    // nothing.
    EXPECT_EQ(0, Uncompress(kEmptyStream, 0));
    EXPECT_EQ(0, Uncompress(kEmptyStream, 16));
}

TEST(CompressionExports, NullDestinationFails) {
    // Also the one case zlib's uncompress would take without touching the
    // destination: an empty stream into capacity 0.
    const Bytes data = Sample(100, 2);
    EXPECT_EQ(-1, Codec().uncompress(nullptr, 0, kEmptyStream.data(), 8));
    EXPECT_EQ(-1, Codec().uncompress(nullptr, 16, kEmptyStream.data(), 8));
    EXPECT_EQ(-1, Codec().compress(nullptr, 0, data.data(), 0));
    // 200 is more than the bound of 113 for 100 bytes, so lack of room cannot be what makes this
    // fail.
    EXPECT_EQ(-1, Codec().compress(nullptr, 200, data.data(), 100));
}

TEST(Uncompress, TrailingBytesAreIgnored) {
    const Bytes data = Sample(1000, 3);
    Bytes stream;
    ASSERT_GT(Compress(data, 2000, &stream), 0);
    // The last tail is a complete stream of its own; it must be neither decoded nor reported as an
    // error.
    for (const Bytes& tail : {Bytes{0x00}, Bytes(100, 0xFF), kEmptyStream}) {
        Bytes longer = stream;
        longer.insert(longer.end(), tail.begin(), tail.end());
        Bytes back;
        EXPECT_EQ(1000, Uncompress(longer, 1000, &back)) << tail.size();
        EXPECT_EQ(data, back);
    }
}

TEST(Uncompress, OtherWindowsAndLevelsDecompress) {
    const Bytes data = Sample(20000, 4);
    const Bytes small = Deflate(data, 1, 9);
    ASSERT_GE(small.size(), 2u);
    // The low half of 0x18 is the deflate method 8, the high half the window code 1, for 2^(1 + 8)
    // = 512 bytes. This confirms that the stream really declares the small window.
    EXPECT_EQ(0x18, small[0]);
    EXPECT_EQ(0x19, small[1]);
    for (const Bytes& stream : {small, Deflate(data, 0, 15), Deflate(data, 6, 12)}) {
        Bytes back;
        EXPECT_EQ(20000, Uncompress(stream, 20000, &back));
        EXPECT_EQ(data, back);
    }
}

TEST(Uncompress, ForeignDamagedAndEmptyInputsFail) {
    const Bytes data = Sample(3000, 5);
    Bytes good;
    ASSERT_GT(Compress(data, 4000, &good), 0);
    Bytes badAdler = good;
    // Only the stored checksum changes; the compressed data before it stays intact and decodes in
    // full.
    badAdler[badAdler.size() - 1] ^= 0x01;
    Bytes badHeader = good;
    badHeader[1] ^= 0x01;  // header check no longer a multiple of 31
    struct Row {
        const char* name;
        Bytes stream;
    };
    // The gzip, raw and preset dictionary rows are well-formed output of deflate, but not zlib
    // streams that decode on their own: two have another wrapper and the third needs a dictionary
    // the export takes no argument for.
    const Row rows[] = {
        {"truncated by one", Bytes(good.begin(), good.end() - 1)},
        {"truncated to half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"header only", Bytes(good.begin(), good.begin() + 2)},
        {"wrong Adler-32", badAdler},
        {"bad header check", badHeader},
        {"gzip", Deflate(data, 9, 31)},
        {"raw deflate", Deflate(data, 9, -15)},
        {"preset dictionary", Deflate(data, 9, 15, Bytes(data.begin(), data.begin() + 300))},
        {"empty source", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // 3000 is the full length of the data, so the failure comes from the stream and not from
        // the room.
        EXPECT_EQ(-1, Uncompress(r.stream, 3000));
        EXPECT_EQ(-1, Uncompress(r.stream, 0));
    }
}

// The exports answer as zlib's one-call functions do at their settings: the
// very stream compress2 writes at level 9 (or its failure), and uncompress's
// count or failure for every capacity but 0 (answered by the rule above).
TEST(CompressionExports, AnswerAsZlibsOneCallFunctions) {
    // The length counts only with Z_OK; any other status becomes the exports' single failure
    // value.
    const auto zlibAnswer = [](int status, uLongf length) {
        return status == Z_OK ? static_cast<int32_t>(length) : -1;
    };
    std::vector<Bytes> streams;
    for (size_t n : {0u, 1u, 300u, 70000u}) {
        SCOPED_TRACE("compress " + std::to_string(n));
        const Bytes data = Sample(n, static_cast<uint32_t>(n) + 7);
        const uint32_t bound = Codec().compressBound(static_cast<uint32_t>(n));
        Bytes expected(bound);
        uLongf length = bound;
        ASSERT_EQ(Z_OK, compress2(expected.data(), &length, data.data(), static_cast<uLong>(n), 9));
        expected.resize(length);
        const uint32_t exact = static_cast<uint32_t>(length);
        for (uint32_t capacity : {bound, exact, exact - 1, 1u, 0u}) {
            // The extra byte keeps the pointer given to zlib non-null at capacity 0, while
            // theirLength still states the real capacity.
            Bytes mine, theirs(capacity + 1);
            uLongf theirLength = capacity;
            const int status = compress2(theirs.data(), &theirLength, data.data(), static_cast<uLong>(n), 9);
            EXPECT_EQ(zlibAnswer(status, theirLength), Compress(data, capacity, &mine)) << "capacity " << capacity;
            // After a failure the helper leaves `mine` empty, so there is no stream to compare.
            if (status == Z_OK) {
                EXPECT_EQ(expected, mine) << "capacity " << capacity;
            }
        }
        streams.push_back(expected);
    }
    // A reference into `streams`, here the stream of the 70000 byte sample. The insert below may
    // reallocate the vector, so `good` must not be used after it; the inserted copies are made
    // before.
    const Bytes& good = streams.back();
    Bytes trailing = good;
    trailing.insert(trailing.end(), 40, 0xAB);
    Bytes badAdler = good;
    badAdler.back() ^= 0x80;
    streams.insert(streams.end(), {Bytes(good.begin(), good.end() - 3), trailing, badAdler, Bytes{}, Bytes{0x78},
                                   Deflate(Sample(5000, 8), 9, 31), Deflate(Sample(5000, 8), 9, -15)});
    // In the trace, 0 to 3 are the streams of 0, 1, 300 and 70000 bytes, and 4 to 10 the variants
    // in the order inserted.
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE("uncompress stream " + std::to_string(i));
        // 70000, 300 and 1 are the exact sizes of the non-empty samples; 69999 and 299 are one
        // short, 70100 has room to spare.
        for (uint32_t capacity : {70000u, 69999u, 70100u, 300u, 299u, 1u}) {
            Bytes mine, theirs(capacity);
            uLongf theirLength = capacity;
            const int status = uncompress(theirs.data(), &theirLength, streams[i].data(),
                                          static_cast<uLong>(streams[i].size()));
            EXPECT_EQ(zlibAnswer(status, theirLength), Uncompress(streams[i], capacity, &mine)) << capacity;
            theirs.resize(theirLength);
            if (status == Z_OK) {
                EXPECT_EQ(theirs, mine) << capacity;
            }
        }
    }
}

}  // namespace
