// One table of cases through the DLLs of this build, one answer a line:
// every export's cases (tests/frame/export_cases.tsv), codec vectors and
// bounds, EXIF layouts and sample files, probes on Wine's own automation
// objects, the byte utilities. Built in the x86 and the x64 tree; the x64
// tree's cross_build_answers test runs both and compares, so the two builds
// give the same answers on the same inputs.
#include <windows.h>
#include <oaidl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "codec/codec_api.h"
#include "exif/exif_cases.h"
#include "kavrolin.h"
#include "support/com_apartment.h"
#include "utils/byte_utility_cases.h"
#include "support/create_object.h"
#include "harness/crash_filter.h"
#include "harness/dll_under_test.h"
#include "harness/test_support.h"
#include "kv_export_cases.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Long answers are shown by length and FNV-1a hash.
uint32_t Fnv(const void* data, size_t n) {
    // The hash takes bytes in memory order, xor before multiply, and the unsigned product wraps
    // modulo 2^32 in both builds. With no bytes it stays at the starting value, so an empty answer
    // shows as 0:811c9dc5.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 16777619u;
    return h;
}

// A negative n is an answer in its own right and is printed as the bare number. Otherwise the hash
// covers n elements, not n bytes, so the narrow and the wide form of one text show the same length
// but different hashes.
template <typename Char>
std::string Show(const Char* data, int32_t n) {
    // This must come before the hash: a negative count cast to size_t would become a huge length
    // and run far past the buffer.
    if (n < 0) return std::to_string(n);
    char line[64];
    std::snprintf(line, sizeof line, "%d:%08x", static_cast<int>(n),
                  static_cast<unsigned>(Fnv(data, static_cast<size_t>(n) * sizeof(Char))));
    return line;
}

// Raised by Fail and SayCase and turned into the exit status by main. An error code returned by an
// export is an ordinary answer and does not count here.
int g_failures = 0;

void Answer(const std::string& name, const std::string& value) {
    std::printf("%s = %s\n", name.c_str(), value.c_str());
}

// An answer that also fails the run: something the table needs is missing.
void Fail(const std::string& name, const std::string& value) {
    Answer(name, value);
    ++g_failures;
}

// A linear congruential generator on 32-bit unsigned arithmetic, so a seed gives the same bytes in
// either build. The state moves on before each byte, and the top eight bits are used because the
// low bits of such a generator repeat quickly. Seed 1 steps to 0x41C67EA6, so Random(7, 1) begins
// with 0x41.
Bytes Random(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    return b;
}

// Each input is encoded, decoded, compressed and uncompressed in turn, every step working on what
// the one before left in the buffers. A step with a negative result ends that input, since its
// result is the next step's length.
void Codec() {
    const auto& api = kvtest::Codec();
    if (!api.complete()) {
        Fail("codec", "KavrolinMisc.dll or an export missing");
        return;
    }
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    // Lengths around the eight-byte rounds of the 64-bit coder paths, zero
    // runs (14-bit groups), and every byte value.
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"empty", {}},
        {"test", {'t', 'e', 's', 't'}},
        {"random7", Random(7, 1)},
        {"random8", Random(8, 2)},
        {"random9", Random(9, 3)},
        {"random16", Random(16, 4)},
        {"random17", Random(17, 5)},
        {"random4099", Random(4099, 6)},
        {"zeros333", Bytes(333, 0)},
        {"ones1000", Bytes(1000, 0xFF)},
        {"all256", all},
        {"mixed", [] {
             // 1001 bytes in all: the text passes from random data into a zero run and out again,
             // so the group size changes in mid-stream.
             Bytes b = Random(500, 7);
             b.insert(b.end(), 200, 0);
             const Bytes tail = Random(301, 8);
             b.insert(b.end(), tail.begin(), tail.end());
             return b;
         }()},
    };
    for (const auto& [name, data] : inputs) {
        const std::string k = "base91 " + name;
        const auto n = static_cast<uint32_t>(data.size());
        const int32_t bound = api.encodeBound(n);
        Answer(k + " encode bound", std::to_string(bound));
        // The spare element keeps data() a real pointer even when the bound is 0. The calls are
        // still told only the bound.
        std::vector<char> text(static_cast<size_t>(bound) + 1);
        std::vector<KVWCHAR> wide(static_cast<size_t>(bound) + 1);
        const int32_t chars = api.encode(text.data(), bound, data.data(), n);
        Answer(k + " encode", Show(text.data(), chars));
        Answer(k + " encodeW", Show(wide.data(), api.encodeW(wide.data(), bound, data.data(), n)));
        // A negative count cannot serve as a text length, so the decoding and the zlib answers of
        // this input are left out as well.
        if (chars < 0) continue;
        // This writes into the same buffer that the decode calls below read, so whatever a refused
        // call leaves there shows in their answers too. If chars is 0, the room passed is -1.
        Answer(k + " encode one short", std::to_string(api.encode(text.data(), chars - 1, data.data(), n)));
        const int32_t dbound = api.decodeBound(static_cast<uint32_t>(chars));
        Answer(k + " decode bound", std::to_string(dbound));
        // The decoding bound may be below the bytes a text holds: room for both.
        Bytes back(std::max<size_t>(static_cast<size_t>(dbound), data.size()) + 1);
        Answer(k + " decode", Show(back.data(), api.decode(back.data(), dbound, text.data(), static_cast<uint32_t>(chars))));
        // The wide text comes from encodeW above but its length from the narrow encode, so this
        // answer relies on both having produced the same number of characters.
        Answer(k + " decodeW", Show(back.data(), api.decodeW(back.data(), dbound, wide.data(), static_cast<uint32_t>(chars))));
        // Room for one byte less than the original data: 3 for the four bytes of "test", and -1
        // for the empty input.
        Answer(k + " decode one short", std::to_string(api.decode(back.data(), static_cast<int32_t>(n) - 1, text.data(),
                                                                  static_cast<uint32_t>(chars))));

        const uint32_t zbound = api.compressBound(n);
        Answer("zlib " + name + " bound", std::to_string(zbound));
        Bytes stream(zbound);
        const int32_t packed = api.compress(stream.data(), zbound, data.data(), n);
        Answer("zlib " + name + " compress", Show(stream.data(), packed));
        if (packed < 0) continue;
        Bytes plain(data.size() + 1);
        const auto cap = static_cast<uint32_t>(data.size());
        Answer("zlib " + name + " uncompress",
               Show(plain.data(), api.uncompress(plain.data(), cap, stream.data(), static_cast<uint32_t>(packed))));
        // Withholds the last byte of the stream. The guard means the shortened length is still at
        // least 2.
        if (packed > 2) {
            Answer("zlib " + name + " cut stream",
                   std::to_string(api.uncompress(plain.data(), cap, stream.data(), static_cast<uint32_t>(packed) - 1)));
        }
        // The room is unsigned here: for the empty input cap - 1 would wrap to 0xFFFFFFFF and
        // announce four gigabytes that the buffer does not have.
        if (cap > 0) {
            Answer("zlib " + name + " one short",
                   std::to_string(api.uncompress(plain.data(), cap - 1, stream.data(), static_cast<uint32_t>(packed))));
        }
    }
    // Sources and destinations at every offset from an 8-byte boundary: the
    // 64-bit rounds load eight bytes at a time from wherever the caller's
    // buffer starts. Each answer must be the aligned one.
    {
        const Bytes data = Random(1000, 9);
        // 1000 bytes need at most 2 * (8000 / 13) + 2 = 1232 characters, so 1300 is enough. The 8
        // extra elements make room for the largest shift, 7.
        std::vector<char> aligned(1300), text(1300 + 8);
        std::vector<uint8_t> source(1000 + 8), back(1100 + 8);
        const int32_t want = api.encode(aligned.data(), 1300, data.data(), 1000);
        for (size_t offset = 0; offset < 8; ++offset) {
            std::copy(data.begin(), data.end(), source.begin() + offset);
            const int32_t chars = api.encode(text.data() + offset, 1300, source.data() + offset, 1000);
            // The lengths are compared first, so the contents are looked at only when both calls
            // wrote the same count.
            const bool same_text = chars == want && std::equal(aligned.begin(), aligned.begin() + want,
                                                               text.begin() + offset);
            const int32_t bytes = api.decode(back.data() + offset, 1100, text.data() + offset,
                                             static_cast<uint32_t>(chars));
            const bool same_bytes = bytes == 1000 && std::equal(data.begin(), data.end(), back.begin() + offset);
            const std::string name = "base91 at offset " + std::to_string(offset);
            // The aligned call in this same process is the reference, so a difference fails this
            // run by itself, without waiting for the comparison of the two builds.
            if (same_text && same_bytes) {
                Answer(name, "aligned answers");
            } else {
                Fail(name, "differs");
            }
        }
    }
    // Bounds at the ends of their ranges, where the arithmetic's width shows.
    for (const uint32_t n : {0u, 1u, 13u, 14u, 65535u, 0x10000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        // No buffer is involved, only the arithmetic, so lengths near 4 GB can be asked for in the
        // x86 build as well.
        const std::string k = " of " + std::to_string(n);
        Answer("base91 encode bound" + k, std::to_string(api.encodeBound(n)));
        Answer("base91 decode bound" + k, std::to_string(api.decodeBound(n)));
        Answer("zlib bound" + k, std::to_string(api.compressBound(n)));
    }
    // The header's worst-case rooms, which every language binding mirrors (the
    // Pascal host's answers are compared with these): its examples and both
    // ends of each saturation.
    for (const uint32_t n : {0u, 1u, 3u, 13u, 33u, 1413u, 1744830460u, 1744830461u, 2454267021u, 2454267022u,
                             0xFFFFFFFFu}) {
        const std::string k = " of " + std::to_string(n);
        Answer("base91 encode max" + k, std::to_string(KV_BASE91_ENCODE_MAX(n)));
        Answer("base91 decode max" + k, std::to_string(KV_BASE91_DECODE_MAX(n)));
    }
    // Texts that are not basE91: a byte outside the alphabet, a lone character.
    const std::pair<const char*, std::string> bad[] = {
        {"quote", "fPN\"d"}, {"space", "ab cd"}, {"high bytes", "\x80\x81"}, {"one char", "A"}, {"tildes", "~~~~"}};
    for (const auto& [name, text] : bad) {
        // The longest of these texts has five characters, which hold fewer than 16 bytes. The
        // array needs no initial value, as Show reads only the bytes the call reports.
        uint8_t out[16];
        Answer(std::string("base91 decode ") + name,
               Show(out, api.decode(out, sizeof out, text.data(), static_cast<uint32_t>(text.size()))));
    }
}

using OrientationFn = int32_t(WINAPI*)(const wchar_t*);
using ProbeFn = int32_t(WINAPI*)(IDispatch*, const char*);
using ByteFn = void(WINAPI*)(uint8_t*);
using PadFn = void(WINAPI*)(KVWCHAR*, const uint8_t*, uint32_t);

const wchar_t* const kDlls[] = {kvtest::kMiscDll, kvtest::kReenterDll};

// Compares the pointer, not the characters. That works for the entries of kDlls; an equal name
// stored elsewhere would come out as "Reenter".
std::string DllName(const wchar_t* dll) { return dll == kvtest::kMiscDll ? "Misc" : "Reenter"; }

void Exif() {
    const kvtest::ScratchDir dir(L"kv-answers");
    std::vector<std::pair<std::string, std::wstring>> files;
    for (const char* sample : {"no-exif.jpg", "no-orientation-le.jpg", "orientation-only-in-ifd1.jpg",
                               "orientation3-be-thumbnail.jpg", "orientation6-le.jpg", "orientation8-be.jpg"}) {
        files.emplace_back(std::string("file ") + sample, std::wstring(KV_EXIF_DATA_DIR L"\\") +
                                                             std::wstring(sample, sample + std::strlen(sample)));
    }
    files.emplace_back("missing file", L"Z:\\no\\such\\dir\\photo.jpg");
    for (const wchar_t* dll : kDlls) {
        kvtest::Library lib(dll);
        const auto read = lib.proc<OrientationFn>("KVJpegOrientationW");
        if (!read) {
            Fail("exif " + DllName(dll), "KVJpegOrientationW missing");
            // Goes on to the other DLL, so its answers are still printed.
            continue;
        }
        for (const auto& c : kvtest::exif::LayoutCases()) {
            // Every layout is written under the same name, so each must be read before the next is
            // written. The path stays out of the answer's name, because the scratch directory may
            // differ between runs.
            const std::wstring path = dir.Write(L"layout.jpg", c.bytes);
            Answer("exif " + DllName(dll) + " " + c.name, std::to_string(read(path.c_str())));
        }
        for (const auto& [name, file] : files) Answer("exif " + DllName(dll) + " " + name, std::to_string(read(file.c_str())));
    }
}

void Probes() {
    struct Object {
        const wchar_t* progid;
        std::vector<const char*> names;
    };
    // Names in another case, an empty name and unknown names stand among the real ones, and
    // methods among the properties.
    const Object objects[] = {
        {L"Scripting.Dictionary", {"Count", "CompareMode", "Item", "Key", "Keys", "HashVal", "count", "", "nosuch"}},
        {L"VBScript.RegExp", {"Pattern", "Global", "IgnoreCase", "Multiline", "Test", "Execute", "pattern"}},
        {L"Msxml2.DOMDocument.3.0", {"documentElement", "async", "xml", "readyState", "parseError", "url",
                                     "validateOnParse", "nodeName", "load"}},
    };
    // Declared ahead of the loops so that it outlives every object made in them: COM has to be up
    // before the first is created and until the last is released.
    const kv::ComApartment apartment;
    for (const wchar_t* dll : kDlls) {
        kvtest::Library lib(dll);
        const auto probe = lib.proc<ProbeFn>("KVTestPropertyAvailable");
        if (!probe) {
            Fail("probe " + DllName(dll), "KVTestPropertyAvailable missing");
            continue;
        }
        Answer("probe " + DllName(dll) + " null object", std::to_string(probe(nullptr, "Count")));
        for (const Object& o : objects) {
            const std::string progid(o.progid, o.progid + std::wcslen(o.progid));
            // A fresh object for each DLL. It is declared after lib, so it is released while the
            // library object still exists.
            kv::ComPtr<IDispatch> object;
            if (FAILED(kv::CreateByProgId(o.progid, object))) {
                Fail("probe " + progid, "cannot be made");
                continue;
            }
            for (const char* name : o.names) {
                // The quotes keep the empty name visible in the line.
                Answer("probe " + DllName(dll) + " " + progid + " '" + name + "'",
                       std::to_string(probe(object.get(), name)));
            }
        }
    }
}

// Failures are recognised by the text " FAILED: " in the line, so the wording of the case runner's
// report and this search must change together.
void SayCase(void*, const char* line) {
    std::printf("%s\n", line);
    if (std::strstr(line, " FAILED: ")) ++g_failures;
}

// Every export's cases through each DLL, by the addresses GetProcAddress gives.
void ExportCases() {
    for (const wchar_t* dll : kDlls) {
        kvtest::Library lib(dll);
        kv_case_exports e;
        // The table is cleared before the lookups fill it, so no entry is left uninitialised if a
        // DLL's list does not set it.
        kv_case_exports_clear(&e);
// The export lists expand this once for each type and name; #name makes the string to look up. It
// refers to the local lib, so it is defined and undefined inside the loop.
#define FOUND(type, name) lib.proc<type>(#name)
        const bool misc = dll == kvtest::kMiscDll;
        if (misc) {
            KV_CASE_EXPORTS_KavrolinMisc(&e, FOUND);
        } else {
            KV_CASE_EXPORTS_KavrolinReenter(&e, FOUND);
        }
#undef FOUND
        kv_case_run run;
        kv_case_init(&run, misc ? "Misc" : "Reenter", SayCase, nullptr, 1);
        // The mask must name the DLL that e was filled from. The count in run is not read here:
        // failures reach the exit status through SayCase.
        kv_run_export_cases(&e, misc ? KV_CASE_MISC : KV_CASE_REENTER, &run);
    }
}

void Utilities() {
    for (const wchar_t* dll : kDlls) {
        kvtest::Library lib(dll);
        const auto inc = lib.proc<ByteFn>("KVIncrement32");
        const auto dec = lib.proc<ByteFn>("KVDecrement32");
        const auto pad = lib.proc<PadFn>("KVPadCharsToW");
        if (!inc || !dec || !pad) {
            Fail("utilities " + DllName(dll), "an export missing");
            continue;
        }
        for (const kv_step_case& c : kv_step_cases) {
            // Both exports change the bytes in place, so each gets its own copy of the starting
            // value.
            uint8_t up[4], down[4];
            std::memcpy(up, c.before, sizeof up);
            std::memcpy(down, c.before, sizeof down);
            inc(up);
            dec(down);
            Answer("bytes " + DllName(dll) + " " + c.name, Show(up, 4) + " " + Show(down, 4));
        }
        for (const kv_pad_case& c : kv_pad_cases) {
            // The whole array is shown, not just the first count elements, so a write past the
            // count changes the hash. Elements beyond the five listed here would start as zero if
            // KV_PAD_ROOM grew.
            KVWCHAR out[KV_PAD_ROOM] = {KV_PAD_UNTOUCHED, KV_PAD_UNTOUCHED, KV_PAD_UNTOUCHED, KV_PAD_UNTOUCHED,
                                        KV_PAD_UNTOUCHED};
            pad(out, c.source, c.count);
            Answer("pad " + DllName(dll) + " " + c.name, Show(out, KV_PAD_ROOM));
        }
    }
}

}  // namespace

// The order of the calls is the order of the lines, so it must be the same in both builds. The
// exit status tells only whether something was missing or failed, not whether the builds agree.
int main() {
    kv_install_crash_filter();
    // Without buffering, every line printed before a crash has already left the process, so the
    // last one shows how far the run got.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ExportCases();
    Codec();
    Exif();
    Probes();
    Utilities();
    return g_failures == 0 ? 0 : 1;
}
