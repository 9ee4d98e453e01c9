#!/usr/bin/env python3
"""Checks that docs/errors.md has an entry for every library of the tree.

Every folder that builds a library (the build's target map, written at
configure time) must be named on the page in backquotes, as `platform/base/files`,
or lie below a folder the page names that way (`converters/` covers
converters/audio). Tools that are not deliverables (tools/) and the test
helpers (platform/base/testing, postoffice/testing) are left out. Prints each folder without an entry
and exits 1 when there is one.

    check_errors_page.py --page docs/errors.md --targets build/<preset>/targets.txt
"""

import argparse
import os
import re
import sys

LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
LEFT_OUT = ("tools", "platform/base/testing", "postoffice/testing")


def library_folders(targets):
    folders = set()
    with open(targets, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 5 and fields[1] in LIBRARY_TYPES:
                folders.add(os.path.normpath(fields[2]))
    return sorted(x for x in folders
                  if not any(x == o or x.startswith(o + "/") for o in LEFT_OUT) and x != ".")


def named_folders(page):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    return {m.rstrip("/") for m in re.findall(r"`([A-Za-z0-9_./-]+)`", text) if "/" in m or m.endswith("/")}


def covered(folder, named):
    parts = folder.split("/")
    return any("/".join(parts[:n]) in named for n in range(1, len(parts) + 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--targets", required=True)
    args = parser.parse_args()
    named = named_folders(args.page)
    folders = library_folders(args.targets)
    missing = [f for f in folders if not covered(f, named)]
    for f in missing:
        print(f"{f}: a library with no entry on {os.path.basename(args.page)}")
    print(f"{len(folders)} library folders: {len(missing)} without an entry")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
