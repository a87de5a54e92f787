// Writes the crafted layouts of the EXIF tests into a directory, one file
// each, as the fuzzer's seeds.
#include <cstdio>
#include <string>

#include "exif/exif_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const auto cases = kvtest::exif::LayoutCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/layout" + std::to_string(i) + ".jpg";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        const auto& bytes = cases[i].bytes;
        const bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
        if (std::fclose(f) != 0 || !ok) return 1;
    }
    return 0;
}
