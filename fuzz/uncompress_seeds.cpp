// Writes a few zlib streams (two selector bytes first) into a directory as
// the uncompress fuzzer's seeds: zlib itself is not instrumented, so the
// fuzzer needs valid headers and blocks to start from.
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& path, unsigned capacity, const std::vector<unsigned char>& data, int level,
               int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<unsigned char> out(2 + deflateBound(&z, data.size()));
    out[0] = static_cast<unsigned char>(capacity);
    out[1] = static_cast<unsigned char>(capacity >> 8);
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data() + 2;
    z.avail_out = static_cast<uInt>(out.size() - 2);
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(2 + z.total_out);
    deflateEnd(&z);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), out.size(), 1, f) == 1;
    return std::fclose(f) == 0 && ok && done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<unsigned char> text;
    for (int i = 0; i < 600; ++i) text.push_back(static_cast<unsigned char>("abcabcd efgh\n"[i % 13]));
    std::vector<unsigned char> noise;
    for (unsigned i = 0, x = 1; i < 300; ++i) noise.push_back(static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24));
    bool ok = WriteSeed(dir + "/empty", 0, {}, 9, 15);
    ok = WriteSeed(dir + "/text-fits", 600, text, 9, 15) && ok;
    ok = WriteSeed(dir + "/text-short", 599, text, 9, 15) && ok;
    ok = WriteSeed(dir + "/text-level1-window9", 1000, text, 1, 9) && ok;
    ok = WriteSeed(dir + "/noise-stored", 300, noise, 0, 15) && ok;
    ok = WriteSeed(dir + "/noise-zero-capacity", 0, noise, 6, 15) && ok;
    // Compressed in the fuzzer itself (top bit of the capacity): no cut, no flip.
    std::vector<unsigned char> own = {0x58, 0x82, 0, 0, 0};
    own.insert(own.end(), text.begin(), text.end());
    std::FILE* f = std::fopen((dir + "/compress-here").c_str(), "wb");
    ok = f != nullptr && std::fwrite(own.data(), own.size(), 1, f) == 1 && std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}
