#include <cstdint>

#include <kavrolin.h>

#include "commands.h"
#include "file_io.h"
#include "numbers.h"

namespace kvtool {
namespace {

// The values were checked before the DLL was loaded (a wrong one is a usage
// error): every one is stepped here.
int StepBytes(const Library& dll, const Args& values, const char* export_name) {
    decltype(&KVIncrement32) step;  // both steps share the signature
    if (!dll.Bind(export_name, step)) return kExitError;
    std::wstring out;
    for (const auto& text : values) {
        uint8_t byte = 0;
        ParseByte(text, byte);
        const unsigned before = byte;
        step(&byte);
        out += std::to_wstring(before) + L" -> " + std::to_wstring(byte) + L"\n";
    }
    PrintOut(out);
    return kExitDone;
}

}  // namespace

int RunIncrement(const Library& dll, const Args& values, const Options&) {
    return StepBytes(dll, values, "KVIncrement32");
}

int RunDecrement(const Library& dll, const Args& values, const Options&) {
    return StepBytes(dll, values, "KVDecrement32");
}

// Widening is byte by byte, so the data goes through in pieces: any size,
// in two small blocks, the output as it comes.
int RunPad(const Library& dll, const Args& args, const Options&) {
    decltype(&KVPadCharsToW) pad;
    if (!dll.Bind("KVPadCharsToW", pad)) return kExitError;
    const std::wstring out_name = args.size() > 1 ? args[1] : L"-";
    Stream in, out;
    if (!in.OpenInput(args.empty() ? L"-" : args[0])) return kExitError;
    if (in.Is(out_name)) return Fail(L"pad writes OUT as it reads IN: they cannot be the same file");
    if (!out.OpenOutput(out_name)) return kExitError;
    constexpr size_t kPiece = 1 << 20;
    Buffer bytes, chars;
    if (!AllocateOrSay(bytes, kPiece, L"a piece of input") ||
        !AllocateOrSay(chars, sizeof(KVWCHAR) * kPiece, L"a piece of output")) {
        return kExitError;
    }
    for (;;) {
        size_t got = 0;
        if (!in.Read(bytes.data(), kPiece, got)) return kExitError;
        if (got == 0) return kExitDone;
        pad(reinterpret_cast<KVWCHAR*>(chars.data()), bytes.data(), static_cast<uint32_t>(got));
        if (!out.Write(chars.data(), sizeof(KVWCHAR) * got)) return kExitError;
    }
}

}  // namespace kvtool
