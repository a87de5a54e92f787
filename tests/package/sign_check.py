#!/usr/bin/env python3
"""The signing step over a copy of the build's dist/, with throwaway keys.

    sign_check.py ROOT DIST VERSION WORK

WORK is emptied first. A minisign key and a self-signed code-signing
certificate, each with a password, are made there; tools/sign.sh signs DIST
into WORK/signed. Then:
  - DIST is as it was;
  - each zip, wheel, the NuGet package and SHA256SUMS has a .minisig that
    `minisign -V` accepts with the public key, naming the file it signs;
  - each DLL and kvtool.exe of both package zips has an Authenticode
    signature that `osslsigncode verify` accepts with the certificate as the
    only trust anchor, and the flat copies are those bytes;
  - SHA256SUMS and each package's own SHA256SUMS give the signed files'
    sums; the symbols zips are DIST's; the wheels and the NuGet package pass
    their own checks (wheel_check.py, nuget_check.py: the zip's very bytes,
    a right RECORD, installed by pip and nuget);
  - one byte changed in a signed DLL fails `osslsigncode verify`, one in a
    signed zip fails `minisign -V`;
  - a timestamp server that does not answer fails the signing, leaving no
    output (never a signature without the timestamp asked for).
One line per fault, and exit status 1.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import zipfile

from faults import fault, finish

HERE = os.path.dirname(os.path.abspath(__file__))
MINISIGN_PASSWORD = "correct horse"
PKCS12_PASSWORD = "battery staple"


def digest(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree_digests(root):
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root)] = digest(read(path))
    return found


def run(command, stdin=None, env=None):
    return subprocess.run(command, input=stdin.encode() if stdin is not None else None,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)


def must(what, command, stdin=None):
    done = run(command, stdin)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (what, done.stdout.decode("utf-8", "replace")))


def make_keys(work):
    """A minisign key pair and a PKCS#12 certificate, both with passwords."""
    keys = os.path.join(work, "keys")
    os.makedirs(keys)
    # minisign asks for the password twice, on stdin when that is no terminal.
    must("minisign -G", ["minisign", "-G", "-p", os.path.join(keys, "minisign.pub"),
                         "-s", os.path.join(keys, "minisign.key")],
         "%s\n%s\n" % (MINISIGN_PASSWORD, MINISIGN_PASSWORD))
    cert, key = os.path.join(keys, "signer.pem"), os.path.join(keys, "signer.key")
    must("the certificate", ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                             "-subj", "/CN=Kavrolin throwaway test signer", "-keyout", key, "-out", cert,
                             "-addext", "keyUsage=critical,digitalSignature",
                             "-addext", "extendedKeyUsage=codeSigning"])
    must("the PKCS#12 file", ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert,
                              "-out", os.path.join(keys, "signer.p12"), "-passout", "pass:" + PKCS12_PASSWORD])
    return keys


def signing_env(keys, **extra):
    env = dict(os.environ)
    env.update(KV_MINISIGN_KEY=os.path.join(keys, "minisign.key"), KV_MINISIGN_PASSWORD=MINISIGN_PASSWORD,
               KV_AUTHENTICODE_PKCS12=os.path.join(keys, "signer.p12"), KV_AUTHENTICODE_PASSWORD=PKCS12_PASSWORD)
    env.pop("KV_AUTHENTICODE_TIMESTAMP_URL", None)
    env.update(extra)
    return env


def minisign_ok(keys, path):
    done = run(["minisign", "-V", "-p", os.path.join(keys, "minisign.pub"), "-m", path, "-x", path + ".minisig"])
    return done.returncode == 0, done.stdout.decode("utf-8", "replace")


def authenticode_ok(keys, path):
    done = run(["osslsigncode", "verify", "-CAfile", os.path.join(keys, "signer.pem"), "-in", path])
    return done.returncode == 0, done.stdout.decode("utf-8", "replace")


def listed(sums_text):
    return dict(reversed(line.split("  ", 1)) for line in sums_text.splitlines())


def main(root, dist, version, work):
    dist, work = os.path.abspath(dist), os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    keys = make_keys(work)
    signed = os.path.join(work, "signed")
    before = tree_digests(dist)
    done = run([os.path.join(root, "tools", "sign.sh"), dist, signed], env=signing_env(keys))
    if done.returncode != 0:
        sys.exit("tools/sign.sh failed:\n" + done.stdout.decode("utf-8", "replace"))
    if tree_digests(dist) != before:
        fault("signing changed %s, which it only reads" % dist)

    zips = ["kavrolin-%s-win-%s%s.zip" % (version, arch, kind) for arch in ("x86", "x64") for kind in ("", "-symbols")]
    wheels = ["kavrolin-%s-py3-none-%s.whl" % (version, tag) for tag in ("win32", "win_amd64")]
    nupkg = "Kavrolin.%s.nupkg" % version
    for name in zips + wheels + [nupkg, "SHA256SUMS"]:
        ok, text = minisign_ok(keys, os.path.join(signed, name))
        if not ok or "Trusted comment: file:%s\n" % name not in text:
            fault("%s: minisign -V: %s" % (name, text.strip()))

    # Every download and every member of a zip as SHA256SUMS lists it.
    sums = listed(read(os.path.join(signed, "SHA256SUMS")).decode("utf-8"))
    members = {}
    for name in zips:
        with zipfile.ZipFile(os.path.join(signed, name)) as archive:
            members.update((n, archive.read(n)) for n in archive.namelist())
    for name, expected in sums.items():
        data = read(os.path.join(signed, name)) if "/" not in name else members.get(name)
        if data is None or digest(data) != expected:
            fault("SHA256SUMS: %s does not match its sum" % name)
    for name in zips:
        if name.endswith("-symbols.zip") and read(os.path.join(signed, name)) != read(os.path.join(dist, name)):
            fault("%s changed: the symbols need no signature" % name)

    binaries = sorted(n for n in members if re.match(r"[^/]+/bin/[^/]+\.(dll|exe)$", n))
    if len(binaries) != 6:
        fault("the package zips hold %d binaries, not 2 x (2 DLLs + kvtool.exe): %s" % (len(binaries), binaries))
    for name in binaries:
        top, _, rest = name.partition("/")
        path = os.path.join(work, "binaries", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(members[name])
        ok, text = authenticode_ok(keys, path)
        if not ok:
            fault("%s: osslsigncode verify:\n%s" % (name, text))
        inner = listed(members[top + "/SHA256SUMS"].decode("utf-8"))
        if inner.get(rest) != digest(members[name]):
            fault("%s/SHA256SUMS does not give the signed %s" % (top, rest))
        flat = os.path.join(signed, "x64" if top.endswith("-x64") else "", os.path.basename(name))
        if read(flat) != members[name]:
            fault("%s is not the signed %s" % (flat, name))

    for arch, wheel in zip(("x86", "x64"), wheels):
        package = "kavrolin-%s-win-%s" % (version, arch)
        done = run([sys.executable, os.path.join(HERE, "wheel_check.py"), os.path.join(signed, wheel),
                    os.path.join(signed, package + ".zip"), package, version, arch, os.path.join(work, wheel)])
        if done.returncode != 0:
            fault("the signed %s:\n%s" % (wheel, done.stdout.decode("utf-8", "replace")))
    done = run([sys.executable, os.path.join(HERE, "nuget_check.py"), os.path.join(signed, nupkg),
                os.path.join(signed, zips[0]), os.path.join(signed, zips[2]), version, os.path.join(work, "nuget")])
    if done.returncode != 0:
        fault("the signed %s:\n%s" % (nupkg, done.stdout.decode("utf-8", "replace")))

    # One changed byte: in the middle of a signed DLL (its code), and of a zip.
    dll = os.path.join(work, "binaries", binaries[0])
    zip_copy = os.path.join(work, "changed.zip")
    shutil.copyfile(os.path.join(signed, zips[0]), zip_copy)
    shutil.copyfile(os.path.join(signed, zips[0]) + ".minisig", zip_copy + ".minisig")
    for path in (dll, zip_copy):
        data = bytearray(read(path))
        data[len(data) // 2] ^= 0x01
        with open(path, "wb") as f:
            f.write(data)
    if authenticode_ok(keys, dll)[0]:
        fault("osslsigncode verify accepts %s with one byte changed" % binaries[0])
    if minisign_ok(keys, zip_copy)[0]:
        fault("minisign -V accepts %s with one byte changed" % zips[0])

    # A timestamp server named but not answering (nothing listens on port 9
    # of this machine's loopback, the discard port).
    unanswered = os.path.join(work, "unanswered")
    done = run([os.path.join(root, "tools", "sign.sh"), dist, unanswered],
               env=signing_env(keys, KV_AUTHENTICODE_TIMESTAMP_URL="http://127.0.0.1:9/"))
    if done.returncode == 0 or os.path.exists(unanswered):
        fault("signing with a timestamp server that does not answer did not fail, or left %s" % unanswered)
    return finish(work)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) == 5 else __doc__)
