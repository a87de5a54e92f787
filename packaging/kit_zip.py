#!/usr/bin/env python3
"""Zips and checksums of the package, the same bytes on every build.

    kit_zip.py sums DIR
        DIR/SHA256SUMS: every file under DIR but itself, by path relative to DIR.
    kit_zip.py zip --epoch SECONDS OUT.zip STAGE
        OUT.zip: every file under STAGE (paths relative to STAGE), entries in
        sorted order, each with the time SECONDS (SOURCE_DATE_EPOCH, UTC) and
        mode 644, deflated at level 9; no directory entries, no extra fields.
    kit_zip.py dist-sums OUT ZIP... [--whole FILE...]
        OUT: the sums of each ZIP and of every member it holds, by member path,
        so that `sha256sum -c` checks the downloads and, once they are
        unpacked beside it, their contents; then of each FILE as a whole
        (the wheels and the NuGet package, which are installed, not unpacked
        beside the sums: their members' paths would clash).

The sum files are in the format `sha256sum -c` reads ("<hex>  <path>", LF).
"""
import calendar
import hashlib
import os
import sys
import time
import zipfile


def files_under(root):
    found = []
    for directory, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return sorted(found)


def write_sums(path, entries):
    with open(path, "w", encoding="utf-8", newline="\n") as sums:
        for name, digest in entries:
            sums.write(f"{digest}  {name}\n")


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def sums(directory):
    names = [name for name in files_under(directory) if name != "SHA256SUMS"]
    write_sums(os.path.join(directory, "SHA256SUMS"),
               [(name, sha256_file(os.path.join(directory, name))) for name in names])


def write_zip(epoch, out, entries):
    """OUT from (name, bytes) pairs, in the order given: each entry with the
    time SECONDS and mode 644, deflated at level 9 (the wheels and the NuGet
    package are made with it too)."""
    # Zip times are local-time fields from 1980 on; UTC keeps them machine-independent.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data, compresslevel=9)
    os.replace(tmp, out)


def calendar_epoch(date_time):
    """The SECONDS write_zip gives an entry of this date_time (packaging/sign.py
    writes a zip again with its own entries' time)."""
    return calendar.timegm(tuple(date_time) + (0, 0, 0))


def read_file(path):
    with open(path, "rb") as data:
        return data.read()


def make_zip(epoch, out, stage):
    write_zip(epoch, out, ((name, read_file(os.path.join(stage, name))) for name in files_under(stage)))


def dist_sums(out, zips, whole):
    entries = []
    for path in zips:
        entries.append((os.path.basename(path), sha256_file(path)))
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                entries.append((info.filename, hashlib.sha256(archive.read(info)).hexdigest()))
    entries += [(os.path.basename(path), sha256_file(path)) for path in whole]
    write_sums(out, entries)


def main(argv):
    if len(argv) == 2 and argv[0] == "sums":
        sums(argv[1])
    elif len(argv) == 5 and argv[0] == "zip" and argv[1] == "--epoch":
        make_zip(argv[2], argv[3], argv[4])
    elif len(argv) >= 3 and argv[0] == "dist-sums":
        rest = argv[2:]
        at = rest.index("--whole") if "--whole" in rest else len(rest)
        dist_sums(argv[1], rest[:at], rest[at + 1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
