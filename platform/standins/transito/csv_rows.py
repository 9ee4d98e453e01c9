#!/usr/bin/env python3
"""Prints the rows Python's csv module reads from each file named: "F"
before each file, then one line a row, "R" then " <hex>" per field (the
field's bytes in hex), so that an empty row and a row of one empty field
differ. Bytes are read as Latin-1, so each byte stays one character."""
import csv
import sys

for name in sys.argv[1:]:
    print("F")
    with open(name, encoding="latin-1", newline="") as f:
        for row in csv.reader(f):
            print("R" + "".join(" " + field.encode("latin-1").hex() for field in row))
