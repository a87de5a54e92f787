#pragma once
// PE images built in code: a small DLL as a linker lays it out in a file
// (one section holding the export table), and the damaged variants that a
// reader of untrusted files must answer without reading outside the bytes.
// Shared by the native reader tests, the fuzzer's seeds and kvtool's tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest::pe {

constexpr uint16_t kMachineX86 = 0x014C;
constexpr uint16_t kMachineX64 = 0x8664;

// Where the fields sit in a BuildDll image.
constexpr uint32_t kNtAt = 0x40;                       // e_lfanew
constexpr uint32_t kFileHeaderAt = kNtAt + 4;          // after "PE\0\0"
constexpr uint32_t kOptionalAt = kFileHeaderAt + 20;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionRva = 0x1000;               // the one section, .edata
constexpr uint32_t kSectionFileAt = 0x200;             // its stored bytes
constexpr uint32_t kExportsAt = kSectionFileAt;        // the export directory opens the section
constexpr uint32_t kNumberOfNamesAt = kExportsAt + 24;
constexpr uint32_t kAddressOfNamesAt = kExportsAt + 32;
constexpr uint32_t kNumberOfSectionsAt = kFileHeaderAt + 2;
constexpr uint32_t kTimeDateStampAt = kFileHeaderAt + 4;
constexpr uint32_t kSizeOfOptionalHeaderAt = kFileHeaderAt + 16;
constexpr uint32_t kSizeOfHeadersAt = kOptionalAt + 60;
constexpr uint32_t kSectionHeaderSize = 40;
// Fields of a section header, from its start.
constexpr uint32_t kVirtualSizeField = 8, kVirtualAddressField = 12;
constexpr uint32_t kSizeOfRawDataField = 16, kPointerToRawDataField = 20;

inline uint32_t OptionalFixedSize(uint16_t machine) { return machine == kMachineX64 ? 112 : 96; }
inline uint32_t DirectoriesAt(uint16_t machine) { return kOptionalAt + OptionalFixedSize(machine); }
inline uint32_t SectionTableAt(uint16_t machine) { return DirectoriesAt(machine) + 16 * 8; }
inline uint32_t DebugDirectoryAt(uint16_t machine) { return DirectoriesAt(machine) + 6 * 8; }  // data directory 6

inline void Put16(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

inline uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// A DLL file exporting `names` (in that order, each at one RVA of code that
// is never run): DOS header, PE signature, file and optional header with 16
// data directories, one section .edata holding the export directory, the
// three arrays, the DLL's own name and the export names.
inline std::vector<uint8_t> BuildDll(uint16_t machine, const std::vector<std::string>& names,
                                     const std::string& dll_name = "hostile.dll") {
    const uint32_t n = static_cast<uint32_t>(names.size());
    const uint32_t functions = kSectionRva + 40, name_rvas = functions + 4 * n, ordinals = name_rvas + 4 * n;
    uint32_t strings = ordinals + 2 * n;
    std::vector<uint8_t> section(strings - kSectionRva);
    std::vector<uint32_t> name_at;
    const uint32_t dll_name_at = strings;
    for (const auto* s : {&dll_name}) {
        section.insert(section.end(), s->begin(), s->end());
        section.push_back(0);
    }
    for (const auto& name : names) {
        name_at.push_back(kSectionRva + static_cast<uint32_t>(section.size()));
        section.insert(section.end(), name.begin(), name.end());
        section.push_back(0);
    }
    const uint32_t virtual_size = static_cast<uint32_t>(section.size());
    section.resize(AlignUp(virtual_size, kFileAlignment));
    // Export directory: Name, Base 1, NumberOfFunctions, NumberOfNames and
    // the RVAs of the function, name and ordinal arrays.
    Put32(section, 12, dll_name_at);
    Put32(section, 16, 1);
    Put32(section, 20, n);
    Put32(section, 24, n);
    Put32(section, 28, functions);
    Put32(section, 32, name_rvas);
    Put32(section, 36, ordinals);
    for (uint32_t i = 0; i < n; ++i) {
        Put32(section, functions - kSectionRva + 4 * i, kSectionRva + virtual_size);  // past the directory: not a forwarder
        Put32(section, name_rvas - kSectionRva + 4 * i, name_at[i]);
        Put16(section, ordinals - kSectionRva + 2 * i, i);
    }

    std::vector<uint8_t> image(kSectionFileAt);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kNtAt);
    std::memcpy(&image[kNtAt], "PE\0\0", 4);
    const bool x64 = machine == kMachineX64;
    // File header: Machine, NumberOfSections 1, SizeOfOptionalHeader,
    // Characteristics DLL | EXECUTABLE_IMAGE | (32BIT_MACHINE or LARGE_ADDRESS_AWARE).
    Put16(image, kFileHeaderAt, machine);
    Put16(image, kFileHeaderAt + 2, 1);
    Put16(image, kFileHeaderAt + 16, OptionalFixedSize(machine) + 16 * 8);
    Put16(image, kFileHeaderAt + 18, 0x2000 | 0x0002 | (x64 ? 0x0020 : 0x0100));
    // Optional header: magic, alignments, subsystem version 6.0, SizeOfImage,
    // SizeOfHeaders, Subsystem GUI, 16 data directories.
    Put16(image, kOptionalAt, x64 ? 0x20B : 0x10B);
    if (x64) {
        Put32(image, kOptionalAt + 24, 0x80000000u);  // ImageBase, low half
        Put32(image, kOptionalAt + 28, 0x1);          // ImageBase, high half
    } else {
        Put32(image, kOptionalAt + 28, 0x10000000u);  // ImageBase
    }
    Put32(image, kOptionalAt + 32, kSectionAlignment);
    Put32(image, kOptionalAt + 36, kFileAlignment);
    Put16(image, kOptionalAt + 48, 6);
    Put32(image, kOptionalAt + 56, kSectionRva + AlignUp(virtual_size, kSectionAlignment));
    Put32(image, kOptionalAt + 60, kSectionFileAt);
    Put16(image, kOptionalAt + 68, 2);
    Put32(image, kOptionalAt + OptionalFixedSize(machine) - 4, 16);
    // Data directory 0, the export table.
    Put32(image, DirectoriesAt(machine), kSectionRva);
    Put32(image, DirectoriesAt(machine) + 4, virtual_size);
    // Section header: ".edata", VirtualSize, VirtualAddress, SizeOfRawData,
    // PointerToRawData, Characteristics INITIALIZED_DATA | MEM_READ.
    const uint32_t s = SectionTableAt(machine);
    std::memcpy(&image[s], ".edata\0\0", 8);
    Put32(image, s + 8, virtual_size);
    Put32(image, s + 12, kSectionRva);
    Put32(image, s + 16, static_cast<uint32_t>(section.size()));
    Put32(image, s + 20, kSectionFileAt);
    Put32(image, s + 36, 0x40000040u);
    image.insert(image.end(), section.begin(), section.end());
    return image;
}

// The status a reader must give: the PeStatus names, kept as text so that
// this header needs no reader.
struct DamagedCase {
    const char* name;
    std::vector<uint8_t> image;
    const char* status;  // "NotPe", "BadHeaders" or "BadExports"
};

// Each class of damage that a reader trusting the fields would read past the
// bytes on, as a named fixture derived from one good DLL.
inline std::vector<DamagedCase> DamagedDlls(uint16_t machine) {
    const std::vector<uint8_t> good = BuildDll(machine, {"KVAlpha", "KVBeta", "KVGamma"});
    std::vector<DamagedCase> cases;
    const auto add = [&](const char* name, const char* status, auto patch) {
        std::vector<uint8_t> image = good;
        patch(image);
        cases.push_back({name, std::move(image), status});
    };
    // A name count that walks 8 GiB of name RVAs.
    add("NumberOfNames 0x7FFFFFFF", "BadExports", [](auto& b) { Put32(b, kNumberOfNamesAt, 0x7FFFFFFF); });
    // 4 * 0x40000000 is 0 in 32 bits: a wrapped size check passes it.
    add("NumberOfNames times 4 wraps", "BadExports", [](auto& b) { Put32(b, kNumberOfNamesAt, 0x40000000); });
    add("AddressOfNames outside the image", "BadExports", [](auto& b) { Put32(b, kAddressOfNamesAt, 0x7FFFF000); });
    // The array starts in the section but its last entry lies past the end.
    const uint32_t section_end = kSectionRva + Get32(good, SectionTableAt(machine) + 8);  // + VirtualSize
    add("AddressOfNames runs off the section", "BadExports", [section_end](auto& b) {
        Put32(b, kAddressOfNamesAt, section_end - 4);
        Put32(b, kNumberOfNamesAt, 2);
    });
    add("a name RVA outside the image", "BadExports", [](auto& b) {
        Put32(b, Get32(b, kAddressOfNamesAt) - kSectionRva + kSectionFileAt + 4, 0xFFFFFFF0u);
    });
    // The last name runs to the section's end with no NUL.
    add("the last name unterminated", "BadExports", [](auto& b) {
        const uint32_t last = Get32(b, Get32(b, kAddressOfNamesAt) - kSectionRva + kSectionFileAt + 8);
        for (size_t i = last - kSectionRva + kSectionFileAt; i < b.size(); ++i) b[i] = 'x';
    });
    add("export directory outside the image", "BadExports",
        [machine](auto& b) { Put32(b, DirectoriesAt(machine), 0xFFFFFFF0u); });
    // The directory's 40 bytes begin 8 bytes before the section's end.
    add("export directory cut by the section's end", "BadExports",
        [machine, section_end](auto& b) { Put32(b, DirectoriesAt(machine), section_end - 8); });
    // The section's stored bytes said to lie past the end of the file.
    add("PointerToRawData past the file", "BadExports",
        [machine](auto& b) { Put32(b, SectionTableAt(machine) + 20, 0xFFFFFE00u); });
    add("e_lfanew past the file", "NotPe", [](auto& b) { Put32(b, 0x3C, 0xFFFFFFFCu); });
    add("no PE signature", "NotPe", [](auto& b) { b[kNtAt] = 'N'; });
    add("NumberOfSections 0xFFFF", "BadHeaders", [](auto& b) { Put16(b, kFileHeaderAt + 2, 0xFFFF); });
    add("SizeOfOptionalHeader under the fixed part", "BadHeaders",
        [](auto& b) { Put16(b, kFileHeaderAt + 16, 90); });
    add("SizeOfOptionalHeader past the file", "BadHeaders", [](auto& b) { Put16(b, kFileHeaderAt + 16, 0xFFFF); });
    add("unknown optional header magic", "BadHeaders", [](auto& b) { Put16(b, kOptionalAt, 0x107); });
    add("cut inside the section table", "BadHeaders",
        [machine](auto& b) { b.resize(SectionTableAt(machine) + 20); });
    // The headers' last byte is the file's last: they read, and the section
    // they describe is missing. One byte fewer and the headers are cut.
    const uint32_t headers_end = SectionTableAt(machine) + kSectionHeaderSize;
    add("the file ends where the section table does", "BadExports",
        [headers_end](auto& b) { b.resize(headers_end); });
    add("cut one byte short of the section table's end", "BadHeaders",
        [headers_end](auto& b) { b.resize(headers_end - 1); });
    // An optional header of no bytes, at the end of the file: its magic
    // would be read past the end.
    add("SizeOfOptionalHeader 0 at the end of the file", "BadHeaders", [](auto& b) {
        Put16(b, kSizeOfOptionalHeaderAt, 0);
        b.resize(kOptionalAt);
    });

    // A copy of the name RVAs as the file's last 12 bytes, the section
    // grown to hold it, and NumberOfNames `count`: an array proved only in
    // part is read past the end.
    const auto names_end_the_file = [machine](std::vector<uint8_t>& b, uint32_t count) {
        const uint32_t s = SectionTableAt(machine);
        const uint32_t array = Get32(b, kAddressOfNamesAt) - kSectionRva + kSectionFileAt;
        const uint32_t copy_rva = kSectionRva + static_cast<uint32_t>(b.size()) - kSectionFileAt;
        const std::vector<uint8_t> rvas(b.begin() + array, b.begin() + array + 12);
        b.insert(b.end(), rvas.begin(), rvas.end());
        const uint32_t stored = static_cast<uint32_t>(b.size()) - kSectionFileAt;
        Put32(b, s + kVirtualSizeField, stored);
        Put32(b, s + kSizeOfRawDataField, stored);
        Put32(b, kAddressOfNamesAt, copy_rva);
        Put32(b, kNumberOfNamesAt, count);
    };
    add("NumberOfNames one past an array that ends the file", "BadExports",
        [names_end_the_file](auto& b) { names_end_the_file(b, 4); });
    // 4 * 0x40000003 is 12 in 32 bits: the array's size exactly.
    add("NumberOfNames times 4 wraps to the size of an array that ends the file", "BadExports",
        [names_end_the_file](auto& b) { names_end_the_file(b, 0x40000003); });

    // Where SizeOfHeaders says the headers run past the file, an RVA below
    // it is an offset into the headers, but only into the bytes held.
    add("SizeOfHeaders past the file, the export directory beyond its end", "BadExports", [machine](auto& b) {
        Put32(b, kSizeOfHeadersAt, 0x7FFFFFFF);
        Put32(b, DirectoriesAt(machine), static_cast<uint32_t>(b.size()) + 1);
    });
    add("SizeOfHeaders past the file, the export directory cut by its end", "BadExports", [machine](auto& b) {
        Put32(b, kSizeOfHeadersAt, 0x7FFFFFFF);
        Put32(b, DirectoriesAt(machine), static_cast<uint32_t>(b.size()) - 8);
    });
    // RVA 0x300 lies in the file (the section's padding) but neither in the
    // headers (0x200 bytes) nor in any section.
    add("export directory between the headers and the first section", "BadExports",
        [machine](auto& b) { Put32(b, DirectoriesAt(machine), 0x300); });
    // Past VirtualSize the file still has the section's padding, which no
    // RVA reaches.
    add("a name RVA past the section's stored bytes", "BadExports", [section_end](auto& b) {
        Put32(b, Get32(b, kAddressOfNamesAt) - kSectionRva + kSectionFileAt + 4, section_end);
    });
    // The section stores the export directory alone; the rest of it is
    // zeros in memory, whatever bytes the file has after it.
    add("SizeOfRawData holding the export directory alone", "BadExports",
        [machine](auto& b) { Put32(b, SectionTableAt(machine) + kSizeOfRawDataField, 40); });
    return cases;
}

// WithCodeView: a second section, .rdata, holding a debug directory of two
// entries (a REPRO one, which a reader passes over, then the CodeView one)
// and the CodeView record they point at.
constexpr uint32_t kDebugSectionRva = 0x2000;
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugEntryCount = 2;
constexpr uint32_t kCodeViewAt = kDebugEntrySize * kDebugEntryCount;  // the record, from the section's start
// Fields of a debug directory entry, from its start.
constexpr uint32_t kDebugTypeField = 12, kDebugSizeOfDataField = 16;
constexpr uint32_t kDebugAddressOfRawDataField = 20, kDebugPointerToRawDataField = 24;

struct CodeViewImage {
    std::vector<uint8_t> image;
    uint32_t section_file_at;  // where .rdata's bytes are in the file
    uint32_t entry_file_at;    // the CodeView entry's
    uint32_t record_file_at;   // the RSDS record's
};

// `dll` (a BuildDll image) with a CodeView record naming `pdb_path`, GUID
// `guid` (16 bytes as stored) and `age`. With `mapped` .rdata lies at its
// RVA, as the loader maps it (only the debug directory reads right so).
inline CodeViewImage WithCodeView(uint16_t machine, std::vector<uint8_t> b, const uint8_t (&guid)[16],
                                  uint32_t age, const std::string& pdb_path, bool mapped = false) {
    const uint32_t s = SectionTableAt(machine) + kSectionHeaderSize;
    if (mapped) b.resize(kDebugSectionRva);
    const uint32_t raw_at = mapped ? kDebugSectionRva : AlignUp(static_cast<uint32_t>(b.size()), kFileAlignment);
    std::vector<uint8_t> section(kCodeViewAt);
    // The REPRO entry (type 16): no data.
    Put32(section, kDebugTypeField, 16);
    // The CodeView entry: Type 2, SizeOfData, AddressOfRawData, PointerToRawData.
    const uint32_t record_size = 24 + static_cast<uint32_t>(pdb_path.size()) + 1;
    Put32(section, kDebugEntrySize + kDebugTypeField, 2);
    Put32(section, kDebugEntrySize + kDebugSizeOfDataField, record_size);
    Put32(section, kDebugEntrySize + kDebugAddressOfRawDataField, kDebugSectionRva + kCodeViewAt);
    Put32(section, kDebugEntrySize + kDebugPointerToRawDataField, raw_at + kCodeViewAt);
    // The record: "RSDS", the GUID, the age, the path and its NUL.
    section.insert(section.end(), {'R', 'S', 'D', 'S'});
    section.insert(section.end(), guid, guid + 16);
    section.resize(section.size() + 4);
    Put32(section, kCodeViewAt + 20, age);
    section.insert(section.end(), pdb_path.begin(), pdb_path.end());
    section.push_back(0);
    const uint32_t virtual_size = static_cast<uint32_t>(section.size());
    section.resize(AlignUp(virtual_size, kFileAlignment));

    Put16(b, kNumberOfSectionsAt, 2);
    std::memcpy(&b[s], ".rdata\0\0", 8);
    Put32(b, s + kVirtualSizeField, virtual_size);
    Put32(b, s + kVirtualAddressField, kDebugSectionRva);
    Put32(b, s + kSizeOfRawDataField, static_cast<uint32_t>(section.size()));
    Put32(b, s + kPointerToRawDataField, raw_at);
    Put32(b, s + 36, 0x40000040u);
    Put32(b, kOptionalAt + 56, kDebugSectionRva + AlignUp(virtual_size, kSectionAlignment));  // SizeOfImage
    Put32(b, DebugDirectoryAt(machine), kDebugSectionRva);
    Put32(b, DebugDirectoryAt(machine) + 4, kDebugEntrySize * kDebugEntryCount);
    b.resize(raw_at);
    b.insert(b.end(), section.begin(), section.end());
    return {std::move(b), raw_at, raw_at + kDebugEntrySize, raw_at + kCodeViewAt};
}

// Debug directories and CodeView records that a reader trusting their
// fields would read past the bytes on: each must give BadDebug.
struct DamagedDebugCase {
    const char* name;
    std::vector<uint8_t> image;
};

inline std::vector<DamagedDebugCase> DamagedDebugDirectories(uint16_t machine) {
    static const uint8_t kGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const CodeViewImage good = WithCodeView(machine, BuildDll(machine, {"KVAlpha"}), kGuid, 1, "x.pdb");
    std::vector<DamagedDebugCase> cases;
    const auto add = [&](const char* name, auto patch) {
        std::vector<uint8_t> image = good.image;
        patch(image);
        cases.push_back({name, std::move(image)});
    };
    add("debug directory outside the image",
        [machine](auto& b) { Put32(b, DebugDirectoryAt(machine), 0x7FFFF000u); });
    // 0x7FFFFFF0 bytes of entries: far more than the section holds.
    add("debug directory size past the section",
        [machine](auto& b) { Put32(b, DebugDirectoryAt(machine) + 4, 0x7FFFFFF0u); });
    add("CodeView PointerToRawData past the file",
        [&](auto& b) { Put32(b, good.entry_file_at + kDebugPointerToRawDataField, 0xFFFFFFF0u); });
    // Data that begins inside the file and runs past its end.
    add("CodeView SizeOfData past the file", [&](auto& b) {
        Put32(b, good.entry_file_at + kDebugSizeOfDataField, static_cast<uint32_t>(b.size()) - good.record_file_at + 1);
    });
    add("CodeView SizeOfData 0xFFFFFFFF", [&](auto& b) {
        Put32(b, good.entry_file_at + kDebugSizeOfDataField, 0xFFFFFFFFu);
    });
    // SizeOfData ends the record before the path's NUL.
    add("PDB path without its NUL", [&](auto& b) {
        Put32(b, good.entry_file_at + kDebugSizeOfDataField, 24 + 5);
    });
    add("CodeView record shorter than its fixed part",
        [&](auto& b) { Put32(b, good.entry_file_at + kDebugSizeOfDataField, 20); });
    return cases;
}

// Import tables that end in damage, with the DLL names a reader hands out
// before it meets it ("BadImports").
struct DamagedImportsCase {
    const char* name;
    std::vector<uint8_t> image;
    bool mapped;  // the bytes of a loaded module, RVAs as offsets; else a file
    std::vector<std::string> dlls;
};

inline std::vector<DamagedImportsCase> DamagedImports(uint16_t machine) {
    std::vector<DamagedImportsCase> cases;
    {
        // A second section, .idata, whose last byte is at RVA 0xFFFFFFFF: the
        // name "one.dll" at its start, one descriptor as its last 20 bytes and
        // the next one would begin at 0x100000000, which 32 bits make RVA 0
        // (the DOS header, whose bytes 12..15, read as a Name, are 0: the end).
        std::vector<uint8_t> b = BuildDll(machine, {});
        const uint32_t s = SectionTableAt(machine) + kSectionHeaderSize;
        const uint32_t start = 0xFFFFFE00u, raw_at = static_cast<uint32_t>(b.size());
        Put16(b, kNumberOfSectionsAt, 2);
        std::memcpy(&b[s], ".idata\0\0", 8);
        Put32(b, s + kVirtualSizeField, 0x200);
        Put32(b, s + kVirtualAddressField, start);
        Put32(b, s + kSizeOfRawDataField, 0x200);
        Put32(b, s + kPointerToRawDataField, raw_at);
        Put32(b, s + 36, 0xC0000040u);
        b.resize(raw_at + 0x200);
        std::memcpy(&b[raw_at], "one.dll", 8);
        Put32(b, raw_at + 0x200 - 20 + 12, start);  // the descriptor's Name
        Put32(b, DirectoriesAt(machine) + 8, start + 0x200 - 20);
        Put32(b, DirectoriesAt(machine) + 12, 40);
        cases.push_back({"import descriptors run past RVA 0xFFFFFFFF", std::move(b), false, {"one.dll"}});
    }
    {
        // Mapped: "one.dll", one descriptor naming it, and 12 bytes of the
        // next, which end before its Name field.
        std::vector<uint8_t> b = BuildDll(machine, {});
        const uint32_t name = static_cast<uint32_t>(b.size()), imports = name + 8;
        b.resize(imports + 20 + 12);
        std::memcpy(&b[name], "one.dll", 8);
        Put32(b, imports + 12, name);
        Put32(b, imports + 20, 0x1234);  // OriginalFirstThunk of the cut one
        Put32(b, DirectoriesAt(machine) + 8, imports);
        cases.push_back({"the last import descriptor cut by the end of the bytes", std::move(b), true, {"one.dll"}});
    }
    return cases;
}

// Headers whose NumberOfRvaAndSizes (16) claims more data directories than
// SizeOfOptionalHeader has room for (one, the export table's), with no
// section and nothing after the optional header: the directories past the
// room are absent, not read from beyond the end.
inline std::vector<uint8_t> FewerDirectoriesThanDeclared(uint16_t machine) {
    std::vector<uint8_t> b = BuildDll(machine, {"KVAlpha"});
    Put16(b, kNumberOfSectionsAt, 0);
    Put16(b, kSizeOfOptionalHeaderAt, OptionalFixedSize(machine) + 8);
    b.resize(DirectoriesAt(machine) + 8);
    return b;
}

}  // namespace kvtest::pe
