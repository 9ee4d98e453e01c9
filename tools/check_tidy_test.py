#!/usr/bin/env python3
"""Shows that the tidy check refuses a fault the tree's .clang-tidy finds in
a file a change touches (also through a touched header, and in a test
compiled in a batch), takes the same file mended, leaves files the change
does not touch (or touches in include lines and comments only) alone
(unless asked for the whole tree), and passes saying why outside git: a
small git repository of its own, in a temporary folder, with the tree's
.clang-tidy and a compile_commands.json like the build's.

    check_tidy_test.py --check tools/check_tidy.py --config .clang-tidy
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_format_test import expectations, git  # noqa: E402

MOVED = """#include <string>
#include <utility>
std::string Take(std::string s) {
    std::string t = std::move(s);
    return s + t;
}
"""
MENDED = MOVED.replace("return s + t;", "return t;")
UNTOUCHED = MOVED.replace("Take", "Old")  # the base's own, never checked
HEADER = "#pragma once\n" + MOVED.replace("std::string Take", "inline std::string Give")


def expect_skipped_outside_git(top, run, expect):
    """A folder that is no git checkout has no change: the check passes."""
    plain = os.path.join(top, "plain")
    os.makedirs(plain)
    expect("a folder without git", run(plain), 0, "skipped: ")


def run_check(check, repo, *extra, build="build"):
    r = subprocess.run([sys.executable, check, "--source", repo, "--build", os.path.join(repo, build), *extra],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", required=True)
    parser.add_argument("--config", required=True)
    args = parser.parse_args()
    failures = []
    expect = expectations(failures)

    with tempfile.TemporaryDirectory() as top:
        expect_skipped_outside_git(top, lambda repo: run_check(args.check, repo), expect)

        repo = os.path.join(top, "repo")
        build = os.path.join(repo, "build")
        os.makedirs(build)
        git(repo, "init", "-q")
        shutil.copy(args.config, os.path.join(repo, ".clang-tidy"))
        write(os.path.join(repo, ".gitignore"), "build/\nbuild-gcc/\n")
        write(os.path.join(repo, "lib", "old.cpp"), UNTOUCHED)
        write(os.path.join(repo, "lib", "a.cpp"), "int a() { return 1; }\n")
        write(os.path.join(repo, "lib", "a_test.cpp"), "int t() { return 1; }\n")
        write(os.path.join(repo, "lib", "b.cpp"), '#include "lib/b.h"\n')
        write(os.path.join(repo, "lib", "b.h"), "#pragma once\n")
        # The test batch includes its test by absolute path, as the build's do.
        batch = os.path.join(build, "Unity", "unity_0_cxx.cxx")
        write(batch, f'#include "{os.path.join(repo, "lib", "a_test.cpp")}"\n')
        flags = f"c++ -std=c++20 -I{repo} -fsanitize=address -o x.o -c"
        write(os.path.join(build, "compile_commands.json"), json.dumps([
            {"directory": build, "command": f"{flags} {os.path.join(repo, 'lib', n)}",
             "file": os.path.join(repo, "lib", n)} for n in ("old.cpp", "a.cpp", "b.cpp")] +
            [{"directory": build, "command": f"{flags} {batch}", "file": batch}]))
        # A g++ build compiles with flags clang does not know.
        gcc_build = os.path.join(repo, "build-gcc")
        gcc_flags = f"g++ -std=c++20 -I{repo} -fno-gnu-unique -fconcepts-diagnostics-depth=3 -Wno-restrict -o x.o -c"
        write(os.path.join(gcc_build, "compile_commands.json"), json.dumps([
            {"directory": gcc_build, "command": f"{gcc_flags} {os.path.join(repo, 'lib', 'a.cpp')}",
             "file": os.path.join(repo, "lib", "a.cpp")}]))
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", "base")

        git(repo, "checkout", "-q", "-b", "change")
        write(os.path.join(repo, "lib", "a.cpp"), MOVED)
        expect("a use after move", run_check(args.check, repo), 1, "bugprone-use-after-move", absent="old.cpp")
        expect("a use after move, with a g++ build's flags", run_check(args.check, repo, build="build-gcc"), 1,
               "bugprone-use-after-move", absent="unknown argument")
        write(os.path.join(repo, "lib", "a.cpp"), MENDED)
        expect("the same, mended", run_check(args.check, repo), 0, "pass .clang-tidy", absent="old.cpp")
        expect("the same, mended, with a g++ build's flags", run_check(args.check, repo, build="build-gcc"), 0,
               "pass .clang-tidy")
        # Include lines and comments alone leave the code the file had.
        relaid = "// Kept as it was.\n" + UNTOUCHED.replace("<string>", "<string>  // std::string")
        write(os.path.join(repo, "lib", "old.cpp"), relaid)
        expect("include lines and comments only", run_check(args.check, repo), 0, "pass .clang-tidy", absent="old.cpp")
        write(os.path.join(repo, "lib", "old.cpp"), UNTOUCHED.replace("return s + t;", "return t + s;"))
        expect("a code line of the same file", run_check(args.check, repo), 1, "old.cpp:5")
        write(os.path.join(repo, "lib", "old.cpp"), UNTOUCHED)
        write(os.path.join(repo, "lib", "a_test.cpp"), MOVED)
        expect("a use after move in a batched test", run_check(args.check, repo), 1, "a_test.cpp:4")
        write(os.path.join(repo, "lib", "a_test.cpp"), MENDED)
        write(os.path.join(repo, "lib", "b.h"), HEADER)
        git(repo, "commit", "-q", "-am", "change")
        expect("a header's fault, committed", run_check(args.check, repo), 1, "b.h:6")
        write(os.path.join(repo, "lib", "b.h"), "#pragma once\n")
        expect("the whole tree: an untouched file's fault", run_check(args.check, repo, "--all"), 1, "old.cpp:5")
        write(os.path.join(repo, "lib", "old.cpp"), MENDED)
        expect("the whole tree, mended", run_check(args.check, repo, "--all", "lib"), 0, "the 4 files (every")
    for f in failures:
        print(f)
    print(f"tidy check cases: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
