#!/usr/bin/env python3
"""Reads handheld address records from their byte layout alone.

Layout (big-endian): u32 phone options (bits 0-3 label of phone 1 ...
16-19 phone 5, 20-23 shown phone - 1), u32 present mask (bit n: text n
follows), u8 company position (its place among the present texts + 1, 0
without), then the present texts in mask order, each zero-terminated.

  address_record.py check RECORDS EXPECTED
      RECORDS: one record a line in hex; EXPECTED: per line the shown phone,
      the five labels, then 19 texts in hex ("-" absent). Exit 1 on a
      difference.
  address_record.py compare HANDHELD_DUMP DESKTOP_PRINT
      HANDHELD_DUMP: `zumlink handheld dump`; DESKTOP_PRINT: `rectable FILE`
      of the desktop address file. Compares the records of "AddressDB" with
      the desktop's (not deleted) by id, field by field (the desktop's CR LF
      as LF); prints one line a record, exit 1 on a difference.
  address_record.py imported HANDHELD_DUMP CSV CATEGORY
      The records of "AddressDB" in category CATEGORY against the rows of the
      comma-separated file CSV as Python's csv module reads them, under the
      default import map (column i feeds import place i: last name, first
      name, title, company, phones 1-5, address, city, state, zip code,
      country, custom 1-4, note): the same rows, field for field, in any
      order; exit 1 on a difference. The file is UTF-8 when it starts with
      the UTF-8 byte-order mark, or when it decodes as UTF-8 and holds a
      character past ASCII; Windows-1252 otherwise. A row holding a
      character Windows-1252 lacks is not imported.
"""
import csv
import io
import re
import struct
import sys

FIELDS = ["name", "first", "company", "phone 1", "phone 2", "phone 3", "phone 4", "phone 5", "address", "city",
          "state", "zip code", "country", "title", "custom 1", "custom 2", "custom 3", "custom 4", "note"]


def decode(data):
    """(shown phone, [labels], company byte, [19 texts or None])."""
    options, mask, company = struct.unpack_from(">IIB", data, 0)
    labels = [(options >> (4 * i)) & 0xF for i in range(5)]
    shown = ((options >> 20) & 0xF) + 1
    texts = [None] * len(FIELDS)
    at = 9
    position = 0
    for bit in range(len(FIELDS)):
        if mask & (1 << bit):
            end = data.index(b"\0", at)
            texts[bit] = data[at:end]
            at = end + 1
            position += 1
            if bit == 2 and company != position:
                raise ValueError("company byte %d, company is text %d" % (company, position))
    if texts[2] is None and company != 0:
        raise ValueError("company byte %d without a company" % company)
    if at != len(data):
        raise ValueError("%d bytes after the texts" % (len(data) - at))
    return shown, labels, company, texts


def check(records_file, expected_file):
    bad, n = 0, -1
    with open(records_file) as r, open(expected_file) as e:
        for n, (rec, exp) in enumerate(zip(r, e)):
            shown, labels, _, texts = decode(bytes.fromhex(rec.strip()))
            words = exp.split()
            want_texts = [None if w == "-" else bytes.fromhex(w) for w in words[6:]]
            if shown != int(words[0]) or labels != [int(w) for w in words[1:6]] or texts != want_texts:
                print("record %d differs: %r %r %r" % (n, shown, labels, texts))
                bad += 1
    print("%s records checked, %d differ" % (n + 1, bad))
    return 1 if bad else 0


def unquote(token):
    """A dump token "..." as Windows-1252 bytes."""
    body = token[1:-1]
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            nxt = body[i + 1]
            if nxt == "x":
                out.append(int(body[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\", '"': b'"'}[nxt]
            i += 2
            continue
        out += c.encode("cp1252")
        i += 1
    return bytes(out)


def handheld_records(dump, database="AddressDB"):
    """{id: (flags, category, data)} of one database in a handheld dump."""
    records, inside = {}, False
    for line in dump.splitlines():
        if line.startswith("database "):
            inside = line.split('"')[1] == database
        elif inside and line.startswith("record "):
            fields = dict(w.split("=", 1) for w in line.split()[1:])
            records[int(fields["id"], 16)] = (fields.get("flags", ""), int(fields.get("category", "0")),
                                              bytes.fromhex(fields.get("data", "")))
    return records


def desktop_records(text):
    """{id: (status, category, shown, [labels], {field: bytes})} of a rectable print."""
    records, current = {}, None
    head = re.compile(r"  #\d+ id (\d+) status (\d+) archived (\d) private (\d) category (\d+)")
    for line in text.splitlines():
        m = head.match(line)
        if m:
            current = {"id": int(m.group(1)), "status": int(m.group(2)), "category": int(m.group(5)), "fields": {}}
            records.setdefault(current["id"], current)
            continue
        if current is None:
            continue
        m = re.match(r"     phone labels ([\d ]+), shown phone (\d+)", line)
        if m:
            current["labels"] = [int(x) for x in m.group(1).split()]
            current["shown"] = int(m.group(2))
            continue
        for name in sorted(FIELDS, key=len, reverse=True):
            if line.startswith("     " + name + ' "'):
                current["fields"][name] = unquote(line[len("     " + name) + 1:])
                break
    return records


def compare(dump_file, print_file):
    with open(dump_file, encoding="utf-8") as f:
        handheld = handheld_records(f.read())
    with open(print_file, encoding="utf-8") as f:
        desktop = {k: v for k, v in desktop_records(f.read()).items() if v["status"] != 4}
    bad = 0
    for rid in sorted(set(handheld) | set(desktop)):
        h, d = handheld.get(rid), desktop.get(rid)
        if h is None or d is None:
            print("id %d: only on the %s" % (rid, "desktop" if h is None else "handheld"))
            bad += 1
            continue
        shown, labels, _, texts = decode(h[2])
        want = [d["fields"].get(name, b"").replace(b"\r\n", b"\n") for name in FIELDS]
        got = [t or b"" for t in texts]
        same = got == want and shown == d["shown"] and labels == d["labels"] and h[1] == d["category"]
        print("id %d: %s %s" % (rid, "same" if same else "differs", got[0].decode("cp1252")))
        if not same:
            for name, g, w in zip(FIELDS, got, want):
                if g != w:
                    print("  %s: handheld %r, desktop %r" % (name, g, w))
            bad += 1
    return 1 if bad else 0


# Import place i's text in the record's field order.
IMPORT_PLACES = [0, 1, 13, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18]


def import_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", errors="surrogateescape")
    try:
        text = data.decode("utf-8")
        if any(ord(c) > 127 for c in text):
            return text
    except UnicodeDecodeError:
        pass
    return data.decode("cp1252")


def imported(dump_file, csv_file, category):
    with open(dump_file, encoding="utf-8") as f:
        handheld = handheld_records(f.read())
    got = sorted(tuple(t or b"" for t in decode(data)[3])
                 for _, cat, data in handheld.values() if cat == category)
    want = []
    for row in csv.reader(io.StringIO(import_text(csv_file), newline="")):
        if not row:
            continue
        try:
            encoded = [value.encode("cp1252") for value in row]
        except UnicodeEncodeError:
            continue
        texts = [b""] * len(FIELDS)
        for place, field in enumerate(IMPORT_PLACES):
            if place < len(encoded):
                texts[field] = encoded[place]
        want.append(tuple(texts))
    want.sort()
    for g in got:
        print("%s %s" % ("same" if g in want else "only on the handheld", g[0].decode("cp1252")))
    for w in want:
        if w not in got:
            print("only in the file %s" % w[0].decode("cp1252"))
    return 0 if got == want else 1


def main(argv):
    if len(argv) == 5 and argv[1] == "imported":
        return imported(argv[2], argv[3], int(argv[4]))
    if len(argv) == 4 and argv[1] == "check":
        return check(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
