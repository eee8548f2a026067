#!/usr/bin/env python3
"""Picks, from the fixes clang-tidy exported (one YAML file a translation unit),
the renames scripts/check-names applies, and writes them for
clang-apply-replacements.

    rename_fixes.py FIXES_DIR APPLY_DIR

Taken: every rename of readability-identifier-naming, except where it would
rename the names a structured binding declares (`auto [lba, count] = range;`
binds locals to a struct's members: they keep their own names, and their uses
are not renamed either). Taken as well: the fix of a designated initialiser
that names a member by its old name (`.key =` once the member is `Key`), which
clang-tidy reports only as a compile error. Nothing else: the compiler's other
guesses ("did you mean 'true'?") are never applied.
Each file is named by its real path, so a header reached through a link in the
build tree (protocol/, descriptor.h) is changed once, under one name.
"""
import os
import re
import sys

DESIGNATOR = re.compile(r"field designator '(\w+)' does not refer to any field in type '[^']*'; did you mean '(\w+)'\?")
BINDING = re.compile(r"auto\s*&{0,2}\s*\[[\w\s,]*$")


def unquote(value):
    value = value.strip()
    if value.startswith("'") and value.endswith("'"):
        return value[1:-1].replace("''", "'")
    return value


def field(chunk, name):
    m = re.search(r"^\s*-?\s*" + name + r":\s*(.*)$", chunk, re.M)
    return unquote(m.group(1)) if m else ""


def is_pascal_of(old, new):
    return new[:1].isupper() and new.lower().rstrip("_") == old.lower().rstrip("_")


def wanted(diagnostic):
    name = field(diagnostic, "DiagnosticName")
    if name == "readability-identifier-naming":
        return True
    m = DESIGNATOR.search(field(diagnostic, "Message"))
    return name == "clang-diagnostic-error" and m is not None and is_pascal_of(m.group(1), m.group(2))


sources = {}


def in_binding(path, offset):
    if path not in sources:
        with open(path, "rb") as f:
            sources[path] = f.read().decode("utf-8", "replace")
    text = sources[path]
    line_start = text.rfind("\n", 0, offset) + 1
    return BINDING.search(text[line_start:offset]) is not None


REPLACEMENT = re.compile(r"^( {8}- FilePath:\s+)(.*)\n( {10}Offset:\s+)(\d+)\n((?: {10}.*\n)*)", re.M)


def keep_replacements(diagnostic):
    def one(m):
        path = os.path.realpath(unquote(m.group(2)))
        if in_binding(path, int(m.group(4))):
            return ""
        return m.group(1) + "'" + path.replace("'", "''") + "'\n" + m.group(3) + m.group(4) + "\n" + m.group(5)
    return REPLACEMENT.sub(one, diagnostic)


def main(fixes_dir, apply_dir):
    for name in sorted(os.listdir(fixes_dir)):
        with open(os.path.join(fixes_dir, name)) as f:
            text = f.read()
        head, sep, rest = text.partition("Diagnostics:\n")
        if not sep:
            continue
        diagnostics = re.split(r"(?m)^(?=  - DiagnosticName:)", rest)
        tail = ""
        if diagnostics and diagnostics[-1].rstrip().endswith("..."):
            last = diagnostics[-1].rstrip()[:-3]
            diagnostics[-1], tail = last, "...\n"
        kept = [keep_replacements(d) for d in diagnostics if d.strip() and wanted(d)]
        if kept:
            with open(os.path.join(apply_dir, name), "w") as f:
                f.write(head + sep + "".join(kept) + tail)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
