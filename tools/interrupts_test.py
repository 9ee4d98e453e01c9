#!/usr/bin/env python3
"""Ctrl-C (SIGINT) and SIGTERM end every kind of program of the suite, by
the signal: the wait status says "killed by the signal", so the shell shows
130 (143) and a shell loop around the program stops, as after any program
that Ctrl-C ended.

One case a family, each program (NAME=PATH on the command line) run as a
person runs it, on a fresh data root and private temporary folder:

  a program with windows, waiting for its window to close: it ends by the
      signal, closed as its window's close closes it (the album's temporary
      folder is gone);
  a long action under the action driver: the signal comes once the driver
      has said it starts the action (its "> ACTION" line on the error
      output) and the action has written its first file; the action ends at
      a safe point, no later action runs (no dump), the data is old, new or
      a whole prefix, and no partial output or temporary folder is left;
  a tool without windows, waiting on its standard input: it ends at once,
      having made nothing, and the shell shows 130 or 143;
  each of them in a bash loop, Ctrl-C sent to the loop's process group as a
      terminal sends it: the loop stops after the first run;
  a program started with a signal ignored, as a script starts a background
      job: that signal is ignored, and the program goes on.

The signal is sent once the program has shown how far it got (its handler
is installed, as /proc says; a line on its error output; a file it wrote),
never after a time. Run by ctest.
"""
import fcntl
import glob
import os
import pty
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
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


def signal_mask(pid, field, sig):
    """Whether `sig` is in the process's /proc mask `field` (False once it is gone)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return (int(line.split()[1], 16) >> (sig - 1)) & 1 == 1
    except OSError:
        pass
    return False


def catches(pid, sig):
    """Whether the process has a handler for `sig`."""
    return signal_mask(pid, "SigCgt", sig)


def ignores(pid, sig):
    return signal_mask(pid, "SigIgn", sig)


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


def start(name, args, env, cwd, stdin=subprocess.DEVNULL, ignoring=None):
    out = open(os.path.join(cwd, name + ".out"), "wb")
    # A script starts a background job with SIGINT ignored.
    pre = (lambda: signal.signal(ignoring, signal.SIG_IGN)) if ignoring else None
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


def killed_by(sig):
    """The return code subprocess gives a process the signal ended."""
    return -sig


# ---- programs waiting for their window to close -----------------------------------

def waiting(name, sig, failures):
    label = f"{name} waiting, {signal.Signals(sig).name}"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        p = start(name, [], env, scratch)
        wait_until_catching(p, sig)
        p.send_signal(sig)
        err = finish(p, [])
        expect(failures, label, p.returncode == killed_by(sig), f"exit {p.returncode}, not killed by the signal\n{err}")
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
        expect(failures, label, p.returncode == killed_by(signal.SIGINT), f"exit {p.returncode}, not killed by SIGINT\n{err}")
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
        expect(failures, label, p.returncode == killed_by(signal.SIGINT), f"exit {p.returncode}, not killed by SIGINT\n{err}")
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
        # The signal ends the wait for the script: a script that comes
        # after it is not run.
        p.stdin.write(b'item = Pim.AddExpenseItem("Paris", 12.5)\nitem.Amount\n')
        p.stdin.close()
        err = finish(p, seen)
        out = output("orvo-desktop", scratch)
        expect(failures, label, started, f"the script never started\n{err}")
        expect(failures, label, p.returncode == killed_by(signal.SIGINT), f"exit {p.returncode}, not killed by SIGINT\n{err}")
        expect(failures, label, "12.5" not in out, f"a script read after the signal ran:\n{out}")
        expect(failures, label, "event=CloseUserFile" not in out and "Form " not in out, f"later steps ran:\n{out}")
        expect(failures, label, "interrupted by SIGINT: not run from --event CloseUserFile on\n" in err, err)
        # The file holds its record, with or without the one the script
        # added, and reads whole.
        r = subprocess.run([PROGRAMS["rectable"], data], env=env, capture_output=True)
        shown = r.stdout.decode(errors="replace")
        expect(failures, label, r.returncode == 0, f"the expense file does not read whole: {r.stderr!r}")
        expect(failures, label, "records (1):" in shown, shown)


# orvo-desktop waiting for its script on a terminal: Ctrl-C typed there
# (the terminal sends SIGINT to its foreground group) ends the wait and the
# program by the signal, as everywhere else; the terminal stays open.
def host_script_on_terminal(failures):
    label = "orvo-desktop waiting for its script on a terminal"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        args = expense_host_arguments(env, scratch)
        master, slave = pty.openpty()

        def own_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        out = open(os.path.join(scratch, "orvo-desktop.out"), "wb")
        p = subprocess.Popen([PROGRAMS["orvo-desktop"]] + args, env=env, cwd=scratch, stdin=slave, stdout=out,
                             stderr=subprocess.PIPE, preexec_fn=own_terminal)
        out.close()
        os.close(slave)
        seen = []
        started = read_error_until(p, "> --automation -", seen)
        os.write(master, b"\x03")
        err = finish(p, seen)
        os.close(master)
        expect(failures, label, started, f"the script was never awaited\n{err}")
        expect(failures, label, p.returncode == killed_by(signal.SIGINT),
               f"exit {p.returncode}, not killed by SIGINT\n{err}")


# ---- a tool without windows -----------------------------------------------------------

def start_create(env, scratch, ignoring=None):
    office = os.path.join(scratch, "po")
    os.mkdir(office)
    p = start("poctl", ["create", office, "Eastside", "1000"], env, scratch, stdin=subprocess.PIPE,
              ignoring=ignoring)
    return p, office


def tool_waiting(sig, failures):
    label = f"poctl create waiting for its password, {signal.Signals(sig).name}"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        p, office = start_create(env, scratch)
        wait_until_catching(p, sig)
        p.send_signal(sig)
        err = finish(p, [])
        p.stdin.close()
        expect(failures, label, p.returncode == killed_by(sig), f"exit {p.returncode}, not killed by the signal\n{err}")
        expect(failures, label, os.listdir(office) == [], f"made {os.listdir(office)}")


# ---- what the shell sees ----------------------------------------------------------------

def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def alive(pid):
    return os.path.exists(f"/proc/{pid}")


def child_of(shell):
    """The program the shell runs (None once the shell has ended)."""
    while shell.poll() is None:
        found = children(shell.pid)
        if found:
            return found[0]
        time.sleep(0.01)
    return None


def until_catching(pid, sig):
    while alive(pid) and not catches(pid, sig):
        time.sleep(0.01)


def tool_status_in_shell(sig, failures):
    label = f"the shell's $? after poctl ended by {signal.Signals(sig).name}"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        office = os.path.join(scratch, "po")
        os.mkdir(office)
        shell = subprocess.Popen(["bash", "-c", '"$@"; echo "status $?"', "bash", PROGRAMS["poctl"], "create", office,
                                  "Eastside", "1000"], env=env, cwd=scratch, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        program = child_of(shell)
        if program is not None:
            until_catching(program, sig)
            os.kill(program, sig)
        out, err = shell.communicate()
        shown = out.decode(errors="replace")
        expect(failures, label, shown == f"status {128 + sig}\n", f"the shell showed {shown!r}\n{err!r}")


# Each family in a bash loop of three runs: Ctrl-C, sent to the loop's
# process group as a terminal sends it once the first run has shown it is
# under way, ends the program by the signal, and bash then stops the loop.
def loop_stops(label, name, args, ready, failures, script=None, keep_input_open=False):
    label = f"{label} in a bash loop"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        if callable(args):
            args = args(env, scratch)
        loop = 'for i in 1 2 3; do echo "run $i"; "$@" >"out.$i"; done'
        shell = subprocess.Popen(["bash", "-c", loop, "bash", PROGRAMS[name]] + args, env=env, cwd=scratch,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True)
        runs = [shell.stdout.readline().decode()]
        program = child_of(shell)
        seen = []
        if program is not None:
            ready(shell, program, seen)
        os.killpg(shell.pid, signal.SIGINT)
        if script is not None:
            shell.stdin.write(script)
        # A program still waiting on its input with nothing more to come
        # must end by the signal alone: the input stays open meanwhile.
        if script is not None or not keep_input_open:
            shell.stdin.close()
        # The next run's line, or the loop's end.
        runs.append(shell.stdout.readline().decode())
        shell.stdin.close()
        if runs[-1]:
            os.killpg(shell.pid, signal.SIGKILL)
        err = finish(shell, seen)
        expect(failures, label, runs == ["run 1\n", ""], f"the loop went on: {runs}\n{err}")
        expect(failures, label, shell.returncode == killed_by(signal.SIGINT),
               f"bash ended with {shell.returncode}, not by SIGINT\n{err}")


def catching_sigint(shell, program, seen):
    until_catching(program, signal.SIGINT)


def saying(marker):
    def ready(shell, program, seen):
        read_error_until(shell, marker, seen)
    return ready


def expense_host_arguments(env, scratch):
    data = os.path.join(scratch, "trip.dat")
    subprocess.run([PROGRAMS["rectable"], "--add", data, "date=2024-03-04", "type=23", "amount=32",
                    "vendor=Cab Co", "category=Paris"], env=env, check=True, capture_output=True)
    return ["--install", PROGRAMS["Spendix"], "--module", "SPENDIX.SpendixCtrl.1", "--user", "Orvo User", "--data",
            data, "--automation", "-", "--dump"]


def create_arguments(env, scratch):
    os.mkdir(os.path.join(scratch, "po"))
    return ["create", "po", "Eastside", "1000"]


def loops(failures):
    for name in ("Pictorin", "Kadrix", "Tonalix", "install"):
        loop_stops(f"{name} waiting", name, [], catching_sigint, failures)
    loop_stops("orvo-desktop running a script", "orvo-desktop", expense_host_arguments,
               saying("> --automation -"), failures, script=b'Pim.AddExpenseItem("Paris", 12.5)\n')
    loop_stops("orvo-desktop waiting for its script", "orvo-desktop", expense_host_arguments,
               saying("> --automation -"), failures, keep_input_open=True)
    loop_stops("poctl create waiting for its password", "poctl", create_arguments, catching_sigint, failures)


# ---- a signal the program was started with ignored ---------------------------------

def other_than(sig):
    return signal.SIGTERM if sig == signal.SIGINT else signal.SIGINT


# A tool started with `sig` ignored: once it is under way (it catches the
# other signal), `sig` does not stop it; given its password it makes the
# post office.
def tool_ignoring(sig, failures):
    label = f"poctl create started ignoring {signal.Signals(sig).name}"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        p, office = start_create(env, scratch, ignoring=sig)
        wait_until_catching(p, other_than(sig))
        expect(failures, label, ignores(p.pid, sig), "it took the signal over")
        p.send_signal(sig)
        p.stdin.write(b"Secret-42\n")
        p.stdin.close()
        err = finish(p, [])
        expect(failures, label, p.returncode == 0, f"exit {p.returncode}, not 0\n{err}")
        expect(failures, label, os.listdir(office) != [], "made nothing")


# A program with windows started with SIGINT ignored: once under way it
# still ignores SIGINT, and after SIGINT then SIGTERM, SIGTERM is what ends it.
def window_ignoring_sigint(name, failures):
    label = f"{name} started ignoring SIGINT"
    with tempfile.TemporaryDirectory(prefix="interrupt-") as scratch:
        env = environment(scratch)
        p = start(name, [], env, scratch, ignoring=signal.SIGINT)
        wait_until_catching(p, signal.SIGTERM)
        expect(failures, label, ignores(p.pid, signal.SIGINT), "it took SIGINT over")
        p.send_signal(signal.SIGINT)
        p.send_signal(signal.SIGTERM)
        err = finish(p, [])
        expect(failures, label, p.returncode == killed_by(signal.SIGTERM),
               f"exit {p.returncode}, not killed by SIGTERM\n{err}")


def main():
    PROGRAMS.update(a.split("=", 1) for a in sys.argv[1:])
    failures = []
    for name in ("Pictorin", "Kadrix", "Tonalix", "install"):
        for sig in (signal.SIGINT, signal.SIGTERM):
            waiting(name, sig, failures)
    album_add(failures)
    sound_convert(failures)
    host_script(failures)
    host_script_on_terminal(failures)
    for sig in (signal.SIGINT, signal.SIGTERM):
        tool_waiting(sig, failures)
        tool_status_in_shell(sig, failures)
        tool_ignoring(sig, failures)
    window_ignoring_sigint("Tonalix", failures)
    loops(failures)
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
