#!/usr/bin/env python3
"""The NuGet package as a NuGet client installs it.

    nuget_check.py NUPKG X86_ZIP X64_ZIP VERSION WORK

WORK is emptied first. The SHA256SUMS beside NUPKG must give its sum.
`nuget install Kavrolin -Source <feed>` (Debian's
nuget) from a folder feed holding NUPKG alone must install exactly the
package's files; each DLL under runtimes/win-<arch>/native/ must be the
bytes of that architecture's package zip (bin/), the licence and notices
too; the nuspec must give id, version, the MIT licence, a description and
a readme that is in the package; and the assembly in lib/netstandard2.0/,
read by reflection under mono, must be Kavrolin <version>.0, reference
only mscorlib and System, and import exactly the DLLs each runtimes folder holds
(besides kernel32.dll, which Windows has).
One line per fault, and exit status 1.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

from faults import fault, finish

RIDS = {"x86": "win-x86", "x64": "win-x64"}
DLLS = ["KavrolinMisc.dll", "KavrolinReenter.dll"]

def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(nupkg, x86_zip, x64_zip, version, work):
    nupkg, work = os.path.abspath(nupkg), os.path.abspath(work)
    sums = os.path.join(os.path.dirname(nupkg), "SHA256SUMS")
    line = "%s  %s" % (hashlib.sha256(read(nupkg)).hexdigest(), os.path.basename(nupkg))
    if not os.path.isfile(sums) or line not in read(sums).decode("utf-8").splitlines():
        fault("%s has no right sum of %s" % (sums, os.path.basename(nupkg)))
    shutil.rmtree(work, ignore_errors=True)
    feed, out = os.path.join(work, "feed"), os.path.join(work, "out")
    os.makedirs(feed)
    shutil.copy(nupkg, feed)
    # The client's settings and caches go to WORK, not the user's home.
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    install = subprocess.run(["nuget", "install", "Kavrolin", "-Version", version, "-Source", feed,
                              "-OutputDirectory", out, "-NonInteractive", "-NoCache"],
                             capture_output=True, text=True, env=env, cwd=work)
    if install.returncode != 0:
        fault("nuget install failed:\n%s%s" % (install.stdout, install.stderr))
        return finish(work)
    root = os.path.join(out, "Kavrolin." + version)
    found = sorted(os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
                   for d, _, files in os.walk(root) for f in files)
    wanted = ["Kavrolin.%s.nupkg" % version, "LICENSE.txt", "README.md", "lib/netstandard2.0/Kavrolin.dll"]
    for rid in RIDS.values():
        wanted += ["THIRD-PARTY-NOTICES-%s.txt" % rid] + ["runtimes/%s/native/%s" % (rid, dll) for dll in DLLS]
    if found != sorted(wanted):
        fault("nuget installed\n  %s\nnot\n  %s" % ("\n  ".join(found), "\n  ".join(sorted(wanted))))

    for arch, zip_path in (("x86", x86_zip), ("x64", x64_zip)):
        name = "kavrolin-%s-win-%s" % (version, arch)
        rid = RIDS[arch]
        with zipfile.ZipFile(zip_path) as package:
            pairs = [("runtimes/%s/native/%s" % (rid, dll), "bin/" + dll) for dll in DLLS]
            pairs += [("THIRD-PARTY-NOTICES-%s.txt" % rid, "THIRD-PARTY-NOTICES.txt"), ("LICENSE.txt", "LICENSE")]
            for installed, member in pairs:
                path = os.path.join(root, installed)
                if not os.path.isfile(path) or read(path) != package.read(name + "/" + member):
                    fault("%s is not %s of %s" % (installed, member, os.path.basename(zip_path)))

    with zipfile.ZipFile(nupkg) as package:
        spec = ET.fromstring(package.read("Kavrolin.nuspec"))
    ns = {"n": spec.tag[1:].split("}")[0]} if spec.tag.startswith("{") else {"n": ""}
    metadata = spec.find("n:metadata", ns)
    value = (lambda tag: (metadata.findtext("n:" + tag, default="", namespaces=ns) or "").strip())
    for tag, want in (("id", "Kavrolin"), ("version", version)):
        if value(tag) != want:
            fault("nuspec: %s is %r, not %r" % (tag, value(tag), want))
    license_element = metadata.find("n:license", ns)
    if license_element is None or license_element.get("type") != "expression" or license_element.text != "MIT":
        fault("nuspec: no MIT licence expression")
    if not value("description") or not value("authors"):
        fault("nuspec: no description or authors")
    if not value("readme") or not os.path.isfile(os.path.join(root, value("readme"))):
        fault("nuspec: readme %r is not in the package" % value("readme"))

    reader = os.path.join(work, "nuget_assembly.exe")
    subprocess.run(["mcs", "-nologo", "-warnaserror", "-out:" + reader,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "nuget_assembly.cs")], check=True)
    lines = subprocess.run(["mono", reader, os.path.join(root, "lib", "netstandard2.0", "Kavrolin.dll")],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    if "name Kavrolin %s.0" % version not in lines:
        fault("the assembly is not Kavrolin %s.0: %s" % (version, lines))
    # mscorlib and System 4.0.0.0 are in every .NET Framework from 4.0 and,
    # as facades, in every .NET Core and .NET: nothing else may be needed.
    references = sorted(line.split()[1] for line in lines if line.startswith("reference "))
    if not set(references) <= {"mscorlib", "System"} or "mscorlib" not in references:
        fault("the assembly references %s, not mscorlib and System alone" % references)
    imports = sorted(line.split()[1] for line in lines if line.startswith("import "))
    imports = [dll for dll in imports if dll.lower() != "kernel32.dll"]
    for rid in RIDS.values():
        native = os.path.join(root, "runtimes", rid, "native")
        held = sorted(os.listdir(native)) if os.path.isdir(native) else []
        if imports != held:
            fault("the assembly imports %s; runtimes/%s/native holds %s" % (imports, rid, held))
    return finish(work)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) == 6 else __doc__)
