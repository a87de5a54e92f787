// The PE reader over images built in code, each in a heap block of exactly
// its size so that ASan reports any read past the end.
#include "support/pe_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/pe_fixtures.h"

namespace {

using kv::PeImage;
using kv::PeLayout;
using kv::PeStatus;

const char* StatusName(PeStatus s) {
    switch (s) {
        case PeStatus::Ok: return "Ok";
        case PeStatus::NotPe: return "NotPe";
        case PeStatus::BadHeaders: return "BadHeaders";
        case PeStatus::BadExports: return "BadExports";
        case PeStatus::BadImports: return "BadImports";
        case PeStatus::BadDebug: return "BadDebug";
    }
    return "?";
}

// The bytes copied into a block that ends exactly where they do.
struct ExactBlock {
    explicit ExactBlock(const std::vector<uint8_t>& bytes)
        : data(new uint8_t[bytes.size()]), size(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

struct Walk {
    PeStatus status;
    std::vector<std::string> names;
};

Walk ExportNames(const ExactBlock& block, PeLayout layout) {
    const PeImage image(block.data.get(), block.size, layout);
    Walk walk;
    walk.status = image.ForEachExportName([&](std::string_view name) { walk.names.emplace_back(name); });
    return walk;
}

// Calls check(c) for each case that make(machine) gives, for both
// architectures, with the case and the format named in the trace.
template <typename Make, typename Check>
void ForEachDamaged(Make make, Check check) {
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        for (const auto& c : make(machine)) {
            SCOPED_TRACE(std::string(c.name) + (machine == kvtest::pe::kMachineX64 ? " (PE32+)" : " (PE32)"));
            check(c);
        }
    }
}

TEST(PeImage, ReadsTheHeadersAndExportNamesOfBothArchitectures) {
    const std::vector<std::string> names = {"KVIncrement32", "KVbasE91Encode", "z"};
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        SCOPED_TRACE(machine);
        const ExactBlock block(kvtest::pe::BuildDll(machine, names));
        const PeImage image(block.data.get(), block.size, PeLayout::File);
        ASSERT_EQ(PeStatus::Ok, image.status());
        EXPECT_EQ(machine, image.machine());
        EXPECT_EQ(machine == kvtest::pe::kMachineX64 ? PeImage::kMagicPe32Plus : PeImage::kMagicPe32, image.magic());
        EXPECT_TRUE(image.is_dll());
        EXPECT_EQ(kvtest::pe::kSectionRva, image.directory(PeImage::kDirectoryExport).rva);
        EXPECT_EQ(0u, image.directory(PeImage::kDirectoryImport).rva);
        EXPECT_EQ(0u, image.directory(16).rva);  // past the 16 the header declares
        const Walk walk = ExportNames(block, PeLayout::File);
        EXPECT_EQ(PeStatus::Ok, walk.status);
        EXPECT_EQ(names, walk.names);
        int imports = 0;
        EXPECT_EQ(PeStatus::Ok, image.ForEachImportedDll([&](std::string_view) { ++imports; }));
        EXPECT_EQ(0, imports);
    }
    EXPECT_STREQ("x86", kv::PeMachineName(kvtest::pe::kMachineX86));
    EXPECT_STREQ("x64", kv::PeMachineName(kvtest::pe::kMachineX64));
    EXPECT_EQ(nullptr, kv::PeMachineName(0x1234));
}

TEST(PeImage, NoExportsIsAnEmptyWalk) {
    std::vector<uint8_t> bytes = kvtest::pe::BuildDll(kvtest::pe::kMachineX86, {});
    const ExactBlock empty(bytes);
    EXPECT_EQ(PeStatus::Ok, ExportNames(empty, PeLayout::File).status);
    kvtest::pe::Put32(bytes, kvtest::pe::DirectoriesAt(kvtest::pe::kMachineX86), 0);  // no export directory
    const Walk none = ExportNames(ExactBlock(bytes), PeLayout::File);
    EXPECT_EQ(PeStatus::Ok, none.status);
    EXPECT_TRUE(none.names.empty());
}

TEST(PeImage, DamagedImagesAreRefusedWithinTheirBytes) {
    ForEachDamaged(kvtest::pe::DamagedDlls, [](const kvtest::pe::DamagedCase& c) {
        const ExactBlock block(c.image);
        EXPECT_STREQ(c.status, StatusName(ExportNames(block, PeLayout::File).status));
        // Headers that do not read give no directory, and every walk
        // fails as they do.
        const PeImage image(block.data.get(), block.size, PeLayout::File);
        if (image.status() != PeStatus::Ok) {
            for (uint32_t entry = 0; entry < 16; ++entry) EXPECT_EQ(0u, image.directory(entry).rva) << entry;
            EXPECT_EQ(image.status(), image.ForEachImportedDll([](std::string_view) {}));
        }
        // Read as a mapped image the same bytes give an answer too.
        ExportNames(block, PeLayout::Mapped);
    });
}

// Each damaged import table hands out the names before the damage, then
// BadImports, reading nothing past the bytes.
TEST(PeImage, DamagedImportTablesAreRefusedWithinTheirBytes) {
    ForEachDamaged(kvtest::pe::DamagedImports, [](const kvtest::pe::DamagedImportsCase& c) {
        const ExactBlock block(c.image);
        const PeImage image(block.data.get(), block.size, c.mapped ? PeLayout::Mapped : PeLayout::File);
        ASSERT_EQ(PeStatus::Ok, image.status());
        std::vector<std::string> dlls;
        EXPECT_STREQ("BadImports",
                     StatusName(image.ForEachImportedDll([&](std::string_view n) { dlls.emplace_back(n); })));
        EXPECT_EQ(c.dlls, dlls);
    });
}

// The room SizeOfOptionalHeader leaves bounds the directories, whatever
// NumberOfRvaAndSizes declares.
TEST(PeImage, DirectoriesBeyondTheOptionalHeaderAreAbsent) {
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        SCOPED_TRACE(machine);
        const ExactBlock block(kvtest::pe::FewerDirectoriesThanDeclared(machine));
        const PeImage image(block.data.get(), block.size, PeLayout::File);
        ASSERT_EQ(PeStatus::Ok, image.status());
        EXPECT_EQ(kvtest::pe::kSectionRva, image.directory(PeImage::kDirectoryExport).rva);
        EXPECT_EQ(0u, image.directory(PeImage::kDirectoryImport).rva);
        EXPECT_EQ(PeStatus::Ok, image.ForEachImportedDll([](std::string_view) {}));
    }
}

// Every prefix of a good image: the headers read exactly when the cut
// leaves the whole section table, an export table cut short is refused, and
// nothing is read past the cut.
TEST(PeImage, EveryTruncationIsAnswered) {
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        const std::vector<uint8_t> good = kvtest::pe::BuildDll(machine, {"KVAlpha", "KVBeta"});
        const size_t headers_end = kvtest::pe::SectionTableAt(machine) + kvtest::pe::kSectionHeaderSize;
        for (size_t cut = 0; cut < good.size(); ++cut) {
            SCOPED_TRACE(std::to_string(machine) + ", cut at " + std::to_string(cut));
            const ExactBlock block(std::vector<uint8_t>(good.begin(), good.begin() + cut));
            for (const PeLayout layout : {PeLayout::File, PeLayout::Mapped}) {
                const Walk walk = ExportNames(block, layout);
                if (walk.status == PeStatus::Ok) {
                    EXPECT_EQ((std::vector<std::string>{"KVAlpha", "KVBeta"}), walk.names);
                }
            }
            const PeImage image(block.data.get(), block.size, PeLayout::File);
            EXPECT_EQ(cut >= headers_end, image.status() == PeStatus::Ok) << StatusName(image.status());
            if (cut < kvtest::pe::kSectionFileAt) {
                EXPECT_NE(PeStatus::Ok, ExportNames(block, PeLayout::File).status);
            }
        }
    }
}

// A mapped image: RVAs are offsets, and an import table is walked to its
// all-zero descriptor, or refused where it runs off the bytes.
TEST(PeImage, MappedImportsStopAtTheEndOfTheBytes) {
    std::vector<uint8_t> bytes = kvtest::pe::BuildDll(kvtest::pe::kMachineX86, {});
    const uint32_t imports = static_cast<uint32_t>(bytes.size());
    bytes.resize(imports + 3 * 20 + 16);
    const uint32_t names = imports + 3 * 20;
    std::memcpy(&bytes[names], "one.dll\0two.dll\0", 16);
    kvtest::pe::Put32(bytes, imports + 12, names);
    kvtest::pe::Put32(bytes, imports + 20 + 12, names + 8);
    kvtest::pe::Put32(bytes, kvtest::pe::DirectoriesAt(kvtest::pe::kMachineX86) + 8, imports);

    const auto walk = [](const std::vector<uint8_t>& b) {
        const ExactBlock block(b);
        const PeImage image(block.data.get(), block.size, PeLayout::Mapped);
        std::vector<std::string> dlls;
        const PeStatus status = image.ForEachImportedDll([&](std::string_view n) { dlls.emplace_back(n); });
        return std::make_pair(status, dlls);
    };
    EXPECT_EQ(std::make_pair(PeStatus::Ok, std::vector<std::string>{"one.dll", "two.dll"}), walk(bytes));
    // The terminating descriptor overwritten: the walk meets the end.
    std::vector<uint8_t> unterminated = bytes;
    kvtest::pe::Put32(unterminated, imports + 40 + 12, names);
    EXPECT_EQ(PeStatus::BadImports, walk(unterminated).first);
    std::vector<uint8_t> far_name = bytes;
    kvtest::pe::Put32(far_name, imports + 20 + 12, 0x7FFFFFFF);
    EXPECT_EQ(PeStatus::BadImports, walk(far_name).first);
}

// The build identity kvtool shows: the PE timestamp, and the PDB's GUID, age
// and path from the CodeView entry, found past an entry of another type, in
// a file and in a mapped image alike.
TEST(PeImage, ReadsTheTimestampAndTheCodeViewRecord) {
    static const uint8_t kGuid[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    for (const uint16_t machine : {kvtest::pe::kMachineX86, kvtest::pe::kMachineX64}) {
        for (const bool mapped : {false, true}) {
            SCOPED_TRACE(std::to_string(machine) + (mapped ? ", mapped" : ", file"));
            std::vector<uint8_t> dll = kvtest::pe::BuildDll(machine, {"KVAlpha"});
            kvtest::pe::Put32(dll, kvtest::pe::kTimeDateStampAt, 0x6779A5D1u);
            const ExactBlock block(
                kvtest::pe::WithCodeView(machine, dll, kGuid, 7, "C:\\build\\KavrolinMisc.pdb", mapped).image);
            const PeImage image(block.data.get(), block.size, mapped ? PeLayout::Mapped : PeLayout::File);
            ASSERT_EQ(PeStatus::Ok, image.status());
            EXPECT_EQ(0x6779A5D1u, image.timestamp());
            kv::PeCodeView view;
            ASSERT_EQ(PeStatus::Ok, image.ReadCodeView(view));
            ASSERT_TRUE(view.present);
            EXPECT_EQ(0, std::memcmp(kGuid, view.guid, 16));
            EXPECT_EQ(7u, view.age);
            EXPECT_EQ("C:\\build\\KavrolinMisc.pdb", view.pdb_path);
        }
    }
}

// No debug directory, only entries of other types, or a CodeView record of
// the older form without a GUID: no PDB to show, and no fault.
TEST(PeImage, NoCodeViewRecordIsNoPdb) {
    static const uint8_t kGuid[16] = {};
    const uint16_t machine = kvtest::pe::kMachineX86;
    const kvtest::pe::CodeViewImage with = kvtest::pe::WithCodeView(machine, kvtest::pe::BuildDll(machine, {}), kGuid, 1, "a.pdb");
    std::vector<uint8_t> other_type = with.image, older_form = with.image;
    kvtest::pe::Put32(other_type, with.entry_file_at + kvtest::pe::kDebugTypeField, 13);  // POGO
    std::memcpy(&older_form[with.record_file_at], "NB10", 4);
    const struct {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"no debug directory", kvtest::pe::BuildDll(machine, {"KVAlpha"})},
        {"no CodeView entry", other_type},
        {"an NB10 record", older_form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactBlock block(c.image);
        const PeImage image(block.data.get(), block.size, PeLayout::File);
        kv::PeCodeView view;
        view.present = true;
        EXPECT_EQ(PeStatus::Ok, image.ReadCodeView(view));
        EXPECT_FALSE(view.present);
        EXPECT_TRUE(view.pdb_path.empty());
    }
}

TEST(PeImage, DamagedDebugDirectoriesAreRefusedWithinTheirBytes) {
    ForEachDamaged(kvtest::pe::DamagedDebugDirectories, [](const kvtest::pe::DamagedDebugCase& c) {
        const ExactBlock block(c.image);
        kv::PeCodeView view;
        EXPECT_STREQ("BadDebug",
                     StatusName(PeImage(block.data.get(), block.size, PeLayout::File).ReadCodeView(view)));
        EXPECT_FALSE(view.present);
        PeImage(block.data.get(), block.size, PeLayout::Mapped).ReadCodeView(view);  // an answer, within the bytes
    });
}

// Every prefix of an image with a CodeView record: the record reads whole
// or not at all, never from past the cut.
TEST(PeImage, EveryTruncationOfTheDebugDirectoryIsAnswered) {
    static const uint8_t kGuid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const uint16_t machine = kvtest::pe::kMachineX64;
    const kvtest::pe::CodeViewImage good =
        kvtest::pe::WithCodeView(machine, kvtest::pe::BuildDll(machine, {}), kGuid, 3, "k.pdb");
    for (size_t cut = 0; cut < good.image.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const ExactBlock block(std::vector<uint8_t>(good.image.begin(), good.image.begin() + cut));
        kv::PeCodeView view;
        if (PeImage(block.data.get(), block.size, PeLayout::File).ReadCodeView(view) == PeStatus::Ok &&
            view.present) {
            EXPECT_EQ("k.pdb", view.pdb_path);
        }
        EXPECT_EQ(cut > good.record_file_at + 24 + 5, view.present);
    }
}

}  // namespace
