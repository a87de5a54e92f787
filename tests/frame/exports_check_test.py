#!/usr/bin/env python3
"""tools/exports.py check over a copy of the files it reads, as they are and
with kavrolin.h, the export table or a file of an export's cases doctored:
each doctored file must fail the check with a line that names it and what
is wrong, and a header that only spaces a declaration differently must
pass.

    exports_check_test.py ROOT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])
TOOL = os.path.join(ROOT, "tools", "exports.py")
COMPRESS = "typedef int32_t (KVAPI *PFN_KVCompress)(void *dest, uint32_t capacity, const void *source, uint32_t n);"
DECLARE = "int32_t KVAPI KVCompress(void *dest, uint32_t capacity, const void *source, uint32_t n) KV_NOEXCEPT;"


def replaced(old, new):
    def edit(text):
        if text.count(old) != 1:
            raise SystemExit("kavrolin.h or the table no longer holds %r once: update this test" % old)
        return text.replace(old, new)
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


COMPRESS_ROW = ("KVCompress\tMisc\tzlib compression\tint32_t\t"
                "void *dest, uint32_t capacity, const void *source, uint32_t n\t16\t")
COMPRESS_ROLES = "out-bytes(capacity), capacity, in-bytes(n), count"


def roles(new):
    return replaced(COMPRESS_ROW + COMPRESS_ROLES, COMPRESS_ROW + new)


# The same for the table's roles: each fault is the row's.
TABLE_CASES = [
    ("an output in an input's role", roles("in-bytes(capacity), capacity, in-bytes(n), count"), "does not fit"),
    ("a count in a buffer's role", roles("out-bytes(capacity), in-bytes(n), in-bytes(n), count"), "does not fit"),
    ("a 16-bit role for void *", roles("out-wide(capacity), capacity, in-bytes(n), count"), "does not fit"),
    ("a buffer counted by no parameter", roles("out-bytes(room), capacity, in-bytes(n), count"), "counted by room"),
    ("an input counted by a capacity", roles("out-bytes(capacity), capacity, in-bytes(capacity), count"),
     "counted by capacity"),
    ("a buffer that names no counter", roles("out-bytes, capacity, in-bytes(n), count"), "names the parameter"),
    ("a capacity of no output", roles("out-bytes(n), capacity, in-bytes(n), count"), "capacity of no output"),
    ("a role too few", roles("out-bytes(capacity), capacity, in-bytes(n)"), "3 roles for 4"),
    ("an unknown role", roles("out-bytes(capacity), capacity, in-bytes(n), size"), "unknown role"),
]


def without(word):
    """Every mention of the export `word` (not of longer names) renamed away."""
    return lambda text: re.sub(r"\b%s\b" % word, word + "Gone", text)


def lines_without(word):
    """The export cases' lines of `word` taken out."""
    return lambda text: "".join(line for line in text.splitlines(True) if not line.startswith(word + "\t"))


def unmarked(mark):
    return lambda text: text.replace(mark, "X" + mark[1:])


# A case forgotten, or a host that stopped running them: the file, the edit,
# what the fault line says.
COVERAGE_CASES = [
    ("tests/frame/export_cases.tsv", lines_without("KVCompress"), "no case of KVCompress"),
    ("tests/c_host/host.c", unmarked("kv_run_export_cases("), "the C host no longer runs"),
    ("tests/frame/concurrency_test.cpp", unmarked("kv_case_table["), "the concurrency test no longer runs"),
    ("tests/bindings/pascal_host.pas", unmarked("RunExportCases_KavrolinReenter;"), "the Pascal host"),
    ("kvtool/main.cpp", unmarked("RunCall"), "kvtool's commands"),
    ("README.md", without("KVUncompress"), "no line of KVUncompress"),
    ("docs/API.md", without("KVPadCharsToW"), "no section (## heading) of KVPadCharsToW"),
]


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="exports-check-") as scratch:
        for sub in ("include", "bindings", "src/frame", "tests", "kvtool", "docs"):
            shutil.copytree(os.path.join(ROOT, sub), os.path.join(scratch, sub))
        shutil.copy(os.path.join(ROOT, "README.md"), scratch)
        groups = [("include/kavrolin.h", CASES, "kavrolin.h"),
                  ("src/frame/exports.tsv", TABLE_CASES, "exports.tsv:")]
        groups += [(path, [(path + " doctored", edit, says)], path.split("/")[-1])
                   for path, edit, says in COVERAGE_CASES]
        for path, cases, named in groups:
            full = os.path.join(scratch, path)
            with open(full, encoding="utf-8") as f:
                original = f.read()
            for name, edit, says in cases:
                with open(full, "w", encoding="utf-8", newline="") as f:
                    f.write(edit(original))
                run = subprocess.run([sys.executable, TOOL, "check", "--root", scratch],
                                     capture_output=True, text=True)
                if says is None:
                    if run.returncode != 0:
                        failures.append("%s: the check failed:\n%s" % (name, run.stderr))
                elif run.returncode != 1:
                    failures.append("%s: the check exited %d, not 1" % (name, run.returncode))
                elif not any(says in line and named in line for line in run.stderr.splitlines()):
                    failures.append("%s: no fault line names %r:\n%s" % (name, says, run.stderr))
            with open(full, "w", encoding="utf-8", newline="") as f:
                f.write(original)
    for failure in failures:
        print(failure, file=sys.stderr)
    print("%d passed, %d failed" % (len(CASES) + len(TABLE_CASES) + len(COVERAGE_CASES) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
