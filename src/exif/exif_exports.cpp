// KVJpegOrientationW: the file side of the EXIF reader. One open, one read of
// at most 32768 bytes into a window of this call, one close; the parse works
// on what that single read delivered.
#include <windows.h>

#include "exif/exif_reader.h"
#include "kavrolin.h"
#include "support/unique_any.h"

namespace {

constexpr DWORD kWindowSize = 32768;
// Readers, writers and deleters elsewhere are never locked out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

extern "C" int32_t KVAPI KVJpegOrientationW(const KVWCHAR* path) noexcept {
    const kv::UniqueFile file(
        ::CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return KV_EXIF_FILE_ERROR;

    uint8_t window[kWindowSize];
    DWORD got = 0;
    // Never a second read: a longer file is judged by its first 32768 bytes.
    if (!::ReadFile(file.get(), window, kWindowSize, &got, nullptr)) return KV_EXIF_FILE_ERROR;

    return kv::ParseJpeg({window, got});
}
