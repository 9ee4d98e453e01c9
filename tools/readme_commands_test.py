#!/usr/bin/env python3
"""The README's commands for the tools, run as written.

Every paragraph of a code block that names a program under
build/release/tools/ is run with bash (set -e, pipefail) in a scratch
folder where build/release is the build tree under test, the home folder
is a fresh one (so "~/.local/share/orvo" is a fresh data root) and the
README itself lies at hand (commands attach it). The paragraphs of one
section share the folder and the data root, in the README's order; each
section starts afresh, except one that goes on from the state an earlier
section left (CONTINUES): the earlier one's paragraphs run first. A person's own input files the README names
(photo.jpg) are made first. Every build/release/tools/ path the README
names must be a program of the build.

Run by ctest: readme_commands_test.py README BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL_PATH = "build/release/tools/"

# Sections whose text starts from what an earlier section left.
CONTINUES = {"Records changed on both sides": "A conduit run on the framework", "Directory": "Password policy",
             "The note window": "A user's notes", "File links": "Addresses through Rolodyne"}


def sections(readme):
    """(heading, [paragraph]) with each paragraph the lines of one run of
    indented code lines."""
    out, heading, paragraph = [], None, []
    lines = readme.split("\n")

    def close():
        nonlocal paragraph
        if not paragraph:
            return
        if not out or out[-1][0] != heading:
            out.append((heading, []))
        out[-1][1].append(paragraph)
        paragraph = []

    for line in lines:
        if line.startswith("## "):
            close()
            heading = line[3:]
            continue
        if line.startswith("    ") and line.strip():
            paragraph.append(line.strip())
        else:
            close()
    close()
    return [(h, [p for p in ps if any(TOOL_PATH in l for l in p)]) for h, ps in out]


def fixtures(folder, commands):
    if "photo.jpg" in commands:
        subprocess.run(["convert", "-size", "96x64", "gradient:red-blue", os.path.join(folder, "photo.jpg")],
                       check=True)


def run_section(heading, paragraphs, build, readme_path, failures):
    with tempfile.TemporaryDirectory(prefix="readme-") as scratch:
        os.makedirs(os.path.join(scratch, "build"))
        os.symlink(build, os.path.join(scratch, "build", "release"))
        shutil.copy(readme_path, os.path.join(scratch, "README.md"))
        env = dict(os.environ)
        env.pop("ORVO_ROOT", None)
        env.pop("XDG_DATA_HOME", None)
        env["HOME"] = os.path.join(scratch, "home")
        env["TMPDIR"] = os.path.join(scratch, "tmp")
        os.makedirs(env["HOME"])
        os.makedirs(env["TMPDIR"])
        fixtures(scratch, "\n".join("\n".join(p) for p in paragraphs))
        for p in paragraphs:
            script = "set -e -o pipefail\n" + "\n".join(p) + "\n"
            r = subprocess.run(["bash", "-c", script], cwd=scratch, env=env, capture_output=True, timeout=900)
            if r.returncode != 0:
                failures.append(f"## {heading}: exit {r.returncode}\n{script}\n--- stdout\n"
                                f"{r.stdout.decode(errors='replace')[-3000:]}\n--- stderr\n"
                                f"{r.stderr.decode(errors='replace')[-3000:]}")
                return


def main():
    readme_path, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    readme = open(readme_path, encoding="utf-8").read()
    failures = []
    for path in sorted(set(re.findall(r"build/release/tools/[^\s`'\");]+", readme))):
        target = os.path.join(build, path[len("build/release/"):])
        if not (os.path.isfile(target) and (os.access(target, os.X_OK) or target.endswith(".so"))):
            failures.append(f"the README names {path}, which the build does not make")
    ran = 0
    by_heading = dict(sections(readme))
    for heading, paragraphs in sections(readme):
        if paragraphs:
            before = by_heading.get(CONTINUES.get(heading), [])
            run_section(heading, before + paragraphs, build, readme_path, failures)
            ran += len(paragraphs)
    for f in failures:
        print("FAIL", f)
    print(f"{ran} command paragraphs, {len(failures)} failures")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
