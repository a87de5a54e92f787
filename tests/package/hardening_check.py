#!/usr/bin/env python3
"""The exploit mitigations of every binary of an unpacked package, from its
PE headers.

    hardening_check.py PACKAGE

For each PACKAGE/bin/*.dll and *.exe: relocatable at any base (dynamic
base, and a relocation section to do it with), data never executable (NX
compatible), on x64 a 64-bit randomised base (high-entropy VA), and no
section both writable and executable. Prints one line per binary and exits
1 on any lack.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pe_headers  # noqa: E402


def lacks(image):
    found = []
    flags = image.dll_characteristics
    if not flags & pe_headers.DYNAMIC_BASE:
        found.append("dynamic base")
    if not any(s.name == ".reloc" and s.raw_size for s in image.sections):
        found.append("base relocations")
    if not flags & pe_headers.NX_COMPAT:
        found.append("NX compatibility")
    if image.machine == pe_headers.IMAGE_FILE_MACHINE_AMD64 and not flags & pe_headers.HIGH_ENTROPY_VA:
        found.append("high-entropy VA")
    both = pe_headers.SCN_MEM_WRITE | pe_headers.SCN_MEM_EXECUTE
    found += [f"section {s.name} writable and executable" for s in image.sections if s.characteristics & both == both]
    return found


def main(package):
    binaries = sorted(name for name in os.listdir(os.path.join(package, "bin"))
                      if name.lower().endswith((".dll", ".exe")))
    if not binaries:
        sys.exit(f"{package}/bin holds no binaries")
    failed = False
    for name in binaries:
        image = pe_headers.read(os.path.join(package, "bin", name))
        missing = lacks(image)
        guard = "with" if image.dll_characteristics & pe_headers.GUARD_CF else "without"
        print(f"bin/{name}: DllCharacteristics {image.dll_characteristics:#06x}, {guard} Control Flow Guard"
              + (f"; lacks: {', '.join(missing)}" if missing else ""))
        failed = failed or bool(missing)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
