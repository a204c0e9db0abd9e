#!/usr/bin/python3
"""Checks the architecture notes: docs/ARCHITECTURE.md and the README.md of each folder below
host/, sim/, Plugins/, tests/, bench/ and cmake/.

Usage: check_docs.py <project folder>

The overview says what each part holds and links to the README beside the code that says the
rest; the notes are read beside the code, in an editor or a terminal as wide as the code. The
check fails, naming each offence, when
- a line is longer than the code's lines are kept (WIDTH characters);
- a link to a file of the project (a relative link, with or without a #heading) leads to no file,
  or to no heading of that name in a Markdown file;
- a README.md of those folders is not linked from docs/ARCHITECTURE.md.
"""
import re
import sys
from pathlib import Path

# The width the code's lines and comments are kept to.
WIDTH = 100
OVERVIEW = "docs/ARCHITECTURE.md"
FOLDERS = ("host", "sim", "Plugins", "tests", "bench", "cmake")

INLINE_LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
REFERENCE_LINK = re.compile(r"^\s*\[[^\]]+\]:\s*(\S+)", re.M)
HEADING = re.compile(r"^#+\s+(.*?)\s*#*$", re.M)
FENCE = re.compile(r"^```.*?^```", re.M | re.S)


def anchor(heading):
    """The anchor a Markdown renderer gives a heading: lower case, code marks and punctuation left
    out, blanks made hyphens."""
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    return {anchor(h) for h in HEADING.findall(FENCE.sub("", path.read_text(encoding="utf-8")))}


def links(text):
    text = FENCE.sub("", text)
    return INLINE_LINK.findall(text) + REFERENCE_LINK.findall(text)


def check(project):
    notes = [project / OVERVIEW]
    for folder in FOLDERS:
        notes += sorted((project / folder).rglob("README.md"))
    errors, linked = [], set()
    for note in notes:
        name = note.relative_to(project).as_posix()
        if not note.is_file():
            errors.append(f"{name}: missing")
            continue
        text = note.read_text(encoding="utf-8")
        for number, line in enumerate(text.split("\n"), 1):
            if len(line) > WIDTH:
                errors.append(f"{name}:{number}: {len(line)} characters, more than {WIDTH}")
        for target in links(text):
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue  # an address outside the project
            file, _, heading = target.partition("#")
            path = (note.parent / file).resolve() if file else note
            if not path.exists():
                errors.append(f"{name}: a link to {target}, which is no file")
                continue
            if note.parent == (project / "docs") and path.name == "README.md":
                linked.add(path)
            if heading and path.suffix == ".md" and heading not in anchors(path):
                errors.append(f"{name}: a link to {target}, whose file has no such heading")
    for note in notes[1:]:
        if note.resolve() not in linked:
            errors.append(f"{note.relative_to(project).as_posix()}: not linked from {OVERVIEW}")
    return errors, len(notes)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    errors, count = check(Path(sys.argv[1]).resolve())
    for error in errors:
        print(error)
    if errors:
        return 1
    print(f"{count} notes within {WIDTH} characters a line, their links leading where they say")
    return 0


if __name__ == "__main__":
    sys.exit(main())
