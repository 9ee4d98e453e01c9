#!/usr/bin/env python3
"""Every program speaks the same way on its command line.

Each program (NAME=PATH on the command line) is run, on a data root that
does not exist yet, with --help and with an option nobody knows, alone and
after each of its commands that take options of their own:

  --help          exit 0, the usage on standard output (with the exit
                  codes), nothing on standard error;
  --no-such-flag  exit 2, the flag named on standard error after the
                  program's own name (its file's), with the usage line,
                  nothing on standard output;

and neither makes the data root. Run by ctest.
"""
import errno
import os
import subprocess
import sys
import tempfile
import time

# The words that come before an option, per program: its commands that
# read options of their own (the first entry: the program alone).
COMMANDS = {
    "zumlink": [[], ["sync"], ["handheld", "dump"], ["info"], ["configure"]],
    "notes": [[], ["list"]],
    "mapisim": [[], ["deliver"], ["list", "Work"]],
    "mailhost": [[], ["plugin.so", "send"], ["plugin.so", "setup"], ["plugin.so", "act"]],
    "vimpo": [[], ["deliver"], ["create"]],
    "poctl": [[], ["create", "folder", "Name"]],
    "orvo-picture": [[], ["in.png", "out.ppm", "gray"]],
}

def run(path, args, env, cwd):
    # A program another test process happens to hold open for writing at
    # that moment cannot be started ("Text file busy"): try again shortly.
    for attempt in range(20):
        try:
            return subprocess.run([path] + args, env=env, cwd=cwd, capture_output=True, timeout=300)
        except OSError as e:
            if e.errno != errno.ETXTBSY or attempt == 19:
                raise
            time.sleep(0.25)


def check(name, path, failures):
    with tempfile.TemporaryDirectory(prefix="cmdline-") as scratch:
        env = dict(os.environ)
        env["ORVO_ROOT"] = os.path.join(scratch, "root")
        env["HOME"] = os.path.join(scratch, "home")
        env.pop("XDG_DATA_HOME", None)
        for words in COMMANDS.get(name, [[]]):
            label = " ".join([name] + words)

            r = run(path, words + ["--help"], env, scratch)
            out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
            if r.returncode != 0:
                failures.append(f"{label} --help: exit {r.returncode}\n{err}")
            if not out.startswith("usage: " + os.path.basename(path) + " "):
                failures.append(f"{label} --help: no usage on standard output: {out[:200]!r}")
            if "Exit status" not in out:
                failures.append(f"{label} --help: the exit codes are not stated")
            if err:
                failures.append(f"{label} --help: wrote to standard error: {err[:200]!r}")

            r = run(path, words + ["--no-such-flag"], env, scratch)
            out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
            if r.returncode != 2:
                failures.append(f"{label} --no-such-flag: exit {r.returncode}, not 2\n{err}")
            if "--no-such-flag" not in err:
                failures.append(f"{label} --no-such-flag: the flag is not named on standard error: {err[:300]!r}")
            if not err.startswith(os.path.basename(path) + ": "):
                failures.append(f"{label} --no-such-flag: the program does not name itself: {err[:300]!r}")
            if "\nusage: " + os.path.basename(path) + " " not in err:
                failures.append(f"{label} --no-such-flag: no usage hint: {err[:300]!r}")
            if out:
                failures.append(f"{label} --no-such-flag: wrote to standard output: {out[:200]!r}")
        if os.path.exists(env["ORVO_ROOT"]):
            failures.append(f"{name}: a data root was made before the command line was read")


def main():
    programs = [a.split("=", 1) for a in sys.argv[1:]]
    failures = []
    for name, path in programs:
        check(name, path, failures)
    for f in failures:
        print("FAIL", f)
    print(f"{len(programs)} programs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
