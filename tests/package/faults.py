"""Faults of the package checks written in Python: each check adds a line
per fault with fault(), and finish() prints them, leaves WORK to look at
when there are any (removes it when there are none), and gives the exit
status."""
import shutil
import sys

faults = []


def fault(text):
    faults.append(text)


def finish(work):
    for line in faults:
        print(line, file=sys.stderr)
    if not faults:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if faults else 0
