#!/usr/bin/env python3
"""The loops find each class of fault they are for: a tiny deliverer
(planted.py) run as a row of the table, sound and with one fault planted at
a time, through both whole loops. The sound one gives no finding (so a
finding is the fault's, not the loop's); each planted fault gives the
finding that names its class.

Run by ctest: fault_loops_test.py --preload OrvoStepKill.so
"""
import argparse
import concurrent.futures
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fault_loops  # noqa: E402
import table  # noqa: E402

PLANTED = os.path.join(HERE, "planted.py")

# Each planted fault, the loop that must find it, and the words of its finding.
CASES = [
    (None, None, None),
    ("ignored-write", "call", "neither old nor new (exit 0)"),
    ("read-as-missing", "call", "neither old nor new (exit 0)"),
    ("rename-over", "kill", "the clean run after it"),
    ("torn-write", "kill", "neither old nor new"),
]


def row(plant):
    return table.Row(f"planted {plant or 'sound'}",
                     [table.write("signature.txt", "regards\n"), f"python3 -B {PLANTED} deliver"],
                     ["python3", "-B", PLANTED, "deliver"] + ([plant] if plant else []),
                     [f"python3 -B {PLANTED} read"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preload", required=True)
    args = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="fault-loops-test-") as scratch, \
            concurrent.futures.ThreadPoolExecutor(max_workers=len(CASES)) as pool:
        # The cases side by side: each row runs in a folder of its own.
        results = [pool.submit(fault_loops.judge_row, row(plant), "/nonexistent", args.preload, scratch, None)
                   for plant, _, _ in CASES]
        for (plant, loop, words), result in zip(CASES, results):
            findings, runs, counts = result.result()
            found = [f for f in findings if loop and f" | {loop} | " in f and words in f]
            ok = not findings if plant is None else bool(found)
            print(f"{'ok' if ok else 'FAIL'} {plant or 'sound'}: {runs} runs, calls {counts}, {len(findings)} findings")
            for f in findings[:8]:
                print("    " + f)
            failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
