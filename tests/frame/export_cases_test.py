#!/usr/bin/env python3
"""tools/export_cases.py over a copy of the export cases with one line
doctored at a time: each must be refused with a message that names the line
and what is wrong; and the data syntax on its own, against the bytes it
stands for.

    export_cases_test.py ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(ROOT, "tools"))
import export_cases  # noqa: E402

# A line put in front of the cases, and what the refusal says.
BAD_LINES = [
    ("KVNoSuch\tx\t1\t0\t-", "KVNoSuch is no export"),
    ("KVCompressBound\tx\t1 2\t0\t-", "has 1 parameters, the case gives 2"),
    ("KVCompressBound\tx\t-1\t0\t-", "-1 is outside uint32_t"),
    ("KVbasE91Encode\tx\tout 7 \"test\" 4\t5", "5 columns"),
    ("KVIncrement32\tx\tx:00\t1\t-", "returns nothing"),
    ("KVbasE91Encode\tx\tout 7 null len\t0\t-", "len counts no input"),
    ("KVbasE91Encode\tx\tout 9000 \"a\" len\t0\t-", "give out:N"),
    ("KVbasE91Encode\tx\tout 7 \"a\" len\t0\tsource=\"a\"", "no output or byte buffer"),
    ("KVbasE91Encode\tx\tout 7 x:0 len\t0\t-", "odd number of hex digits"),
    ("KVbasE91Encode\tx\tout 7 \"a\\q\" len\t0\t-", "unknown escape"),
    ("KVbasE91DecodeW\tx\tout 7 x:41 len\t0\t-", "whole number of 2-byte units"),
    ("KVTestPropertyAvailable\tx\tScripting.Dictionary \"Count\"\t0\t-", "null or progid:NAME"),
    ("KVbasE91Encode\ttest\tout 7 \"test\" len\t5\t-", "a second case test"),
]

# Data as a case writes it, the unit, and the bytes.
DATA = [
    ('"ab"', 1, b"ab"),
    ('"ab"', 2, b"a\0b\0"),
    ('x:00ff*2+"\\x80\\n\\\\\\""', 1, b"\x00\xff\x00\xff\x80\n\\\""),
    ('x:4100*3', 2, b"A\0A\0A\0"),
    ('""', 1, b""),
    ('"a+b"+x:', 1, b"a+b"),
]


def main():
    failures = []
    for text, unit, want in DATA:
        got = export_cases.data(text, unit)
        if got != want:
            failures.append("data %s (unit %d): %r, not %r" % (text, unit, got, want))
    with tempfile.TemporaryDirectory(prefix="export-cases-") as scratch:
        for sub in ("src/frame", "tests/frame"):
            shutil.copytree(os.path.join(ROOT, sub), os.path.join(scratch, sub))
        path = os.path.join(scratch, export_cases.CASES)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        for line, says in BAD_LINES:
            with open(path, "w", encoding="utf-8") as f:
                f.write(line + "\n" + original)
            run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "export_cases.py"), "check",
                                  "--root", scratch], capture_output=True, text=True)
            # The line is named: the first, or for a second case the later one.
            named = "export_cases.tsv:" if "second case" in says else "export_cases.tsv:1:"
            if run.returncode != 1 or says not in run.stderr or named not in run.stderr:
                failures.append("%r: exit %d, %s" % (line, run.returncode, run.stderr.strip() or "no message"))
    for failure in failures:
        print(failure, file=sys.stderr)
    print("%d passed, %d failed" % (len(DATA) + len(BAD_LINES) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
