#!/usr/bin/python3
"""Writes the single-byte codecs of this Python as C++ data (declared in codec_tables.hpp).

Usage: gen_codecs.py <source out>

Python's expat binding reads a declared encoding that expat does not know itself through
Python's codecs: it decodes the 256 byte values 0..255 under the declared name with
errors="replace" and takes the result as the table of a single-byte encoding when it is 256
characters long (a byte decoded as U+FFFD stands for no character). Every name the codec
registry of this interpreter finds is looked at here, each answer recorded as that decode gives
it: a table, a codec that is not single-byte, or the error the decode raises.

The names kept are the codec modules of the encodings package and the keys of its alias table, as
the registry normalizes a name (e2::text::singleByteCodec repeats that normalization and the search
function's fall-back from "x.y" to the alias "x_y"). Identical tables are kept once, as rows of
16 characters that are kept once too.
"""
import encodings
import encodings.aliases
import importlib
import pkgutil
import sys
import warnings

ROW = 16
UNDECODED = 0xFFFD  # a byte the table leaves out
NAME_MARK = "\0"  # where an error message names the encoding

# unicode_escape warns of the invalid escape "\]" in the 256 bytes.
warnings.simplefilter("ignore")


def importable(module):
    try:
        importlib.import_module("encodings." + module)
    except ImportError:
        return False
    return True


def answer(key):
    """What decoding the 256 bytes under `key` gives: ("table", values), ("multibyte",),
    ("nottext", before, after) or ("failed", message with NAME_MARK for the name)."""
    # A spelling of the key that the registry normalizes to the key, so that where an error
    # message names the encoding as given can be told.
    spelling = "-" + key.upper() + "-"
    try:
        decoded = bytes(range(256)).decode(spelling, "replace")
    except LookupError as e:
        message = str(e)
        if message == "unknown encoding: " + spelling:
            return None
        before, mark, after = message.partition(spelling)
        if not mark or not after.startswith("' is not a text encoding;"):
            sys.exit(f"gen_codecs: {key}: an unexpected lookup error: {message}")
        return ("nottext", before, after)
    except Exception as e:  # noqa: BLE001 - any error of the codec is its answer
        return ("failed", str(e).replace(spelling, NAME_MARK))
    if len(decoded) != 256:
        return ("multibyte",)
    values = tuple(UNDECODED if c == "\ufffd" else ord(c) for c in decoded)
    if max(values) > 0xFFFF:
        sys.exit(f"gen_codecs: {key}: a character beyond U+FFFF; the rows hold 16 bits")
    return ("table", values)


def c_string(text):
    out = []
    for ch in text.encode("utf-8"):
        if ch in (0x22, 0x5C):
            out.append("\\" + chr(ch))
        elif 0x20 <= ch < 0x7F and ch != 0x3F:  # '?' would start a trigraph
            out.append(chr(ch))
        else:
            out.append(f'\\{ch:03o}')
    return '"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    aliases = encodings.aliases.aliases
    modules = sorted(m.name for m in pkgutil.iter_modules(encodings.__path__))
    keys = sorted(set(modules) | set(aliases))

    names = []  # (key, answer, whether "x.y" falls back to it as the alias "x_y")
    for key in keys:
        # A key no normalized name equals is never found (3.11's "csHPRoman8").
        if not key or key != encodings.normalize_encoding(key).lower():
            continue
        a = answer(key)
        if a is None:
            continue
        via_alias = key in aliases and importable(aliases[key])
        names.append((key, a, via_alias))
        # The fall-back the lookup repeats: a dotted spelling of an alias finds what the alias does.
        if via_alias and "_" in key and "." not in key:
            dotted = key.replace("_", ".")
            if dotted not in aliases and answer(dotted) != a:
                sys.exit(f"gen_codecs: {dotted} does not find what {key} finds")

    answers = []
    rows, row_index = [], {}
    tables, table_index = [], {}
    messages, message_index = [], {}

    def message(text):
        if text not in message_index:
            message_index[text] = len(messages)
            messages.append(text)
        return message_index[text]

    def answer_index(a):
        kind = a[0]
        if kind == "table":
            if a[1] not in table_index:
                table = []
                for start in range(0, 256, ROW):
                    row = a[1][start:start + ROW]
                    if row not in row_index:
                        row_index[row] = len(rows)
                        rows.append(row)
                    table.append(row_index[row])
                table_index[a[1]] = len(tables)
                tables.append(table)
            entry = ("Table", table_index[a[1]], 0)
        elif kind == "multibyte":
            entry = ("MultiByte", 0, 0)
        elif kind == "nottext":
            entry = ("NotText", message(a[1]), message(a[2]))
        else:
            before, mark, after = a[1].partition(NAME_MARK)
            entry = ("Failed", message(before), message(after)) if mark else ("Failed", message(before), "kNoMessage")
        if entry not in answers:
            answers.append(entry)
        return answers.index(entry)

    name_rows = [(key, answer_index(a), via_alias) for key, a, via_alias in names]
    if len(answers) > 255 or len(messages) > 255 or len(rows) > 0xFFFF:
        sys.exit("gen_codecs: more answers, messages or rows than the index types hold")

    blob = "".join(key for key, _, _ in name_rows)
    out = []
    out.append("// Generated by host/e2/text/gen_codecs.py from the codecs of Python "
               f"{sys.version.split()[0]}: do not edit.\n")
    out.append('#include "e2/text/codec_tables.hpp"\n\nnamespace e2::text::codec_tables {\n\n')
    out.append(f"const char16_t kRows[{len(rows)}][{ROW}] = {{\n")
    for row in rows:
        out.append("    {" + ", ".join(f"0x{v:04X}" for v in row) + "},\n")
    out.append("};\n\n")
    out.append(f"const std::uint16_t kTables[{len(tables)}][{256 // ROW}] = {{\n")
    for table in tables:
        out.append("    {" + ", ".join(str(r) for r in table) + "},\n")
    out.append("};\n\n")
    out.append(f"const char* const kMessages[{max(len(messages), 1)}] = {{\n")
    for text in messages or [""]:
        out.append(f"    {c_string(text)},\n")
    out.append("};\n\n")
    out.append(f"const Answer kAnswers[{len(answers)}] = {{\n")
    for kind, first, second in answers:
        out.append(f"    {{Kind::{kind}, {first}, {second}}},\n")
    out.append("};\n\n")
    out.append(f"const char kNameText[{len(blob) + 1}] =\n")
    for start in range(0, len(blob), 96):
        out.append(f"    {c_string(blob[start:start + 96])}\n")
    out.append(";\n\n")
    out.append(f"const Name kNames[{len(name_rows)}] = {{\n")
    offset = 0
    for key, index, via_alias in name_rows:
        out.append(f"    {{{offset}, {len(key)}, {index}, {'true' if via_alias else 'false'}}},  // {key}\n")
        offset += len(key)
    out.append("};\n\n")
    out.append(f"const std::size_t kNameCount = {len(name_rows)};\n\n")
    out.append("}  // namespace e2::text::codec_tables\n")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
