#!/usr/bin/env python3
"""Shows that the changed-lines format check refuses a badly laid out line a
change adds, takes one laid out by the style, leaves lines the change does
not touch alone (also in a file the change moves), and passes saying why when
there is no history: a small git
repository of its own, in a temporary folder, with the tree's .clang-format.

    check_format_test.py --check tools/check_format.py --style .clang-format
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

UNTOUCHED = "int   old_layout ( ) {return 1;}\n"  # the base's own, never checked


def git(repo, *args):
    subprocess.run(["git", "-C", repo, "-c", "user.name=t", "-c", "user.email=t@t", "-c", "init.defaultBranch=main",
                    *args], check=True, capture_output=True)


def expectations(failures):
    """expect(what, (exit code, output), code, text, absent=None): notes a
    failure unless the check exited `code` saying `text` (and not `absent`)."""
    def expect(what, got, code, text, absent=None):
        if got[0] != code or text not in got[1] or (absent and absent in got[1]):
            failures.append(f"{what}: exit {got[0]}, wanted {code} with \"{text}\":\n{got[1]}")
    return expect


def expect_skipped_outside_git(top, run, expect):
    """A folder that is no git checkout has no change: the check passes."""
    plain = os.path.join(top, "plain")
    os.makedirs(plain)
    expect("a folder without git", run(plain), 0, "skipped: ")


def run_check(check, repo):
    r = subprocess.run([sys.executable, check, "--source", repo], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", required=True)
    parser.add_argument("--style", required=True)
    args = parser.parse_args()
    failures = []
    expect = expectations(failures)

    with tempfile.TemporaryDirectory() as top:
        expect_skipped_outside_git(top, lambda repo: run_check(args.check, repo), expect)

        repo = os.path.join(top, "repo")
        os.makedirs(repo)
        git(repo, "init", "-q")
        shutil.copy(args.style, os.path.join(repo, ".clang-format"))
        code = os.path.join(repo, "a.cpp")
        with open(code, "w") as f:
            f.write(UNTOUCHED)
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", "base")
        expect("one commit", run_check(args.check, repo), 0, "skipped: no commit before HEAD")
        with open(code, "a") as f:
            f.write("int  uncommitted (){return 3;}\n")
        expect("a badly laid-out line not committed", run_check(args.check, repo), 1, "HEAD: the change not committed")
        git(repo, "checkout", "-q", "--", "a.cpp")

        git(repo, "checkout", "-q", "-b", "change")
        with open(code, "a") as f:
            f.write("\nint added(int x) { return x + 1; }\n")
        expect("a laid-out line added", run_check(args.check, repo), 0, "follow .clang-format")
        with open(code, "a") as f:
            f.write("\nint  badly (int x){return x+2;}\n")
        expect("a badly laid-out line added", run_check(args.check, repo), 1, "+int badly(int x) { return x + 2; }")
        git(repo, "commit", "-q", "-am", "change")
        got = run_check(args.check, repo)
        expect("the same, committed", got, 1, "the merge base with main")
        if any(line[:1] in "+-" and "old_layout" in line for line in got[1].splitlines()):
            failures.append(f"the base's own line is checked:\n{got[1]}")

        # A moved file keeps its old layout; only what the move changed counts.
        git(repo, "checkout", "-q", "main")
        git(repo, "checkout", "-q", "-b", "move")
        os.makedirs(os.path.join(repo, "moved"))
        git(repo, "mv", "a.cpp", "moved/a.cpp")
        with open(os.path.join(repo, "moved", "a.cpp"), "a") as f:
            f.write("int  moved (){return 4;}\n")
        got = run_check(args.check, repo)
        expect("a badly laid-out line added to a moved file", got, 1, "+int moved() { return 4; }")
        if any(line[:1] in "+-" and "old_layout" in line for line in got[1].splitlines()):
            failures.append(f"a moved file's own line is checked:\n{got[1]}")
    for f in failures:
        print(f)
    print(f"format check cases: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
