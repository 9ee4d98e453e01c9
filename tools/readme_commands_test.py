#!/usr/bin/env python3
"""The examples of the README and of ARCHITECTURE.md, run as written and
held to the output they show.

How a document marks its examples: an indented block one of whose lines
starts a program by its path (`build/release/...`, or `disc/install` that an
earlier command made) or names `build/release/` holds commands. An indented
block placed right after a command block, with nothing between them but at
most one paragraph of prose (the sentence that says what they print), shows
lines of their standard output, or of their standard error; so does a block
placed the same way after such a block. Its lines must be found in one of
the two in their order, each run of them one after another; a line "..."
stands for lines left out, and "..." inside a line for any text. Any other indented block (a line's form
such as `NUMBER LETTER FLAGS ...`, the action language's list) is neither.
Home-folder paths (so the data root's too), dates, times and the spool
files' random stems are masked on both sides; the shown word DATE stands
for a date.

The walk (--pass walk, ctest readme-commands) follows each document from
the top in one home folder (so "~/.local/share/orvo" is one data root, made
by the first command), as a person reading it does: bash (set -e, pipefail)
runs each command block where the last one left the terminal, its working
folder and its variables (exported or not), and a block fails at its first
command that fails, also the first of an "&&" list (which set -e lets
pass); the walk reads on after a failure and counts them all. The home
holds build/release, the build tree under test (and "/path/to/build/release"
names it too), the documents at hand (commands attach them), and the
person's own input files the commands name (photo.jpg, the holiday
pictures, frame.bmp, the sounds in ~/Music, ...), made first; TMPDIR is a
folder of its own. The build command of the first section is left out (the
build under test is made), and so are the blocks that run the tree's own
scripts or another preset's build (`tools/test-all`, a fuzz target of
build/clang-sanitizers).

The sections pass (--pass sections, ctest readme-sections) runs every
section (a "## " heading) again, in the documents' order, each in a fresh
home of its own, as a person who opens the document at that section does:
a section whose text says it goes on from earlier ones (CONTINUES, in turn)
first runs their commands, without holding them to their output again. So
each section makes what it needs, or says which section made it.

Checked with the walk: the documents' headings are one set (a heading names
one section of one of them); every build/release/tools/ path they name is a
program of the build; every path of the tree they name in backticks
(`album/ui/...`, or a code file's name such as `text/hex.h` or `pohost.c`)
is a file or folder of the tree; and no block that starts with a command
the shell finds by name escapes the rules above unrun.

Run by ctest: readme_commands_test.py BUILD_DIR DOCUMENT... [--pass walk|sections]
[--only HEADING...] (both passes when no --pass is given; --only runs those
sections alone, in the sections pass).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM_PATH = "build/release/"

# Sections whose text starts from what an earlier section left ("as above",
# "going on from", "after ... (see ...)").
CONTINUES = {"Records changed on both sides": ["A conduit run on the framework"],
             "The note window": ["A user's notes"], "File links": ["Addresses through Rolodyne"],
             "Looking at an album's pictures": ["Adding pictures to an album"],
             "A slide show of an album": ["Adding pictures to an album"],
             "Printing pictures": ["Adding pictures to an album"],
             "Editing a picture": ["A slide show of an album"],
             "Export, mail, help and About": ["Adding pictures to an album"],
             "Managing albums and pictures": ["Adding pictures to an album", "Desktop users and passwords"]}

# A line that starts a program by its path, and the paths whose programs are
# not a user's example here: the tree's own scripts and other presets' builds.
STARTS_PROGRAM = re.compile(r"^(\./)?[\w.-]+(/[\w.-]+)+(\s|$)")
NOT_RUN = re.compile(r"^(tools/|build/(?!release/))")

CODE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".py", ".cmake")


class Block:
    """An indented block of a document: its first line's number, its lines
    less their common indent, and what it is ("commands", "output" of the
    command block `commands`, or None)."""

    def __init__(self, number, lines):
        self.number, self.lines, self.kind, self.commands, self.outputs = number, lines, None, None, []

    def text(self):
        return "\n".join(self.lines)


def is_commands(lines):
    return any(PROGRAM_PATH in line or STARTS_PROGRAM.match(line) for line in lines)


def sections(text, unrun=None):
    """[(heading, [command Block with its output Blocks])] in the document's
    order; a section without commands is left out. Blocks that are neither
    commands nor output but start with a program the shell finds by name
    (`cp ...` alone: commands the rules above do not see) go to `unrun`."""
    out, heading = [], None
    block, number = [], 0
    prose = 0  # paragraphs of prose since the last command or output block of the section
    last = None  # that block
    in_prose = False

    def close_block():
        nonlocal block, last, prose
        if not block:
            return
        indent = min(len(line) - len(line.lstrip(" ")) for line in block)
        b = Block(number, [line[indent:].rstrip() for line in block])
        block = []
        if is_commands(b.lines):
            b.kind = "commands"
            if not NOT_RUN.match(b.lines[0]) or any(PROGRAM_PATH in line for line in b.lines):
                if not out or out[-1][0] != heading:
                    out.append((heading, []))
                out[-1][1].append(b)
            last, prose = b, 0
        elif last is not None and prose <= 1:
            b.kind, b.commands = "output", last if last.kind == "commands" else last.commands
            b.commands.outputs.append(b)
            last, prose = b, 0
        elif unrun is not None and b.lines[0].split()[0] and shutil.which(b.lines[0].split()[0]) \
                and "/" not in b.lines[0].split()[0]:
            unrun.append(b)

    for i, line in enumerate(text.split("\n"), 1):
        if line.startswith("## "):
            close_block()
            heading, last, prose, in_prose = line[3:], None, 0, False
            continue
        if line.startswith("    ") and line.strip() and not in_prose:
            if not block:
                number = i
            block.append(line)
            continue
        close_block()
        if line.strip():
            if not in_prose:
                prose += 1
            in_prose = True
        else:
            in_prose = False
    close_block()
    return out


def without_build(lines):
    """The commands less those that build the release tree (the tree under
    test is built already)."""
    out = []
    for line in lines:
        parts = [c for c in line.split(" && ") if not c.startswith("cmake ")]
        if parts:
            out.append(" && ".join(parts))
    return out


def masked(line, home):
    """The line with what differs from run to run and from home to home
    masked."""
    if home:
        line = line.replace(home, "/home/USER")
    line = re.sub(r"/home/[a-z]+\b", "/home/USER", line)
    line = re.sub(r"\b(\d{4}-\d{2}-\d{2}|\d{4}/\d{1,2}/\d{1,2}|\d{1,2}/\d{1,2}/(\d{4}|\d{2}))\b", "DATE", line)
    line = re.sub(r"\b\d{1,2}:\d{1,2}(:\d{1,2})?( [AP]M)?\b", "TIME", line)
    return re.sub(r"\b[0-9A-F]{8}(?=\.S\d\d\b)", "STEM", line)


def indented(line):
    """(indent, the rest)."""
    rest = line.lstrip(" ")
    return len(line) - len(rest), rest


def line_pattern(shown):
    indent, rest = indented(masked(shown, None))
    return indent, re.compile(".*".join(re.escape(p) for p in rest.split("...")) + r"\Z")


def group_at(group, printed, start):
    """Whether the shown lines of `group` are the printed lines from
    `start` on, indented alike (a shown excerpt of a dump may drop the
    indent its first line has)."""
    shift = printed[start][0] - group[0][1][0]
    return shift >= 0 and all(printed[start + k][0] - indent == shift and pattern.match(printed[start + k][1])
                              for k, (_, (indent, pattern)) in enumerate(group))


def find_shown(shown, printed, home):
    """None when the shown lines are found in the printed ones (as the
    module's first paragraph says), else the first shown line that was not
    found where it should be."""
    printed = [indented(masked(line.rstrip(), home)) for line in printed]
    groups, group = [], []
    for line in shown:
        if line.strip() == "...":
            groups.append(group)
            group = []
        else:
            group.append((line, line_pattern(line)))
    groups.append(group)
    at = 0
    for group in groups:
        if not group:
            continue
        start = next((s for s in range(at, len(printed) - len(group) + 1) if group_at(group, printed, s)), None)
        if start is None:
            # The longest head of the group found after `at` ends before the line that differs.
            found = 0
            while any(group_at(group[:found + 1], printed, s) for s in range(at, len(printed) - found)):
                found += 1
            return group[found][0]
        at = start + len(group)
    return None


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


def fixtures(home, commands):
    """The person's own files the commands name, made as a person has them
    in the home folder."""
    if "photo.jpg" in commands:
        convert("-size", "96x64", "gradient:red-blue", os.path.join(home, "photo.jpg"))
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
            convert("-size", "320x240", "gradient:" + colours, os.path.join(home, name))
    for name, size in (("frame.bmp", "80x60"), ("Square.bmp", "160x160")):
        if name in commands:
            convert("-size", size, "xc:black", "-fill", "none", "-stroke", "orange", "-strokewidth", "6", "-draw",
                    "rectangle 3,3 %d,%d" % tuple(int(v) - 4 for v in size.split("x")), "-type", "truecolor",
                    "BMP3:" + os.path.join(home, name))
    if "~/Music/" in commands:
        music = os.path.join(home, "Music")
        os.makedirs(music)
        midi_file(os.path.join(music, "song.mid"))
        with open(os.path.join(music, "tune.imy"), "w") as f:
            f.write("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nBEAT:120\r\nMELODY:c2d2e2f2\r\n"
                    "END:IMELODY\r\n")
        subprocess.run(["sox", "-n", "-r", "8000", "-b", "16", "-c", "1", os.path.join(music, "voice.wav"), "synth",
                        "0.5", "sine", "440"], check=True)


# Variables a shell keeps of its own, which a block's end does not hand on.
SHELL_OWN = ("BASH*|FUNCNAME|PIPESTATUS|GROUPS|_|EUID|UID|PPID|SHELLOPTS|SHLVL|RANDOM|SRANDOM|SECONDS|LINENO|"
             "EPOCH*|HISTCMD|OPTIND|OPTERR|OPTARG|DIRSTACK|HOSTNAME|HOSTTYPE|MACHTYPE|OSTYPE|IFS|PS4|COMP*|"
             "__orvo_*")


def commands_of(lines):
    """The block's lines as the shell's complete commands, each one or more
    lines (a line ending in a backslash, an open quote or an open loop goes
    on to the next)."""
    out, chunk = [], []
    for line in lines:
        chunk.append(line)
        if line.endswith("\\"):
            continue
        if subprocess.run(["bash", "-n", "-c", "\n".join(chunk)], capture_output=True).returncode == 0:
            out.append(chunk)
            chunk = []
    if chunk:
        out.append(chunk)
    return out


def quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


class Home:
    """A person's home folder and terminal: the build tree under test as
    build/release, the documents at hand, the person's own files, and a
    shell that runs command blocks one after another, handing the working
    folder and the shell's variables (exported or not) from each block to
    the next, as one terminal does."""

    def __init__(self, scratch, build, documents, commands):
        self.home = os.path.join(scratch, "home")
        self.own = os.path.join(scratch, "shell")  # the walk's own files, outside the home
        os.makedirs(os.path.join(self.home, "build"))
        os.makedirs(self.own)
        os.symlink(build, os.path.join(self.home, "build", "release"))
        for path in documents:
            shutil.copy(path, os.path.join(self.home, os.path.basename(path)))
        self.env = dict(os.environ)
        self.env.pop("ORVO_ROOT", None)
        self.env.pop("XDG_DATA_HOME", None)
        self.env["HOME"] = self.home
        self.env["TMPDIR"] = os.path.join(scratch, "tmp")
        os.makedirs(self.env["TMPDIR"])
        fixtures(self.home, commands)
        self.cwd = os.path.join(self.own, "cwd")
        self.state = os.path.join(self.own, "state")
        self.failed = os.path.join(self.own, "failed")
        with open(self.cwd, "w") as f:
            f.write(self.home + "\n")
        open(self.state, "w").close()

    def script(self, block):
        """The block as bash runs it: where the last block left off, stopping
        at the first command that fails (also the first of an "&&" list,
        which set -e lets pass), and keeping where it ended."""
        lines = [line.replace("/path/to/build/", self.home + "/build/") for line in without_build(block.lines)]
        body = []
        for chunk in commands_of(lines):
            body += chunk
            body.append("__orvo_s=$?; if [ $__orvo_s != 0 ]; then printf '%s\\n' " + quoted(chunk[0])
                        + " > \"$__orvo_failed\"; exit $__orvo_s; fi")
        head = ["cd -- \"$(cat " + quoted(self.cwd) + ")\"", "source " + quoted(self.state),
                "__orvo_failed=" + quoted(self.failed),
                "__orvo_save() { pwd > " + quoted(self.cwd) + "; local v; for v in $(compgen -v); do case $v in "
                + SHELL_OWN + ") ;; *) declare -p $v;; esac; done > " + quoted(self.state) + "; }",
                "trap '__orvo_s=$?; __orvo_save; exit $__orvo_s' EXIT",
                "trap 'printf \"%s\\n\" \"$BASH_COMMAND\" > \"$__orvo_failed\"' ERR",
                "set -e -o pipefail"]
        return "\n".join(head + body) + "\n"

    def run(self, block):
        """(exit status, standard output, standard error, the report of the
        run: the commands, the command that failed, what they printed)."""
        if os.path.exists(self.failed):
            os.remove(self.failed)
        r = subprocess.run(["bash", "-c", self.script(block)], cwd=self.home, env=self.env, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=900)
        stdout, stderr = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
        failed = open(self.failed).read().strip() if r.returncode != 0 and os.path.exists(self.failed) else ""
        report = ("\n".join(block.lines) + "\n" + (f"--- failed: {failed}\n" if failed else "")
                  + f"--- stdout\n{stdout[-3000:]}\n--- stderr\n{stderr[-3000:]}")
        return r.returncode, stdout, stderr, report

    def check_shown(self, where, block, stdout, stderr, report, failures):
        """Holds each output block shown after the command block to what the
        commands printed: its standard output, or else its standard error.
        Returns how many differ."""
        bad = 0
        for shown in block.outputs:
            wrong = find_shown(shown.lines, stdout.split("\n"), self.home)
            if wrong is not None and find_shown(shown.lines, stderr.split("\n"), self.home) is not None:
                failures.append(f"{where}: the output shown at line {shown.number} is not what the "
                                f"commands at line {block.number} print; not found where shown:\n    {wrong}\n"
                                f"{report}")
                bad += 1
        return bad


def run_section(heading, before, blocks, build, documents, failures):
    """Runs the section in a fresh home: the blocks of the earlier sections
    it goes on from, then its own, holding its own to their shown output.
    Stops at the first block that fails."""
    with tempfile.TemporaryDirectory(prefix="readme-") as scratch:
        home = Home(scratch, build, documents, "\n".join(b.text() for b in before + blocks))
        for b in before + blocks:
            status, stdout, stderr, report = home.run(b)
            if status != 0:
                failures.append(f"## {heading}: the commands at line {b.number} exit {status}\n{report}")
                return
            if b not in before:
                home.check_shown(f"## {heading}", b, stdout, stderr, report, failures)


def walk(name, sections_of, build, documents, failures):
    """Runs every section of one document in its order in one home, as a
    person follows it from the top: each block where the last one left the
    terminal, the data root and the files. A block that fails does not stop
    the walk (the person reads on); each failure is counted."""
    failed_blocks = wrong_outputs = 0
    bad_sections = set()
    with tempfile.TemporaryDirectory(prefix="readme-walk-") as scratch:
        everything = "\n".join(b.text() for _, blocks in sections_of for b in blocks)
        home = Home(scratch, build, documents, everything)
        for heading, blocks in sections_of:
            for b in blocks:
                status, stdout, stderr, report = home.run(b)
                where = f"{name} walked in order, ## {heading}"
                if status != 0:
                    failures.append(f"{where}: the commands at line {b.number} exit {status}\n{report}")
                    failed_blocks += 1
                    bad_sections.add(heading)
                bad = home.check_shown(where, b, stdout, stderr, report, failures)
                wrong_outputs += bad
                if bad:
                    bad_sections.add(heading)
    return failed_blocks, wrong_outputs, len(bad_sections)


def tree_paths(top):
    """Every file and folder of the source tree at `top`, relative to it."""
    out = set()
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        dirs[:] = [d for d in dirs if not d.startswith(".") and not (rel == "." and d == "build")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in dirs + files:
            out.add(os.path.normpath(os.path.join(rel, name)))
    return out


def missing_tree_paths(text, top, paths):
    """The names in backticks that claim to be files or folders of the tree
    and are not."""
    tops = {p for p in paths if "/" not in p and os.path.isdir(os.path.join(top, p))}
    out = []
    for name in sorted(set(re.findall(r"`([^`\s]+)`", text))):
        if any(c in name for c in "<>*$"):
            continue
        path = os.path.normpath(name)
        if name.endswith(CODE_SUFFIXES):
            if path not in paths and not any(p.endswith("/" + path) for p in paths):
                out.append(name)
        elif path.split("/")[0] in tops and "/" in name and path not in paths:
            out.append(name)
    return out


def gone_on_from(heading, order):
    """The sections `heading` goes on from, in turn, in the documents'
    order."""
    found, todo = set(), list(CONTINUES.get(heading, ()))
    while todo:
        earlier = todo.pop()
        if earlier not in found:
            found.add(earlier)
            todo += CONTINUES.get(earlier, ())
    return [h for h in order if h in found]


def check_names(name, text, top, build, unrun, failures):
    """The document's names of programs and of the tree's paths, and its
    blocks of commands the rules do not see (`unrun`)."""
    for path in sorted(set(re.findall(r"build/release/tools/[^\s`'\");]+", text))):
        target = os.path.join(build, path[len("build/release/"):])
        if not (os.path.isfile(target) and (os.access(target, os.X_OK) or target.endswith(".so"))):
            failures.append(f"{name} names {path}, which the build does not make")
    for path in missing_tree_paths(text, top, tree_paths(top)):
        failures.append(f"{name} names `{path}`, which is no file or folder of the tree")
    for b in unrun:
        failures.append(f"{name}: the block at line {b.number} starts with a command but names no program of the "
                        f"build, so it is not run")


def check_headings(all_sections, failures):
    order = [h for h, _ in all_sections]
    for heading in sorted({h for h in order if order.count(h) > 1}):
        failures.append(f"the heading \"{heading}\" names more than one section")
    named = set(CONTINUES) | {h for earlier in CONTINUES.values() for h in earlier}
    for h in sorted(named - set(order)):
        failures.append(f"the section \"{h}\" that CONTINUES names has no commands in the documents")


def main():
    started = time.monotonic()
    args = sys.argv[1:]
    passes = {"walk", "sections"}
    if "--pass" in args:
        at = args.index("--pass")
        passes = set(args[at + 1:at + 2])
        args = args[:at] + args[at + 2:]
        if passes - {"walk", "sections"} or not passes:
            print("--pass takes walk or sections")
            return 2
    only = args[args.index("--only") + 1:] if "--only" in args else []  # headings to run alone, while working
    args = args[:args.index("--only")] if "--only" in args else args
    build, documents = os.path.abspath(args[0]), [os.path.abspath(p) for p in args[1:]]
    failures, all_sections, by_document = [], [], []
    for document in documents:
        text = open(document, encoding="utf-8").read()
        unrun = []
        by_document.append((os.path.basename(document), sections(text, unrun)))
        all_sections += by_document[-1][1]
        if "walk" in passes:
            check_names(by_document[-1][0], text, os.path.dirname(document), build, unrun, failures)
    if "walk" in passes:
        check_headings(all_sections, failures)
    ran = sum(len(blocks) for _, blocks in all_sections)
    summary = [f"{ran} command blocks, {sum(len(b.outputs) for _, bl in all_sections for b in bl)} shown outputs"]
    if "walk" in passes and not only:
        at = time.monotonic()
        for name, sections_of in by_document:
            failed_blocks, wrong_outputs, bad_sections = walk(name, sections_of, build, documents, failures)
            summary.append(f"{name} walked in order in one home: {failed_blocks} blocks exit non-zero and "
                           f"{wrong_outputs} shown outputs differ, in {bad_sections} sections")
        summary.append(f"the walk took {time.monotonic() - at:.0f} s")
    if "sections" in passes:
        at = time.monotonic()
        by_heading, order = dict(all_sections), [h for h, _ in all_sections]
        for heading, blocks in all_sections:
            if not only or heading in only:
                before = [b for h in gone_on_from(heading, order) for b in by_heading[h]]
                run_section(heading, before, blocks, build, documents, failures)
        summary.append(f"each section in a fresh home took {time.monotonic() - at:.0f} s")
    for f in failures:
        print("FAIL", f)
    print("; ".join(summary) + f"; {len(failures)} failures, {time.monotonic() - started:.0f} s")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
