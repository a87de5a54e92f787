#pragma once
// Reads the headers, export names, imported DLL names and CodeView (PDB)
// record of a PE image held
// in memory: a file as stored on disk, or a module as the loader mapped it.
// Works on borrowed bytes only: no allocation, and no read outside
// [data, data + size), whatever the fields say. Every bound is proved as
// `need <= remaining` in 64 bits, so that no 32-bit field can make it wrap.
// Portable: the layouts are written out here, not taken from <windows.h>, so
// that the reader also runs natively under the sanitizers and the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kv {

// Where an RVA is: through the section table (a file) or at that offset from
// the base (a loaded module, whose bytes are SizeOfImage long).
enum class PeLayout : uint8_t { File, Mapped };

enum class PeStatus : uint8_t {
    Ok,
    NotPe,         // no "MZ" at the start or no "PE\0\0" where e_lfanew points
    BadHeaders,    // a header or the section table runs past the bytes held
    BadExports,    // the export directory, its name array or a name lies outside the bytes
    BadImports,    // an import descriptor or a DLL name lies outside the bytes
    BadDebug,      // the debug directory or its CodeView record lies outside the bytes
};

// One phrase for a message: "its export table lies outside the image".
inline const char* PeStatusText(PeStatus status) noexcept {
    switch (status) {
        case PeStatus::Ok: return "a valid image";
        case PeStatus::NotPe: return "not a PE image (no MZ or PE signature)";
        case PeStatus::BadHeaders: return "its PE headers run past the end of the image";
        case PeStatus::BadExports: return "its export table lies outside the image";
        case PeStatus::BadImports: return "its import table lies outside the image";
        case PeStatus::BadDebug: return "its debug directory lies outside the image";
    }
    return "unknown";
}

// FileHeader.Machine values with the names people know them by.
inline const char* PeMachineName(uint16_t machine) noexcept {
    switch (machine) {
        case 0x014C: return "x86";
        case 0x8664: return "x64";
        case 0xAA64: return "ARM64";
        case 0x01C4: return "ARM";
        case 0x0200: return "IA-64";
        default: return nullptr;
    }
}

struct PeDirectory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

// The PDB a binary was linked with, from its CodeView ("RSDS") debug record:
// a debugger or symbol server takes the PDB whose GUID and age match.
struct PeCodeView {
    bool present = false;
    uint8_t guid[16] = {};      // as stored: Data1..Data3 little-endian, then 8 bytes
    uint32_t age = 0;
    std::string_view pdb_path;  // as the linker wrote it, without its NUL
};

class PeImage {
public:
    static constexpr uint16_t kMagicPe32 = 0x10B;
    static constexpr uint16_t kMagicPe32Plus = 0x20B;
    static constexpr uint16_t kCharacteristicDll = 0x2000;
    static constexpr uint32_t kDirectoryExport = 0;
    static constexpr uint32_t kDirectoryImport = 1;
    static constexpr uint32_t kDirectoryDebug = 6;
    static constexpr uint32_t kDebugTypeCodeView = 2;

    PeImage(const uint8_t* data, size_t size, PeLayout layout) noexcept
        : data_(data), size_(data ? size : 0), layout_(layout) {
        status_ = ParseHeaders();
    }

    // Ok when the headers and the section table lie within the bytes.
    PeStatus status() const noexcept { return status_; }
    uint16_t machine() const noexcept { return machine_; }
    uint16_t magic() const noexcept { return magic_; }  // kMagicPe32 or kMagicPe32Plus
    uint16_t characteristics() const noexcept { return characteristics_; }
    // FileHeader.TimeDateStamp: seconds since 1970 (UTC) as the linker wrote
    // them (GNU ld: SOURCE_DATE_EPOCH).
    uint32_t timestamp() const noexcept { return timestamp_; }
    bool is_dll() const noexcept { return (characteristics_ & kCharacteristicDll) != 0; }

    // Data directory `entry`; zero when the optional header has fewer.
    PeDirectory directory(uint32_t entry) const noexcept {
        if (status_ != PeStatus::Ok || entry >= directory_count_) return {};
        const uint64_t at = directories_ + uint64_t{8} * entry;
        return {Read32(at), Read32(at + 4)};
    }

    // Calls fn(std::string_view) for each name of the export directory, in
    // table order. Ok also when there is no export directory. A name that
    // does not end within the bytes stops the walk with BadExports; the
    // array of name RVAs is proved whole before the first call.
    template <typename Fn>
    PeStatus ForEachExportName(Fn&& fn) const {
        if (status_ != PeStatus::Ok) return status_;
        const PeDirectory dir = directory(kDirectoryExport);
        if (dir.rva == 0) return PeStatus::Ok;
        constexpr uint64_t kExportDirectorySize = 40;
        uint64_t at = 0;
        if (!Locate(dir.rva, kExportDirectorySize, at)) return PeStatus::BadExports;
        const uint32_t count = Read32(at + 24);      // NumberOfNames
        const uint32_t names_rva = Read32(at + 32);  // AddressOfNames
        if (count == 0) return PeStatus::Ok;
        uint64_t names = 0;
        if (!Locate(names_rva, uint64_t{4} * count, names)) return PeStatus::BadExports;
        for (uint32_t i = 0; i < count; ++i) {
            std::string_view name;
            if (!String(Read32(names + uint64_t{4} * i), name)) return PeStatus::BadExports;
            fn(name);
        }
        return PeStatus::Ok;
    }

    // Calls fn(std::string_view) for the DLL name of each import descriptor
    // up to the one whose Name is 0. Ok also when there is no import table.
    template <typename Fn>
    PeStatus ForEachImportedDll(Fn&& fn) const {
        if (status_ != PeStatus::Ok) return status_;
        const PeDirectory dir = directory(kDirectoryImport);
        if (dir.rva == 0) return PeStatus::Ok;
        constexpr uint64_t kDescriptorSize = 20;
        for (uint64_t rva = dir.rva;; rva += kDescriptorSize) {
            uint64_t at = 0;
            if (rva > UINT32_MAX || !Locate(static_cast<uint32_t>(rva), kDescriptorSize, at)) {
                return PeStatus::BadImports;
            }
            const uint32_t name_rva = Read32(at + 12);
            if (name_rva == 0) return PeStatus::Ok;
            std::string_view name;
            if (!String(name_rva, name)) return PeStatus::BadImports;
            fn(name);
        }
    }

    // The first CodeView record in the debug directory, `present` false when
    // there is no directory or no such entry. Ok also then. The directory's
    // entries are proved whole before the first is read; a record is found
    // by PointerToRawData in a file and by AddressOfRawData in a mapped
    // image, and its PDB path must end with a NUL within SizeOfData.
    PeStatus ReadCodeView(PeCodeView& view) const noexcept {
        view = PeCodeView{};
        if (status_ != PeStatus::Ok) return status_;
        const PeDirectory dir = directory(kDirectoryDebug);
        if (dir.rva == 0) return PeStatus::Ok;
        constexpr uint64_t kEntrySize = 28;
        const uint64_t count = dir.size / kEntrySize;
        uint64_t entries = 0;
        if (!Locate(dir.rva, kEntrySize * count, entries)) return PeStatus::BadDebug;
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t e = entries + kEntrySize * i;
            if (Read32(e + 12) != kDebugTypeCodeView) continue;  // Type
            const uint64_t data_size = Read32(e + 16);           // SizeOfData
            uint64_t at = 0;
            if (layout_ == PeLayout::File) {
                at = Read32(e + 24);  // PointerToRawData
                if (!Fits(at, data_size)) return PeStatus::BadDebug;
            } else if (!Locate(Read32(e + 20), data_size, at)) {  // AddressOfRawData
                return PeStatus::BadDebug;
            }
            // "RSDS", GUID (16), Age (4), then the NUL-terminated path.
            constexpr uint64_t kPathAt = 24;
            if (data_size <= kPathAt) return PeStatus::BadDebug;
            if (std::memcmp(data_ + at, "RSDS", 4) != 0) continue;  // an older CodeView form: no GUID
            const uint8_t* path = data_ + at + kPathAt;
            const void* end = std::memchr(path, '\0', static_cast<size_t>(data_size - kPathAt));
            if (end == nullptr) return PeStatus::BadDebug;
            std::memcpy(view.guid, data_ + at + 4, sizeof view.guid);
            view.age = Read32(at + 20);
            view.pdb_path = std::string_view(reinterpret_cast<const char*>(path),
                                             static_cast<size_t>(static_cast<const uint8_t*>(end) - path));
            view.present = true;
            return PeStatus::Ok;
        }
        return PeStatus::Ok;
    }

private:
    // Little-endian reads at an offset the caller has proved in range.
    uint16_t Read16(uint64_t at) const noexcept {
        const uint8_t* p = data_ + at;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    uint32_t Read32(uint64_t at) const noexcept {
        const uint8_t* p = data_ + at;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    bool Fits(uint64_t at, uint64_t need) const noexcept { return at <= size_ && need <= size_ - at; }

    static constexpr uint64_t kSectionSize = 40;

    PeStatus ParseHeaders() noexcept {
        constexpr uint64_t kDosHeaderSize = 64, kLfanewAt = 0x3C;
        constexpr uint64_t kSignatureSize = 4, kFileHeaderSize = 20;
        if (!Fits(0, kDosHeaderSize) || data_[0] != 'M' || data_[1] != 'Z') return PeStatus::NotPe;
        const uint64_t nt = Read32(kLfanewAt);
        if (!Fits(nt, kSignatureSize) || std::memcmp(data_ + nt, "PE\0\0", 4) != 0) return PeStatus::NotPe;
        const uint64_t file_header = nt + kSignatureSize;
        if (!Fits(file_header, kFileHeaderSize)) return PeStatus::BadHeaders;
        machine_ = Read16(file_header);
        section_count_ = Read16(file_header + 2);
        timestamp_ = Read32(file_header + 4);
        const uint64_t optional_size = Read16(file_header + 16);
        characteristics_ = Read16(file_header + 18);

        // The optional header's fixed part ends where its data directories
        // begin: at 96 bytes in PE32, at 112 in PE32+.
        const uint64_t optional = file_header + kFileHeaderSize;
        if (optional_size < 2 || !Fits(optional, optional_size)) return PeStatus::BadHeaders;
        magic_ = Read16(optional);
        uint64_t fixed = 0;
        if (magic_ == kMagicPe32) {
            fixed = 96;
        } else if (magic_ == kMagicPe32Plus) {
            fixed = 112;
        } else {
            return PeStatus::BadHeaders;
        }
        if (optional_size < fixed) return PeStatus::BadHeaders;
        headers_size_ = Read32(optional + 60);  // SizeOfHeaders
        const uint64_t declared = Read32(optional + fixed - 4);  // NumberOfRvaAndSizes
        const uint64_t room = (optional_size - fixed) / 8;
        directory_count_ = static_cast<uint32_t>(declared < room ? declared : room);
        directories_ = optional + fixed;

        sections_ = optional + optional_size;
        if (!Fits(sections_, kSectionSize * section_count_)) return PeStatus::BadHeaders;
        return PeStatus::Ok;
    }

    // The offset of `rva` in the bytes, when `need` bytes from there lie
    // within them (and, in a file, within one section's stored data or the
    // headers).
    bool Locate(uint32_t rva, uint64_t need, uint64_t& at) const noexcept {
        uint64_t available = 0;
        if (!Available(rva, at, available)) return false;
        return need <= available;
    }

    // Where `rva` is and how many bytes from there belong to the same region.
    bool Available(uint32_t rva, uint64_t& at, uint64_t& available) const noexcept {
        if (layout_ == PeLayout::Mapped) {
            if (rva >= size_) return false;
            at = rva;
            available = size_ - rva;
            return true;
        }
        // In a file the headers sit at the same offsets as in memory.
        if (rva < headers_size_ && rva < size_) {
            at = rva;
            available = (headers_size_ < size_ ? headers_size_ : size_) - rva;
            return true;
        }
        // The last section hit first: names and arrays mostly share one, and
        // a walk over many names should not rescan a long section table.
        for (uint32_t k = 0; k < section_count_; ++k) {
            const uint32_t i = (last_section_ + k) % section_count_;
            const uint64_t s = sections_ + kSectionSize * i;
            const uint64_t virtual_size = Read32(s + 8), start = Read32(s + 12);
            const uint64_t raw_size = Read32(s + 16), raw_at = Read32(s + 20);
            // The stored bytes, cut to the section's size in memory (0 means
            // "the stored size" in some linkers' output).
            const uint64_t stored = virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size;
            if (rva < start || rva - start >= stored) continue;
            const uint64_t offset = rva - start;
            if (raw_at > size_ || offset >= size_ - raw_at) return false;
            last_section_ = i;
            at = raw_at + offset;
            const uint64_t in_file = size_ - at, in_section = stored - offset;
            available = in_file < in_section ? in_file : in_section;
            return true;
        }
        return false;
    }

    // The NUL-terminated string at `rva`; its NUL must lie within the region
    // and within kMaxName bytes, which bounds the work per name when many
    // names point into one long run without a NUL.
    bool String(uint32_t rva, std::string_view& text) const noexcept {
        constexpr uint64_t kMaxName = 65536;
        uint64_t at = 0, available = 0;
        if (!Available(rva, at, available)) return false;
        if (available > kMaxName) available = kMaxName;
        const void* end = std::memchr(data_ + at, '\0', static_cast<size_t>(available));
        if (end == nullptr) return false;
        text = std::string_view(reinterpret_cast<const char*>(data_ + at),
                                static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_ + at)));
        return true;
    }

    const uint8_t* data_;
    uint64_t size_;
    PeLayout layout_;
    PeStatus status_ = PeStatus::NotPe;
    uint16_t machine_ = 0;
    uint16_t magic_ = 0;
    uint16_t characteristics_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t section_count_ = 0;
    uint32_t directory_count_ = 0;
    uint64_t headers_size_ = 0;
    uint64_t directories_ = 0;
    uint64_t sections_ = 0;
    mutable uint32_t last_section_ = 0;
};

}  // namespace kv
