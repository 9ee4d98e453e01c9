#!/usr/bin/env python3
"""Checks that three jobs of the tree go their one way.

  hex    hex text is read and bytes are written as hex through
         platform/base/text/hex.h: no base-16 conversion of the C or C++
         library (strtoul, stoi, from_chars with base 16), no %x in a scanf
         format, no bytes written two digits at a time by printf ("%02x"),
         no hex digits spelled out, no digit's value worked out by hand
         (c - 'a' + 10, or text::HexDigit outside the text helpers). A number
         a printf format or a stream shows in hex is left to them;
  exit   a program's exit code is named from platform/base/cmdline/exit_codes.h:
         no exit() or _exit() with a number, no return of a number other
         than 0 in a program's main file (*_main.cpp);
  join   a path is joined by text::JoinPath (native "/") or
         text::JoinSystemPath (the system's "\\"), a registry key by
         registry::JoinKey: no "\\" (or a text starting or ending with one)
         added to a text with + or +=, no "/" added so to a name that says
         it is a path (path, folder, dir, root, temp, home, file).

Comments and raw string literals (scripts and usage texts held as text)
are left out, and C files (hex.h is C++). Tests, benchmarks and fuzz
targets are held to the hex rule only: their child processes speak to
them, not to a person, and they spell out the paths and keys they expect.
The helpers' own homes are left out of their rule. Prints each line that
goes another way and exits 1 when there is one.

    check_one_way.py --source DIR
"""

import argparse
import os
import re
import sys

CODE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

HEX = [
    (re.compile(r"\b(strto[a-z]*|sto[a-z]+|from_chars)\s*\([^;]*,\s*16\s*\)"), "a base-16 conversion"),
    (re.compile(r'\bs?scanf\s*\([^;]*"[^"\n]*%[0-9]*(hh|h|ll|l|j|z|t)?[xX]'), "a %x scanf conversion"),
    (re.compile(r'printf\s*\([^;]*"[^"\n]*%0?2(hh)?[xX]'), "bytes written as hex by printf"),
    (re.compile(r"0123456789[aA][bB][cC][dD][eE][fF](?![g-zG-Z])"), "the hex digits spelled out"),
    (re.compile(r"-\s*'[aA]'\s*\+\s*10\b"), "a hex digit's value worked out by hand"),
    # (Asking whether a character is a hex digit is no parse.)
    (re.compile(r"\bHexDigit\s*\([^()]*(\([^()]*\))?[^()]*\)(?!\s*(>=|<)\s*0\b)"),
     "a hex digit's value taken one by one"),
]
EXIT_CALL = re.compile(r"\b(std::)?(_?exit|_Exit|quick_exit)\s*\(\s*\d+\s*\)")
EXIT_RETURN = re.compile(r"\breturn\s+(\d+)\s*;")
EXIT_CHOICE = re.compile(r"\breturn\s+[^;]*\?\s*(\d+)\s*:\s*(\d+)\s*;")
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'')
# What a name that says it is a path looks like, as the operand beside a "/".
PATH_NAME = re.compile(r"(?i:path|folder|dir|root|temp|tmp|home|file)\w*(\(\))?(\.(str|string)\(\))?\)?\s*$")
PATH_NAME_AFTER = re.compile(r"^\s*[\w:.]*(?i:path|folder|dir|root|temp|tmp|home|file)")


def system_separator(raw):
    """Whether a literal's source text ("\\\\", "x\\\\", "\\\\Key") holds a
    "\\" that joins; an escape's text ("\\\\n", "\\\\\\\\") holds none."""
    if raw == "\\\\":
        return True
    if raw.startswith("\\\\") and len(raw) >= 4 and raw[2] != "\\":
        return True
    return raw.endswith("\\\\") and len(raw) >= 3 and raw[-3] != "\\"


def hand_joins(line):
    """What a line joins by hand: "system" for a "\\", "native" for a "/"
    added to a name that says it is a path; None."""
    for m in LITERAL.finditer(line):
        raw = m.group(0)[1:-1]
        before, after = line[:m.start()].rstrip(), line[m.end():].lstrip()
        joined_before = before.endswith("+") or before.endswith("+=")
        joined_after = after.startswith("+") and not after.startswith("+=")
        if not (joined_before or joined_after):
            continue
        if system_separator(raw):
            return "system"
        left = before.rstrip("+=").rstrip()
        if joined_before and raw.startswith("/") and PATH_NAME.search(left):
            return "native"
        if joined_after and raw.endswith("/") and PATH_NAME_AFTER.search(after[1:]):
            return "native"
    return None


# The helpers' homes: the hex codec and the text escapes beside it; the
# path joins; the registry's key join.
HEX_HOMES = ("platform/base/text/",)
JOIN_HOMES = ("platform/base/text/", "platform/desktop/registry/registry.cpp")
# The test and benchmark mains answer ctest.
EXIT_HOMES = ("platform/base/testing/",)
TEST_NAME = re.compile(r"(_test|_bench|_fuzz|_test_support)\.(cpp|h)$")


def code_files(source):
    found = []
    for folder, dirs, files in os.walk(source):
        rel = os.path.relpath(folder, source)
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (rel == "." and d == "build")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for f in sorted(files):
            if f.endswith(CODE_SUFFIXES):
                found.append(os.path.normpath(os.path.join(rel, f)))
    return found


def code_of(text):
    """`text` with comments and raw string literals blanked (line ends kept);
    other literals stay, for the formats and separators they hold."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 or open_paren < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            # A ' between digits (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and (j >= n or text[j] != c):
                out.append(c)
                i += 1
                continue
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def faults_of(path, text):
    test = bool(TEST_NAME.search(path))
    main = path.endswith("_main.cpp")
    faults = []
    for number, line in enumerate(code_of(text).split("\n"), 1):
        if not line.strip():
            continue
        if not path.startswith(HEX_HOMES):
            for pattern, what in HEX:
                if pattern.search(line):
                    faults.append((number, "hex", f"{what}: use platform/base/text/hex.h"))
                    break
        if not test and not path.startswith(EXIT_HOMES):
            literal = EXIT_CALL.search(line)
            if not literal and main:
                r = EXIT_RETURN.search(line)
                literal = r if r and int(r.group(1)) != 0 else None
                r = EXIT_CHOICE.search(line)
                if r and (int(r.group(1)) != 0 or int(r.group(2)) != 0):
                    literal = r
            if literal:
                faults.append((number, "exit", "an exit code by its number: name it from exit_codes.h"))
        if not test and not path.startswith(JOIN_HOMES):
            joined = hand_joins(line)
            if joined == "system":
                faults.append((number, "join", 'a "\\" added by hand: text::JoinSystemPath, registry::JoinKey'))
            elif joined == "native":
                faults.append((number, "join", 'a "/" added to a path by hand: text::JoinPath'))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    files = code_files(args.source)
    count = 0
    for path in files:
        with open(os.path.join(args.source, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, rule, why in faults_of(path, text):
            print(f"{path}:{number}: {rule}: {why}")
            count += 1
    print(f"{len(files)} files: {count} line(s) going another way")
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main())
