#!/usr/bin/env python3
"""Runs clang-tidy, with the tree's .clang-tidy, on the code files a change
touches.

The change is the one git_change.py finds (the merge
base with the main line, else what is not committed, else the last commit).
Each touched .cpp is checked whole, with the flags the build compiles it
with (compile_commands.json of the build folder; a test compiled in a batch
takes its batch's flags) less those clang does not know (a g++ build's
-fno-gnu-unique); a touched header is checked through the .cpp of
the same name beside it, which reports what the header holds. A file whose
changed lines are all include lines, comments or blank (a folder moved
under it, a path named anew) compiles the code it had and is left out. A
file the build does not compile (another preset's fuzz target, a deleted file, a
header without its .cpp) is named and skipped.

With --all it checks every source the build compiles instead (or those
under the folders named after it), as a whole-tree survey does.

Prints the findings and exits 1 when there are any.

    check_tidy.py --source DIR --build DIR [--all [FOLDER ...]]
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from git_change import change_to_check, changed_lines, tool_binary  # noqa: E402

HEADERS = (".h", ".hpp", ".inc")
SOURCES = (".c", ".cc", ".cpp")
UNKNOWN_ARGUMENT = re.compile(r"error: unknown argument: '([^']*)'")


def compile_commands(build):
    """{absolute source: argument list}, the sources of batch (unity) files
    under the batch's arguments."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    out = {}
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        out[path] = (e["directory"], args, path)
        if "/Unity/unity_" in path and os.path.exists(path):
            with open(path) as u:
                for m in re.finditer(r'#include "([^"]+)"', u.read()):
                    out.setdefault(os.path.normpath(m.group(1)), (e["directory"], args, path))
    return out


def tidy_arguments(args, batch, source):
    """The compiler's arguments for one source: the batch's, with the source
    in place of the batch file and without the output."""
    out, skip = [], 0
    rest = args[1:]
    for i, a in enumerate(rest):
        if skip:
            skip -= 1
        elif a == "-Xclang" and rest[i + 1:i + 2] in (["-include-pch"], ["-include"]):
            skip = 3  # a precompiled header: made with flags dropped below, and each source includes its own
        elif a == "-Winvalid-pch":
            continue
        elif a in ("-o", "-c"):
            skip = 1 if a == "-o" else 0
        elif os.path.normpath(a) == batch or a == os.path.basename(batch):
            continue
        elif a.startswith("-fsanitize") or a.startswith("-fno-sanitize"):
            continue  # nothing for the analysis; the fuzzer's flags confuse it
        else:
            out.append(a)
    return out + [source]


def code_changed(full, ranges):
    """Whether a changed line of the file is code: not an #include, a //
    comment or blank."""
    with open(full, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    for first, last in ranges:
        for line in lines[first - 1:last]:
            text = line.strip()
            if text and not text.startswith(("#include", "//")):
                return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--all", nargs="*", metavar="FOLDER", help="every compiled source (under the folders)")
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    if args.all is not None:
        binary = tool_binary("clang-tidy")
        if not binary:
            return 1
        commands = compile_commands(args.build)
        build = os.path.abspath(args.build) + os.sep
        folders = tuple(os.path.join(source, f.strip("/")) + os.sep for f in args.all) or (source + os.sep,)
        changed = {os.path.relpath(p, source): None for p in commands
                   if p.startswith(folders) and not p.startswith(build) and p.endswith(SOURCES)}
        base, how = "", "every compiled source" + (" under " + ", ".join(args.all) if args.all else "")
    else:
        binary, base, how = change_to_check(source, "clang-tidy")
        if binary is None:
            return base
        commands = compile_commands(args.build)
        changed = changed_lines(source, base)
    targets, skipped = {}, []
    for path, ranges in sorted(changed.items()):
        full = os.path.join(source, path)
        if ranges is not None and os.path.exists(full) and not code_changed(full, ranges):
            continue
        unit = full
        if full.endswith(HEADERS):
            unit = next((os.path.splitext(full)[0] + s for s in SOURCES if os.path.splitext(full)[0] + s in commands),
                        None)
        if unit and unit in commands:
            targets[unit] = commands[unit]
        else:
            skipped.append(path)

    # Arguments clang does not know (a g++ build's -fno-gnu-unique): clang
    # names each in an error and checks nothing, so a run that meets new ones
    # runs again without them, and the files after it leave them out.
    unknown, unknown_lock = set(), threading.Lock()

    def run_tidy(unit):
        directory, cmd, batch = targets[unit]
        arguments = tidy_arguments(cmd, batch, unit)
        while True:
            with unknown_lock:
                dropped = set(unknown)
            r = subprocess.run([binary, "--quiet", f"--header-filter={re.escape(source)}/[a-z]", unit, "--"] +
                               [a for a in arguments if a not in dropped], cwd=directory, capture_output=True,
                               text=True)
            named = set(UNKNOWN_ARGUMENT.findall(r.stdout)) - dropped
            if not named:
                return r
            with unknown_lock:
                unknown.update(named)

    def tidy(unit):
        r = run_tidy(unit)
        found = [line for line in r.stdout.splitlines() if re.search(r": (warning|error): ", line)]
        if found or r.returncode != 0:
            return f"{os.path.relpath(unit, source)}:\n{r.stdout}{r.stderr}".rstrip()
        return None

    # Two at a time: the machine's other builds and tests share it.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        findings = [f for f in pool.map(tidy, sorted(targets)) if f]
    for path in skipped:
        print(f"not compiled by this build, not checked: {path}")
    what = f"files changed since {base[:12]} ({how})" if base else f"files ({how})"
    if findings:
        print(f"clang-tidy finds faults in {what}:")
        print("\n".join(findings))
        return 1
    print(f"the {len(targets)} {what} pass .clang-tidy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
