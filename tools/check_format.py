#!/usr/bin/env python3
"""Checks that the lines a change adds follow the tree's .clang-format.

The change is what the checkout holds (committed or not) beyond its merge
base with the main line: the first of "origin/main" and "main" that exists.
When HEAD is that base itself (a checkout of the main line) or neither
exists, the change is what is not committed yet, or, with nothing
uncommitted, the last commit (HEAD~1 to HEAD); a checkout without that
history (a shallow clone of one commit) or without git has no change to
check, and the check passes saying so. Whole files are never checked: only
the lines the change touches (git clang-format --diff).

Prints the diff clang-format wants and exits 1 when there is one.

    check_format.py --source DIR
"""

import argparse
import shutil
import subprocess
import sys

EXTENSIONS = "c,cc,cpp,h,hpp,inc"
BASES = ("origin/main", "main")


def git(source, *args):
    r = subprocess.run(["git", "-C", source, *args], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def commit_of(source, ref):
    return git(source, "rev-parse", "--verify", "--quiet", ref + "^{commit}")


def find_base(source):
    """(commit, how it was found), or (None, why there is none)."""
    head = commit_of(source, "HEAD")
    for ref in BASES:
        if commit_of(source, ref):
            base = git(source, "merge-base", "HEAD", ref)
            if base and base != head:
                return base, f"the merge base with {ref}"
    if git(source, "status", "--porcelain", "--untracked-files=no"):
        return head, "HEAD: the change not committed yet"
    if commit_of(source, "HEAD~1"):
        return commit_of(source, "HEAD~1"), "the commit before HEAD (no main line, or HEAD is on it)"
    return None, "no commit before HEAD (a clone of one commit)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    if not shutil.which("git") or git(args.source, "rev-parse", "--is-inside-work-tree") != "true":
        print(f"skipped: {args.source} is not a git checkout, so there is no change to check")
        return 0
    tool = shutil.which("git-clang-format")
    binary = shutil.which("clang-format")
    if not tool or not binary:
        print("clang-format and git-clang-format are missing (the Debian package clang-format)")
        return 1
    base, how = find_base(args.source)
    if base is None:
        print(f"skipped: {how}, so there is no change to check")
        return 0
    r = subprocess.run([sys.executable, tool, "--binary", binary, "--extensions", EXTENSIONS, "--diff", base, "--"],
                       cwd=args.source, capture_output=True, text=True)
    out = r.stdout + r.stderr
    if r.returncode != 0:
        print(f"git clang-format failed:\n{out}")
        return 1
    if "no modified files to format" in out or "clang-format did not modify any files" in out:
        print(f"the lines changed since {base[:12]} ({how}) follow .clang-format")
        return 0
    print(f"lines changed since {base[:12]} ({how}) differ from .clang-format; "
          f"run `git clang-format {base[:12]}` to fix them:\n{out}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
