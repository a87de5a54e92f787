#!/usr/bin/env python3
"""The Python wheel of one architecture, from the installed package.

    wheel.py --epoch SECONDS --version 3.12.0 --arch x86|x64 --stage STAGE --out DIR

DIR/kavrolin-<version>-py3-none-<platform>.whl (win32 for x86, win_amd64
for x64) holds the package `kavrolin`: STAGE/bindings/python/kavrolin.py as
its __init__.py and both DLLs of STAGE/bin beside it, where the module loads
them by full path. The .dist-info gives the metadata, the licence files
(STAGE's LICENSE and THIRD-PARTY-NOTICES.txt) and RECORD. The same stage
gives the same bytes (kit_zip.write_zip: fixed times and modes, sorted
entries, .dist-info last as installers expect).
"""
import argparse
import base64
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_zip  # noqa: E402

PLATFORMS = {"x86": "win32", "x64": "win_amd64"}
DLLS = ("KavrolinMisc.dll", "KavrolinReenter.dll")
LICENSES = ("LICENSE", "THIRD-PARTY-NOTICES.txt")
# The module loads its DLLs by full path (os.add_dll_directory and the safe
# search order came with 3.8).
REQUIRES_PYTHON = ">=3.8"
SUMMARY = "ctypes binding of the Kavrolin DLLs, with the DLLs themselves"


def description(arch):
    return f"""# kavrolin

The Kavrolin DLLs for {"32-bit (x86)" if arch == "x86" else "64-bit (x64)"} Windows Python, with their
`ctypes` binding: `KavrolinMisc.dll` (the automation probe, the EXIF
orientation of JPEG files, basE91, zlib compression, three byte utilities)
and `KavrolinReenter.dll` (the probe, the JPEG reader and the byte utilities),
both inside the package, where the module loads them by full path.

```python
import kavrolin
misc = kavrolin.Misc()
misc.base91_encode(b"test")            # 'fPNKd'
misc.uncompress(misc.compress(b"hello" * 100), 500)
```

The `win32` wheel is for a 32-bit Python, the `win_amd64` one for a 64-bit
Python; a DLL of the other architecture is refused when it is loaded, by name.
Kavrolin is under the MIT licence; THIRD-PARTY-NOTICES.txt lists the
third-party code linked into the DLLs and its licences.
"""


def record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def build(epoch, version, arch, stage, out_dir):
    platform = PLATFORMS[arch]
    dist_info = f"kavrolin-{version}.dist-info"
    files = [("kavrolin/__init__.py", kit_zip.read_file(os.path.join(stage, "bindings", "python", "kavrolin.py")))]
    files += [(f"kavrolin/{dll}", kit_zip.read_file(os.path.join(stage, "bin", dll))) for dll in DLLS]
    metadata = [
        "Metadata-Version: 2.4",
        "Name: kavrolin",
        f"Version: {version}",
        f"Summary: {SUMMARY}",
        "Author: The Kavrolin authors",
        "License-Expression: MIT",
    ]
    metadata += [f"License-File: {name}" for name in LICENSES]
    metadata += [
        "Classifier: Operating System :: Microsoft :: Windows",
        "Classifier: Programming Language :: Python :: 3",
        f"Requires-Python: {REQUIRES_PYTHON}",
        "Description-Content-Type: text/markdown",
    ]
    text = "\n".join(metadata) + "\n\n" + description(arch)
    info = [(f"{dist_info}/licenses/{name}", kit_zip.read_file(os.path.join(stage, name))) for name in LICENSES]
    info.append((f"{dist_info}/METADATA", text.encode("utf-8")))
    wheel = ("Wheel-Version: 1.0\nGenerator: kavrolin packaging/wheel.py\nRoot-Is-Purelib: false\n"
             f"Tag: py3-none-{platform}\n")
    info.append((f"{dist_info}/WHEEL", wheel.encode("utf-8")))
    entries = sorted(files) + sorted(info)
    record = "".join(f"{name},{record_hash(data)},{len(data)}\n" for name, data in entries)
    record += f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode("utf-8")))
    out = os.path.join(out_dir, f"kavrolin-{version}-py3-none-{platform}.whl")
    kit_zip.write_zip(epoch, out, entries)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--epoch", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(PLATFORMS))
    parser.add_argument("--stage", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    build(args.epoch, args.version, args.arch, args.stage, args.out)


if __name__ == "__main__":
    main()
