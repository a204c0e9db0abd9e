#!/usr/bin/python3
"""Tries check_timeouts.py on small build folders of its own.

Usage: check_timeouts_test.py <ctest>

A placeholder that CMake's GoogleTest discovery lists for a program not built ("<program>_NOT_BUILT",
no command) is named as such and does not fail the check; a test without a time-out still does.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).with_name("check_timeouts.py")


def check(ctest, testfile):
    with tempfile.TemporaryDirectory() as build:
        Path(build, "CTestTestfile.cmake").write_text(testfile)
        run = subprocess.run([sys.executable, CHECK, ctest, build], capture_output=True, text=True)
        return run.returncode, run.stdout


def main():
    ctest = sys.argv[1]
    timed = "add_test(timed /bin/true)\nset_tests_properties(timed PROPERTIES TIMEOUT 600)\n"
    placeholder = "add_test(some_tests_NOT_BUILT some_tests_NOT_BUILT)\n"
    failures = []
    for name, testfile, rc, wanted, unwanted in [
        ("partial build", timed + placeholder, 0,
         ["some_tests_NOT_BUILT: the placeholder of the test program some_tests, not built in this build",
          "1 tests, each with a time-out; 1 test programs not built"],
         ["add it with kelvo_test"]),
        ("a test without a time-out", timed + placeholder + "add_test(untimed /bin/true)\n", 1,
         ["untimed: no time-out (TIMEOUT): add it with kelvo_test or kelvo_add_test", "1 of 2 tests have no time-out"],
         ["some_tests_NOT_BUILT: no time-out"]),
        ("placeholders alone", placeholder, 1, ["no tests listed in"], []),
    ]:
        got_rc, out = check(ctest, testfile)
        if got_rc != rc:
            failures.append(f"{name}: exit {got_rc}, not {rc}:\n{out}")
        failures += [f"{name}: no line {w!r} in:\n{out}" for w in wanted if w not in out]
        failures += [f"{name}: the line {u!r} in:\n{out}" for u in unwanted if u in out]
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
