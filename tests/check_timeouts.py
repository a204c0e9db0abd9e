#!/usr/bin/python3
"""Checks that every CTest test of a build folder has a time-out.

Usage: check_timeouts.py <ctest> <build folder>

A test without the TIMEOUT property runs without an end under a plain `ctest` or `ctest -R ... -V`
(only `--timeout` would bound it): one that hangs holds the run for good. The check lists the
tests as CTest sees them (`ctest --show-only=json-v1`, the tests of every GoogleTest program
included) and fails, naming each, when one has no time-out, or when there are no tests at all.
The listing is made from a folder of its own that names the build folder: a ctest run in the
build folder itself would write over the log of the run this check is part of.
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        quoted = build.replace("\\", "\\\\").replace('"', '\\"')
        Path(scratch, "CTestTestfile.cmake").write_text(f'subdirs("{quoted}")\n')
        listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=scratch, capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout).get("tests", [])
    if not tests:
        print(f"no tests listed in {build}")
        return 1
    missing = []
    for test in tests:
        timeouts = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not timeouts or float(timeouts[0]) <= 0:
            missing.append(test["name"])
    for name in missing:
        print(f"{name}: no time-out (TIMEOUT): add it with kelvo_test or kelvo_add_test")
    if missing:
        print(f"{len(missing)} of {len(tests)} tests have no time-out")
        return 1
    print(f"{len(tests)} tests, each with a time-out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
