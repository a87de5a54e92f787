#!/usr/bin/env python3
"""The Python wheel of one architecture as pip installs it.

    wheel_check.py WHEEL ZIP NAME VERSION x86|x64 WORK

WORK is emptied first. The wheel must:
  - hold kavrolin/__init__.py and both DLLs, the very bytes of the package
    zip ZIP (NAME/bindings/python/kavrolin.py, NAME/bin/*.dll), and its
    licence files, with a RECORD whose hash and size of every other entry
    are right and whose METADATA and WHEEL give the name, version, licence,
    Python versions and the platform tag of its file name;
  - install with `pip install --no-deps --target --platform <tag>
    --only-binary=:all:`, every file pip lists in the installed RECORD with
    its hash;
  - load, in a Python of its pointer size, each DLL by full path from inside
    the installed package, and refuse, in one of the other pointer size,
    naming the architecture (the Windows loader is stood in for by a
    recorder: ctypes.WinDLL does not exist here).
One line per fault, and exit status 1.
"""
import base64
import csv
import hashlib
import io
import os
import shutil
import subprocess
import sys
import zipfile

from faults import fault, finish

PLATFORMS = {"x86": ("win32", 4), "x64": ("win_amd64", 8)}
DLLS = ("KavrolinMisc", "KavrolinReenter")

def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")


def check_record(where, record_text, read):
    """Each RECORD row with a hash names a file of that hash and size."""
    listed = set()
    for row in csv.reader(io.StringIO(record_text)):
        if not row:
            continue
        name, digest, size = row
        listed.add(name)
        if not digest:
            continue
        data = read(name)
        if data is None:
            fault("%s: RECORD lists %s, which is not there" % (where, name))
        elif (digest, size) != (record_hash(data), str(len(data))):
            fault("%s: RECORD gives %s %s for %s, which is %s %d" % (
                where, digest, size, name, record_hash(data), len(data)))
    return listed


def headers(text):
    """The header fields of a METADATA or WHEEL file: name -> [values]."""
    fields = {}
    for line in text.split("\n\n", 1)[0].splitlines():
        key, _, value = line.partition(": ")
        fields.setdefault(key, []).append(value)
    return fields


# Run in a fresh interpreter from the target folder: WinDLL records the
# path it is asked for, and ctypes.sizeof(c_void_p) says the pointer size
# under test.
LOADER = r"""
import ctypes, sys
target, bits = sys.argv[1], int(sys.argv[2])
opened = []
class Recorded:
    def __init__(self, path):
        opened.append(path)
    def __getattr__(self, name):
        return lambda *args: 0
real_sizeof = ctypes.sizeof
ctypes.sizeof = lambda t: bits if t is ctypes.c_void_p else real_sizeof(t)
ctypes.WinDLL = Recorded
sys.path.insert(0, target)
import kavrolin
for cls in ("Misc", "Reenter"):
    try:
        getattr(kavrolin, cls)()
        print("loaded", opened[-1])
    except OSError as e:
        print("refused", e)
print("module", kavrolin.__file__)
"""


def check_loading(python, target, arch, work):
    _, own = PLATFORMS[arch]
    package = os.path.join(target, "kavrolin")
    for bits in (4, 8):
        lines = subprocess.run([python, "-I", "-c", LOADER, target, str(bits)], capture_output=True, text=True,
                               cwd=work).stdout.splitlines()
        where = "%s wheel in a %d-bit Python" % (arch, 8 * bits)
        if ("module " + os.path.join(package, "__init__.py")) not in lines:
            fault("%s: kavrolin is not imported from %s: %s" % (where, package, lines))
        for dll, line in zip(DLLS, lines):
            if bits == own:
                want = "loaded " + os.path.join(package, dll + ".dll")
                if line != want:
                    fault("%s: %s, not %s" % (where, line, want))
            elif not (line.startswith("refused ") and ("is an %s DLL" % arch) in line
                      and ("this Python is %d-bit" % (8 * bits)) in line):
                fault("%s: %s loads as %r, not refused by its architecture" % (where, dll, line))


def main(wheel_path, zip_path, name, version, arch, work):
    platform, _ = PLATFORMS[arch]
    wheel_path, work = os.path.abspath(wheel_path), os.path.abspath(work)
    if os.path.basename(wheel_path) != "kavrolin-%s-py3-none-%s.whl" % (version, platform):
        fault("%s: not the name of the %s wheel" % (wheel_path, arch))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    dist_info = "kavrolin-%s.dist-info" % version
    licenses = ("LICENSE", "THIRD-PARTY-NOTICES.txt")

    with zipfile.ZipFile(wheel_path) as wheel, zipfile.ZipFile(zip_path) as package:
        members = {info.filename: wheel.read(info) for info in wheel.infolist()}
        from_zip = {"kavrolin/__init__.py": "bindings/python/kavrolin.py"}
        from_zip.update({"kavrolin/%s.dll" % dll: "bin/%s.dll" % dll for dll in DLLS})
        from_zip.update({"%s/licenses/%s" % (dist_info, f): f for f in licenses})
        for member, source in from_zip.items():
            if members.get(member) != package.read("%s/%s" % (name, source)):
                fault("%s: %s is not the package zip's %s" % (wheel_path, member, source))
    wanted = set(from_zip) | {dist_info + "/" + f for f in ("METADATA", "WHEEL", "RECORD")}
    if set(members) != wanted:
        fault("%s holds %s, not %s" % (wheel_path, sorted(members), sorted(wanted)))
    listed = check_record(wheel_path, members.get(dist_info + "/RECORD", b"").decode("utf-8"), members.get)
    if listed != set(members):
        fault("%s: RECORD lists %s" % (wheel_path, sorted(listed)))

    metadata = headers(members.get(dist_info + "/METADATA", b"").decode("utf-8"))
    for key, want in (("Name", ["kavrolin"]), ("Version", [version]), ("License-Expression", ["MIT"]),
                      ("License-File", list(licenses)), ("Requires-Python", [">=3.8"])):
        if metadata.get(key) != want:
            fault("METADATA: %s is %s, not %s" % (key, metadata.get(key), want))
    if not metadata.get("Summary", [""])[0]:
        fault("METADATA: no Summary")
    tags = headers(members.get(dist_info + "/WHEEL", b"").decode("utf-8"))
    for key, want in (("Wheel-Version", ["1.0"]), ("Root-Is-Purelib", ["false"]), ("Tag", ["py3-none-" + platform])):
        if tags.get(key) != want:
            fault("WHEEL: %s is %s, not %s" % (key, tags.get(key), want))

    target = os.path.join(work, "target")
    pip = subprocess.run([sys.executable, "-m", "pip", "--isolated", "install", "--disable-pip-version-check", "--no-deps",
                          "--no-index", "--target", target, "--platform", platform, "--only-binary=:all:",
                          wheel_path], capture_output=True, text=True, cwd=work)
    if pip.returncode != 0:
        fault("pip install of %s failed:\n%s%s" % (wheel_path, pip.stdout, pip.stderr))
    else:
        def installed(path):
            full = os.path.join(target, path)
            return open(full, "rb").read() if os.path.isfile(full) else None
        record = installed(dist_info + "/RECORD") or b""
        listed = check_record("installed RECORD", record.decode("utf-8"), installed)
        for directory, _, files in os.walk(target):
            for f in files:
                path = os.path.relpath(os.path.join(directory, f), target).replace(os.sep, "/")
                if path not in listed:
                    fault("installed RECORD does not list %s" % path)
        check_loading(sys.executable, target, arch, work)

    return finish(work)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) == 7 else __doc__)
