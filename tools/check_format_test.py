#!/usr/bin/env python3
"""Shows that the whole-file format check refuses a badly laid-out line in
any code file, committed or not, touched by a change or not, takes a tree
laid out by the style, and walks a folder that is no git checkout (leaving
out its build folders): small trees of their own, in a temporary folder, with
the tree's .clang-format.

    check_format_test.py --check tools/check_format.py --style .clang-format
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

GOOD = "int laid_out(int x) { return x + 1; }\n"
BAD = "int   old_layout ( ) {return 1;}\n"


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


def run_check(check, repo):
    r = subprocess.run([sys.executable, check, "--source", repo], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", required=True)
    parser.add_argument("--style", required=True)
    args = parser.parse_args()
    failures = []
    expect = expectations(failures)

    with tempfile.TemporaryDirectory() as top:
        # A folder without git: its code files are walked, its build folder is not.
        plain = os.path.join(top, "plain")
        shutil.copy(args.style, os.path.join(top, ".clang-format"))
        write(os.path.join(plain, "a.cpp"), GOOD)
        write(os.path.join(plain, "build", "gen.cpp"), BAD)
        expect("a folder without git, laid out", run_check(args.check, plain), 0, "the 1 code files follow")
        write(os.path.join(plain, "sub", "b.h"), BAD)
        expect("a folder without git, a bad header", run_check(args.check, plain), 1, "+int old_layout() { return 1; }")

        repo = os.path.join(top, "repo")
        os.makedirs(repo)
        git(repo, "init", "-q")
        shutil.copy(args.style, os.path.join(repo, ".clang-format"))
        write(os.path.join(repo, "a.cpp"), GOOD)
        write(os.path.join(repo, "notes.txt"), BAD)  # not code: never checked
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", "base")
        expect("a laid-out tree", run_check(args.check, repo), 0, "the 1 code files follow")

        # A file no change touches is checked all the same.
        write(os.path.join(repo, "old.cpp"), BAD)
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", "old")
        git(repo, "checkout", "-q", "-b", "change")
        got = run_check(args.check, repo)
        expect("an untouched badly laid-out file", got, 1, "1 of 2 code files differ")
        expect("the diff it wants", got, 1, "+int old_layout() { return 1; }")
        git(repo, "rm", "-q", "old.cpp")

        # Not committed yet, in a moved file.
        git(repo, "mv", "a.cpp", "moved.cpp")
        with open(os.path.join(repo, "moved.cpp"), "a") as f:
            f.write("int  moved (){return 4;}\n")
        expect("a badly laid-out line in a moved file, not committed", run_check(args.check, repo), 1,
               "+int moved() { return 4; }", absent="laid_out")
    for f in failures:
        print(f)
    print(f"format check cases: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
