#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the binaries of the package.

    notices.py --out FILE --texts DIR --version 3.12.0 \
        --binary bin/KavrolinMisc.dll=KavrolinMisc.map ...

Each --binary names a shipped file and the linker map written when it was
linked: GNU ld's (-Wl,-Map), or lld's in the MSVC form (-map:), which names
an archive member as <archive without .a>:<member>, a loose object by its
file name, and no directory: those are looked up in the directories the
link searched, one a line in <map>.dirs (cmake/reproducible.cmake writes
it). The map says which archive members went into the binary;
those archives are sorted into the components below, and the installed
package that owns each archive gives the version (dpkg-query; an archive
whose package cannot be told stops the build). The licence
texts are kept in DIR (taken from the Debian packages' copyright files,
with the GPL that the GCC run-time library exception refers to in full). An
archive from the system that belongs to no known component stops the build:
a new static dependency needs its notice first.
"""
import argparse
import os
import re
import subprocess
import sys

# Component key -> name, what it is, licence text files (one, or several
# printed in order: the GCC notice is followed by the GPL it refers to).
# Order of the notices.
COMPONENTS = {
    "zlib": ("zlib", "compression library", ("zlib.txt",)),
    "mingw-w64": ("mingw-w64 runtime", "start-up code, libmingw32, libmingwex, libmsvcrt and the "
                  "import libraries of the Windows system DLLs", ("mingw-w64.txt",)),
    "winpthreads": ("winpthreads", "the mingw-w64 POSIX threads library", ("winpthreads.txt",)),
    "gcc": ("GCC run-time libraries", "libgcc and libstdc++: GPLv3 with the GCC Runtime Library "
            "Exception 3.1, which lets them be combined with code under any licence",
            ("gcc-runtime.txt", "gpl-3.0.txt")),
}


def component_of(path):
    """The component a system archive or object belongs to, or None."""
    name = os.path.basename(path)
    if name == "libz.a":
        return "zlib"
    if name in ("libwinpthread.a", "libpthread.a"):
        return "winpthreads"
    if name in ("libgcc.a", "libgcc_eh.a", "libstdc++.a", "libsupc++.a", "crtbegin.o", "crtend.o"):
        return "gcc"
    if "-w64-mingw32/lib/" in os.path.normpath(path) + "/" or re.match(r"(dll)?crt\d\.o$", name):
        return "mingw-w64"
    return None


def lld_inputs(map_path, lines):
    """linked_inputs() of an lld map: the system archives and objects among
    its symbols' sources, found in the link's search directories."""
    with open(map_path + ".dirs", encoding="utf-8") as dirs_file:
        dirs = [line.strip() for line in dirs_file if line.strip()]
    names = set()
    for line in lines:
        fields = line.split()
        # " 0001:00000040  _name  10001040 f  libz:deflate.o"
        if len(fields) >= 4 and re.match(r"[0-9a-f]{4}:[0-9a-f]{8}$", fields[0]) and not fields[1].startswith("."):
            source = fields[-1]
            names.add(source.split(":", 1)[0] + ".a" if ":" in source else source)
    inputs = set()
    for name in names:
        for directory in dirs:
            path = os.path.join(directory, name)
            if os.path.isfile(path):
                inputs.add(os.path.realpath(path))
                break
    return inputs


def linked_inputs(map_path):
    """System archives that gave members to the link, and objects loaded."""
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        text = lines.read().splitlines()
    if len(text) > 2 and text[2].startswith(" Timestamp is"):
        return lld_inputs(map_path, text)
    inputs = set()
    in_members = False
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Archive member included"):
                in_members = True
                continue
            if in_members and not line.strip():
                continue
            if in_members and not line[0].isspace():
                if re.match(r"(Discarded|Memory Configuration|Allocating common)", line):
                    in_members = False
                else:
                    archive = line.split("(", 1)[0]
                    if archive.startswith("/"):
                        inputs.add(os.path.realpath(archive))
                    continue
            match = re.match(r"LOAD (/\S+\.o)$", line.strip())
            if match:
                inputs.add(os.path.realpath(match.group(1)))
    return inputs


def package_version(path):
    """(Debian package, its version) owning the file, or None without dpkg."""
    try:
        owner = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True, check=True)
        package = owner.stdout.split(":", 1)[0].strip()
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                 capture_output=True, text=True, check=True).stdout.strip()
        return package, version
    except (OSError, subprocess.CalledProcessError):
        return None


def upstream(version):
    """1:12.2.0-14+deb12u1 -> 12.2.0; 1.2.13+dfsg-1 -> 1.2.13."""
    version = version.split(":", 1)[-1]
    version = version.rsplit("-", 1)[0]
    return re.split(r"[+~]", version)[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--texts", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--binary", action="append", default=[], metavar="SHIPPED=MAP")
    args = parser.parse_args()

    per_binary = {}        # shipped name -> set of component keys
    sources = {}           # component key -> {(package, version): set of file names}
    for item in args.binary:
        shipped, map_path = item.split("=", 1)
        keys = set()
        for path in sorted(linked_inputs(map_path)):
            key = component_of(path)
            if key is None:
                sys.exit(f"notices.py: {shipped} links {path}, which has no notice; add one")
            keys.add(key)
            owner = package_version(path) or ("(no dpkg-query: package not recorded)", "")
            sources.setdefault(key, {}).setdefault(owner, set()).add(os.path.basename(path))
        per_binary[shipped] = keys

    def versions(key):
        return " " + ", ".join(sorted({upstream(version) for _, version in sources[key] if version}))

    used = [key for key in COMPONENTS if key in sources]
    # A notice names the version it covers: one that cannot say it stops
    # the build rather than ship without it.
    for key in used:
        unknown = sorted(name for (_, version), names in sources[key].items() if not version for name in names)
        if unknown:
            sys.exit(f"notices.py: no package version for {COMPONENTS[key][0]} ({', '.join(unknown)}); "
                     "the notices need dpkg-query to name it")
    out = [
        "THIRD-PARTY NOTICES",
        "",
        f"Kavrolin {args.version} is licensed under the MIT licence (LICENSE). Its",
        "binaries also contain the third-party code below, linked statically so",
        "that they import only Windows system DLLs. The notices below apply to",
        "those parts only.",
        "",
        "What each binary contains:",
        "",
    ]
    for shipped, keys in per_binary.items():
        out.append(f"  {shipped}")
        for key in COMPONENTS:
            if key in keys:
                out.append(f"      {COMPONENTS[key][0]}{versions(key)}")
    out += ["", "The files linked, and the packages of the build machine they came from:", ""]
    for key in used:
        out.append(f"  {COMPONENTS[key][0]}{versions(key)}")
        for (package, version), names in sorted(sources[key].items()):
            out.append(f"      {package} {version}: {', '.join(sorted(names))}".rstrip())
    for key in used:
        name, what, text_files = COMPONENTS[key]
        bodies = []
        for text_file in text_files:
            with open(os.path.join(args.texts, text_file), encoding="utf-8") as text:
                bodies.append(text.read().rstrip("\n"))
        body = "\n\n\n".join(bodies)
        out += ["", "", "=" * 78, f"{name}{versions(key)}: {what}", "=" * 78, "", body]
    with open(args.out, "w", encoding="utf-8", newline="\n") as notices:
        notices.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
