// KVCompress, KVCompressBound, KVUncompress: one zlib stream each, with the
// host's argument order and a signed count or -1 as the result. The streams
// are set up here rather than through compress2 and uncompress, which take no
// allocator: zlib's memory comes from the module's own (frame/allocation.cpp),
// so the test builds' checking heap counts every block and can fail each.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "kavrolin.h"

namespace {

// The settings compress2 uses at level 9: deflate, a 32 KiB window, memory
// level 8, the default strategy. The same settings give the same bytes.
constexpr int kLevel = 9;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

voidpf Allocate(voidpf, uInt items, uInt size) noexcept {
    // items * size in a type that cannot wrap: on x86 both halves are 32-bit.
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return ::operator new(static_cast<std::size_t>(items) * size, std::nothrow);
}

void Release(voidpf, voidpf block) noexcept { ::operator delete(block); }

// One stream of this call: after a successful init it is ended, with all the
// memory zlib took for it, on every path.
class Stream {
public:
    Stream() noexcept {
        z_.zalloc = Allocate;
        z_.zfree = Release;
        z_.opaque = Z_NULL;
    }
    ~Stream() {
        if (end_) end_(&z_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    z_streamp get() noexcept { return &z_; }

    // Takes init's result; from Z_OK on the stream is ended with `end`.
    bool Began(int status, int (*end)(z_streamp)) noexcept {
        if (status == Z_OK) end_ = end;
        return status == Z_OK;
    }

    // The whole source into dest with the finish flush, as the one-call
    // functions do: the length written, or -1 unless the stream ended.
    int32_t Run(int (*step)(z_streamp, int), void* dest, uint32_t capacity, const void* source,
                uint32_t n) noexcept {
        // zlib only reads the input; its field is not const in every build.
        z_.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(source));
        z_.avail_in = n;
        z_.next_out = static_cast<Bytef*>(dest);
        z_.avail_out = capacity;
        int status = Z_OK;
        do {
            status = step(&z_, Z_FINISH);
        } while (status == Z_OK);
        // A length that the signed result cannot carry is a failure, not a
        // wrap (total_out is a uLong: 32-bit on Windows, 64-bit natively).
        if (status != Z_STREAM_END || z_.total_out > static_cast<uLong>(INT32_MAX)) return -1;
        return static_cast<int32_t>(z_.total_out);
    }

private:
    z_stream z_{};
    int (*end_)(z_streamp) = nullptr;
};

int32_t Inflate(void* dest, uint32_t capacity, const void* source, uint32_t n) noexcept {
    Stream stream;
    if (!stream.Began(inflateInit(stream.get()), inflateEnd)) return -1;
    return stream.Run(inflate, dest, capacity, source, n);
}

}  // namespace

extern "C" {

uint32_t KVAPI KVCompressBound(uint32_t n) noexcept {
    // zlib's formula for a one-call compress2, kept modulo 2^32 as the
    // unsigned result (uLong is 64-bit in native builds).
    return static_cast<uint32_t>(compressBound(n));
}

int32_t KVAPI KVCompress(void* dest, uint32_t capacity, const void* source, uint32_t n) noexcept {
    Stream stream;
    if (!stream.Began(deflateInit2(stream.get(), kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY),
                      deflateEnd)) {
        return -1;
    }
    return stream.Run(deflate, dest, capacity, source, n);
}

int32_t KVAPI KVUncompress(void* dest, uint32_t capacity, const void* source, uint32_t n) noexcept {
    // zlib refuses a null destination, but the zero-capacity path below never
    // hands it over: answer for both here.
    if (dest == nullptr) return -1;
    if (capacity == 0) {
        // zlib's uncompress reports success with no bytes for a zero-length
        // destination even when the stream holds data; a one-byte scratch
        // destination tells an empty stream (0) from one that needs room.
        Bytef scratch = 0;
        return Inflate(&scratch, 1, source, n) == 0 ? 0 : -1;
    }
    return Inflate(dest, capacity, source, n);
}

}  // extern "C"
