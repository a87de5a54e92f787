#!/usr/bin/env python3
"""Signs a built dist/ as a copy: the step after the reproducible build.

    sign.py DIST OUT

OUT becomes DIST signed (OUT may be DIST itself: it is replaced only once
everything is signed); DIST is only read. The keys come from the
environment; at least one kind must be given:

    KV_AUTHENTICODE_PKCS12        PKCS#12 file of the code-signing certificate and key
    KV_AUTHENTICODE_PASSWORD      its password (fed to osslsigncode on stdin)
    KV_AUTHENTICODE_TIMESTAMP_URL an RFC 3161 timestamp server, when one is to countersign
    KV_MINISIGN_KEY               minisign secret key file
    KV_MINISIGN_PASSWORD          its password (fed to minisign on stdin); unset for a key
                                  made with `minisign -G -W`

The order, each step made from what the one before wrote:
  1. Authenticode: each DLL and kvtool.exe of the package zips (bin/), both
     architectures, signed once by osslsigncode (SHA-256, with the timestamp
     server if named). Signing changes a binary's bytes, so
  2. every copy of an unsigned binary is replaced by its signed bytes: in the
     package zips (whose own SHA256SUMS is made again), the wheels (their
     RECORD made again), the NuGet package and the flat copies in OUT and
     OUT/x64. The symbols zips do not change: a .debug file is found by
     name. The zips keep their entry order and times.
  3. OUT/SHA256SUMS made again over the new zips, wheels and NuGet package.
  4. minisign: OUT/<file>.minisig for each zip, wheel, the NuGet package and
     SHA256SUMS, with the file's name as the trusted comment.
Without a certificate steps 1-3 change nothing; without a minisign key
there is no step 4. The build itself never signs: unsigned builds are the
same bytes with or without this step.
"""
import base64
import csv
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kit_zip  # noqa: E402

BINARY = re.compile(r"^[^/]+/bin/[^/]+\.(dll|exe)$")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def run(what, command, secret=None):
    """Runs `command`, `secret` and a newline on its stdin (never in argv)."""
    done = subprocess.run(command, input=None if secret is None else (secret + "\n").encode("utf-8"),
                          stdin=subprocess.DEVNULL if secret is None else None,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit(f"sign.py: {what} failed:\n{done.stdout.decode('utf-8', 'replace')}")


def downloads(dist):
    """The zips (in SHA256SUMS order) and the files summed whole, as the
    build listed them in DIST/SHA256SUMS."""
    zips, whole = [], []
    with open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8") as sums:
        for line in sums:
            name = line.rstrip("\n").split("  ", 1)[1]
            if "/" not in name:
                (zips if name.endswith(".zip") else whole).append(name)
    return zips, whole


def authenticode(zips, out, work):
    """Step 1: {sha256 of an unsigned binary: its signed bytes}."""
    pkcs12 = os.environ.get("KV_AUTHENTICODE_PKCS12")
    if not pkcs12:
        return {}
    password = os.environ.get("KV_AUTHENTICODE_PASSWORD")
    timestamp = os.environ.get("KV_AUTHENTICODE_TIMESTAMP_URL")
    signed = {}
    for name in zips:
        with zipfile.ZipFile(os.path.join(out, name)) as archive:
            for info in archive.infolist():
                data = archive.read(info)
                if not BINARY.match(info.filename) or sha256(data) in signed:
                    continue
                unsigned = os.path.join(work, f"{len(signed)}-{os.path.basename(info.filename)}")
                with open(unsigned, "wb") as f:
                    f.write(data)
                command = ["osslsigncode", "sign", "-pkcs12", pkcs12, "-h", "sha256", "-n", "Kavrolin"]
                if password is not None:
                    command += ["-readpass", "-"]
                if timestamp:
                    command += ["-ts", timestamp]
                run(f"signing {name}:{info.filename}", command + ["-in", unsigned, "-out", unsigned + ".signed"],
                    password)
                signed[sha256(data)] = kit_zip.read_file(unsigned + ".signed")
    return signed


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")


def with_sums(data, changed):
    """A SHA256SUMS member with the sums of replaced files replaced."""
    text = data.decode("utf-8")
    for old, new in changed.items():
        text = text.replace(old + "  ", new + "  ")
    return text.encode("utf-8")


def with_record(data, members):
    """A wheel's RECORD whose every hashed row is right for `members`."""
    rows = []
    for row in csv.reader(io.StringIO(data.decode("utf-8"))):
        if row and row[1]:
            row = [row[0], record_hash(members[row[0]]), str(len(members[row[0]]))]
        rows.append(",".join(row) + "\n")
    return "".join(rows).encode("utf-8")


def resign_container(path, signed, names):
    """Step 2 for one zip, wheel or NuGet package, in place: the same entries
    in the same order with the same time, signed binaries for unsigned ones.
    Every member named like a signed binary must have been one of them."""
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        members = {info.filename: archive.read(info) for info in infos}
    if not infos:
        return
    changed = {}
    for name, data in members.items():
        if sha256(data) in signed:
            members[name] = signed[sha256(data)]
            changed[sha256(data)] = sha256(members[name])
        elif os.path.basename(name) in names:
            sys.exit(f"sign.py: {os.path.basename(path)}: {name} is none of the binaries signed")
    if not changed:
        return
    for name in members:
        if os.path.basename(name) == "SHA256SUMS":
            members[name] = with_sums(members[name], changed)
    for name in members:
        if name.endswith(".dist-info/RECORD"):
            members[name] = with_record(members[name], members)
    epoch = kit_zip.calendar_epoch(infos[0].date_time)
    kit_zip.write_zip(epoch, path, ((info.filename, members[info.filename]) for info in infos))


def minisign(out, files):
    """Step 4."""
    key = os.environ.get("KV_MINISIGN_KEY")
    if not key:
        return
    password = os.environ.get("KV_MINISIGN_PASSWORD")
    for name in files:
        path = os.path.join(out, name)
        run(f"minisign of {name}", ["minisign", "-S", "-s", key, "-m", path, "-x", path + ".minisig",
                                    "-c", f"signature of {name} by the Kavrolin release key",
                                    "-t", f"file:{name}"], password)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    dist, out = (os.path.abspath(a) for a in argv)
    if not os.environ.get("KV_AUTHENTICODE_PKCS12") and not os.environ.get("KV_MINISIGN_KEY"):
        sys.exit("sign.py: nothing to sign with: set KV_AUTHENTICODE_PKCS12 and/or KV_MINISIGN_KEY")
    zips, whole = downloads(dist)
    # Everything happens in a copy beside OUT, which replaces OUT at the end:
    # a failed step leaves OUT as it was.
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".signing-", dir=parent)
    try:
        copy = os.path.join(staging, "dist")
        shutil.copytree(dist, copy, ignore=shutil.ignore_patterns("*.minisig"))
        signed = authenticode(zips, copy, staging)
        names = {os.path.basename(n) for z in zips for n in zipfile.ZipFile(os.path.join(copy, z)).namelist()
                 if BINARY.match(n)} if signed else set()
        for name in zips + whole:
            resign_container(os.path.join(copy, name), signed, names)
        for directory, _, files in os.walk(copy):
            for name in files:
                path = os.path.join(directory, name)
                data = kit_zip.read_file(path)
                if sha256(data) in signed:
                    with open(path, "wb") as f:
                        f.write(signed[sha256(data)])
        if signed:
            kit_zip.dist_sums(os.path.join(copy, "SHA256SUMS"), [os.path.join(copy, z) for z in zips],
                              [os.path.join(copy, w) for w in whole])
        minisign(copy, zips + whole + ["SHA256SUMS"])
        shutil.rmtree(out, ignore_errors=True)
        os.replace(copy, out)
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    print(f"sign.py: {len(signed)} binaries signed with Authenticode, "
          f"{len(zips + whole) + 1 if os.environ.get('KV_MINISIGN_KEY') else 0} files with minisign, in {out}")


if __name__ == "__main__":
    main(sys.argv[1:])
