#!/usr/bin/env python3
"""The change a check looks at: what the checkout holds (committed or not)
beyond its merge base with the main line, the first of "origin/main" and
"main" that exists. When HEAD is that base itself (a checkout of the main
line) or neither exists, the change is what is not committed yet, or, with
nothing uncommitted, the last commit (HEAD~1 to HEAD); a checkout without
that history (a shallow clone of one commit) or without git has no change.
Renames are followed (git's rename detection), so a moved file counts only
the lines the move changed.
"""

import re
import shutil
import subprocess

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


def tool_binary(tool):
    """The tool's path, or None after saying it is missing."""
    binary = shutil.which(tool)
    if not binary:
        print(f"{tool} is missing (the Debian package {tool})")
    return binary


def change_to_check(source, tool):
    """(the tool's binary, the change's base, how it was found), or
    (None, exit code, "") after saying why there is nothing to check or the
    tool is missing."""
    if not shutil.which("git") or git(source, "rev-parse", "--is-inside-work-tree") != "true":
        print(f"skipped: {source} is not a git checkout, so there is no change to check")
        return None, 0, ""
    binary = tool_binary(tool)
    if not binary:
        return None, 1, ""
    base, how = find_base(source)
    if base is None:
        print(f"skipped: {how}, so there is no change to check")
        return None, 0, ""
    return binary, base, how
