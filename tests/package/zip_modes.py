#!/usr/bin/env python3
"""Every entry of each zip unpacks as a plain file with mode 644: made on
Unix (so that unzip and Python honour the mode), a regular file, rw-r--r--;
no directory entries.

    zip_modes.py ZIP...

One line per entry that differs, and exit status 1.
"""
import stat
import sys
import zipfile

UNIX = 3
MODE = stat.S_IFREG | 0o644


def main(zips):
    faults = []
    for path in zips:
        with zipfile.ZipFile(path) as archive:
            entries = archive.infolist()
            if not entries:
                faults.append("%s: no entries" % path)
            for info in entries:
                mode = info.external_attr >> 16
                if info.is_dir() or info.create_system != UNIX or mode != MODE:
                    faults.append("%s: %s made on system %d with mode %o, not a file with mode 100644" % (
                        path, info.filename, info.create_system, mode))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) if len(sys.argv) > 1 else __doc__)
