// ParseJpeg beside libexif on the same bytes: time per call to get IFD0's
// Orientation from the first 32768 bytes of each file. Build the native tree
// with -DKV_SANITIZE=OFF for figures.
//
// libexif is given its fair best: its option that adds and fixes tags after
// loading is turned off, and the lookup is made in IFD0 only.
#include <libexif/exif-data.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exif/exif_reader.h"
#include "exif/exif_cases.h"

namespace {

using Clock = std::chrono::steady_clock;

// libexif's option bit (1 << 1) for adding and fixing tags once loaded.
constexpr auto kFixTagsAfterLoading = static_cast<ExifDataOption>(1 << 1);

std::vector<uint8_t> FirstWindow(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 32768) bytes.resize(32768);
    return bytes;
}

int32_t OrientationByLibexif(const std::vector<uint8_t>& bytes) {
    ExifData* data = exif_data_new();
    exif_data_unset_option(data, kFixTagsAfterLoading);
    exif_data_load_data(data, bytes.data(), static_cast<unsigned int>(bytes.size()));
    int32_t result = -1;
    if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        e != nullptr && e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
        result = exif_get_short(e->data, exif_data_get_byte_order(data));
    }
    exif_data_unref(data);
    return result;
}

int32_t OrientationByReader(const std::vector<uint8_t>& bytes) {
    return kv::ParseJpeg({bytes.data(), static_cast<uint32_t>(bytes.size())});
}

// Nanoseconds per call, best of 7 rounds.
template <typename Fn>
double NsPerCall(Fn fn, const std::vector<uint8_t>& bytes, int iterations) {
    double best = 1e300;
    volatile int32_t sink = 0;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < iterations; ++i) sink = sink + fn(bytes);
        const std::chrono::duration<double, std::nano> took = Clock::now() - start;
        best = std::min(best, took.count() / iterations);
    }
    return best;
}

}  // namespace

int main() {
    struct Input {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Input> inputs;
    for (const char* file : {"orientation6-le.jpg", "orientation8-be.jpg", "orientation3-be-thumbnail.jpg"}) {
        inputs.push_back({file, FirstWindow(std::string(KV_EXIF_DATA_DIR "/") + file)});
    }
    inputs.push_back({"photo-rotated.jpg", FirstWindow(KV_SAMPLES_DIR "/photo-rotated.jpg")});
    // APP1 after a JFIF APP0, twelve entries with Orientation last.
    std::vector<kvtest::exif::Entry> entries;
    for (uint16_t tag = 0x0100; tag < 0x010B; ++tag) entries.push_back(kvtest::exif::Short(tag, 1));
    entries.push_back(kvtest::exif::Orientation(6));
    inputs.push_back({"crafted: JFIF, then 12 entries",
                      kvtest::exif::Cat({kvtest::exif::Soi(), kvtest::exif::Jfif(),
                                         kvtest::exif::Segment(0xE1, kvtest::exif::ExifPayload(
                                                                         kvtest::exif::Tiff(true).Entries(entries)))})});

    std::printf("%-34s %8s %12s %12s %8s\n", "input", "value", "ParseJpeg ns", "libexif ns", "ratio");
    bool agree = true;
    for (const auto& in : inputs) {
        if (in.bytes.empty()) {
            std::printf("%-34s missing\n", in.name.c_str());
            return 1;
        }
        const int32_t ours = OrientationByReader(in.bytes);
        agree = agree && ours == OrientationByLibexif(in.bytes);
        const double reader = NsPerCall(OrientationByReader, in.bytes, 2000000);
        const double libexif = NsPerCall(OrientationByLibexif, in.bytes, 20000);
        std::printf("%-34s %8d %12.1f %12.1f %7.0fx\n", in.name.c_str(), ours, reader, libexif, libexif / reader);
    }
    if (!agree) std::printf("libexif disagrees on a value\n");
    return agree ? 0 : 1;
}
