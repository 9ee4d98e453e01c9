#!/usr/bin/env python3
"""Shows that the include check, with the tree's own layering table, refuses
what the tiers forbid: a small tree of its own, made in a temporary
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
    "platform/base/files/files.h",
    "platform/base/text/text.h",
    "platform/desktop/instance/instance.h",
    "platform/desktop/registry/registry.h",
    "platform/desktop/shell/shell.h",
    "platform/standins/zlapi/zlapi.h",
    "platform/standins/userstore/userstore.h",
    "platform/standins/syncmgr/syncmgr.h",
    "platform/standins/install/install.h",
    "platform/standins/pwcheck/pwcheck.h",
    "album/album.h",
    "album/model/album_file.h",
    "album/ui/main_frame.h",
    "platform/desktop/ui/form.h",
    "platform/desktop/mfc/afx.h",
    "launcher/launcher.h",
    "postoffice/storage/db_file.h",
    "album/ui/album_pictures.h",
    "modules/hosting/hosting.h",
    "modules/expense/expense_doc.h",
    "modules/notepad/note_db.h",
    "conduits/framework/conduit.h",
    "conduits/address/address_record.h",
    "conduits/expense/expense_record.h",
    "converters/common/texts.h",
    "converters/frame/frame_file.h",
    "mail/framework/mail_msg.h",
    "mail/vim/vim_store.h",
]

# (file, the header it includes, whether the table refuses it)
CASES = [
    # the portable base: nothing of the desktop or the stand-ins
    ("platform/base/files/planted.cpp", "platform/standins/zlapi/zlapi.h", True),
    ("platform/base/files/planted_test.cpp", "platform/standins/install/install.h", True),
    ("platform/base/files/planted.cpp", "platform/desktop/instance/instance.h", True),
    ("platform/base/files/planted_test.cpp", "platform/desktop/ui/form.h", True),
    ("platform/base/files/planted.cpp", "platform/base/text/text.h", False),
    ("platform/base/files/planted.cpp", "album/album.h", True),
    # the emulated desktop: the base, no stand-in
    ("platform/desktop/instance/planted.cpp", "platform/standins/zlapi/zlapi.h", True),
    ("platform/desktop/ui/planted_test.cpp", "platform/standins/install/install.h", True),
    ("platform/desktop/instance/planted.cpp", "platform/base/files/files.h", False),
    ("platform/desktop/instance/planted.cpp", "platform/desktop/ui/form.h", False),
    # the stand-ins: the base, the desktop and the stand-ins below them,
    # never a product
    ("platform/standins/zlapi/planted.cpp", "album/album.h", True),
    ("platform/standins/zlapi/planted.cpp", "launcher/launcher.h", True),
    ("platform/standins/zlapi/planted_test.cpp", "album/album.h", True),
    ("platform/standins/zlapi/planted.cpp", "platform/desktop/instance/instance.h", False),
    ("platform/standins/zlapi/planted.cpp", "platform/standins/userstore/userstore.h", True),
    ("platform/standins/syncmgr/planted.cpp", "platform/standins/userstore/userstore.h", False),
    ("platform/standins/userstore/planted.cpp", "platform/standins/syncmgr/syncmgr.h", True),
    ("platform/standins/syncmgr/planted.cpp", "platform/standins/install/install.h", True),
    ("platform/standins/syncmgr/planted_test.cpp", "platform/standins/install/install.h", False),
    # the products: every tier below
    ("album/planted.cpp", "platform/standins/zlapi/zlapi.h", False),
    ("album/planted.cpp", "launcher/launcher.h", True),
    # the album's model and picture operations: no window
    ("album/model/planted.cpp", "platform/desktop/ui/form.h", True),
    ("album/model/planted_test.cpp", "platform/desktop/mfc/afx.h", True),
    ("album/model/planted.cpp", "album/ui/main_frame.h", True),
    ("album/imaging/planted.cpp", "album/ui/main_frame.h", True),
    ("album/imaging/planted.cpp", "platform/desktop/ui/form.h", True),
    ("album/imaging/planted.cpp", "album/model/album_file.h", False),
    ("album/model/planted.cpp", "platform/base/files/files.h", False),
    # the album's model: the base, the registry, the shell and the users'
    # and passwords' stand-ins; its tests also the installer
    ("album/model/planted.cpp", "platform/standins/install/install.h", True),
    ("album/model/planted.cpp", "platform/standins/zlapi/zlapi.h", True),
    ("album/model/planted.cpp", "platform/desktop/instance/instance.h", True),
    ("album/model/planted_test.cpp", "platform/standins/zlapi/zlapi.h", True),
    ("album/model/planted.cpp", "platform/desktop/registry/registry.h", False),
    ("album/model/planted.cpp", "platform/desktop/shell/shell.h", False),
    ("album/model/planted.cpp", "platform/standins/userstore/userstore.h", False),
    ("album/model/planted.cpp", "platform/standins/pwcheck/pwcheck.h", False),
    ("album/model/planted_test.cpp", "platform/standins/install/install.h", False),
    # the post-office engine: the base and the registry, no window, no
    # stand-in, in its storage, objects, api and their tests alike
    ("postoffice/storage/planted.cpp", "platform/desktop/ui/form.h", True),
    ("postoffice/storage/planted.cpp", "platform/standins/userstore/userstore.h", True),
    ("postoffice/storage/planted_test.cpp", "platform/standins/install/install.h", True),
    ("postoffice/storage/planted.cpp", "platform/desktop/instance/instance.h", True),
    ("postoffice/objects/planted.cpp", "platform/desktop/ui/form.h", True),
    ("postoffice/objects/planted_test.cpp", "platform/standins/zlapi/zlapi.h", True),
    ("postoffice/api/planted.cpp", "platform/standins/userstore/userstore.h", True),
    ("postoffice/testing/planted_test_support.h", "platform/desktop/mfc/afx.h", True),
    ("postoffice/storage/planted.cpp", "platform/base/files/files.h", False),
    ("postoffice/storage/planted.cpp", "platform/desktop/registry/registry.h", False),
    ("postoffice/objects/planted.cpp", "postoffice/storage/db_file.h", False),
    ("postoffice/api/planted.cpp", "platform/desktop/registry/registry.h", False),
    ("album/ui/planted.cpp", "platform/desktop/ui/form.h", False),
    # a path that climbs out of its folder is the header it reaches, as the
    # compiler finds it beside the including file
    ("postoffice/storage/planted.cpp", "../../album/ui/album_pictures.h", True),
    ("platform/base/files/planted.cpp", "../../desktop/ui/form.h", True),
    ("album/imaging/planted.cpp", "../ui/main_frame.h", True),
    ("album/imaging/planted.cpp", "../model/album_file.h", False),
    # siblings that do not use each other stay apart; each may use the
    # shared part of its subsystem
    ("modules/expense/planted.cpp", "modules/notepad/note_db.h", True),
    ("modules/notepad/planted_test.cpp", "modules/expense/expense_doc.h", True),
    ("modules/expense/planted.cpp", "modules/hosting/hosting.h", False),
    ("conduits/address/planted.cpp", "conduits/expense/expense_record.h", True),
    ("conduits/expense/planted.cpp", "conduits/address/address_record.h", True),
    ("conduits/expense/planted.cpp", "conduits/framework/conduit.h", False),
    ("converters/audio/planted.cpp", "converters/frame/frame_file.h", True),
    ("converters/audio/planted.cpp", "converters/common/texts.h", False),
    ("mail/mapi/planted.cpp", "mail/vim/vim_store.h", True),
    ("mail/mapi/planted.cpp", "mail/framework/mail_msg.h", False),
]

# (file, its text, the fault's start): includes the check cannot follow are
# refused whatever they name.
UNREADABLE = [
    ("platform/base/files/planted.cpp", '#define H "album/ui/main_frame.h"\n#include H\n',
     "platform/base/files/planted.cpp:2: includes H, "),
    ("album/ui/planted.cpp", '#define PART(x) #x\n#  include PART(album/ui/main_frame.h)\n',
     "album/ui/planted.cpp:2: includes PART(album/ui/main_frame.h), "),
]


def reached(path, header):
    """The header an include written in `path` reaches (beside it first)."""
    return os.path.normpath(os.path.join(os.path.dirname(path), header)) if header.startswith("../") else header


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
        def plant(path, text):
            planted = os.path.join(source, path)
            os.makedirs(os.path.dirname(planted), exist_ok=True)
            with open(planted, "w") as f:
                f.write(text)
            code, out = run_check(args.check, args.table, source)
            os.remove(planted)
            return code, out

        for path, header, refused in CASES:
            code, out = plant(path, f'#include "{header}"\n')
            fault = f"{path}:1: includes {reached(path, header)}"
            if refused and (code != 1 or fault not in out):
                failures.append(f"{path} including {header} is not refused:\n{out}")
            if not refused and code != 0:
                failures.append(f"{path} including {header} is refused:\n{out}")
        for path, text, fault in UNREADABLE:
            code, out = plant(path, text)
            if code != 1 or fault not in out:
                failures.append(f"{path} with {text!r} is not refused:\n{out}")
    for f in failures:
        print(f)
    print(f"{len(CASES) + len(UNREADABLE)} planted includes: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
