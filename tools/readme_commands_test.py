#!/usr/bin/env python3
"""The commands of the README and of ARCHITECTURE.md, run as written.

Every paragraph of a code block that runs a program of build/release/ is
run with bash (set -e, pipefail) in a scratch folder where build/release is
the build tree under test (and "/path/to/build/release" names it too), the
home folder is a fresh one (so "~/.local/share/orvo" is a fresh data root)
and the README itself lies at hand (commands attach it). The paragraphs of
one section share the folder and the data root, in the README's order; each
section starts afresh, except one that goes on from the state an earlier
section left (CONTINUES, in turn): the earlier one's paragraphs run first.
So a section that needs a state its own text does not make fails. The
documents' headings are one set (a heading names one section of one of
them), and every document lies in the scratch folder. The
person's own input files the README names (photo.jpg, the holiday
pictures, frame.bmp, the sounds in ~/Music, ...) are made first; the build
command of the first section is left out (the build under test is made).
Every build/release/tools/ path a document names must be a program of the
build.

Run by ctest: readme_commands_test.py BUILD_DIR DOCUMENT... [--only HEADING...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL_PATH = "build/release/tools/"
PROGRAM_PATH = "build/release/"

# Sections whose text starts from what an earlier section left.
CONTINUES = {"Records changed on both sides": "A conduit run on the framework", "Directory": "Password policy",
             "The note window": "A user's notes", "File links": "Addresses through Rolodyne",
             "Looking at an album's pictures": "Adding pictures to an album",
             "Printing pictures": "Adding pictures to an album",
             "Managing albums and pictures": "Adding pictures to an album"}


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
    return [(h, [without_build(p) for p in ps if any(PROGRAM_PATH in l for l in p)]) for h, ps in out]


def without_build(paragraph):
    """The paragraph less the commands that build the release tree (the
    tree under test is built already)."""
    out = []
    for line in paragraph:
        parts = [c for c in line.split(" && ") if not c.startswith("cmake ")]
        if parts:
            out.append(" && ".join(parts))
    return out


def convert(*args):
    subprocess.run(["convert"] + list(args), check=True)


def midi_file(path):
    """A format-1 MIDI file of two tracks: a tempo track and four notes."""
    def track(events):
        return b"MTrk" + len(events).to_bytes(4, "big") + events
    tempo = track(bytes([0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0]))
    notes = b"".join(bytes([0, 0x90, n, 100, 0x60, 0x80, n, 0]) for n in (60, 62, 64, 65))
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + bytes([0, 1, 0, 2, 0, 0x60]))
        f.write(tempo + track(notes + bytes([0, 0xFF, 0x2F, 0])))


def fixtures(folder, home, commands):
    """The person's own files the commands name, made as a person has them."""
    if "photo.jpg" in commands:
        convert("-size", "96x64", "gradient:red-blue", os.path.join(folder, "photo.jpg"))
    if "~/Pictures/holiday" in commands:
        holiday = os.path.join(home, "Pictures", "holiday")
        os.makedirs(holiday)
        convert("-size", "320x240", "gradient:red-blue", os.path.join(holiday, "a.jpg"))
        convert("-size", "240x320", "gradient:green-yellow", os.path.join(holiday, "b.jpg"))
        convert("-size", "200x150", "plasma:fractal", "-seed", "3", os.path.join(holiday, "c.png"))
        convert("-size", "90x60", "gradient:white-red", os.path.join(holiday, "d.gif"))
    for name, colours in (("A.jpg", "red-blue"), ("B.jpg", "green-yellow"), ("C.jpg", "white-black"),
                          ("Sea.jpg", "blue-cyan")):
        if name in commands:
            convert("-size", "320x240", "gradient:" + colours, os.path.join(folder, name))
    for name, size in (("frame.bmp", "80x60"), ("Square.bmp", "160x160")):
        if name in commands:
            convert("-size", size, "xc:black", "-fill", "none", "-stroke", "orange", "-strokewidth", "6", "-draw",
                    "rectangle 3,3 %d,%d" % tuple(int(v) - 4 for v in size.split("x")), "-type", "truecolor",
                    "BMP3:" + os.path.join(folder, name))
    if "~/Music/" in commands:
        music = os.path.join(home, "Music")
        os.makedirs(music)
        midi_file(os.path.join(music, "song.mid"))
        with open(os.path.join(music, "tune.imy"), "w") as f:
            f.write("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nBEAT:120\r\nMELODY:c2d2e2f2\r\n"
                    "END:IMELODY\r\n")
        subprocess.run(["sox", "-n", "-r", "8000", "-b", "16", "-c", "1", os.path.join(music, "voice.wav"), "synth",
                        "0.5", "sine", "440"], check=True)


def run_section(heading, paragraphs, build, documents, failures):
    with tempfile.TemporaryDirectory(prefix="readme-") as scratch:
        os.makedirs(os.path.join(scratch, "build"))
        os.symlink(build, os.path.join(scratch, "build", "release"))
        for path in documents:
            shutil.copy(path, os.path.join(scratch, os.path.basename(path)))
        env = dict(os.environ)
        env.pop("ORVO_ROOT", None)
        env.pop("XDG_DATA_HOME", None)
        env["HOME"] = os.path.join(scratch, "home")
        env["TMPDIR"] = os.path.join(scratch, "tmp")
        os.makedirs(env["HOME"])
        os.makedirs(env["TMPDIR"])
        fixtures(scratch, env["HOME"], "\n".join("\n".join(p) for p in paragraphs))
        for p in paragraphs:
            script = "set -e -o pipefail\n" + "\n".join(p).replace("/path/to/build/", scratch + "/build/") + "\n"
            r = subprocess.run(["bash", "-c", script], cwd=scratch, env=env, capture_output=True, timeout=900)
            if r.returncode != 0:
                failures.append(f"## {heading}: exit {r.returncode}\n{script}\n--- stdout\n"
                                f"{r.stdout.decode(errors='replace')[-3000:]}\n--- stderr\n"
                                f"{r.stderr.decode(errors='replace')[-3000:]}")
                return


def main():
    args = sys.argv[1:]
    only = args[args.index("--only") + 1:] if "--only" in args else []  # headings to run alone, while working
    args = args[:args.index("--only")] if "--only" in args else args
    build, documents = os.path.abspath(args[0]), [os.path.abspath(p) for p in args[1:]]
    failures, all_sections = [], []
    for document in documents:
        text = open(document, encoding="utf-8").read()
        name = os.path.basename(document)
        for path in sorted(set(re.findall(r"build/release/tools/[^\s`'\");]+", text))):
            target = os.path.join(build, path[len("build/release/"):])
            if not (os.path.isfile(target) and (os.access(target, os.X_OK) or target.endswith(".so"))):
                failures.append(f"{name} names {path}, which the build does not make")
        all_sections += sections(text)
    by_heading = dict(all_sections)
    for heading in sorted({h for h, _ in all_sections if sum(1 for g, _ in all_sections if g == h) > 1}):
        failures.append(f"the heading \"{heading}\" names more than one section")
    ran = 0
    for heading, paragraphs in all_sections:
        if paragraphs and (not only or heading in only):
            before, earlier = [], CONTINUES.get(heading)
            while earlier:
                before = by_heading.get(earlier, []) + before
                earlier = CONTINUES.get(earlier)
            run_section(heading, before + paragraphs, build, documents, failures)
            ran += len(paragraphs)
    for f in failures:
        print("FAIL", f)
    print(f"{ran} command paragraphs, {len(failures)} failures")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
