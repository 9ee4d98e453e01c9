#!/usr/bin/env python3
"""A read that fails is a failed read, never an absence, an empty file,
damage or a default.

Each row runs a program as a person runs it, with the opens or reads of one
file failed by the preloaded library (platform/base/testing/
read_fault_preload.c): an open refused (EACCES), a read error (EIO), or a
short read (the file's bytes end before its size). The row's file is there
and whole; only the system fails it. The run must name the failure with the
system's reason (never "there is no note", "no desktop user", "damaged", an
empty list or silence), exit non-zero where the program's failed step
already ends the run so, and leave every data file byte for byte as it was.
A clean run afterwards still does the job. Run by ctest:

  failed_reads_test.py preload=PATH NAME=PATH...
"""
import hashlib
import os
import subprocess
import sys
import tempfile

IO_ERROR = "The request could not be performed because of an I/O device error."
DENIED = "Access is denied."
SHORT = "Reached the end of the file."

STORE = "$ROOT/users/.store"
STORE_LOCK = "$ROOT/users/.lock"
MACHINE_HIVE = "$ROOT/registry/machine.reg"
NOTE_FILE = "$ROOT/users/OrvoUser/Notes/Notes.dat"
ALBUM = "$ROOT/users/OrvoUser/Album/MyPhotos.dat"

NOTES = "printf 'category 0 Unfiled\\nnote title=One\\nnote title=Two\\n' > n.txt && $P_notes load n.txt"
PICTURES = ("convert -size 96x64 gradient:red-blue a.jpg && convert -size 64x96 gradient:red-green b.jpg && "
            "$P_Pictorin --click 'File/Add Picture...' --pick a.jpg --dump")
ADD = "$P_Pictorin --click 'File/Add Picture...' --pick b.jpg --dump"
TITLE = "$P_Pictorin --dblclick ListView2 --fill AlbumNote='Summer 2004' --answer OK --dump"
KADRIX = ("convert -size 160x160 xc:white -type TrueColor BMP3:frame.bmp && "
          "$P_Kadrix --set 1011=$PWD/frame.bmp --click 'Bmp => Pdb' --dump")
LINK_LIST = "$P_zumlink link list"
LANGUAGE = '"$ROOT/suite/Orvo Desktop/Lang/Spendixlang.so"'
SPENDIX = ("$P_desktop --module SPENDIX.SpendixCtrl.1 --user 'Orvo User' --data $PWD/t.dat --event Activate 1"
           " --click 'Edit/New Expense...' --answer Cancel")
# The dynamic loader reads a library with calls of its own, which no
# preloaded library reaches: the library is cut short on the disk instead.
CUT_LANGUAGE = ("$P_desktop --install $P_Spendix >/dev/null && cp " + LANGUAGE + " whole.so && head -c 100 whole.so > " +
                LANGUAGE)

# (what, set-up, the failed file, how it fails (open, read or short, with the
# reads let through first), the run, the words the run must say, whether it
# must exit non-zero, the files that must keep their bytes, a clean run's
# check (a command that must succeed afterwards)).
ROWS = [
    ("notes delete, the user store's read fails", NOTES, STORE, ("read", 0), "$P_notes delete 1",
     ["cannot read the desktop users", "/users/.store cannot be read: " + IO_ERROR], True, [NOTE_FILE, STORE],
     "$P_notes delete 1"),
    ("notes delete, the user store's open is refused", NOTES, STORE, ("open", 0), "$P_notes delete 1",
     ["cannot read the desktop users", "/users/.store cannot be read: " + DENIED], True, [NOTE_FILE, STORE],
     "$P_notes delete 1"),
    ("notes delete, the user store reads short", NOTES, STORE, ("short", 0), "$P_notes delete 1",
     ["cannot read the desktop users", "/users/.store cannot be read: " + SHORT], True, [NOTE_FILE, STORE],
     "$P_notes delete 1"),
    ("notes delete, the user store's lock cannot be opened", NOTES, STORE_LOCK, ("open", 0), "$P_notes delete 1",
     ["cannot read the desktop users", "/users/.lock cannot be opened: " + DENIED], True, [NOTE_FILE, STORE],
     "$P_notes delete 1"),
    # The user is found; the note file's own look-up of the store fails.
    ("notes delete, a later read of the user store fails", NOTES, STORE, ("read", 2), "$P_notes delete 1",
     ["cannot open", "/users/.store cannot be read: " + IO_ERROR, "It is left as it was."], True,
     [NOTE_FILE, STORE], "$P_notes delete 1"),
    ("notes load for a named user, the user store's read fails", NOTES, STORE, ("read", 0),
     "$P_notes --user 'Orvo User' load n.txt", ["cannot read the desktop users", IO_ERROR], True,
     [NOTE_FILE, STORE], "$P_notes --user 'Orvo User' load n.txt"),
    ("Pictorin's start, the machine hive's read fails", PICTURES, MACHINE_HIVE, ("read", 0), "$P_Pictorin --dump",
     ["Check the Orvo Desktop error", IO_ERROR], True, [ALBUM, MACHINE_HIVE], "$P_Pictorin --dump"),
    ("Pictorin's start, the machine hive reads short", PICTURES, MACHINE_HIVE, ("short", 0), "$P_Pictorin --dump",
     ["Check the Orvo Desktop error", SHORT], True, [ALBUM, MACHINE_HIVE], "$P_Pictorin --dump"),
    # The load at the start and the add's walk of the records each read
    # the album: a failed read there is no damaged album.
    ("Pictorin's add, the album's header read fails at the start", PICTURES, ALBUM, ("read", 1), ADD,
     ["Read Album Header Failed !\\r\\n" + IO_ERROR, "E0005::" + IO_ERROR], False, [ALBUM], ADD),
    ("Pictorin's add, a record's read fails at the start", PICTURES, ALBUM, ("read", 2), ADD,
     ["Read Picture Head failed !\\r\\n" + IO_ERROR], False, [ALBUM], ADD),
    ("Pictorin's add, the album reads short", PICTURES, ALBUM, ("short", 900), ADD,
     ["Read Picture Head failed !\\r\\n" + SHORT, "E0005::" + SHORT], False, [ALBUM], ADD),
    ("Pictorin's add, the walk of the records fails", PICTURES, ALBUM, ("read", 4), ADD,
     ["E0005::" + IO_ERROR], False, [ALBUM], ADD),
    ("Pictorin's title, the album cannot be read", PICTURES, ALBUM, ("read", 0), TITLE,
     ["MyPhotos.dat: the album can not be read: " + IO_ERROR], False, [ALBUM], TITLE),
    ("Pictorin's title, the album's header read fails", PICTURES, ALBUM, ("read", 4), TITLE,
     ["Read Album Header Failed !\\r\\n" + IO_ERROR], False, [ALBUM], TITLE),
    ("Pictorin's title, the user store's read fails", PICTURES, STORE, ("read", 0), TITLE,
     ["The User Data function cannot access the user data.\\r\\n", "/users/.store cannot be read: " + IO_ERROR],
     True, [ALBUM, STORE], TITLE),
    ("Pictorin's title, a later read of the user store fails", PICTURES, STORE, ("read", 2), TITLE,
     ["/users/.store cannot be read: " + IO_ERROR], False, [ALBUM, STORE], TITLE),
    ("Kadrix, the user store's read fails", "", STORE, ("read", 0), KADRIX,
     ["The desktop users cannot be read: " + IO_ERROR], True, [STORE], KADRIX),
    # The run's user is chosen first; the conduit folder's look-up fails.
    ("zumlink link list, the user store's read fails", "", STORE, ("read", 4), LINK_LIST,
     ["no conduit folder for the user", "/users/.store cannot be read: " + IO_ERROR], True, [STORE], LINK_LIST),
    ("orvo-desktop, Spendix's language library is there but cannot be loaded", CUT_LANGUAGE, None, None, SPENDIX,
     ["the language library", "Spendixlang.so can not be loaded: ", "cannot read file data"], True, [],
     "cp whole.so " + LANGUAGE + " && " + SPENDIX),
]


def run(script, cwd, env):
    r = subprocess.run(["bash", "-c", "set -e -o pipefail\n" + script], cwd=cwd, env=env, capture_output=True,
                       timeout=600)
    return r.returncode, r.stdout.decode("utf-8", "replace") + r.stderr.decode("utf-8", "replace")


def environment(scratch, programs):
    env = dict(os.environ)
    env["ROOT"] = env["ORVO_ROOT"] = os.path.join(scratch, "root")
    env["HOME"] = os.path.join(scratch, "home")
    env["TMPDIR"] = os.path.join(scratch, "tmp")
    os.makedirs(env["TMPDIR"])
    env.pop("XDG_DATA_HOME", None)
    for key, path in programs.items():
        env["P_" + key.replace("-", "_")] = path
    return env


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def faulted(env, preload, path, how):
    kind, after = how
    out = dict(env)
    out["LD_PRELOAD"] = preload + (":" + env["LD_PRELOAD"] if env.get("LD_PRELOAD") else "")
    out["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
    out["ORVO_FAIL_READ_PATH"] = path
    out["ORVO_FAIL_READ_HOW"] = kind
    if kind == "short":
        out["ORVO_FAIL_READ_BYTES"] = str(after)
    else:
        out["ORVO_FAIL_READ_AFTER"] = str(after)
    return out


def check(row, preload, programs, failures):
    what, setup, failed, how, command, words, non_zero, kept, clean = row
    with tempfile.TemporaryDirectory(prefix="failed-reads-") as scratch:
        env = environment(scratch, programs)
        # A first run of a program makes the data root with its defaults.
        code, out = run((setup + " && " if setup else "") + "$P_notes list >/dev/null", scratch, env)
        if code != 0:
            failures.append(f"{what}: the set-up failed ({code}):\n{out}")
            return
        expand = lambda p: p.replace("$ROOT", env["ROOT"])
        before = {p: digest(expand(p)) for p in kept}
        code, out = run(command, scratch, faulted(env, preload, expand(failed), how) if failed else env)
        for w in words:
            if w not in out:
                failures.append(f"{what}: the run does not say {w!r}:\n{out}")
        for bad in ("there is no note", "is damaged", "no desktop user is named"):
            if bad in out:
                failures.append(f"{what}: a failed read taken as an absence or damage ({bad!r}):\n{out}")
        if non_zero and code == 0:
            failures.append(f"{what}: exit 0 after a failed read:\n{out}")
        for p in kept:
            if digest(expand(p)) != before[p]:
                failures.append(f"{what}: {p} changed")
        code, out = run(clean, scratch, env)
        if code != 0:
            failures.append(f"{what}: the clean run afterwards failed ({code}):\n{out}")


def main():
    args = dict(a.split("=", 1) for a in sys.argv[1:])
    preload = args.pop("preload")
    failures = []
    for row in ROWS:
        check(row, preload, args, failures)
    for f in failures:
        print("FAIL " + f)
    print(f"{len(ROWS)} rows, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
