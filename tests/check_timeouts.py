#!/usr/bin/python3
"""Checks that every CTest test of a build folder has a time-out.

Usage: check_timeouts.py <ctest> <build folder>

A test without the TIMEOUT property runs without an end under a plain `ctest` or `ctest -R ... -V`
(only `--timeout` would bound it): one that hangs holds the run for good. The check lists the
tests as CTest sees them (`ctest --show-only=json-v1`, the tests of every GoogleTest program
included) and fails, naming each, when one has no time-out, or when there are no tests at all.
The listing is made from a folder of its own that names the build folder: a ctest run in the
build folder itself would write over the log of the run this check is part of.

In a partial build (BUILD_TARGETS=...), each GoogleTest program that is not built stands in the
listing as one placeholder, "<program>_NOT_BUILT", with no command (CMake's discovery adds it,
without the program's properties). It is no test that lacks its time-out: the check names such
placeholders as programs not built in this build, whose tests it cannot list, and passes over them.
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
    unbuilt = []
    for test in tests:
        if is_placeholder(test):
            unbuilt.append(test["name"][: -len(PLACEHOLDER)])
            continue
        timeouts = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not timeouts or float(timeouts[0]) <= 0:
            missing.append(test["name"])
    checked = len(tests) - len(unbuilt)
    for program in unbuilt:
        print(f"{program}{PLACEHOLDER}: the placeholder of the test program {program}, not built in this build "
              "(its tests are not listed, so not checked)")
    for name in missing:
        print(f"{name}: no time-out (TIMEOUT): add it with kelvo_test or kelvo_add_test")
    if missing:
        print(f"{len(missing)} of {checked} tests have no time-out")
        return 1
    if not checked:
        print(f"no tests listed in {build}: {len(unbuilt)} test programs not built")
        return 1
    print(f"{checked} tests, each with a time-out" + (f"; {len(unbuilt)} test programs not built" if unbuilt else ""))
    return 0


PLACEHOLDER = "_NOT_BUILT"


def is_placeholder(test):
    """What CMake's GoogleTest discovery lists for a program it has not built: a test named after
    the program with "_NOT_BUILT", whose command (a file of that name) does not exist."""
    return test["name"].endswith(PLACEHOLDER) and not test.get("command")


if __name__ == "__main__":
    sys.exit(main())
