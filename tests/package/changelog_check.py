#!/usr/bin/env python3
"""A package names its release in CHANGELOG.md.

    changelog_check.py ROOT VERSION CMAKE WORK

packaging/changelog.py over a table of first sections (only VERSION's own,
dated, passes), over ROOT/CHANGELOG.md, and the package step
(packaging/package.cmake) run on a stage whose CHANGELOG.md opens with
[Unreleased]: it must stop before it writes anything.
One line per fault, and exit status 1.
"""
import os
import shutil
import subprocess
import sys

from faults import fault, finish


def main(root, version, cmake, work):
    sys.path.insert(0, os.path.join(root, "packaging"))
    import changelog

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    older = "## [3.10.0] - 2026-12-23\n"
    cases = [  # first lines after the preamble | passes
        ("## [%s] - 2027-01-04\n\n### Added\n" % version, True),
        ("## [Unreleased]\n\n## [%s] - 2027-01-04\n" % version, False),
        ("## [unreleased]\n", False),
        (older, False),
        ("## [%s]\n" % version, False),
        ("## [%s] - 2027-02-30\n" % version, False),
        ("## [%s] - 4 January 2027\n" % version, False),
        ("## %s - 2027-01-04\n" % version, False),
        ("### [%s] - 2027-01-04\n" % version, False),  # no section: a subsection only
    ]
    for text, passes in cases:
        why = changelog.problem("# Changelog\n\nPreamble.\n\n" + text + older, version)
        if (why is None) != passes:
            fault("%r: %s" % (text.splitlines()[0], "refused: " + why if why else "accepted"))
    with open(os.path.join(root, "CHANGELOG.md"), encoding="utf-8") as f:
        why = changelog.problem(f.read(), version)
    if why is not None:
        fault("CHANGELOG.md " + why)

    stage = os.path.join(work, "stage", "kavrolin-%s-win-x86" % version)
    dist = os.path.join(work, "dist")
    os.makedirs(stage)
    os.makedirs(dist)
    with open(os.path.join(stage, "CHANGELOG.md"), "w", encoding="utf-8") as f:
        f.write("# Changelog\n\n## [Unreleased]\n\n" + older)
    done = subprocess.run([cmake, "-DSTEP=package", "-DNAME=" + os.path.basename(stage), "-DARCH=x86",
                           "-DSTAGE=" + stage, "-DSYMBOLS=" + os.path.join(work, "symbols", "none"),
                           "-DMAPS=" + work, "-DEPOCH=315532800", "-DVERSION=" + version, "-DDIST=" + dist,
                           "-DFLAT=" + dist, "-DPYTHON=" + sys.executable, "-DROOT=" + root,
                           "-P", os.path.join(root, "packaging", "package.cmake")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = done.stdout.decode("utf-8", "replace")
    if done.returncode == 0 or "[Unreleased]" not in output:
        fault("the package step took a CHANGELOG.md that opens with [Unreleased]:\n" + output)
    if os.listdir(dist) or os.listdir(stage) != ["CHANGELOG.md"]:
        fault("the refused package step wrote files: %s, %s" % (os.listdir(dist), os.listdir(stage)))
    return finish(work)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) == 5 else __doc__)
