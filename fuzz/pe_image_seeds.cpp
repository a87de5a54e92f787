// Writes the PE images of the reader's tests into a directory, one file
// each, as the fuzzer's seeds: good DLLs of both architectures, every
// damaged variant, a DLL with a CodeView record and the headers with fewer
// directories than declared.
#include <cstdio>
#include <string>
#include <vector>

#include "support/pe_fixtures.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int i = 0;
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        if (!WriteFile(dir + "/good" + std::to_string(machine) + ".dll",
                       kvtest::pe::BuildDll(machine, {"KVIncrement32", "KVDecrement32", "KVPadCharsToW"}))) {
            return 1;
        }
        for (const auto& c : kvtest::pe::DamagedDlls(machine)) {
            if (!WriteFile(dir + "/damaged" + std::to_string(i++) + ".dll", c.image)) return 1;
        }
        for (const auto& c : kvtest::pe::DamagedImports(machine)) {
            if (!WriteFile(dir + "/damaged" + std::to_string(i++) + ".dll", c.image)) return 1;
        }
        for (const auto& c : kvtest::pe::DamagedDebugDirectories(machine)) {
            if (!WriteFile(dir + "/damaged" + std::to_string(i++) + ".dll", c.image)) return 1;
        }
        static const uint8_t kGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        if (!WriteFile(dir + "/codeview" + std::to_string(machine) + ".dll",
                       kvtest::pe::WithCodeView(machine, kvtest::pe::BuildDll(machine, {"KVAlpha"}), kGuid, 1,
                                                "KavrolinMisc.pdb")
                           .image)) {
            return 1;
        }
        if (!WriteFile(dir + "/directories" + std::to_string(machine) + ".dll",
                       kvtest::pe::FewerDirectoriesThanDeclared(machine))) {
            return 1;
        }
    }
    return 0;
}
