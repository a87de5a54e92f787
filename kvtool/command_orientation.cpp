#include <cstdint>
#include <cstdio>

#include <kavrolin.h>

#include "commands.h"

namespace kvtool {
namespace {

struct ExifCode {
    int32_t code;
    const char* name;
    const char* meaning;
};

const ExifCode kExifCodes[] = {
    {KV_EXIF_NO_ORIENTATION, "ExifNoOrientation", "IFD0 holds no SHORT Orientation entry"},
    {KV_EXIF_FILE_ERROR, "ExifFileError", "the file cannot be opened or read"},
    {KV_EXIF_NOT_JPEG, "ExifNotJpeg", "not a JPEG file (no FF D8 at the start)"},
    {KV_EXIF_NOT_FOUND, "ExifNotFound", "no EXIF APP1 segment in the first 32768 bytes"},
    {KV_EXIF_BAD_BYTE_ORDER, "ExifBadByteOrder", "the TIFF byte-order mark is neither II nor MM"},
    {KV_EXIF_BAD_LAYOUT, "ExifBadLayout", "the EXIF segment or IFD0 lies outside the bytes read"},
};

}  // namespace

int RunOrientation(const Library& dll, const Args& files) {
    if (files.empty()) return Usage();
    decltype(&KVJpegOrientationW) orientation;
    if (!dll.Bind("KVJpegOrientationW", orientation)) return 1;

    int status = 0;
    for (const auto& file : files) {
        const int32_t result = orientation(file.c_str());
        if (result >= 0) {
            std::printf("%ls: %ld\n", file.c_str(), static_cast<long>(result));
            continue;
        }
        status = 1;
        const ExifCode* known = nullptr;
        for (const auto& c : kExifCodes) {
            if (c.code == result) known = &c;
        }
        if (known) {
            std::fprintf(stderr, "kvtool: %ls: %s (%ld): %s\n", file.c_str(), known->name,
                         static_cast<long>(result), known->meaning);
        } else {
            std::fprintf(stderr, "kvtool: %ls: unknown code %ld\n", file.c_str(), static_cast<long>(result));
        }
    }
    std::fflush(stdout);
    return status;
}

}  // namespace kvtool
