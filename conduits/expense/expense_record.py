#!/usr/bin/env python3
"""Reads handheld expense records from their byte layout alone.

Layout (big-endian): u16 date (bits 9-15 year - 1904, 5-8 month, 0-4 day;
0xFFFF no date), u8 expense type, u8 payment type, u8 currency, u8 0, then
five zero-terminated texts: amount, vendor, city, attendees, note.

  expense_record.py check RECORDS EXPECTED
      RECORDS: one record a line in hex; EXPECTED: per line the date
      (YYYY-M-D or "none"), type, payment, currency, then the five texts in
      hex ("-" empty). Exit 1 on a difference.
  expense_record.py compare HANDHELD_DUMP DESKTOP_PRINT
      HANDHELD_DUMP: `zumlink handheld dump`; DESKTOP_PRINT: `rectable FILE`
      of the desktop expense file, printed with TZ=UTC. Compares the records
      of "ExpenseDB" with the desktop's (not deleted) by id, field by field
      (the desktop's CR LF as LF; a handheld date as the desktop reads it: a
      year before 1970 is 1970, a month outside 1-12 is December); prints
      one line a record, exit 1 on a difference.
"""
import datetime
import os
import re
import struct
import sys

# The dump and print readers are the address records' reader's (no
# compiled copy of it left in the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "address"))
from address_record import handheld_records, unquote  # noqa: E402

TEXTS = ["amount", "vendor", "city", "attendees", "note"]


def decode(data):
    """(date as (year, month, day) or None, type, payment, currency, [5 texts])."""
    word, kind, payment, currency, zero = struct.unpack_from(">HBBBB", data, 0)
    if zero != 0:
        raise ValueError("byte 5 is %d" % zero)
    date = None if word == 0xFFFF else (1904 + (word >> 9), (word >> 5) & 0xF, word & 0x1F)
    texts, at = [], 6
    for _ in TEXTS:
        end = data.index(b"\0", at)
        texts.append(data[at:end])
        at = end + 1
    if at != len(data):
        raise ValueError("%d bytes after the texts" % (len(data) - at))
    return date, kind, payment, currency, texts


def check(records_file, expected_file):
    bad, n = 0, -1
    with open(records_file) as r, open(expected_file) as e:
        for n, (rec, exp) in enumerate(zip(r, e)):
            date, kind, payment, currency, texts = decode(bytes.fromhex(rec.strip()))
            words = exp.split()
            want_date = None if words[0] == "none" else tuple(int(x) for x in words[0].split("-"))
            want_texts = [b"" if w == "-" else bytes.fromhex(w) for w in words[4:]]
            if (date, kind, payment, currency, texts) != (want_date, int(words[1]), int(words[2]), int(words[3]),
                                                         want_texts):
                print("record %d differs: %r %r %r %r %r" % (n, date, kind, payment, currency, texts))
                bad += 1
    print("%s records checked, %d differ" % (n + 1, bad))
    return 1 if bad else 0


QUOTED = r'("(?:[^"\\]|\\.)*")'


def desktop_records(text):
    """{id: {status, category, date, type, payment, currency, texts}} of a rectable print."""
    records, current = {}, None
    head = re.compile(r"  #\d+ id (\d+) status (\d+) archived (\d) private (\d) category (\d+)")
    numbers = re.compile(r"     date (none|\d+-\d+-\d+) ?[^,]*, type (\d+) .*, payment (\d+) .*, currency (\d+)$")
    texts = re.compile(r"     amount " + QUOTED + " vendor " + QUOTED + " city " + QUOTED + " attendees " + QUOTED +
                       " note " + QUOTED + "$")
    for line in text.splitlines():
        m = head.match(line)
        if m:
            current = {"id": int(m.group(1)), "status": int(m.group(2)), "category": int(m.group(5))}
            records.setdefault(current["id"], current)
            continue
        if current is None:
            continue
        m = numbers.match(line)
        if m:
            date = None if m.group(1) == "none" else tuple(int(x) for x in m.group(1).split("-"))
            current.update(date=date, type=int(m.group(2)), payment=int(m.group(3)), currency=int(m.group(4)))
            continue
        m = texts.match(line)
        if m:
            current["texts"] = [unquote(m.group(i)) for i in range(1, 6)]
    return records


def as_desktop_reads(date):
    """A handheld date as the desktop keeps it (its day rolled over as a calendar does)."""
    if date is None:
        return None
    year, month, day = date
    year = max(year, 1970)
    if not 1 <= month <= 12:
        month = 12
    d = datetime.date(year, month, 1) + datetime.timedelta(days=day - 1)
    return (d.year, d.month, d.day)


def compare(dump_file, print_file):
    with open(dump_file, encoding="utf-8") as f:
        handheld = handheld_records(f.read(), "ExpenseDB")
    with open(print_file, encoding="utf-8") as f:
        desktop = {k: v for k, v in desktop_records(f.read()).items() if v["status"] != 4}
    bad = 0
    for rid in sorted(set(handheld) | set(desktop)):
        h, d = handheld.get(rid), desktop.get(rid)
        if h is None or d is None:
            print("id %d: only on the %s" % (rid, "desktop" if h is None else "handheld"))
            bad += 1
            continue
        date, kind, payment, currency, texts = decode(h[2])
        got = [as_desktop_reads(date), kind, payment, currency, h[1]] + texts
        want = [d["date"], d["type"], d["payment"], d["currency"], d["category"]] + \
               [t.replace(b"\r\n", b"\n") for t in d["texts"]]
        same = got == want
        print("id %d: %s %s" % (rid, "same" if same else "differs", texts[1].decode("cp1252")))
        if not same:
            for name, g, w in zip(["date", "type", "payment", "currency", "category"] + TEXTS, got, want):
                if g != w:
                    print("  %s: handheld %r, desktop %r" % (name, g, w))
            bad += 1
    return 1 if bad else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "check":
        return check(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
