#!/usr/bin/env python3
"""Checks that every code file of the tree is what clang-format makes of it
with the tree's .clang-format.

The files are those git tracks in the checkout; a folder that is no git
checkout (an unpacked archive) is walked instead, leaving out hidden folders
and build folders. Each file is checked whole.

Prints the diff clang-format wants and exits 1 when there is one.

    check_format.py --source DIR
"""

import argparse
import concurrent.futures
import difflib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from git_change import EXTENSIONS, git  # noqa: E402

SUFFIXES = tuple("." + e for e in EXTENSIONS.split(","))


def code_files(source):
    """The tree's code files, relative to `source`, sorted."""
    if shutil.which("git") and git(source, "rev-parse", "--is-inside-work-tree") == "true":
        listed = git(source, "ls-files", "-z") or ""
        return sorted(p for p in listed.split("\0") if p.endswith(SUFFIXES)
                      and os.path.isfile(os.path.join(source, p)))
    out = []
    for top, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        out.extend(os.path.relpath(os.path.join(top, f), source) for f in files if f.endswith(SUFFIXES))
    return sorted(out)


def file_diff(source, binary, path):
    """The unified diff clang-format wants on one whole file ("" when none)."""
    full = os.path.join(source, path)
    with open(full, "rb") as f:
        old = f.read()
    new = subprocess.run([binary, "--style=file", "--assume-filename=" + full], input=old, capture_output=True,
                         check=True).stdout
    if new == old:
        return ""
    return "\n".join(difflib.unified_diff(old.decode(errors="replace").splitlines(),
                                          new.decode(errors="replace").splitlines(), "a/" + path, "b/" + path,
                                          n=0, lineterm=""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    binary = shutil.which("clang-format")
    if not binary:
        print("clang-format is missing (the Debian package clang-format)")
        return 1
    files = code_files(args.source)
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            diffs = [d for d in pool.map(lambda p: file_diff(args.source, binary, p), files) if d]
    except subprocess.CalledProcessError as e:
        print(f"the format check failed: {e}")
        return 1
    if not diffs:
        print(f"the {len(files)} code files follow .clang-format")
        return 0
    print(f"{len(diffs)} of {len(files)} code files differ from .clang-format; "
          f"run `clang-format -i` on them:\n" + "\n".join(diffs))
    return 1


if __name__ == "__main__":
    sys.exit(main())
