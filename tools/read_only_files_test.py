#!/usr/bin/env python3
"""Every writer of the suite keeps a read-only file as it is, and writes
through a symbolic link to the file at its end.

Each writer (a program as a person runs it) first makes its file, then is
run again on that file set to mode 0444: it must refuse with "Access is
denied." (on its output or in the box it shows), exit as its row says, and
leave the file byte for byte and its mode as they were. The same run on the
file set to mode 0640 must write it and leave the mode 0640. The rule holds
for root too (a file its owner may not write is read-only for everyone), so
the test means the same whoever runs it.

Then the file is moved to another folder and its name made a relative link
to it: the run changes the file at the link's end (mode 0640 kept), refuses
it when that file has mode 0444, and leaves the link a link either way;
with the link's end gone the run may make the file there or refuse, but the
link stays. No temporary file is left beside the link or the file. The
writers UNFOLLOWABLE names are also aimed at a loop of two links and at a
dangling link into a missing folder: they refuse with the system's reason.

The writers of expense and note files, aimed at a name they cannot reach
(links that loop, a link into a folder that does not exist), refuse with
the system's reason, exit as their row says and leave the link as it was,
making nothing beside it or at its end.

Settings files each keep the mode 0644 or 0640 they have when a program
replaces them; a file counts as replaced when it no longer holds the bytes
left in it before the run (its inode number tells nothing: a writer may get
a freed one back).

Whether a writer may write a file is the system's answer, not the mode
bits: the expense module, the notes, the note window, Scriblet and the album,
run as user 1234 (with setpriv) on a file of root's of mode 0644 in a folder
of mode 1777 or 0777, keep it as it is (shown read-only, or refused with
"Access is denied."), tell no lost changes, and leave it root's. Pictorin's delete reaches the
album through a link into another file system (a memory one) and keeps the
mode 0640 and group of the album. Run by ctest:

  read_only_files_test.py NAME=PATH...
"""
import hashlib
import os
import stat
import subprocess
import sys
import tempfile

DENIED = "Access is denied."

# name: (set-up commands that make the file, the file, the writer, whether
# the writer exits non-zero on the refusal). Commands run with bash in a
# scratch folder; $P_<name> are the programs, $ROOT the data root.
NOTE_FILE = "$ROOT/users/OrvoUser/Notes/Notes.dat"
NOTES = ("printf 'category 0 Unfiled\\nnote title=One\\nnote title=Two\\n' > n.txt && $P_notes load n.txt && "
         "printf 'category 0 Unfiled\\nnote title=Three\\n' > n2.txt")
TRIP = "$P_rectable --add $PWD/trip.dat date=2024-03-04 type=23 amount=32 vendor=Cab category=Paris"
SPENDIX = ("$P_desktop --install $P_Spendix --module SPENDIX.SpendixCtrl.1 --user 'Orvo User' --data $PWD/trip.dat"
           " --select 18300=#0 --command 32904 --answer OK --event CloseUserFile")
SCRIBLET = ("$P_desktop --install $P_Scriblet --language $P_Parlow --user 'Orvo User'"
            " --module OrvoDesktop.NotePadCtrl.1 --select 1004=#0 --command 32904 --answer OK")
NOTE_WINDOW = "$P_notes window --select 1004=#0 --click Edit/Delete --answer OK"
POST_OFFICE = ("mkdir DIR && printf 'secret\\n' | $P_poctl create DIR Eastside >/dev/null && "
               "printf 'secret\\nadd\\tReed, Alma\\tL\\npassword\\tReed, Alma\\tpurple7\\n' | $P_poctl dir DIR Eastside"
               " >/dev/null && printf 'hours\\n' > hours.txt && printf 'purple7\\n' | $P_poctl send DIR 'Alma Reed'"
               " --to 'Reed, Alma' --attach hours.txt >/dev/null && printf 'old\\n' > back.txt")
ITEM = "printf 'purple7\\n' | $P_poctl item DIR 'Alma Reed' folders Inbox 1 1 back.txt"
HANDHELD = ("printf 'device os=0x03000000\\ndatabase \"MemoDB\" creator=memo type=DATA\\n' > hh.txt && "
            "printf 'device os=0x03000000\\ndatabase \"AddressDB\" creator=addr type=DATA\\n' > hh2.txt")
LINKS = "$P_zumlink link add --category Club --file club.csv && $P_zumlink link add --category Golf --file club.csv"
ALBUM = "$ROOT/users/OrvoUser/Album/MyPhotos.dat"
PICTURES = "convert -size 96x64 gradient:red-blue a.jpg && convert -size 64x96 gradient:red-green b.jpg"


def categories(*names):
    """A category block of these names at indexes 0, 1, ..., ids the same, as hex."""
    block = b"\0\0" + b"".join(n.encode().ljust(16, b"\0") for n in names).ljust(256, b"\0")
    return (block + bytes(range(len(names))).ljust(16, b"\0") + b"\0\0").hex()


ADDRESS_DB = ['database "AddressDB" creator=addr type=DATA', "appinfo " + categories("Unfiled")]
EXPENSE_DB = ['database "ExpenseDB" creator=xpns type=DATA', "appinfo " + categories("Unfiled") + "00" * 4]
LEE = (b"\0" * 7 + b"\3\0Lee\0Ann\0").hex()
DELI = (bytes([(2023 - 1904) << 1 | 0, 5 << 5 | 4, 15, 1, 23, 0]) + b"12.50\0Deli\0\0\0\0").hex()


def conduit_sync(module, database, record):
    """A handheld of one record more at each run, then the conduit's run
    with the handheld overwriting the desktop file: every run changes it."""
    lines = " ".join(f"'{line}'" for line in ["device os=0x03000000"] + database)
    return (f"n=$(( $(cat n 2>/dev/null || echo 0) + 1 )) && echo $n > n && "
            f"{{ printf '%s\\n' {lines}; for i in $(seq $n); do echo \"record id=$((256 + i)) data={record}\"; done; }}"
            f" > run.txt && $P_zumlink handheld load run.txt >/dev/null && $P_zumlink sync --module $P_{module} --type 2")


ROLODYNE = conduit_sync("Rolodyne", ADDRESS_DB, LEE)
TALLYDUCT = conduit_sync("Tallyduct", EXPENSE_DB, DELI)


def add_picture(name):
    return f"$P_Pictorin --select ListView2=MyPhotos.dat --click 'File/Add Picture...' --pick {name} --dump"


WRITERS = {
    "Spendix's save": (TRIP + " && " + TRIP, "trip.dat", SPENDIX, True),
    "rectable --add": (TRIP, "trip.dat", TRIP, True),
    "notes delete": (NOTES, NOTE_FILE, "$P_notes delete 0", True),
    "notes load": (NOTES, NOTE_FILE, "$P_notes load n2.txt", True),
    "Scriblet's delete": (NOTES, NOTE_FILE, SCRIBLET, True),
    "the note window's delete": (NOTES, NOTE_FILE, NOTE_WINDOW, True),
    "poctl item OUT": (POST_OFFICE, "back.txt", ITEM, True),
    "zumlink's handheld state": (HANDHELD + " && $P_zumlink handheld load hh.txt",
                                 "$ROOT/handheld/OrvoUser/state.txt", "$P_zumlink handheld load hh2.txt", True),
    "Pictorin's album": (PICTURES + " && " + add_picture("a.jpg"), ALBUM, add_picture("b.jpg"), True),
    "Rolodyne's desktop file": (ROLODYNE, "$ROOT/users/OrvoUser/Address/Address.dat", ROLODYNE, True),
    "Tallyduct's desktop file": (TALLYDUCT, "$ROOT/users/OrvoUser/Expense/Expense.dat", TALLYDUCT, True),
    "zumlink link add": ("printf 'Ray,Al\\n' > club.csv && " + LINKS, "$ROOT/users/OrvoUser/Address/Subsc.dat", LINKS,
                         True),
}

# The writers also run on a name that is a link in a loop, and on a dangling
# link into a folder that does not exist: each refuses, exits non-zero and
# names the system's reason; the links stay as they were and nothing is made.
LOOP = "The name of the file cannot be resolved by the system."
MISSING = "The system cannot find the path specified."
READ_FIRST = {"zumlink link add": "The file cannot be read. The system cannot find the file specified."}
UNFOLLOWABLE = ("rectable --add", "zumlink's handheld state", "Rolodyne's desktop file", "Tallyduct's desktop file",
                "zumlink link add")


# Names a writer cannot reach, and the system's reason it must give: name:
# (the reason, how the link in the file's place is made from the file's name).
UNREACHABLE = {
    "links that loop": ("The name of the file cannot be resolved by the system.", lambda name: name),
    "a link into a missing folder": ("The system cannot find the path specified.",
                                     lambda name: os.path.join("missing", name)),
}
# The writers (rows of WRITERS) run on each of those.
UNREACHABLE_WRITERS = ["Spendix's save", "notes delete", "notes load", "Scriblet's delete", "the note window's delete"]


# Settings files and a program that replaces them: name: (set-up commands
# that make the file, the file, the writer of each run). A writer changes
# the settings at every run: a file whose bytes would stay the same is not
# replaced.
DESKTOP = "$ROOT/suite/Orvo Desktop"
RATES = ("$P_desktop --install $P_Spendix --module SPENDIX.SpendixCtrl.1 --user 'Orvo User' --data $PWD/trip.dat"
         " --command 18479 --answer 'Adjust Currency Rates...' --fill 18469={} --answer OK --answer OK"
         " --event CloseUserFile")
# Each run shows or hides the card pane, so the view's settings change.
VIEW = "$P_desktop --install $P_Spendix --module SPENDIX.SpendixCtrl.1 --user 'Orvo User' --data $PWD/trip.dat"
VIEW += " --click 1095 --event CloseUserFile"
TWO_CURRENCIES = (TRIP + " currency=23 && " + TRIP.replace("amount=32", "amount=30") + " currency=7")
SETTINGS = {
    "Spendix's rates": (TWO_CURRENCIES + " && " + RATES.format("0.5"), DESKTOP + "/Currency_User.ini",
                        (RATES.format("0.25"), RATES.format("0.125"))),
    "Spendix's view settings": (TRIP + " && " + VIEW, DESKTOP + "/OrvoDesktop.ini", (VIEW, VIEW)),
}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def run(script, cwd, env):
    r = subprocess.run(["bash", "-c", "set -e -o pipefail\n" + script], cwd=cwd, env=env, capture_output=True,
                       timeout=600)
    return r.returncode, r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")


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


def temporaries(*folders):
    """The durable replacement's temporary files (".<name>.~<pid>-<n>") in the folders."""
    return [os.path.join(f, n) for f in folders if os.path.isdir(f) for n in os.listdir(f)
            if n.startswith(".") and ".~" in n]


def run_on(writer, path, kept, label, exits_non_zero, scratch, env, failures):
    """One run of the writer on the file at `path` set to mode `kept`: 0444
    refused and kept byte for byte, 0640 written; the mode kept either way."""
    os.chmod(path, kept)
    before = digest(path)
    code, out = run(writer, scratch, env)
    if kept == 0o444:
        if DENIED not in out:
            failures.append(f"{label}: {DENIED!r} is not said\n{out[-2000:]}")
        if exits_non_zero and code == 0:
            failures.append(f"{label}: exit 0 after the refusal")
        if digest(path) != before:
            failures.append(f"{label}: the file was changed")
    else:
        if code != 0 or DENIED in out:
            failures.append(f"{label}: not written (exit {code})\n{out[-2000:]}")
        if digest(path) == before:
            failures.append(f"{label}: the file is as it was")
    if mode(path) != kept:
        failures.append(f"{label}: the mode is now {mode(path):o}")


def check_links(name, path, original, scratch, writer, exits_non_zero, env, failures):
    """The writer aimed at a relative link to the file, moved to another
    folder; each run starts from the file's bytes as the set-up made them."""
    end = os.path.join(scratch, "elsewhere", os.path.basename(path))
    os.makedirs(os.path.dirname(end))
    os.rename(path, end)
    target = os.path.relpath(end, os.path.dirname(path))
    os.symlink(target, path)

    def link_kept(label):
        if not os.path.islink(path) or os.readlink(path) != target:
            failures.append(f"{label}: the link is no longer a link to {target}")
        left = temporaries(os.path.dirname(path), os.path.dirname(end))
        if left:
            failures.append(f"{label}: temporary files left: {left}")

    for kept in (0o640, 0o444):
        os.chmod(end, 0o640)
        with open(end, "wb") as f:
            f.write(original)
        label = f"{name} through a link to a file of mode {kept:o}"
        run_on(writer, end, kept, label, exits_non_zero, scratch, env, failures)
        link_kept(label)
    # A dangling link: the file may be made at its end, never in its place.
    os.rename(end, end + ".away")
    code, out = run(writer, scratch, env)
    label = f"{name} through a link whose end is missing (exit {code})"
    if os.path.lexists(end) and not os.path.isfile(end):
        failures.append(f"{label}: the link's end is no file")
    link_kept(label)


def check_unfollowable(name, path, scratch, writer, env, failures):
    """The writer aimed at a loop of two links, then at a dangling link into
    a missing folder (`path` is a link by now)."""
    folder = os.path.dirname(path)
    base = os.path.basename(path)
    cases = {"a loop of links": ({path: base + ".loop", path + ".loop": base}, LOOP),
             "a dangling link into a missing folder": ({path: os.path.join("gone", base)}, MISSING)}
    # A writer that reads the list before it adds to it refuses at that read,
    # where the link's end names no file.
    if name in READ_FIRST:
        cases["a dangling link into a missing folder"] = (cases["a dangling link into a missing folder"][0],
                                                           READ_FIRST[name])
    for label, (links, reason) in cases.items():
        for link in (path, path + ".loop"):
            if os.path.lexists(link):
                os.remove(link)
        for link, target in links.items():
            os.symlink(target, link)
        code, out = run(writer, scratch, env)
        label = f"{name} through {label} (exit {code})"
        if code == 0:
            failures.append(f"{label}: exit 0")
        if reason not in out:
            failures.append(f"{label}: {reason!r} is not said\n{out[-2000:]}")
        for link, target in links.items():
            if not os.path.islink(link) or os.readlink(link) != target:
                failures.append(f"{label}: {link} is no longer a link to {target}")
        if os.path.lexists(os.path.join(folder, "gone")):
            failures.append(f"{label}: the missing folder was made")
        left = temporaries(folder)
        if left:
            failures.append(f"{label}: temporary files left: {left}")


def check(name, programs, failures):
    setup, file, writer, exits_non_zero = WRITERS[name]
    with tempfile.TemporaryDirectory(prefix="read-only-") as scratch:
        env = environment(scratch, programs)
        code, out = run(setup, scratch, env)
        if code != 0:
            failures.append(f"{name}: the set-up failed (exit {code})\n{out[-2000:]}")
            return
        path = os.path.join(scratch, os.path.expandvars(file.replace("$ROOT", env["ROOT"])))
        with open(path, "rb") as f:
            original = f.read()
        for kept in (0o444, 0o640):
            run_on(writer, path, kept, f"{name} on a file of mode {kept:o}", exits_non_zero, scratch, env, failures)
        check_links(name, path, original, scratch, writer, exits_non_zero, env, failures)
        if name in UNFOLLOWABLE:
            check_unfollowable(name, path, scratch, writer, env, failures)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mark_values(path):
    """Gives every "key=value" line of the file, in place, a blank at its
    end, which a reader trims and a writer's line drops: a file the writer
    wrote holds other bytes than these, however its name was replaced (a
    writer that replaces a file several times in a run may get the old
    file's inode number back). The bytes left there."""
    def marked(line):
        if b"=" not in line or line.lstrip().startswith((b";", b"[")):
            return line
        return line[:-1] + b" \r" if line.endswith(b"\r") else line + b" "

    lines = [marked(line) for line in read(path).split(b"\n")]
    with open(path, "r+b") as f:
        f.write(b"\n".join(lines))
    return read(path)


def check_unreachable(name, programs, failures):
    """The writer on a link it cannot follow to a file, made in the file's
    place after the set-up: the system's reason, nothing made."""
    setup, file, writer, exits_non_zero = WRITERS[name]
    for kind, (reason, target) in UNREACHABLE.items():
        label = f"{name} through {kind}"
        with tempfile.TemporaryDirectory(prefix="unreachable-") as scratch:
            env = environment(scratch, programs)
            code, out = run(setup, scratch, env)
            if code != 0:
                failures.append(f"{label}: the set-up failed (exit {code})\n{out[-2000:]}")
                continue
            path = os.path.join(scratch, os.path.expandvars(file.replace("$ROOT", env["ROOT"])))
            os.remove(path)
            link = target(os.path.basename(path))
            os.symlink(link, path)
            folder = os.path.dirname(path)
            # A data root the first run makes beside the file is no file of the writer's.
            root = {os.path.basename(env["ROOT"])}
            before = sorted(set(os.listdir(folder)) - root)
            code, out = run(writer, scratch, env)
            if reason not in out:
                failures.append(f"{label}: {reason!r} is not said (exit {code})\n{out[-2000:]}")
            if exits_non_zero and code == 0:
                failures.append(f"{label}: exit 0 after the refusal")
            if not os.path.islink(path) or os.readlink(path) != link:
                failures.append(f"{label}: the link is no longer a link to {link}")
            after = sorted(set(os.listdir(folder)) - root)
            if after != before:
                failures.append(f"{label}: the folder now holds {after}, not {before}")


def check_setting(name, programs, failures):
    setup, file, writers = SETTINGS[name]
    with tempfile.TemporaryDirectory(prefix="settings-") as scratch:
        env = environment(scratch, programs)
        code, out = run(setup, scratch, env)
        path = os.path.join(scratch, os.path.expandvars(file.replace("$ROOT", env["ROOT"])))
        if code != 0 or not os.path.isfile(path):
            failures.append(f"{name}: the set-up failed (exit {code})\n{out[-2000:]}")
            return
        for kept, writer in zip((0o644, 0o640), writers):
            os.chmod(path, kept)
            left = mark_values(path)
            code, out = run(writer, scratch, env)
            label = f"{name} on {os.path.basename(path)} of mode {kept:o}"
            if code != 0:
                failures.append(f"{label}: exit {code}\n{out[-2000:]}")
            if read(path) == left:
                failures.append(f"{label}: the file was not replaced")
            if mode(path) != kept:
                failures.append(f"{label}: the mode is now {mode(path):o}")


# The writers run as another user: name: (the writer's row in WRITERS, what
# a person is told of a file opened read-only, or None where the program
# only refuses).
OTHER_USER = 1234
OTHER_OWNER = {
    "Spendix's save": "shown read-only",
    "notes delete": None,
    "Scriblet's delete": "It is open read-only",
    "the note window's delete": "It is open read-only",
    "Pictorin's album": "can not be opened: Access is denied.",
}
NOT_STORED = "are not stored"


def as_other_user(script):
    return (f"setpriv --reuid {OTHER_USER} --regid {OTHER_USER} --clear-groups bash -c "
            + "'" + script.replace("'", "'\\''") + "'")


def check_other_owner(name, folder_mode, programs, failures):
    """The writer run as user 1234 on root's file of mode 0644 in a folder of
    `folder_mode`: everything else of the scratch folder is that user's."""
    setup, file, writer, exits_non_zero = WRITERS[name]
    told = OTHER_OWNER[name]
    label = f"{name} as user {OTHER_USER} on root's file in a folder of mode {folder_mode:o}"
    with tempfile.TemporaryDirectory(prefix="other-owner-") as scratch:
        env = environment(scratch, programs)
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        code, out = run(setup, work, env)
        path = os.path.join(work, os.path.expandvars(file.replace("$ROOT", env["ROOT"])))
        if code != 0 or not os.path.isfile(path):
            failures.append(f"{label}: the set-up failed (exit {code})\n{out[-2000:]}")
            return
        os.chmod(scratch, 0o755)
        os.chown(scratch, OTHER_USER, OTHER_USER)
        for top, dirs, names in os.walk(scratch):
            for n in dirs + names:
                os.lchown(os.path.join(top, n), OTHER_USER, OTHER_USER)
        folder = os.path.dirname(path)
        os.chown(path, 0, 0)
        os.chmod(path, 0o644)
        os.chown(folder, 0, 0)
        os.chmod(folder, folder_mode)
        before = digest(path)
        code, out = run(as_other_user(writer), work, env)
        for said in (DENIED, told):
            if said and said not in out:
                failures.append(f"{label}: {said!r} is not said\n{out[-2000:]}")
        if NOT_STORED in out:
            failures.append(f"{label}: changes were taken and lost\n{out[-2000:]}")
        if exits_non_zero and code == 0:
            failures.append(f"{label}: exit 0 after the refusal")
        if digest(path) != before:
            failures.append(f"{label}: the file was changed")
        if os.stat(path).st_uid != 0:
            failures.append(f"{label}: the file was taken over (owner {os.stat(path).st_uid})")
        if temporaries(folder):
            failures.append(f"{label}: temporary files left: {temporaries(folder)}")


def check_album_on_another_file_system(programs, failures):
    """Pictorin deletes a picture of an album reached through a link into a
    memory file system, the album of mode 0640 and group 1234."""
    label = "Pictorin's delete through a link into another file system"
    memory = "/dev/shm"
    if not os.path.isdir(memory):
        failures.append(f"{label}: no memory file system at {memory} to test on")
        return
    add_both = PICTURES + " && " + add_picture("a.jpg") + " && " + add_picture("b.jpg")
    delete = "$P_Pictorin --check ListView1=a --click 'File/Delete Picture...' --answer Yes --dump"
    with tempfile.TemporaryDirectory(prefix="album-") as scratch, \
            tempfile.TemporaryDirectory(prefix="album-", dir=memory) as elsewhere:
        env = environment(scratch, programs)
        code, out = run(add_both, scratch, env)
        path = os.path.expandvars(ALBUM.replace("$ROOT", env["ROOT"]))
        if code != 0 or not os.path.isfile(path):
            failures.append(f"{label}: the set-up failed (exit {code})\n{out[-2000:]}")
            return
        end = os.path.join(elsewhere, "MyPhotos.dat")
        with open(path, "rb") as f, open(end, "wb") as g:
            g.write(f.read())
        os.remove(path)
        os.symlink(end, path)
        os.chown(end, 0, OTHER_USER)
        os.chmod(end, 0o640)
        before = digest(end)
        code, out = run(delete, scratch, env)
        if code != 0 or "Can not create file" in out or "There are 1 picture(s) in current album" not in out:
            failures.append(f"{label}: not deleted (exit {code})\n{out[-2000:]}")
        if digest(end) == before:
            failures.append(f"{label}: the album is as it was")
        if not os.path.islink(path) or os.readlink(path) != end:
            failures.append(f"{label}: the link is no longer a link to {end}")
        st = os.stat(end)
        if stat.S_IMODE(st.st_mode) != 0o640 or st.st_gid != OTHER_USER:
            failures.append(f"{label}: the album is now of mode {stat.S_IMODE(st.st_mode):o}, group {st.st_gid}")
        left = temporaries(os.path.dirname(path), elsewhere)
        if left:
            failures.append(f"{label}: temporary files left: {left}")


def main():
    programs = dict(a.split("=", 1) for a in sys.argv[1:])
    failures = []
    for name in WRITERS:
        check(name, programs, failures)
    for name in UNREACHABLE_WRITERS:
        check_unreachable(name, programs, failures)
    for name in SETTINGS:
        check_setting(name, programs, failures)
    # Acting as another user needs root, as CI runs.
    if os.geteuid() != 0:
        failures.append(f"not root: the runs as user {OTHER_USER} and the album of group {OTHER_USER} need it")
    else:
        for name in OTHER_OWNER:
            for folder_mode in (0o1777, 0o777):
                check_other_owner(name, folder_mode, programs, failures)
        check_album_on_another_file_system(programs, failures)
    for f in failures:
        print("FAIL", f)
    print(f"{len(WRITERS)} writers, {len(UNREACHABLE_WRITERS)} on unreachable names, {len(SETTINGS)} settings files, "
          f"{len(OTHER_OWNER)} writers as another user, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
