#!/usr/bin/env python3
"""Checks that the lines a change adds follow the tree's .clang-format.

The change is what the checkout holds (committed or not) beyond its merge
base with the main line: the first of "origin/main" and "main" that exists.
When HEAD is that base itself (a checkout of the main line) or neither
exists, the change is what is not committed yet, or, with nothing
uncommitted, the last commit (HEAD~1 to HEAD); a checkout without that
history (a shallow clone of one commit) or without git has no change to
check, and the check passes saying so. Whole files are never checked: only
the lines the change touches, as git clang-format --diff checks them, with
one difference: a file the change moved (git's rename detection) counts
only the lines the move changed, so moving a file does not ask to reformat
the lines it always had.

Prints the diff clang-format wants and exits 1 when there is one.

    check_format.py --source DIR
"""

import argparse
import difflib
import os
import re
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


def changed_lines(source, base):
    """{file: [(first, last)]}: the lines of each code file that the
    change adds or alters, renames followed."""
    r = subprocess.run(["git", "-C", source, "diff", "-M", "-U0", "--no-color", "--no-ext-diff", base, "--"],
                       capture_output=True, text=True, errors="replace")
    if r.returncode != 0:
        raise RuntimeError(r.stderr)
    suffixes = tuple("." + e for e in EXTENSIONS.split(","))
    files, current = {}, None
    for line in r.stdout.splitlines():
        if line.startswith("+++ "):
            # "+++ /dev/null" for a deleted file.
            current = line[6:] if line.startswith("+++ b/") and line.endswith(suffixes) else None
        elif current and line.startswith("@@ "):
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
            first, count = int(m.group(1)), int(m.group(2) if m.group(2) is not None else 1)
            if count:
                files.setdefault(current, []).append((first, first + count - 1))
    return files


def format_diff(source, binary, files):
    """The unified diff clang-format wants on those lines ("" when none)."""
    out = []
    for path, ranges in sorted(files.items()):
        full = os.path.join(source, path)
        with open(full, "rb") as f:
            old = f.read()
        args = [binary, "--style=file", "--assume-filename=" + full] + [f"--lines={a}:{b}" for a, b in ranges]
        new = subprocess.run(args, input=old, capture_output=True, check=True).stdout
        if new != old:
            out.extend(difflib.unified_diff(old.decode(errors="replace").splitlines(),
                                            new.decode(errors="replace").splitlines(), "a/" + path, "b/" + path,
                                            n=0, lineterm=""))
    return "\n".join(out)


def change_to_check(source, tool):
    """(the tool's binary, the change's base, how it was found), or
    (None, exit code, "") after saying why there is nothing to check or the
    tool is missing."""
    if not shutil.which("git") or git(source, "rev-parse", "--is-inside-work-tree") != "true":
        print(f"skipped: {source} is not a git checkout, so there is no change to check")
        return None, 0, ""
    binary = shutil.which(tool)
    if not binary:
        print(f"{tool} is missing (the Debian package {tool})")
        return None, 1, ""
    base, how = find_base(source)
    if base is None:
        print(f"skipped: {how}, so there is no change to check")
        return None, 0, ""
    return binary, base, how


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    binary, base, how = change_to_check(args.source, "clang-format")
    if binary is None:
        return base
    try:
        out = format_diff(args.source, binary, changed_lines(args.source, base))
    except (RuntimeError, subprocess.CalledProcessError) as e:
        print(f"the format check failed: {e}")
        return 1
    if not out:
        print(f"the lines changed since {base[:12]} ({how}) follow .clang-format")
        return 0
    print(f"lines changed since {base[:12]} ({how}) differ from .clang-format; "
          f"run `git clang-format {base[:12]}` to fix them:\n{out}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
