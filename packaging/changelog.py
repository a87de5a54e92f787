#!/usr/bin/env python3
"""The package's CHANGELOG.md names the release it ships in.

    changelog.py check CHANGELOG.md VERSION

Exit status 0 when the first section heading is `## [VERSION] - YYYY-MM-DD`
(a real date); else one line saying what is wrong and status 1. A package
with an `[Unreleased]` section on top, or another version's, would tell its
users about a release that is not the one they hold.
"""
import datetime
import re
import sys

HEADING = re.compile(r"## \[(?P<version>[^\]]*)\](?: - (?P<date>\S+))?\s*$")


def problem(text, version):
    """None when the first section is VERSION's, with a date; else why not."""
    first = next((line for line in text.splitlines() if line.startswith("## ")), None)
    if first is None:
        return "has no section"
    match = HEADING.match(first)
    if match is None:
        return f"opens with '{first}', not '## [{version}] - YYYY-MM-DD'"
    if match["version"].lower() == "unreleased":
        return f"opens with [Unreleased]: a package names its release, '## [{version}] - YYYY-MM-DD'"
    if match["version"] != version:
        return f"opens with [{match['version']}], but the package is {version}"
    if match["date"] is None:
        return f"gives no date for [{version}]"
    try:
        if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", match["date"]):
            raise ValueError
        datetime.date.fromisoformat(match["date"])
    except ValueError:
        return f"dates [{version}] '{match['date']}', not a date YYYY-MM-DD"
    return None


def main(argv):
    if len(argv) != 3 or argv[0] != "check":
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8") as changelog:
        why = problem(changelog.read(), argv[2])
    if why is not None:
        sys.exit(f"{argv[1]} {why}")


if __name__ == "__main__":
    main(sys.argv[1:])
