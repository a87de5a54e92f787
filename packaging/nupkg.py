#!/usr/bin/env python3
"""The NuGet package of both architectures, from the installed packages.

    nupkg.py --epoch SECONDS --version 3.12.0 --x86 STAGE --x64 STAGE --mcs MCS
             --work DIR --readme README.md --out DIR

OUT/Kavrolin.<version>.nupkg holds
  lib/netstandard2.0/Kavrolin.dll    the C# binding (STAGE/bindings/csharp/
                                     Kavrolin.cs), compiled here by mcs in WORK
  runtimes/win-x86/native/*.dll      both DLLs of the x86 stage
  runtimes/win-x64/native/*.dll      both DLLs of the x64 stage
  README.md, LICENSE.txt, THIRD-PARTY-NOTICES-win-<arch>.txt
  Kavrolin.nuspec, _rels/.rels, [Content_Types].xml (the package's own
                                     parts, as every NuGet client reads them)

The binding's DllImports name "KavrolinMisc.dll" and "KavrolinReenter.dll":
.NET finds them under runtimes/<rid>/native/ by the process's architecture.
mcs has no deterministic mode: its one varying byte run is the module's MVID
(a random GUID), which is set here to a hash of the assembly without it, so
the same sources give the same bytes.
"""
import argparse
import hashlib
import os
import struct
import subprocess
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_zip  # noqa: E402

ID = "Kavrolin"
TFM = "netstandard2.0"
RIDS = {"x86": "win-x86", "x64": "win-x64"}
DLLS = ("KavrolinMisc.dll", "KavrolinReenter.dll")
DESCRIPTION = ("Kavrolin's two Windows DLLs for x86 and x64 processes with their C# P/Invoke binding "
               "(Kavrolin.Misc, Kavrolin.Reenter): KavrolinMisc.dll probes automation (COM IDispatch) "
               "objects for a readable property, reads the EXIF orientation of JPEG files, encodes "
               "basE91, compresses whole buffers with zlib and steps bytes; KavrolinReenter.dll has the "
               "probe, the JPEG reader and the byte utilities with module state of its own.")


def assembly_info(version):
    return f"""using System.Reflection;
[assembly: AssemblyTitle("Kavrolin")]
[assembly: AssemblyDescription("P/Invoke declarations of KavrolinMisc.dll and KavrolinReenter.dll")]
[assembly: AssemblyProduct("Kavrolin")]
[assembly: AssemblyCopyright("Copyright (c) The Kavrolin authors; MIT licence")]
[assembly: AssemblyVersion("{version}.0")]
[assembly: AssemblyFileVersion("{version}.0")]
[assembly: AssemblyInformationalVersion("{version}")]
"""


def rva_to_offset(image, rva):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional
    for i in range(sections):
        size, address, _, pointer = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if address <= rva < address + size:
            return rva - address + pointer
    sys.exit("nupkg.py: RVA %#x lies in no section of the assembly" % rva)


def guid_heap(image):
    """(offset, size) of the #GUID stream of a .NET assembly."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    magic = struct.unpack_from("<H", image, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    cli_rva = struct.unpack_from("<I", image, directories + 14 * 8)[0]
    cli = rva_to_offset(image, cli_rva)
    root = rva_to_offset(image, struct.unpack_from("<I", image, cli + 8)[0])
    if image[root:root + 4] != b"BSJB":
        sys.exit("nupkg.py: no metadata root in the assembly")
    length = struct.unpack_from("<I", image, root + 12)[0]
    at = root + 16 + length
    streams = struct.unpack_from("<H", image, at + 2)[0]
    at += 4
    for _ in range(streams):
        offset, size = struct.unpack_from("<II", image, at)
        name = image[at + 8:image.index(b"\0", at + 8)]
        at += 8 + (len(name) + 4) // 4 * 4
        if name == b"#GUID":
            return root + offset, size
    sys.exit("nupkg.py: the assembly has no #GUID stream")


def with_fixed_mvid(image):
    """The assembly with its one GUID, the MVID, made from its other bytes."""
    offset, size = guid_heap(image)
    if size != 16:
        sys.exit("nupkg.py: the assembly holds %d bytes of GUIDs, not the MVID alone" % size)
    blank = image[:offset] + bytes(16) + image[offset + 16:]
    mvid = bytearray(hashlib.sha256(blank).digest()[:16])
    mvid[7] = (mvid[7] & 0x0F) | 0x40  # a version-4 GUID, as random ones are
    mvid[8] = (mvid[8] & 0x3F) | 0x80
    return image[:offset] + bytes(mvid) + image[offset + 16:]


def compile_binding(mcs, work, version, source):
    os.makedirs(work, exist_ok=True)
    info = os.path.join(work, "AssemblyInfo.cs")
    with open(info, "w", encoding="utf-8", newline="\n") as f:
        f.write(assembly_info(version))
    out = os.path.join(work, "Kavrolin.dll")
    subprocess.run([mcs, "-nologo", "-warnaserror", "-target:library", "-platform:anycpu", "-optimize+",
                    "-debug-", "-out:" + out, source, info], check=True)
    return with_fixed_mvid(kit_zip.read_file(out))


def nuspec(version, readme):
    files_note = escape(DESCRIPTION)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>{ID}</id>
    <version>{version}</version>
    <title>Kavrolin DLLs</title>
    <authors>The Kavrolin authors</authors>
    <owners>The Kavrolin authors</owners>
    <requireLicenseAcceptance>false</requireLicenseAcceptance>
    <license type="expression">MIT</license>
    <licenseUrl>https://licenses.nuget.org/MIT</licenseUrl>
    <readme>{readme}</readme>
    <description>{files_note}</description>
    <summary>Kavrolin's Windows DLLs (x86, x64) with their C# binding.</summary>
    <copyright>Copyright (c) The Kavrolin authors</copyright>
    <tags>native pinvoke base91 zlib exif jpeg com idispatch windows</tags>
    <dependencies>
      <group targetFramework=".NETStandard2.0" />
    </dependencies>
  </metadata>
</package>
"""


CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="md" ContentType="application/octet" />
  <Default Extension="txt" ContentType="application/octet" />
</Types>
"""

RELS = f"""<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{ID}.nuspec" Id="Rmanifest" />
</Relationships>
"""


def build(epoch, version, stages, mcs, work, readme, out_dir):
    sources = {arch: os.path.join(stage, "bindings", "csharp", "Kavrolin.cs") for arch, stage in stages.items()}
    if kit_zip.read_file(sources["x86"]) != kit_zip.read_file(sources["x64"]):
        sys.exit("nupkg.py: the stages' C# bindings differ")
    files = [(f"lib/{TFM}/Kavrolin.dll", compile_binding(mcs, work, version, sources["x86"])),
             ("README.md", kit_zip.read_file(readme)),
             ("LICENSE.txt", kit_zip.read_file(os.path.join(stages["x86"], "LICENSE")))]
    for arch, stage in stages.items():
        files += [(f"runtimes/{RIDS[arch]}/native/{dll}", kit_zip.read_file(os.path.join(stage, "bin", dll)))
                  for dll in DLLS]
        files.append((f"THIRD-PARTY-NOTICES-{RIDS[arch]}.txt",
                      kit_zip.read_file(os.path.join(stage, "THIRD-PARTY-NOTICES.txt"))))
    entries = [("_rels/.rels", RELS.encode("utf-8")),
               (f"{ID}.nuspec", nuspec(version, "README.md").encode("utf-8"))]
    entries += sorted(files)
    entries.append(("[Content_Types].xml", CONTENT_TYPES.encode("utf-8")))
    out = os.path.join(out_dir, f"{ID}.{version}.nupkg")
    kit_zip.write_zip(epoch, out, entries)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("epoch", "version", "x86", "x64", "mcs", "work", "readme", "out"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    build(args.epoch, args.version, {"x86": args.x86, "x64": args.x64}, args.mcs, args.work, args.readme, args.out)


if __name__ == "__main__":
    main()
