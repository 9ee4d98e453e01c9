#!/usr/bin/env python3
"""Two loops over one table of commands (table.py): one file call failed
at a time, and one run killed at a time, for every call of every command of
the table that writes or reads a user's data.

Each row of the table names a command as a person runs it, the commands
that make its starting state (run once; every run starts from a fresh copy,
at the same path, so the paths stored in the data stay true), and a reader:
commands of the suite whose output, with dates and times masked, says what
the data holds. A clean run of the row gives the reader's "new"; the
starting state gives its "old". The preloaded step library (OrvoStepKill)
counts the row's file calls of each class (open, read, write, flush,
rename) on files under the run's folder and its steps (each write, resize,
rename, delete, file made), and then:

  the call loop: for every class and every N up to the class's count, one
      run with the N-th call failed (EACCES for opens, EIO for reads, ENOSPC
      or EIO in turn for writes, flushes and renames);
  the kill loop: for every N up to the steps, one run killed with SIGKILL
      just before its N-th step, as a crash there would end it.

Every run is held to the same rules: it exits 0 only when the reader says
new; the data is old or new, never damaged (the reader fails) or a third
state; a failed run names its reason (the system's words for the error on
its error output, not a bare status); a clean run after it (the reader, and
the command again where the data is still old) finds the data whole, ends
with the new data and leaves no file that the clean run alone does not
leave; and a failed read is never taken as an absence (the run whose read
failed does not exit 0 with other data than new, and a reader's own run
does not print other data than new with exit 0).

A run that breaks a rule is a finding: a line with the row, the loop, N,
the fault, and what happened. Rows whose findings are known (a fix is under
way elsewhere) are listed in KNOWN with the finding; they are reported but
do not fail the loop, and a known row that no longer fails is said too, so
the mark can go.

Usage: fault_loops.py --build BUILD_DIR --preload OrvoStepKill.so
       [--whole | --spread K] [--rows REGEX] [--jobs J] [--findings FILE]
--spread K (CI's slice) runs, for each row, K of its runs spread over the
whole list of both loops' runs (the first and the last among them); --whole
runs every one. Exit status 0 when no row has an unknown finding.
"""
import argparse
import concurrent.futures
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import table  # noqa: E402

CLASSES = ("open", "read", "write", "flush", "rename")

# The errno each class fails with; writes, flushes and renames take ENOSPC
# and EIO in turn (odd N: ENOSPC).
def fault_errno(cls, n):
    if cls == "open":
        return "EACCES"
    if cls == "read":
        return "EIO"
    return "ENOSPC" if n % 2 else "EIO"


# The words that name each error: the system's own, or the file layer's
# fixed English text for it.
REASONS = {
    "EACCES": ("Permission denied", "Access is denied"),
    "EIO": ("Input/output error", "I/O device error"),
    "ENOSPC": ("No space left on device", "not enough space on the disk"),
}

# Rows whose findings are known and mended elsewhere: ROW -> the finding
# (with the area whose branch mends it). The loop reports them and goes on;
# remove a mark once its fix is merged.
KNOWN = {
    "Pictorin add": "a failed album read gives exit 0 with a third state; a kill at the last step leaves a third state",
    "Pictorin delete and title": "a failed flush is named as a missing Kadrpack.cab, not the disk's reason",
    "Pictorin backup": "a failed read is named as 'Error in CmGetCreatorDirctory', without the reason",
    "Pictorin export": "a failed flush of an exported file is named without the system's reason",
    "notes load": "a failed user-store read is taken as 'no desktop user'; the note file's failures are named by a "
                  "status number only",
    "notes delete": "a failed read is taken as 'there is no note 1'; failures named by status only",
    "notes sketch": "a failed read is taken as 'there is no note 0'; failures named by status only",
    "Spendix import": "a failed open is named 'cannot register the host's type libraries', without the reason",
    "Kadrix queue": "a failed rename into the install queue leaves a third state",
    "Tonalix queue": "a refused open while the queue is written leaves a third state",
    "orvo-info password": "a failed step of a new data root's first-run set-up is named without the system's reason "
                          "(not mended yet)",
    "poctl send": "a kill at the last step leaves a post office that poctl check refuses",
    "poctl send shared": "a kill at the last step leaves a post office that poctl check refuses",
    "poctl reply": "a failed write leaves a third state; a kill at the last step leaves a post office that poctl check "
                   "refuses",
    "poctl messages move": "a kill at the last step leaves a post office that poctl check refuses",
    "poctl messages copy": "a kill at the last step leaves a folder entry outside the user file's data: poctl check "
                           "finds damage",
    "poctl dir rename": "a kill during the rename leaves a third state",
    "poctl dir add": "a kill at the last step leaves a post office that poctl check refuses",
    "poctl messages delete": "a kill at the last step leaves a post office that poctl check refuses",
    "poctl containers make": "a kill at the last step leaves a post office that poctl check refuses",
}
# Every sync of zumlink: a failed user-store read is taken as "no desktop
# user" (the user store's reader), a failed flush or open of the conduit's
# files gives exit 0 with a third state, and kills leave a third state.
for _row in ("zumlink Rolodyne type 0", "zumlink Rolodyne type 1", "zumlink Rolodyne type 2", "zumlink Tallyduct type 0",
             "zumlink Tallyduct type 1", "zumlink Tallyduct type 2", "zumlink link add", "zumlink link update"):
    KNOWN[_row] = "failed reads taken as 'no desktop user'; failed flushes and opens give exit 0 with a third " \
                  "state; kills leave a third state"

MASKS = [
    (re.compile(r"\b\d{4}-\d\d-\d\d([ T]\d\d:\d\d(:\d\d)?)?"), "DATE"),
    (re.compile(r"\b\d{1,2}/\d{1,2}/\d{2,4}\b"), "DATE"),
    (re.compile(r"\b\d{4}/\d{1,2}/\d{1,2}\b"), "DATE"),
    (re.compile(r"\b\d{1,2}:\d\d(:\d\d)?( ?[AP]M)?\b"), "TIME"),
    (re.compile(r"\b(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} \w{3} \d{4}\b"), "DATE"),
]


def mask(text, run_dir):
    text = text.replace(run_dir, "RUN")
    for pattern, word in MASKS:
        text = pattern.sub(word, text)
    return text


class Runner:
    """One row's runs, in one folder (the row's own path, made afresh for
    each run from the starting state)."""

    def __init__(self, row, build, preload, base):
        self.row = row
        self.build = os.path.realpath(build)
        self.preload = os.path.realpath(preload)
        self.base = os.path.realpath(base)
        self.run_dir = os.path.join(self.base, "run")
        self.start_state = os.path.join(self.base, "start")
        self.count_file = os.path.join(self.base, "count")

    def env(self, extra=None):
        env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "LC_ALL", "LC_MESSAGES", "LD_PRELOAD", "ORVO_KILL_AT_STEP",
                     "ORVO_STEP_COUNT_FILE", "ORVO_FAULT_CALL", "ORVO_FAULT_SCOPE"):
            env.pop(name, None)
        env.update({"ORVO_ROOT": os.path.join(self.run_dir, "root"), "TMPDIR": os.path.join(self.run_dir, "tmp"),
                    "HOME": os.path.join(self.run_dir, "home"), "LANG": "C", "TZ": "UTC", "B": self.build,
                    "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"})
        env.update(extra or {})
        return env

    def shell(self, lines):
        """Runs setup or reader lines (no faults); (status, output)."""
        out = []
        for line in lines:
            if callable(line):
                line(os.path.join(self.run_dir, "work"))
                continue
            p = subprocess.run(["bash", "-o", "pipefail", "-c", line], cwd=os.path.join(self.run_dir, "work"),
                               env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
            out.append(p.stdout.decode(errors="replace"))
            if p.returncode != 0:  # the line that failed, and what it said
                return p.returncode, f"{line[:80]} (exit {p.returncode}): {out[-1].strip()[-300:]}"
        return 0, "".join(out)

    def fresh(self):
        if os.path.exists(self.run_dir):
            shutil.rmtree(self.run_dir)
        shutil.copytree(self.start_state, self.run_dir, symlinks=True)

    def make_start(self):
        os.makedirs(self.base, exist_ok=True)
        for sub in ("root", "tmp", "home", "work"):
            os.makedirs(os.path.join(self.run_dir, sub), exist_ok=True)
        st, out = self.shell(self.row.setup)
        if st != 0:
            raise RuntimeError(f"{self.row.name}: its starting state could not be made:\n{out}")
        shutil.copytree(self.run_dir, self.start_state, symlinks=True)

    def command(self):
        return [a.replace("{B}", self.build).replace("{P}", self.run_dir) for a in self.row.cmd]

    def run(self, fault=None, kill=None):
        """One run of the row's command on the present data; (status, error output, tallies)."""
        extra = {"LD_PRELOAD": self.preload, "ORVO_STEP_COUNT_FILE": self.count_file,
                 "ORVO_FAULT_SCOPE": self.run_dir}
        if fault:
            extra["ORVO_FAULT_CALL"] = fault
        if kill:
            extra["ORVO_KILL_AT_STEP"] = str(kill)
        if os.path.exists(self.count_file):
            os.remove(self.count_file)
        p = subprocess.run(self.command(), cwd=os.path.join(self.run_dir, "work"), env=self.env(extra),
                           input=self.row.stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        tallies = [0] * 8
        try:
            with open(self.count_file) as f:
                tallies = [int(x) for x in f.read().split()][:8]
        except (OSError, ValueError):
            pass
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace"), tallies

    def read(self):
        st, out = self.shell(self.row.reader)
        return st, mask(out, self.run_dir)

    def files(self):
        """The data's file names (the private temporary folder aside)."""
        names = set()
        for top in ("root", "home", "work"):
            for folder, _, files in os.walk(os.path.join(self.run_dir, top)):
                for name in files:
                    name = os.path.relpath(os.path.join(folder, name), self.run_dir)
                    if self.row.file_names:
                        name = re.sub(self.row.file_names[0], self.row.file_names[1], name)
                    names.add(name)
        return names


def spread(count, k):
    if k is None or count <= k:
        return list(range(1, count + 1))
    return sorted({1 + round(i * (count - 1) / max(k - 1, 1)) for i in range(k)})


def judge_row(row, build, preload, scratch, k):
    """Runs the row's two loops; (findings, runs, counts)."""
    r = Runner(row, build, preload, os.path.join(scratch, re.sub(r"\W+", "-", row.name)))
    r.make_start()
    r.fresh()
    st, old = r.read()
    if st != 0:
        return [f"{row.name} | start | - | - | the reader fails on the starting state: {old.strip()[-300:]}"], 0, {}
    r.fresh()
    code, out, err, tallies = r.run()
    st, new = r.read()
    if code != 0 or st != 0:
        return [f"{row.name} | clean | - | - | a clean run fails ({code}): {(err + out).strip()[-300:]}"], 1, {}
    output = mask(out, r.run_dir)  # a reader's own output
    new_files = r.files()
    # What a second clean run after it gives: what a clean run after a
    # faulted one must give when that one's data is new.
    code2, out2, _, _ = r.run()
    _, new2 = r.read()
    new2_files = r.files()
    counts = dict(zip(CLASSES, tallies[3:8]))
    counts["steps"] = tallies[0]
    findings, runs = [], 3

    def note(loop, n, fault, what):
        what = " / ".join(line.strip() for line in what.splitlines() if line.strip())
        findings.append(f"{row.name} | {loop} | {n} | {fault} | {what}")

    def after(loop, n, fault, code, out, err):
        """The rules every run is held to."""
        if loop == "call" and code < 0:
            return note(loop, n, fault, f"ended by signal {-code}: {err.strip()[-200:]}")
        if "Sanitizer" in err or "runtime error:" in err:
            return note(loop, n, fault, f"sanitizer report: {err.strip()[-200:]}")
        st, now = r.read()
        if st != 0:
            return note(loop, n, fault, f"data damaged: the reader fails afterwards: {now}")
        if row.is_reader and code == 0 and mask(out, r.run_dir) != output:
            return note(loop, n, fault, "exit 0 with other output than a clean run's: a failed read taken as an "
                                        "absence, an empty file, damage or a default")
        if now == new:
            state = "new"
        elif now == old:
            state = "old"
        else:
            return note(loop, n, fault, "a third state: the data is neither old nor new" + (" (exit 0)" if code == 0 else ""))
        if code == 0 and state != "new":
            return note(loop, n, fault, "exit 0 but the job was not done (the data is old): a failure reported as success")
        if loop == "call" and code != 0:
            words = REASONS[fault.split(":")[2]]
            if not any(w.lower() in err.lower() for w in words):
                return note(loop, n, fault, f"failed ({code}) without the system's reason: {err.strip()[-200:]!r}")
        # The clean run after it: as after no fault at all.
        c2, o2, e2, _ = r.run()
        st2, now2 = r.read()
        want = (0, new, new_files) if state == "old" or row.is_reader else (code2, new2, new2_files)
        if st2 != 0 or c2 != want[0] or now2 != want[1]:
            return note(loop, n, fault, f"the clean run after it (data {state}) ends otherwise than after no fault "
                                        f"(exit {c2}, wanted {want[0]}): {(e2 + o2).strip()[-200:]}")
        left = r.files() - want[2]
        if left:
            note(loop, n, fault, "files left behind after the clean run after it: " + ", ".join(sorted(left)[:5]))

    # Every choice of the two loops, in order; the slice takes k of them
    # spread over the whole list (the first and the last among them).
    choices = [("call", cls, n) for cls in CLASSES for n in range(1, counts[cls] + 1)]
    choices += [("kill", None, n) for n in range(1, counts["steps"] + 1)]
    for i in spread(len(choices), k):
        loop, cls, n = choices[i - 1]
        r.fresh()
        runs += 2
        if loop == "call":
            fault = f"{cls}:{n}:{fault_errno(cls, n)}"
            code, out, err, _ = r.run(fault=fault)
            after("call", n, fault, code, out, err)
            continue
        code, out, err, _ = r.run(kill=n)
        if code != -9:
            note("kill", n, "SIGKILL", f"not killed at its step {n} (exit {code}): its steps differ from run to run")
            continue
        after("kill", n, "SIGKILL", code, out, err)
    shutil.rmtree(r.base, ignore_errors=True)
    return findings, runs, counts


def group(lines):
    """One line for each row, loop, fault class and finding, with the values
    of N that gave it (paths, numbers and quoted texts of a finding aside)."""
    groups = {}
    for line in lines:
        row, loop, n, fault, what = (part.strip() for part in line.split(" | ", 4))
        cls = fault.split(":")[0] + (":" + fault.split(":")[2] if fault.count(":") == 2 else "")
        kind = re.sub(r"/\S+", "PATH", what)
        kind = re.sub(r"-?\d+", "#", kind)[:160]
        key = (row, loop, cls, kind)
        groups.setdefault(key, [what, []])[1].append(n)
    return [f"{row} | {loop} | N={','.join(ns)} | {cls} | {what[:300]}"
            for (row, loop, cls, _), (what, ns) in groups.items()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--preload", required=True)
    ap.add_argument("--whole", action="store_true")
    ap.add_argument("--spread", type=int, default=4)
    ap.add_argument("--rows", default="")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--findings")
    ap.add_argument("--list", action="store_true", help="print the table's rows and end")
    args = ap.parse_args()
    rows = [row for row in table.ROWS if re.search(args.rows, row.name)]
    if args.list:
        for row in rows:
            print(row.name)
        return 0
    k = None if args.whole else args.spread
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="fault-loops-")
    failed, total, lines = 0, 0, []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            jobs = {pool.submit(judge_row, row, args.build, args.preload, scratch, k): row for row in rows}
            for job in concurrent.futures.as_completed(jobs):
                row = jobs[job]
                try:
                    findings, runs, counts = job.result()
                except Exception as e:  # a row that cannot run is a finding too
                    findings, runs, counts = [f"{row.name} | start | - | - | {e}"], 0, {}
                total += runs
                known = KNOWN.get(row.name)
                tag = "known" if findings and known else ("FAIL" if findings else "ok")
                print(f"{tag:5} {row.name}: {runs} runs, calls {counts}, {len(findings)} findings", flush=True)
                for f in findings[:20]:
                    print("      " + f)
                if len(findings) > 20:
                    print(f"      ... {len(findings) - 20} more")
                if known and not findings:
                    print(f"      (marked known: {known}; it passes now, the mark can go)")
                if findings and not known:
                    failed += 1
                lines += findings
                if args.findings:  # as each row ends, so a long run stopped early keeps what it found
                    with open(args.findings, "w") as f:
                        f.write("\n".join(group(lines)) + "\n")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    minutes = (time.monotonic() - started) / 60
    print(f"{len(rows)} rows, {total} runs, {minutes:.1f} minutes; {failed} rows with unknown findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
