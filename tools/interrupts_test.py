#!/usr/bin/env python3
"""Ctrl-C (SIGINT) and SIGTERM end every kind of program of the suite.

One case a family, each program (NAME=PATH on the command line) run as a
person runs it, on a fresh data root and private temporary folder:

  a program with windows, waiting for its window to close: it ends with
      exit status 130 (143 for SIGTERM), closed as its window's close closes
      it (the album's temporary folder is gone);
  a long action under the action driver: the signal comes once the driver
      has said it starts the action (its "> ACTION" line on the error
      output) and the action has written its first file; the action ends at
      a safe point, no later action runs (no dump), the data is old, new or
      a whole prefix, and no partial output or temporary folder is left;
  a tool without windows, waiting on its standard input, started with the
      signals ignored as a shell starts a background job: it ends at once,
      with 130 or 143, having made nothing.

The signal is sent once the program has shown how far it got (its handler
is installed, as /proc says; a line on its error output; a file it wrote),
never after a time. Run by ctest.
"""
import glob
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

PROGRAMS = {}


def environment(scratch):
    env = dict(os.environ)
    env["ORVO_ROOT"] = os.path.join(scratch, "root")
    env["TMPDIR"] = os.path.join(scratch, "tmp")
    env["HOME"] = os.path.join(scratch, "home")
    env["LANG"] = "C"
    for name in ("XDG_DATA_HOME", "LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    os.makedirs(env["TMPDIR"])
    return env


def catches(pid, sig):
    """Whether the process has a handler for `sig` (False once it is gone)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (sig - 1)) & 1 == 1
    except OSError:
        pass
    return False


def wait_until_catching(p, sig):
    # However long a loaded machine takes to start it.
    while p.poll() is None and not catches(p.pid, sig):
        time.sleep(0.01)


def read_error_until(p, marker, seen):
    """Reads the program's error output line by line until `marker`."""
    for raw in iter(p.stderr.readline, b""):
        line = raw.decode(errors="replace")
        seen.append(line)
        if line.rstrip("\n") == marker:
            return True
    return False


def wait_until_there(p, pattern):
    """Waits until a file the program writes is there (or it has ended)."""
    while p.poll() is None and not glob.glob(pattern):
        time.sleep(0.01)


def finish(p, seen):
    rest = p.stderr.read().decode(errors="replace")
    p.wait()
    return "".join(seen) + rest


def start(name, args, env, cwd, stdin=subprocess.DEVNULL, ignoring=False):
    out = open(os.path.join(cwd, name + ".out"), "wb")
    # A shell starts a background job with SIGINT ignored.
    pre = (lambda: signal.signal(signal.SIGINT, signal.SIG_IGN)) if ignoring else None
    p = subprocess.Popen([PROGRAMS[name]] + args, env=env, cwd=cwd, stdin=stdin, stdout=out,
                         stderr=subprocess.PIPE, preexec_fn=pre)
    out.close()
    return p


def output(name, cwd):
    with open(os.path.join(cwd, name + ".out"), "rb") as f:
        return f.read().decode(errors="replace")


def left_in_private_temp(env, pattern):
    return glob.glob(os.path.join(env["TMPDIR"], "orvo-*", pattern))


def expect(failures, label, cond, what):
    if not cond:
        failures.append(f"{label}: {what}")


def code_for(sig):
    return 128 + sig


# ---- programs waiting for their window to close -----------------------------------

def waiting(name, sig, failures):
    label = f"{name} waiting, {signal.Signals(sig).name}"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        p = start(name, [], env, scratch)
        wait_until_catching(p, sig)
        p.send_signal(sig)
        err = finish(p, [])
        expect(failures, label, p.returncode == code_for(sig), f"exit {p.returncode}, not {code_for(sig)}\n{err}")
        expect(failures, label, output(name, scratch) == "", "wrote to standard output")
        # Closing the main window removes what the program keeps there.
        left = left_in_private_temp(env, "root-*/Album") + left_in_private_temp(env, "tonalix-*") + \
            left_in_private_temp(env, "kadrix-*")
        expect(failures, label, not left, f"left {left}")


# ---- a long action of the album ------------------------------------------------------

def album_add(failures):
    label = "Pictorin adding pictures"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        subprocess.run(["convert", "-size", "3000x2000", "gradient:red-blue", os.path.join(scratch, "p0.jpg")],
                       check=True)
        # Far more work after the first picture than a loaded machine
        # takes to send the signal.
        pictures = [os.path.join(scratch, f"p{i}.jpg") for i in range(60)]
        for path in pictures[1:]:
            shutil.copyfile(pictures[0], path)
        add = '--click "File/Add Picture..."'
        p = start("Pictorin", ["--click", "File/Add Picture...", "--pick"] + pictures +
                  ["--click", "View/Show Icon", "--dump"], env, scratch)
        seen = []
        started = read_error_until(p, "> " + add, seen)
        # Once the first picture is fitted into the album's folder.
        wait_until_there(p, os.path.join(env["TMPDIR"], "orvo-*", "root-*", "Album", "*", "*", "p0.jpg"))
        p.send_signal(signal.SIGINT)
        err = finish(p, seen)
        expect(failures, label, started, f"the add never started\n{err}")
        expect(failures, label, p.returncode == 130, f"exit {p.returncode}, not 130\n{err}")
        expect(failures, label, output("Pictorin", scratch) == "", "the --dump after the add ran")
        expect(failures, label, 'interrupted by SIGINT: not run from --click "View/Show Icon" on\n' in err, err)
        expect(failures, label, not left_in_private_temp(env, "root-*/Album"), "the album's temporary folder is left")
        # The album reads whole: the pictures added before the signal, none
        # half there.
        r = subprocess.run([PROGRAMS["Pictorin"], "--dump"], env=env, cwd=scratch, capture_output=True)
        shown = r.stdout.decode(errors="replace")
        expect(failures, label, r.returncode == 0, f"the album no longer opens: {r.stderr!r}")
        counts = [n for n in range(len(pictures) + 1) if f'"There are {n} picture(s) in current album"' in shown]
        expect(failures, label, len(counts) == 1, f"no picture count in {shown[-2000:]}")


# ---- a long action of the sound converter ----------------------------------------------

def whole_sound_database(path):
    """Whether the file is a whole database of the sound converter: its
    records fill it to the end and carry a whole RIFF file."""
    data = open(path, "rb").read()
    if len(data) < 78:
        return False
    count = struct.unpack_from(">H", data, 76)[0]
    if data[60:68] != b"adpmTNLX" or count == 0 or len(data) < 78 + 8 * count:
        return False
    offsets = [struct.unpack_from(">I", data, 78 + 8 * i)[0] for i in range(count)] + [len(data)]
    if offsets[0] != 78 + 8 * count or any(b - a != 61440 for a, b in zip(offsets[:-2], offsets[1:-1])):
        return False
    sound = data[offsets[0]:]
    return sound[:4] == b"RIFF" and struct.unpack_from("<I", sound, 4)[0] + 8 == len(sound)


def sound_convert(failures):
    label = "Tonalix converting"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        names = ["a", "b", "c", "d", "e"]
        for n in names:
            subprocess.run(["sox", "-R", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16",
                            os.path.join(scratch, n + ".wav"), "synth", "60", "sine", "440"], check=True)
        p = start("Tonalix", ["--click", "Add", "--pick"] + [n + ".wav" for n in names] +
                  ["--click", "1012", "--click", "Convert", "--dump"], env, scratch)
        seen = []
        started = read_error_until(p, "> --click Convert", seen)
        # Once the first file is converted.
        wait_until_there(p, os.path.join(scratch, "a.pdb"))
        p.send_signal(signal.SIGINT)
        err = finish(p, seen)
        expect(failures, label, started, f"the conversion never started\n{err}")
        expect(failures, label, p.returncode == 130, f"exit {p.returncode}, not 130\n{err}")
        expect(failures, label, output("Tonalix", scratch) == "", "the --dump after Convert ran")
        made = [n for n in names if os.path.exists(os.path.join(scratch, n + ".pdb"))]
        expect(failures, label, made == names[:len(made)], f"not a prefix of the list: {made}")
        for n in made:
            expect(failures, label, whole_sound_database(os.path.join(scratch, n + ".pdb")), f"{n}.pdb is not whole")
        others = sorted(f for f in os.listdir(scratch) if f.endswith(".pdb") or ".pdb." in f)
        expect(failures, label, others == [n + ".pdb" for n in made], f"partial output: {others}")
        expect(failures, label, not left_in_private_temp(env, "tonalix-*"), "the run's folder is left")


# ---- the host of the extension modules ------------------------------------------------

def host_script(failures):
    label = "orvo-desktop running a script"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        data = os.path.join(scratch, "trip.dat")
        subprocess.run([PROGRAMS["rectable"], "--add", data, "date=2024-03-04", "type=23", "amount=32",
                        "vendor=Cab Co", "category=Paris"], env=env, check=True, capture_output=True)
        p = start("orvo-desktop", ["--install", PROGRAMS["Spendix"], "--module", "SPENDIX.SpendixCtrl.1", "--user",
                                   "Orvo User", "--data", data, "--automation", "-", "--event", "CloseUserFile",
                                   "--dump"], env, scratch, stdin=subprocess.PIPE)
        seen = []
        started = read_error_until(p, "> --automation -", seen)
        p.send_signal(signal.SIGINT)
        # The script, read after the signal, still runs whole.
        p.stdin.write(b'item = Pim.AddExpenseItem("Paris", 12.5)\nitem.Amount\n')
        p.stdin.close()
        err = finish(p, seen)
        out = output("orvo-desktop", scratch)
        expect(failures, label, started, f"the script never started\n{err}")
        expect(failures, label, p.returncode == 130, f"exit {p.returncode}, not 130\n{err}")
        expect(failures, label, "2: 12.5" in out, f"the script under way did not end whole:\n{out}")
        expect(failures, label, "event=CloseUserFile" not in out and "Form " not in out, f"later steps ran:\n{out}")
        expect(failures, label, "interrupted by SIGINT: not run from --event CloseUserFile on\n" in err, err)
        # The file holds its record, with or without the one the script
        # added, and reads whole.
        r = subprocess.run([PROGRAMS["rectable"], data], env=env, capture_output=True)
        shown = r.stdout.decode(errors="replace")
        expect(failures, label, r.returncode == 0, f"the expense file does not read whole: {r.stderr!r}")
        expect(failures, label, "records (1):" in shown or "records (2):" in shown, shown)


# ---- a tool without windows -----------------------------------------------------------

def tool_waiting(sig, failures):
    label = f"poctl create waiting for its password, {signal.Signals(sig).name}"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        office = os.path.join(scratch, "po")
        os.mkdir(office)
        p = start("poctl", ["create", office, "Eastside", "1000"], env, scratch, stdin=subprocess.PIPE,
                  ignoring=True)
        wait_until_catching(p, sig)
        p.send_signal(sig)
        err = finish(p, [])
        p.stdin.close()
        expect(failures, label, p.returncode == code_for(sig), f"exit {p.returncode}, not {code_for(sig)}\n{err}")
        expect(failures, label, os.listdir(office) == [], f"made {os.listdir(office)}")


def main():
    PROGRAMS.update(a.split("=", 1) for a in sys.argv[1:])
    failures = []
    for name in ("Pictorin", "Kadrix", "Tonalix", "install"):
        for sig in (signal.SIGINT, signal.SIGTERM):
            waiting(name, sig, failures)
    album_add(failures)
    sound_convert(failures)
    host_script(failures)
    for sig in (signal.SIGINT, signal.SIGTERM):
        tool_waiting(sig, failures)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
