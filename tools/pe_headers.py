"""The headers of a PE file that the packaging and the package's tests read:
the machine, the image base, the DLL characteristics, the sections and the CodeView record
of the debug directory (the PDB's GUID, age and name).

    import pe_headers
    image = pe_headers.read("bin/KavrolinMisc.dll")
    image.codeview  # None, or CodeView(guid=UUID, age=1, pdb="KavrolinMisc.pdb")

Every read is bounded by the file's bytes: a short or malformed file raises
ValueError naming what is missing.
"""
import collections
import struct
import uuid

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_MACHINE_AMD64 = 0x8664
# Optional header DllCharacteristics
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
GUARD_CF = 0x4000
# Section characteristics
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000
IMAGE_DEBUG_TYPE_CODEVIEW = 2

Section = collections.namedtuple("Section", "name virtual_address virtual_size raw_offset raw_size characteristics")
CodeView = collections.namedtuple("CodeView", "guid age pdb")
Image = collections.namedtuple("Image", "machine image_base dll_characteristics sections codeview")


def _unpack(data, offset, fmt, what):
    size = struct.calcsize(fmt)
    if offset < 0 or size > len(data) - offset:
        raise ValueError(f"no room for {what} at {offset:#x}")
    return struct.unpack_from(fmt, data, offset)


def read(path):
    with open(path, "rb") as file:
        data = file.read()
    (pe_offset,) = _unpack(data, 0x3C, "<I", "the PE header offset")
    if data[:2] != b"MZ" or _unpack(data, pe_offset, "<4s", "the PE signature")[0] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    machine, section_count, _, _, _, optional_size, _ = _unpack(data, pe_offset + 4, "<HHIIIHH", "the file header")
    optional = pe_offset + 24
    (magic,) = _unpack(data, optional, "<H", "the optional header")
    if magic == 0x10B:    # PE32
        (image_base,) = _unpack(data, optional + 28, "<I", "ImageBase")
        directories = optional + 96
    elif magic == 0x20B:  # PE32+
        (image_base,) = _unpack(data, optional + 24, "<Q", "ImageBase")
        directories = optional + 112
    else:
        raise ValueError(f"{path}: optional header magic {magic:#x}")
    (dll_characteristics,) = _unpack(data, optional + 70, "<H", "DllCharacteristics")
    sections = []
    for index in range(section_count):
        name, vsize, vaddr, rsize, roffset, _, _, _, _, flags = _unpack(
            data, optional + optional_size + 40 * index, "<8sIIIIIIHHI", "a section header")
        sections.append(Section(name.rstrip(b"\0").decode("ascii", "replace"), vaddr, vsize, roffset, rsize, flags))

    def file_offset(rva):
        for section in sections:
            if section.virtual_address <= rva < section.virtual_address + max(section.virtual_size, section.raw_size):
                return section.raw_offset + rva - section.virtual_address
        raise ValueError(f"{path}: RVA {rva:#x} lies in no section")

    codeview = None
    debug_rva, debug_size = _unpack(data, directories + 8 * 6, "<II", "the debug data directory")
    if debug_rva:
        start = file_offset(debug_rva)
        for entry in range(debug_size // 28):
            _, _, _, _, kind, size, _, pointer = _unpack(data, start + 28 * entry, "<IIHHIIII", "a debug directory entry")
            if kind != IMAGE_DEBUG_TYPE_CODEVIEW:
                continue
            signature, guid, age = _unpack(data, pointer, "<4s16sI", "the CodeView record")
            if signature != b"RSDS":
                raise ValueError(f"{path}: CodeView record {signature!r}, not RSDS")
            name = data[pointer + 24:pointer + size].split(b"\0", 1)[0].decode("utf-8")
            codeview = CodeView(uuid.UUID(bytes_le=guid), age, name)
    return Image(machine, image_base, dll_characteristics, sections, codeview)


def store_key(codeview):
    """The folder of a PDB in a symbol store: GUID as 32 upper-case hex
    digits (its fields as Windows prints them), then the age in hex."""
    return f"{codeview.guid.hex.upper()}{codeview.age:X}"
