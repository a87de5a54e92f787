#!/usr/bin/env python3
"""tools/exports.py check over a copy of the files it reads, as they are and
with kavrolin.h or a file of an export's cases doctored: each doctored file
must fail the check with a line that names it and what is wrong, and a
header that only spaces a declaration differently must pass.

    exports_check_test.py ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])
TOOL = os.path.join(ROOT, "tools", "exports.py")
COMPRESS = "typedef int32_t (KVAPI *PFN_KVCompress)(void *dest, uint32_t capacity, const void *source, uint32_t n);"
DECLARE = "int32_t KVAPI KVCompress(void *dest, uint32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;"


def replaced(old, new):
    def edit(header):
        if header.count(old) != 1:
            raise SystemExit("kavrolin.h no longer holds %r once: update this test" % old)
        return header.replace(old, new)
    return edit


# name, the edit of kavrolin.h, what the fault line says (None: the check passes)
CASES = [
    ("as it is", lambda h: h, None),
    ("a PFN_ parameter of another type",
     replaced(COMPRESS, COMPRESS.replace("uint32_t capacity", "int32_t capacity")), "PFN_KVCompress"),
    ("a PFN_ parameter left out",
     replaced(COMPRESS, COMPRESS.replace(", uint32_t n)", ")")), "PFN_KVCompress"),
    ("a PFN_ parameter too many",
     replaced(COMPRESS, COMPRESS.replace("uint32_t n)", "uint32_t n, uint32_t level)")), "PFN_KVCompress"),
    ("a PFN_ result of another type",
     replaced(COMPRESS, COMPRESS.replace("typedef int32_t", "typedef uint32_t")), "PFN_KVCompress"),
    # The table's line is still in the header, in a comment.
    ("the table's PFN_ line in a comment, another in the code",
     replaced(COMPRESS, "/*\n" + COMPRESS + "\n */\n" + COMPRESS.replace("const void *source", "void *source")),
     "PFN_KVCompress"),
    ("a PFN_ typedef twice", replaced(COMPRESS, COMPRESS + "\n" + COMPRESS), "PFN_KVCompress 2 times"),
    ("no PFN_ typedef", replaced(COMPRESS + "\n", ""), "lacks the pointer type"),
    ("a PFN_ typedef of no export",
     replaced(COMPRESS, COMPRESS + "\ntypedef int32_t (KVAPI *PFN_KVSpare)(uint32_t n);"), "PFN_KVSpare"),
    ("a prototype's parameter of another type",
     replaced(DECLARE, DECLARE.replace("void *dest", "char *dest")), "prototype"),
    ("a prototype of no export",
     replaced(DECLARE, DECLARE + "\nint32_t KVAPI KVSpare(uint32_t n);"), "declares KVSpare,"),
    ("the PFN_ typedef over two lines, its spacing changed",
     replaced(COMPRESS, COMPRESS.replace(", const void *source", ",\n    const void* source")), None),
]


def without(word):
    """Every mention of the export `word` (not of longer names) renamed away."""
    import re
    return lambda text: re.sub(r"\b%s\b" % word, word + "Gone", text)


# A case forgotten: file, the edit, what the fault line says.
OTHER_CASES = [
    ("tests/c_host/host.c", without("KVCompress"), "no case of KVCompress in the C host"),
    ("tests/frame/concurrency_test.cpp", without("KVJpegOrientationW"), "KVJpegOrientationW in the concurrency"),
    ("kvtool/command_probe.cpp", without("KVTestPropertyAvailable"), "in kvtool's commands"),
    ("README.md", without("KVUncompress"), "no line of KVUncompress"),
    ("docs/API.md", without("KVPadCharsToW"), "no section (## heading) of KVPadCharsToW"),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="exports-check-") as scratch:
        for sub in ("include", "bindings", "src/frame", "tests", "kvtool", "docs"):
            shutil.copytree(os.path.join(ROOT, sub), os.path.join(scratch, sub))
        shutil.copy(os.path.join(ROOT, "README.md"), scratch)
        header_path = os.path.join(scratch, "include", "kavrolin.h")
        with open(header_path, encoding="utf-8") as f:
            header = f.read()
        for name, edit, says in CASES:
            with open(header_path, "w", encoding="utf-8", newline="") as f:
                f.write(edit(header))
            run = subprocess.run([sys.executable, TOOL, "check", "--root", scratch],
                                 capture_output=True, text=True)
            if says is None:
                if run.returncode != 0:
                    failures.append("%s: the check failed:\n%s" % (name, run.stderr))
            elif run.returncode != 1:
                failures.append("%s: the check exited %d, not 1" % (name, run.returncode))
            elif not any(says in line and "kavrolin.h" in line for line in run.stderr.splitlines()):
                failures.append("%s: no fault line names %r:\n%s" % (name, says, run.stderr))
        with open(header_path, "w", encoding="utf-8", newline="") as f:
            f.write(header)
        for path, edit, says in OTHER_CASES:
            full = os.path.join(scratch, path)
            with open(full, encoding="utf-8") as f:
                text = f.read()
            with open(full, "w", encoding="utf-8", newline="") as f:
                f.write(edit(text))
            run = subprocess.run([sys.executable, TOOL, "check", "--root", scratch],
                                 capture_output=True, text=True)
            with open(full, "w", encoding="utf-8", newline="") as f:
                f.write(text)
            if run.returncode != 1:
                failures.append("%s doctored: the check exited %d, not 1" % (path, run.returncode))
            elif not any(says in line and path.split("/")[-1] in line for line in run.stderr.splitlines()):
                failures.append("%s doctored: no fault line names %r:\n%s" % (path, says, run.stderr))
    for failure in failures:
        print(failure, file=sys.stderr)
    print("%d passed, %d failed" % (len(CASES) + len(OTHER_CASES) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
