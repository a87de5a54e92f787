#!/usr/bin/env python3
"""The PDBs of the unpacked symbols zip, read with llvm-pdbutil, against the
binaries of the unpacked package.

    pdb_check.py PDBUTIL READOBJ PACKAGE SYMBOLS BUILD_PATH...

For each binary in PACKAGE/bin: its debug directory names <name>.pdb (no
directory) and the binary holds no debug information itself; the symbols
zip has SYMBOLS/bin/<name>.pdb and the same bytes in its symbol store
(SYMBOLS/symbols/<name>.pdb/<GUID><age>/<name>.pdb); the PDB's GUID and age
are the ones the binary names; every export (an executable: its entry,
wmain) has a public symbol and a function symbol whose address has line
information in one of our sources (/usr/src/kavrolin/src or kvtool); and no
PDB holds any BUILD_PATH (the trees of the build machine) or an absolute
path outside the mapped tree and the system's directories.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pe_headers  # noqa: E402

MAPPED_TREE = "/usr/src/kavrolin/"
OUR_SOURCES = ("/usr/src/kavrolin/src/", "/usr/src/kavrolin/kvtool/")
PATH = re.compile(rb"(?<![\w.])/(?:[\w.+@-]+/)+[\w.+@-]+")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def exports(readobj, binary):
    if binary.lower().endswith(".exe"):
        return ["wmain"]
    names = re.findall(r"^\s*Name: (\S+)$", run(readobj, "--coff-exports", binary), re.M)
    if not names:
        raise SystemExit(f"{binary}: no exports")
    return names


def line_ranges(pdbutil, pdb):
    """(section, start, end, file) of every line block of our sources."""
    ranges = []
    source = None
    for line in run(pdbutil, "dump", "-l", pdb).splitlines():
        match = re.match(r"^(/\S+) \(", line)
        if match:
            source = match.group(1)
            continue
        match = re.match(r"^\s+([0-9A-F]{4}):([0-9A-F]{8})-([0-9A-F]{8}),", line)
        if match and source and source.startswith(OUR_SOURCES):
            ranges.append((int(match.group(1), 16), int(match.group(2), 16), int(match.group(3), 16), source))
    return ranges


def check(pdbutil, readobj, package, symbols, build_paths):
    problems = []
    binaries = sorted(name for name in os.listdir(os.path.join(package, "bin"))
                      if name.lower().endswith((".dll", ".exe")))
    if not binaries:
        raise SystemExit(f"{package}/bin holds no binaries")
    for name in binaries:
        binary = os.path.join(package, "bin", name)
        image = pe_headers.read(binary)
        expected = os.path.splitext(name)[0] + ".pdb"
        if image.codeview is None or image.codeview.pdb != expected:
            problems.append(f"{name}: debug directory names {image.codeview and image.codeview.pdb!r}, not {expected}")
            continue
        debug_sections = [s.name for s in image.sections if s.name.startswith((".debug", "/"))]
        if debug_sections:
            problems.append(f"{name}: debug information in the binary ({', '.join(debug_sections)})")
        pdb = os.path.join(symbols, "bin", expected)
        stored = os.path.join(symbols, "symbols", expected, pe_headers.store_key(image.codeview), expected)
        if not os.path.isfile(pdb) or not os.path.isfile(stored):
            problems.append(f"{name}: the symbols zip lacks bin/{expected} or its store copy {stored}")
            continue
        with open(pdb, "rb") as first, open(stored, "rb") as second:
            data = first.read()
            if data != second.read():
                problems.append(f"{name}: the store's {expected} differs from bin/{expected}")

        summary = run(pdbutil, "dump", "-summary", pdb)
        guid = re.search(r"GUID: \{([0-9A-F-]+)\}", summary)
        age = re.search(r"Age: (\d+)", summary)
        if not guid or guid.group(1).replace("-", "") != image.codeview.guid.hex.upper() \
                or int(age.group(1)) != image.codeview.age:
            problems.append(f"{name}: {expected} has GUID {guid and guid.group(1)} age {age and age.group(1)}, "
                            f"the binary names {image.codeview.guid} age {image.codeview.age}")

        publics = set(re.findall(r"S_PUB32 \[size = \d+\] `([^`]+)`", run(pdbutil, "dump", "-publics", pdb)))
        procs = {}
        for proc, section, offset in re.findall(
                r"S_[GL]PROC32 \[size = \d+\] `([^`]+)`\n\s+parent = \d+, end = \d+, addr = (\d+):(\d+)",
                run(pdbutil, "dump", "-symbols", pdb)):
            procs.setdefault(proc, (int(section), int(offset)))
        lines = line_ranges(pdbutil, pdb)
        for export in exports(readobj, binary):
            if not any(re.fullmatch(rf"_?{re.escape(export)}(@\d+)?", public) for public in publics):
                problems.append(f"{name}: no public symbol for {export}")
            if export not in procs:
                problems.append(f"{name}: no function symbol {export}")
                continue
            section, offset = procs[export]
            if not any(s == section and start <= offset < end for s, start, end, _ in lines):
                problems.append(f"{name}: no line information of our sources at {export}")

        for path in sorted(set(PATH.findall(data))):
            text = path.decode("utf-8", "replace")
            if any(build in text for build in build_paths):
                problems.append(f"{expected} names the build machine's {text}")
            elif not text.startswith(("/usr/", MAPPED_TREE)):
                problems.append(f"{expected} names {text}, outside the mapped tree and the system's directories")
        for build in build_paths:
            if build.encode() in data or build.encode("utf-16-le") in data:
                problems.append(f"{expected} holds {build}")
        print(f"{name}: {expected} {guid.group(1)} age {image.codeview.age}, {len(publics)} publics, "
              f"{len(procs)} functions, {len(lines)} line blocks of our sources")
    return problems


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    build_paths = [path.rstrip("/") for path in argv[5:] if path.strip("/")]
    problems = check(argv[1], argv[2], argv[3], argv[4], build_paths)
    for problem in sorted(set(problems)):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
