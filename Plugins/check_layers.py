#!/usr/bin/python3
"""Checks the suite's layers against what its code uses.

Usage: check_layers.py <layers.txt> <project folder> <nm>

layers.txt, written by Plugins/CMakeLists.txt, has a line per part, lowest first ("part <name>
<library> <parts below it that it links>"), a line per file of a part ("file <part> <kind>
<path>", kind SOURCES, PYTHON or HEADERS), and last the host's top area ("top <area> <library>").
A header without a line of its own belongs to the part of the source beside it of the same name.
The check fails, naming each offence, when
- a source or header under Plugins/ belongs to no part, or to two;
- a file includes a suite header of a part that is neither its own nor below its own;
- a file includes a header of the host's top area (the composition root);
- a file brings pybind11 in (directly, or through a header that does) and is no binding file
  (a name with "bindings" in it) nor a source named PYTHON;
- a part's objects need a symbol that only a part it does not link, or the host's top area,
  defines.
"""
import importlib.util
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
PYBIND = ("pybind11/", "e2/python/python.hpp", "e2/python/toolkit.hpp", "e2/python/python_inl.hpp")


def host_check():
    """The host's layer check, whose symbol reading serves here too."""
    path = Path(__file__).resolve().parent.parent / "host" / "check_layers.py"
    spec = importlib.util.spec_from_file_location("host_check_layers", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def read_manifest(path):
    parts, files, top = {}, {}, None
    for line in Path(path).read_text().splitlines():
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "part":
            parts[fields[1]] = (fields[2], set(fields[3:]))
        elif fields[0] == "file":
            part, kind, file = fields[1:4]
            files.setdefault(file, []).append((part, kind))
        elif fields[0] == "top":
            top = (fields[1], fields[2])
    return parts, files, top


def owners(project, files):
    """Every source and header of Plugins/ with its part and kind; the errors of membership."""
    errors, owner = [], {}
    for file, entries in files.items():
        if len(entries) > 1:
            errors.append(f"{file} belongs to {len(entries)} parts: {', '.join(p for p, _ in entries)}")
        owner[file] = entries[0]
    for path in sorted((project / "Plugins").rglob("*.[ch]pp")):
        file = path.relative_to(project).as_posix()
        if file in owner:
            continue
        source = file[:-4] + ".cpp"
        if file.endswith(".hpp") and source in owner:
            owner[file] = (owner[source][0], "HEADERS")
        else:
            errors.append(f"{file} belongs to no part of the suite (Plugins/CMakeLists.txt, kelvo_part_files)")
    return owner, errors


def check_includes(project, parts, owner, top_area):
    errors, count = [], 0
    includes = {file: INCLUDE.findall((project / file).read_text()) for file in owner}
    # Files that bring pybind11 in: directly, or through a suite header that does.
    brings = {file for file, names in includes.items() if any(n.startswith(PYBIND) for n in names)}
    changed = True
    while changed:
        changed = False
        for file, names in includes.items():
            if file not in brings and any(n in brings for n in names):
                brings.add(file)
                changed = True
    for file, (part, kind) in sorted(owner.items()):
        allowed = {part} | parts[part][1]
        for name in includes[file]:
            if name.startswith(f"e2/{top_area}/"):
                errors.append(f"{file} includes {name}: the host's top area is no plug-in's to use")
            if name in owner:
                count += 1
                other = owner[name][0]
                if other not in allowed:
                    errors.append(f"{file} ({part}) includes {name} of {other}, which is not below it")
        if file in brings and "bindings" not in Path(file).name and kind != "PYTHON":
            errors.append(f"{file} brings pybind11 in but is no binding file (nor a PYTHON source of its part)")
    return errors, count


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    parts, files, top = read_manifest(sys.argv[1])
    project = Path(sys.argv[2])
    owner, errors = owners(project, files)
    include_errors, includes = check_includes(project, parts, owner, top[0])
    check = host_check()
    # The host's top area takes part in the symbol check as a part no part links.
    areas = dict(parts)
    areas[f"the host's {top[0]} area"] = (top[1], set())
    symbol_errors, uses = check.check_symbols(areas, sys.argv[3])
    symbol_errors = [e for e in symbol_errors if not e.startswith("the host's ")]
    for error in errors + include_errors + symbol_errors:
        print(error)
    if errors or include_errors or symbol_errors:
        sys.exit(1)
    python = sum(1 for _, kind in owner.values() if kind == "PYTHON")
    print(f"suite layers hold: {' -> '.join(parts)}; {includes} includes of suite headers, {uses} symbol uses "
          f"across parts, {python} sources beside the binding files reach Python directly")


if __name__ == "__main__":
    main()
