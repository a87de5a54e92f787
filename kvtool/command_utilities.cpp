#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

#include <kavrolin.h>

#include "commands.h"
#include "file_io.h"

namespace kvtool {
namespace {

// A byte value written in decimal or with 0x in hex: 0..255, nothing after it.
bool ParseByte(const std::wstring& text, uint8_t& byte) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 0);
    if (*end != L'\0' || value > 255 || text[0] == L'-') return false;
    byte = static_cast<uint8_t>(value);
    return true;
}

int StepBytes(const Library& dll, const Args& values, const char* export_name) {
    if (values.empty()) return Usage();
    decltype(&KVIncrement32) step;  // both steps share the signature
    if (!dll.Bind(export_name, step)) return 1;
    int status = 0;
    for (const auto& text : values) {
        uint8_t byte = 0;
        if (!ParseByte(text, byte)) {
            std::fprintf(stderr, "kvtool: %ls is not a byte value (0..255 or 0x00..0xFF)\n", text.c_str());
            status = 1;
            continue;
        }
        const unsigned before = byte;
        step(&byte);
        std::printf("%u -> %u\n", before, static_cast<unsigned>(byte));
    }
    std::fflush(stdout);
    return status;
}

}  // namespace

int RunIncrement(const Library& dll, const Args& values) { return StepBytes(dll, values, "KVIncrement32"); }

int RunDecrement(const Library& dll, const Args& values) { return StepBytes(dll, values, "KVDecrement32"); }

int RunPad(const Library& dll, const Args& args) {
    if (args.size() > 2) return Usage();
    decltype(&KVPadCharsToW) pad;
    if (!dll.Bind("KVPadCharsToW", pad)) return 1;
    std::vector<uint8_t> bytes;
    if (!ReadAll(args.empty() ? L"-" : args[0], bytes)) return 1;
    if (bytes.size() > kMaxLength / sizeof(KVWCHAR)) {
        std::fprintf(stderr, "kvtool: the input is too large to widen in one call\n");
        return 1;
    }
    std::vector<KVWCHAR> chars(bytes.size());
    if (!bytes.empty()) pad(chars.data(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    return WriteAll(args.size() > 1 ? args[1] : L"-", chars.data(), chars.size() * sizeof(KVWCHAR)) ? 0 : 1;
}

}  // namespace kvtool
