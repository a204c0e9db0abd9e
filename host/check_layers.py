#!/usr/bin/python3
"""Checks the host's layers against what its code uses.

Usage: check_layers.py <layers.txt> <host/e2 folder> <nm>

layers.txt, written by host/CMakeLists.txt, has one line per area, lowest first: the area, its
static library, and the areas below it that it links (directly or through others). An area may
use only itself and those. The check fails, naming each offence, when
- a folder of host/e2 is no area of the build;
- a file of an area includes a header of an area it does not link;
- an area's bindings.hpp (the declarations of its bindings files) is included by anything but
  the area's own bindings files or the composition root (system);
- an area's objects need a symbol that only an area it does not link defines (a dependency
  hidden behind a forward declaration).
"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"e2/([^/"]+)/([^"]+)"', re.M)
COMPOSITION_ROOT = "system"


def read_layers(path):
    areas = {}
    for line in Path(path).read_text().splitlines():
        fields = line.split()
        if fields:
            areas[fields[0]] = (fields[1], set(fields[2:]))
    return areas


def check_includes(areas, e2):
    errors, count = [], 0
    for folder in sorted(p for p in e2.iterdir() if p.is_dir()):
        if folder.name not in areas:
            errors.append(f"host/e2/{folder.name} is not an area of the build (host/CMakeLists.txt)")
    for area, (_, below) in areas.items():
        for source in sorted((e2 / area).glob("*.[ch]pp")):
            for other, header in INCLUDE.findall(source.read_text()):
                where = f"host/e2/{area}/{source.name} includes e2/{other}/{header}"
                if other != area:
                    count += 1
                    if other not in below:
                        errors.append(f"{where}: {other} is not below {area}")
                        continue
                if header == "bindings.hpp":
                    own_bindings = other == area and source.name.endswith("bindings.cpp")
                    if not own_bindings and area != COMPOSITION_ROOT:
                        errors.append(f"{where}: only {other}'s bindings files and the composition root may")
                elif header.endswith(".cpp"):
                    errors.append(f"{where}: a source file")
    return errors, count


def symbols(nm, library):
    """(strong definitions, all definitions, undefined) of the library's global symbols."""
    out = subprocess.run([nm, "-g", "-P", library], check=True, capture_output=True, text=True).stdout
    strong, defined, undefined = set(), set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or fields[0].endswith(":"):
            continue  # an archive member's heading
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
            continue
        defined.add(name)
        if kind in "TDBRC":
            strong.add(name)
    return strong, defined, undefined - defined


def demangle(names):
    """The names as C++ writes them (through c++filt), else as they are."""
    filt = shutil.which("c++filt")
    if not filt:
        return names
    try:
        out = subprocess.run([filt], input="\n".join(names), check=True, capture_output=True, text=True)
    except (OSError, subprocess.CalledProcessError):
        return names
    return out.stdout.splitlines()


def check_symbols(areas, nm):
    table = {area: symbols(nm, library) for area, (library, _) in areas.items()}
    errors, count = [], 0
    for area, (_, below) in areas.items():
        wrong = {}
        for name in sorted(table[area][2]):
            owners = [other for other, (strong, _, _) in table.items() if other != area and name in strong]
            if not owners:
                continue  # a library outside the host, or a definition in a header
            count += 1
            if not any(owner in below for owner in owners):
                wrong.setdefault(name, owners)
        if wrong:
            for readable, owners in zip(demangle(list(wrong)), wrong.values()):
                errors.append(f"{area} uses {readable} of {', '.join(owners)}, which is not below it")
    return errors, count


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    areas = read_layers(sys.argv[1])
    include_errors, includes = check_includes(areas, Path(sys.argv[2]))
    symbol_errors, uses = check_symbols(areas, sys.argv[3])
    for error in include_errors + symbol_errors:
        print(error)
    if include_errors or symbol_errors:
        sys.exit(1)
    print(f"host layers hold: {' -> '.join(areas)}; {includes} includes and {uses} symbol uses across areas")


if __name__ == "__main__":
    main()
