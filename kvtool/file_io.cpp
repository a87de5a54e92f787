#include "file_io.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kvtool {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsStdStream(const std::wstring& name) { return name.empty() || name == L"-"; }

const wchar_t* Shown(const std::wstring& name, const wchar_t* stream) {
    return IsStdStream(name) ? stream : name.c_str();
}

// The standard stream, switched to binary mode, or the named file opened in
// `mode` and held by `owned`; null after printing why the file did not open.
FILE* Open(const std::wstring& name, FILE* std_stream, const wchar_t* mode, const char* verb, File& owned) {
    if (IsStdStream(name)) {
        _setmode(_fileno(std_stream), _O_BINARY);
        return std_stream;
    }
    owned.reset(_wfopen(name.c_str(), mode));
    if (!owned) std::fprintf(stderr, "kvtool: cannot %s %ls: %s\n", verb, name.c_str(), std::strerror(errno));
    return owned.get();
}

}  // namespace

bool ReadAll(const std::wstring& name, std::vector<uint8_t>& bytes) {
    File owned;
    FILE* in = Open(name, stdin, L"rb", "open", owned);
    if (!in) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        if (bytes.size() + got > kMaxLength) {
            std::fprintf(stderr, "kvtool: %ls is larger than 2 GiB\n", Shown(name, L"stdin"));
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(in)) {
        std::fprintf(stderr, "kvtool: cannot read %ls\n", Shown(name, L"stdin"));
        return false;
    }
    return true;
}

bool WriteAll(const std::wstring& name, const void* data, size_t size) {
    File owned;
    FILE* out = Open(name, stdout, L"wb", "create", owned);
    if (!out) return false;
    const bool ok = std::fwrite(data, 1, size, out) == size && std::fflush(out) == 0;
    // fclose reports errors of the last buffered write too.
    const bool closed = owned ? std::fclose(owned.release()) == 0 : true;
    if (!ok || !closed) {
        std::fprintf(stderr, "kvtool: cannot write %ls\n", Shown(name, L"stdout"));
        return false;
    }
    return true;
}

}  // namespace kvtool
