#include <cstdint>

#include <kavrolin.h>

#include "commands.h"

namespace kvtool {
namespace {

struct ExifCode {
    int32_t code;
    const wchar_t* name;
    const wchar_t* meaning;
};

const ExifCode kExifCodes[] = {
    {KV_EXIF_NO_ORIENTATION, L"ExifNoOrientation", L"IFD0 holds no SHORT Orientation entry"},
    {KV_EXIF_FILE_ERROR, L"ExifFileError", L"the file cannot be opened or read"},
    {KV_EXIF_NOT_JPEG, L"ExifNotJpeg", L"not a JPEG file (no FF D8 at the start)"},
    {KV_EXIF_NOT_FOUND, L"ExifNotFound", L"no EXIF APP1 segment in the first 32768 bytes"},
    {KV_EXIF_BAD_BYTE_ORDER, L"ExifBadByteOrder", L"the TIFF byte-order mark is neither II nor MM"},
    {KV_EXIF_BAD_LAYOUT, L"ExifBadLayout", L"the EXIF segment or IFD0 lies outside the bytes read"},
};

std::wstring Describe(int32_t result) {
    for (const auto& c : kExifCodes) {
        if (c.code == result) return std::wstring(c.name) + L" (" + std::to_wstring(result) + L"): " + c.meaning;
    }
    return L"unknown code " + std::to_wstring(result);
}

}  // namespace

// A value is a yes; a JPEG whose IFD0 has no orientation is a no (stdout,
// status 1); every other code says the file could not be read as a JPEG
// with EXIF data (stderr, status 2).
int RunOrientation(const Library& dll, const Args& files, const Options&) {
    decltype(&KVJpegOrientationW) orientation;
    if (!dll.Bind("KVJpegOrientationW", orientation)) return kExitError;

    int status = kExitDone;
    for (const auto& file : files) {
        const int32_t result = orientation(file.c_str());
        if (result >= 0) {
            PrintOut(file + L": " + std::to_wstring(result) + L"\n");
        } else if (result == KV_EXIF_NO_ORIENTATION) {
            PrintOut(file + L": no orientation\n");
            status = Worse(status, kExitNo);
        } else {
            Fail(file + L": " + Describe(result));
            status = kExitError;
        }
    }
    return status;
}

}  // namespace kvtool
