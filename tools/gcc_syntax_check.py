#!/usr/bin/env python3
"""Compiles every source of a build's compile database for syntax only.

CI builds the tree with clang; this pass runs g++ over the same sources
(the `debug` preset's compile database, configured but not built) with
-fsyntax-only, so a warning that only g++ gives (and -Werror makes fatal)
is seen without a second full build. Each command is the build's own, with
its output dropped; sources run in parallel. Prints each failing source's
diagnostics and exits 1 when any failed.

    gcc_syntax_check.py BUILD_DIR [--jobs N]
"""

import argparse
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def syntax_only(command):
    """The build's command for one source with its object output dropped."""
    words = shlex.split(command)
    out = []
    skip = False
    for w in words:
        if skip:
            skip = False
            continue
        if w in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if w in ("-c", "-MD", "-MMD"):
            continue
        out.append(w)
    return out + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    with open(os.path.join(args.build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)

    def run(entry):
        done = subprocess.run(
            syntax_only(entry["command"]),
            cwd=entry["directory"],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            check=False,
        )
        return entry["file"], done.returncode, done.stdout

    failed = 0
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for source, code, text in pool.map(run, entries):
            if code != 0:
                failed += 1
                print(f"== {source}\n{text}", end="" if text.endswith("\n") else "\n")
    print(f"g++ syntax-only: {len(entries)} sources, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
