#!/usr/bin/python3
"""What python3 answers when its expat binding asks for the table of an encoding, for the tests of
e2::text::singleByteCodec.

Usage: codec_answers.py h<hex of a name>...  the answers for these names
       codec_answers.py all                  every name of the encodings package's modules and
                                             aliases, and spellings of them
       codec_answers.py names                the names of those that are single-byte

An answer is one line: "h" and the name in hex, then "table" and the 256 entries (-1 for a byte decoded
as U+FFFD), or the kind of error (unknown, nottext, multibyte, failed) and its message in hex.
The table is made as Python's expat binding makes it (its unknown-encoding handler decodes the
256 byte values with errors="replace"); where expat itself hands the name to that handler, the
error it raises through expat must be the same, else a line "mismatch" says so.
"""
import encodings
import encodings.aliases
import pkgutil
import re
import sys
import warnings
import xml.parsers.expat

warnings.simplefilter("ignore")

# Names expat reads by itself, never handing them to Python.
EXPAT_OWN = {"utf-8", "utf-16", "utf-16be", "utf-16le", "iso-8859-1", "us-ascii"}


def answer(name):
    try:
        decoded = bytes(range(256)).decode(name, "replace")
    except LookupError as e:
        kind = "unknown" if str(e).startswith("unknown encoding: ") else "nottext"
        return kind, str(e)
    except Exception as e:  # noqa: BLE001 - the codec's own error is the answer
        return "failed", str(e)
    if len(decoded) != 256:
        return "multibyte", "multi-byte encodings are not supported"
    return "table", [-1 if c == "\ufffd" else ord(c) for c in decoded]


def through_expat(name):
    """The error python3's expat binding raises for a document declaring `name`, or None."""
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(f'<?xml version="1.0" encoding="{name}"?><a/>'.encode(), True)
    except xml.parsers.expat.ExpatError:
        return None  # expat's own refusal of a table (an EBCDIC one), not a codec's answer
    except Exception as e:  # noqa: BLE001
        return str(e)
    return None


def line(name):
    kind, what = answer(name)
    head = "h" + name.encode("utf-8", "surrogateescape").hex()
    if kind == "table":
        return f"{head} table " + " ".join(map(str, what))
    if re.fullmatch(r"[A-Za-z][A-Za-z0-9._-]*", name) and name.lower() not in EXPAT_OWN:
        raised = through_expat(name)
        if raised is not None and raised != what:
            return f"{head} mismatch {raised.encode().hex()}"
    return f"{head} {kind} {what.encode().hex()}"


def every_name():
    modules = [m.name for m in pkgutil.iter_modules(encodings.__path__)]
    return sorted(set(modules) | set(encodings.aliases.aliases))


def spellings(name):
    yield name
    yield name.upper()
    yield name.replace("_", "-")
    yield " " + name.replace("_", " ").title() + " "
    yield name.replace("_", ".")
    yield name.replace("_", "")


def main():
    args = sys.argv[1:]
    if args == ["names"]:
        for name in every_name():
            if answer(name)[0] == "table":
                print(name)
    elif args == ["all"]:
        seen = set()
        for name in every_name():
            for spelling in spellings(name):
                if spelling not in seen:
                    seen.add(spelling)
                    print(line(spelling))
    else:
        for arg in args:
            print(line(bytes.fromhex(arg[1:]).decode("utf-8", "surrogateescape")))


if __name__ == "__main__":
    main()
