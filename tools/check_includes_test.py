#!/usr/bin/env python3
"""Shows that the include check, with the tree's own layering table, refuses
what the three tiers forbid: a small tree of its own, made in a temporary
folder, with one planted include at a time.

    check_includes_test.py --check tools/check_includes.py --table tools/layering.txt
"""

import argparse
import os
import subprocess
import sys
import tempfile

# Headers the planted includes name (the check only counts includes of
# files that exist in the tree).
HEADERS = [
    "platform/files/files.h",
    "platform/text/text.h",
    "platform/instance/instance.h",
    "platform/suite/zlapi/zlapi.h",
    "platform/suite/userstore/userstore.h",
    "platform/suite/syncmgr/syncmgr.h",
    "platform/suite/install/install.h",
    "album/album.h",
    "album/model/album_file.h",
    "album/ui/main_frame.h",
    "platform/ui/form.h",
    "platform/mfc/afx.h",
    "launcher/launcher.h",
]

# (file, the header it includes, whether the table refuses it)
CASES = [
    # tier 1, the platform proper: no stand-in
    ("platform/files/planted.cpp", "platform/suite/zlapi/zlapi.h", True),
    ("platform/instance/planted.cpp", "platform/suite/zlapi/zlapi.h", True),
    ("platform/files/planted_test.cpp", "platform/suite/install/install.h", True),
    ("platform/files/planted.cpp", "platform/text/text.h", False),
    ("platform/files/planted.cpp", "album/album.h", True),
    # tier 2, the stand-ins: the platform proper and the stand-ins below
    # them, never a product
    ("platform/suite/zlapi/planted.cpp", "album/album.h", True),
    ("platform/suite/zlapi/planted.cpp", "launcher/launcher.h", True),
    ("platform/suite/zlapi/planted_test.cpp", "album/album.h", True),
    ("platform/suite/zlapi/planted.cpp", "platform/instance/instance.h", False),
    ("platform/suite/zlapi/planted.cpp", "platform/suite/userstore/userstore.h", True),
    ("platform/suite/syncmgr/planted.cpp", "platform/suite/userstore/userstore.h", False),
    ("platform/suite/userstore/planted.cpp", "platform/suite/syncmgr/syncmgr.h", True),
    ("platform/suite/syncmgr/planted.cpp", "platform/suite/install/install.h", True),
    ("platform/suite/syncmgr/planted_test.cpp", "platform/suite/install/install.h", False),
    # tier 3, the products: both tiers below
    ("album/planted.cpp", "platform/suite/zlapi/zlapi.h", False),
    ("album/planted.cpp", "launcher/launcher.h", True),
    # the album's model and picture operations: no window
    ("album/model/planted.cpp", "platform/ui/form.h", True),
    ("album/model/planted_test.cpp", "platform/mfc/afx.h", True),
    ("album/model/planted.cpp", "album/ui/main_frame.h", True),
    ("album/imaging/planted.cpp", "album/ui/main_frame.h", True),
    ("album/imaging/planted.cpp", "platform/ui/form.h", True),
    ("album/imaging/planted.cpp", "album/model/album_file.h", False),
    ("album/model/planted.cpp", "platform/files/files.h", False),
    ("album/ui/planted.cpp", "platform/ui/form.h", False),
]


def run_check(check, table, source):
    r = subprocess.run([sys.executable, check, "--source", source, "--table", table],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", required=True)
    parser.add_argument("--table", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as source:
        for h in HEADERS:
            os.makedirs(os.path.join(source, os.path.dirname(h)), exist_ok=True)
            open(os.path.join(source, h), "w").close()
        code, out = run_check(args.check, args.table, source)
        if code != 0:
            failures.append(f"the tree without a planted include fails:\n{out}")
        for path, header, refused in CASES:
            planted = os.path.join(source, path)
            os.makedirs(os.path.dirname(planted), exist_ok=True)
            with open(planted, "w") as f:
                f.write(f'#include "{header}"\n')
            code, out = run_check(args.check, args.table, source)
            os.remove(planted)
            fault = f"{path}:1: includes {header}"
            if refused and (code != 1 or fault not in out):
                failures.append(f"{path} including {header} is not refused:\n{out}")
            if not refused and code != 0:
                failures.append(f"{path} including {header} is refused:\n{out}")
    for f in failures:
        print(f)
    print(f"{len(CASES)} planted includes: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
