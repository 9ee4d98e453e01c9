"""The loops' table: each command of the suite that writes or reads a
user's data, as a person runs it, with the commands that make its starting
state and the reader that says what the data holds (see fault_loops.py).

In the command lines {B} is the build tree. Setup and reader lines are
bash, run in the run's working folder "work" with $B the build tree and a
fresh data root (ORVO_ROOT), home, and private temporary folder; a setup
step may also be a Python function of the working folder.
"""
import os
import struct


class Row:
    def __init__(self, name, setup, cmd, reader, stdin=b"", is_reader=False, file_names=None):
        self.name = name
        self.setup = setup
        self.cmd = cmd
        self.reader = reader
        self.stdin = stdin
        # A command that only reads: its own output is judged (with the
        # reader's), and the data must stay as it was.
        self.is_reader = is_reader
        # (pattern, replacement) for the data's file names where a name
        # holds a number a failed run may leave unused.
        self.file_names = file_names


def write(name, data):
    def make(work):
        with open(os.path.join(work, name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
    return make


def _t(s, n=16):
    return s.encode().ljust(n, b"\0")


def address_handheld():
    labels = ["Last name", "First name", "Company", "Work", "Home", "Fax", "Other", "E-mail", "Address", "City",
              "State", "Zip Code", "Country", "Title", "Birthday", "Pager", "Custom 3", "Custom 4"]
    info = bytes(2) + _t("Unfiled") + _t("Business") + _t("Personal") + bytes(16 * 13) + bytes([0, 1, 2]) + \
        bytes(15) + bytes(6) + b"".join(map(_t, labels))

    def rec(texts, company):
        return struct.pack(">IIB", 0x43210, sum(1 << b for b in texts), company) + \
            b"".join(texts[b].encode() + b"\0" for b in sorted(texts))
    return ("database \"AddressDB\" creator=addr type=DATA\nappinfo " + info.hex() + "\n"
            "record id=0x000101 category=1 data=" + rec({0: "Lee", 1: "Ann", 2: "Acme", 3: "555-0100"}, 3).hex() + "\n"
            "record id=0x000102 category=2 flags=dirty data=" + rec({0: "Moss", 1: "Bob", 3: "555-0199"}, 0).hex() + "\n"
            "database \"AddrSyncDB\" creator=addr type=SYDB\n")


def expense_handheld():
    info = bytes(2) + _t("Unfiled") + _t("Business") + _t("Travel") + bytes(16 * 13) + bytes([0, 1, 2]) + \
        bytes(15) + bytes(4) + _t("Fiji") + _t("FJ$", 12) + bytes(3 * 28)

    def day(y, m, d):
        return (y - 1904) << 9 | m << 5 | d

    def rec(date, kind, pay, cur, texts):
        return struct.pack(">HBBBB", date, kind, pay, cur, 0) + b"".join(x.encode() + b"\0" for x in texts)
    return ("database \"ExpenseDB\" creator=xpns type=DATA\nappinfo " + info.hex() + "\n"
            "record id=0x000101 category=2 data=" + rec(day(2021, 7, 20), 0, 3, 23, ["310.00", "Skyway", "Oslo", "", ""]).hex() + "\n"
            "record id=0x000102 category=1 flags=dirty data=" + rec(day(2023, 5, 4), 15, 1, 38, ["12.50", "Deli", "", "Ann", "two"]).hex() + "\n")


# Prints each file named on its standard input with a hash of its bytes,
# the database header's creation, change and backup times left out (a
# converter stamps its output with the time it ran).
HASH_FILES = ("xargs -r python3 -c 'import hashlib, sys\nfor p in sys.argv[1:]:\n    b = bytearray(open(p, \"rb\").read())\n"
              "    b[36:48] = bytes(min(12, max(0, len(b) - 36)))\n    print(p, len(b), hashlib.sha256(b).hexdigest())'")
QUEUE = ("if test -d $ORVO_ROOT/users/OrvoUser/Install; then find $ORVO_ROOT/users/OrvoUser/Install -type f | sort | "
         + HASH_FILES + "; else echo no queue; fi")

# Commands the rows share.
PIC = "{B}/album/Pictorin"
ZUM = "{B}/tools/zumlink/zumlink"
ROLO = "{B}/conduits/address/Rolodyne.so"
TALLY = "{B}/conduits/expense/Tallyduct.so"
POCTL = "{B}/tools/poctl/poctl"
DESK = ["{B}/tools/orvo-desktop", "--install", "{B}/modules/expense/Spendix.so", "--module", "SPENDIX.SpendixCtrl.1",
        "--user", "Orvo User"]

PICTURES = ["convert -size 24x16 xc:red a.jpg", "convert -size 16x16 xc:blue b.png"]
ADDED = PICTURES + ['$B/album/Pictorin --select ListView2=MyPhotos.dat --click "File/Add Picture..." --pick a.jpg b.png']
ALBUM_READER = ['$B/album/Pictorin --select ListView2=MyPhotos.dat --dump | grep -v "^ *Panel\\|StatusBar"',
                '$B/album/Pictorin --select PageControl1="Backup Album" --dump | grep "^  *\\[\\|count="',
                'ls -R "$ORVO_ROOT/users/OrvoUser/Album"']
NOTES_MADE = [write("s.pbm", "P1\n8 8\n" + "10000001\n" * 8),
              write("n.txt", "category 0 Unfiled\ncategory 1 Personal\nnote category=1 time=\"2001-12-10 10:05:30\" "
                             "title=\"Shopping list\" sketch=s.pbm\nnote title=Second\nnote private title=Secret\n"),
              "$B/tools/notes/notes load n.txt"]
NOTES_READER = ["$B/tools/notes/notes --private list"]
ADDRESS_LOADED = [write("hh.txt", address_handheld()), "$B/tools/zumlink/zumlink handheld load hh.txt"]
ADDRESS_READER = ["$B/tools/zumlink/zumlink handheld dump",
                  "$B/tools/rectable/rectable $ORVO_ROOT/users/OrvoUser/Address/Address.dat || echo no address file"]
EXPENSE_LOADED = [write("hh.txt", expense_handheld()), "$B/tools/zumlink/zumlink handheld load hh.txt"]
EXPENSE_READER = ["$B/tools/zumlink/zumlink handheld dump",
                  "$B/tools/rectable/rectable $ORVO_ROOT/users/OrvoUser/Expense/Expense.dat || echo no expense file"]
EXPENSES = ["$B/tools/rectable/rectable --add $PWD/trip.dat date=2024-03-04 type=23 amount=32 vendor=\"Cab Co\" category=Paris",
            "$B/tools/rectable/rectable --add $PWD/trip.dat date=2024-03-10 type=5 amount=18 vendor=Deli city=Lyon category=Paris"]
RATES = ["$B/tools/rectable/rectable --add $PWD/trip.dat date=2024-03-04 type=5 currency=23 amount=10",
         "$B/tools/rectable/rectable --add $PWD/trip.dat date=2024-03-06 type=5 currency=7 amount=30"]
TRIP_READER = ["$B/tools/rectable/rectable $PWD/trip.dat"]
# A post office with two users, a shared folder, and a message in Alma's inbox.
PO = ["mkdir po && printf 'secret\\n' | $B/tools/poctl/poctl create po Eastside",
      "printf 'secret\\nadd\\tCole, Sam\\tL\\npassword\\tCole, Sam\\tpw\\nadd\\tReed, Alma\\tL\\npassword\\tReed, Alma\\tpw\\n'"
      " | $B/tools/poctl/poctl dir po Eastside",
      "printf 'secret\\n' | $B/tools/poctl/poctl containers po Eastside shared make News",
      "printf 'pw\\n' | $B/tools/poctl/poctl send po 'Sam Cole' --to 'Reed, Alma' --subject Lunch",
      "printf 'pw\\n' | $B/tools/poctl/poctl send po 'Sam Cole' --to 'Reed, Alma' --subject Dinner",
      "printf 'pw\\n' | $B/tools/poctl/poctl containers po 'Alma Reed' folders make Kept"]
PO_READER = ["$B/tools/poctl/poctl check po",
             "printf 'pw\\n' | $B/tools/poctl/poctl messages po 'Alma Reed' folders Inbox",
             "printf 'pw\\n' | $B/tools/poctl/poctl messages po 'Alma Reed' folders Kept",
             "printf 'pw\\n' | $B/tools/poctl/poctl messages po 'Sam Cole' folders Inbox",
             "printf 'secret\\n' | $B/tools/poctl/poctl users po Eastside",
             "printf 'secret\\n' | $B/tools/poctl/poctl containers po Eastside shared"]
ADMIN = b"secret\n"
ALMA = b"pw\n"


ROWS = [
    # The album.
    Row("Pictorin add", PICTURES, [PIC, "--select", "ListView2=MyPhotos.dat", "--click", "File/Add Picture...",
                                   "--pick", "a.jpg", "b.png"], ALBUM_READER),
    Row("Pictorin delete and title", ADDED, [PIC, "--select", "ListView2=MyPhotos.dat", "--check", "ListView1=a", "--click",
                                             "File/Delete Picture...", "--answer", "Yes", "--dblclick", "ListView2",
                                             "--fill", "AlbumNote=Summer 2004", "--answer", "OK"], ALBUM_READER),
    Row("Pictorin backup", ADDED, [PIC, "--check", "ListView2=MyPhotos.dat", "--click",
                                   "PopupMenu3/Send to Backup Album"], ALBUM_READER),
    Row("Pictorin export", ADDED + ["mkdir -p out"],
        [PIC, "--select", "ListView2=MyPhotos.dat", "--check", "ListView1=a", "--click", "File/Export Picture....",
         "--pick-folder", "{P}/work/out"], ["ls out", "find out -type f | sort | xargs -r sha256sum"]),
    # The notes.
    Row("notes load", NOTES_MADE[:2] + ["$B/tools/notes/notes load n.txt", write("m.txt", "category 0 Unfiled\nnote title=Other\n")],
        ["{B}/tools/notes/notes", "load", "m.txt"], NOTES_READER),
    Row("notes delete", NOTES_MADE, ["{B}/tools/notes/notes", "--private", "delete", "1"], NOTES_READER),
    Row("notes sketch", NOTES_MADE, ["{B}/tools/notes/notes", "sketch", "0", "out.pbm"],
        NOTES_READER + ["test -e out.pbm && sha256sum out.pbm || echo no sketch"]),
    # The expense module in the host.
    Row("Spendix save", RATES, DESK + ["--data", "{P}/work/trip.dat", "--command", "18479", "--answer",
                                          "Adjust Currency Rates...", "--fill", "18469=0.5", "--answer", "OK", "--answer",
                                          "OK", "--event", "ShowOptions", "0", "--fill", "18452=Euroland", "--fill",
                                          "18473=EU$", "--answer", "OK", "--event", "CloseUserFile"], TRIP_READER),
    Row("Spendix export", EXPENSES, DESK + ["--data", "{P}/work/trip.dat", "--command", "18327", "--range", "1", "--pick",
                                            "{P}/work/out.csv", "--answer", "OK", "--event", "CloseUserFile"],
        TRIP_READER + ["test -e out.csv && cat out.csv || echo no export"]),
    Row("Spendix import", EXPENSES + ["$B/tools/orvo-desktop --install $B/modules/expense/Spendix.so --module SPENDIX.SpendixCtrl.1 "
                                      "--user 'Orvo User' --data $PWD/trip.dat --command 18327 --range 1"
                                      " --pick $PWD/out.csv --answer OK --event CloseUserFile"],
        DESK + ["--data", "{P}/work/trip.dat", "--command", "18329", "--pick", "{P}/work/out.csv", "--answer", "OK",
                "--event", "CloseUserFile"], TRIP_READER),
    # Zumlink: the handheld, the syncs of each type through both conduits, the file links.
    Row("zumlink handheld load", [write("hh.txt", address_handheld())], [ZUM, "handheld", "load", "hh.txt"],
        ["$B/tools/zumlink/zumlink handheld dump"]),
    Row("zumlink Rolodyne type 1", ADDRESS_LOADED, [ZUM, "sync", "--module", ROLO, "--type", "1"], ADDRESS_READER),
    Row("zumlink Rolodyne type 0", ADDRESS_LOADED + ["$B/tools/zumlink/zumlink sync --module $B/conduits/address/Rolodyne.so --type 1",
                                                     "$B/tools/zumlink/zumlink handheld load hh.txt"],
        [ZUM, "sync", "--module", ROLO, "--type", "0"], ADDRESS_READER),
    Row("zumlink Rolodyne type 2", ADDRESS_LOADED, [ZUM, "sync", "--module", ROLO, "--type", "2"], ADDRESS_READER),
    Row("zumlink Tallyduct type 1", EXPENSE_LOADED, [ZUM, "sync", "--module", TALLY, "--type", "1"], EXPENSE_READER),
    Row("zumlink Tallyduct type 0", EXPENSE_LOADED + ["$B/tools/zumlink/zumlink sync --module $B/conduits/expense/Tallyduct.so --type 1",
                                                      "$B/tools/zumlink/zumlink handheld load hh.txt"],
        [ZUM, "sync", "--module", TALLY, "--type", "0"], EXPENSE_READER),
    Row("zumlink Tallyduct type 2", EXPENSE_LOADED, [ZUM, "sync", "--module", TALLY, "--type", "2"], EXPENSE_READER),
    Row("zumlink link add", ADDRESS_LOADED + ["$B/tools/zumlink/zumlink sync --module $B/conduits/address/Rolodyne.so --type 1",
                                             "printf 'Lee,Ann,Dr,\"Acme, Inc\",555-0100\\r\\nKing,Al\\r\\n' > club.csv",
                                             "touch -d '1 minute ago' club.csv"],
        [ZUM, "link", "add", "--module", ROLO, "--category", "Club", "--file", "club.csv"],
        ADDRESS_READER + ["$B/tools/zumlink/zumlink link list"]),
    Row("zumlink link update", ADDRESS_LOADED + ["$B/tools/zumlink/zumlink sync --module $B/conduits/address/Rolodyne.so --type 1",
                                                "printf 'Lee,Ann,Dr,\"Acme, Inc\",555-0100\\r\\nKing,Al\\r\\n' > club.csv",
                                                "touch -d '1 minute ago' club.csv",
                                                "$B/tools/zumlink/zumlink link add --module $B/conduits/address/Rolodyne.so "
                                                "--category Club --file club.csv"],
        [ZUM, "link", "update", "--module", ROLO], ADDRESS_READER + ["$B/tools/zumlink/zumlink link list"]),
    # The converters: into the user's install queue.
    Row("Kadrix queue", ["convert -size 160x160 xc:blue -type TrueColor BMP3:frame.bmp"],
        ["{B}/converters/frame/Kadrix", "--select", "1003=Orvo User", "--set", "1011={P}/work/frame.bmp", "--click",
         "Bmp => Pdb"], ["$B/tools/orvo-info | grep -A3 'Install queue'", QUEUE]),
    Row("Kadrix to a file", ["convert -size 160x160 xc:blue -type TrueColor BMP3:frame.bmp"],
        ["{B}/converters/frame/Kadrix", "--set", "1011={P}/work/frame.bmp", "--set", "1013={P}/work/frame.pdb", "--click",
         "Bmp => Pdb"], ["find . -name frame.pdb | " + HASH_FILES]),
    Row("Tonalix queue", ["sox -n -r 8000 -c 1 -b 16 voice.wav synth 0.05 sine 440"],
        ["{B}/converters/audio/Tonalix", "--click", "Add", "--pick", "{P}/work/voice.wav", "--click", "Convert"],
        ["$B/tools/orvo-info | grep -A3 'Install queue'", QUEUE, "ls"]),
    # The mail systems' deliveries. The simulated MAPI store takes a message's
    # number before it writes the message, so that a number is never used
    # twice: a failed delivery leaves a gap, and its reader masks the number.
    Row("vimpo deliver", ["$B/tools/vimpo/vimpo create", "echo secret | $B/tools/vimpo/vimpo add-user bob",
                          "printf 'Agenda for Monday\\n' > notes.txt",
                          "$B/tools/vimpo/vimpo deliver --to bob --from x@example.com --subject First --body Hi"],
        ["{B}/tools/vimpo/vimpo", "deliver", "--to", "bob", "--from", "x@example.com", "--subject", "Hello", "--body",
         "Hi Bob", "--attach", "notes.txt"], ["$B/tools/vimpo/vimpo list bob"]),
    Row("mapisim deliver", ["$B/tools/mapisim/mapisim install", "$B/tools/mapisim/mapisim add-profile Family --default "
                            "--address ann@example.com"],
        ["{B}/tools/mapisim/mapisim", "deliver", "--profile", "Family", "--from", "Ann Smith <ann@example.com>",
         "--subject", "Hi", "--body-size", "300"], ["$B/tools/mapisim/mapisim list Family | sed -E 's/^[0-9]+\t/N\t/'"],
        file_names=(r"/\d+\.msg$", "/N.msg")),
    # The post office: every writer of poctl, then its readers and the checker.
    Row("poctl send", PO, [POCTL, "send", "po", "Sam Cole", "--to", "Reed, Alma", "--subject", "Plans"], PO_READER, ALMA),
    Row("poctl send shared", PO, [POCTL, "send", "po", "Sam Cole", "--shared", "News", "--subject", "Hours"], PO_READER, ALMA),
    Row("poctl reply", PO, [POCTL, "reply", "po", "Alma Reed", "folders", "Inbox", "1"], PO_READER, ALMA),
    Row("poctl dir add", PO, [POCTL, "dir", "po", "Eastside"], PO_READER, ADMIN + b"add\tBerg, Ivo\tL\n"),
    Row("poctl dir delete", PO, [POCTL, "dir", "po", "Eastside"], PO_READER, ADMIN + b"delete\tCole, Sam\n"),
    # Alma can no longer log in by her old name: the administrator's readers.
    Row("poctl dir rename", PO, [POCTL, "dir", "po", "Eastside"], [PO_READER[0]] + PO_READER[4:],
        ADMIN + b"rename\tReed, Alma\tReid, Alma\n"),
    Row("poctl messages move", PO, [POCTL, "messages", "po", "Alma Reed", "folders", "Inbox", "move", "1", "folders", "Kept"],
        PO_READER, ALMA),
    Row("poctl messages copy", PO, [POCTL, "messages", "po", "Alma Reed", "folders", "Inbox", "copy", "1", "folders", "Kept"],
        PO_READER, ALMA),
    Row("poctl messages delete", PO, [POCTL, "messages", "po", "Alma Reed", "folders", "Inbox", "delete", "1"],
        PO_READER, ALMA),
    Row("poctl containers make", PO, [POCTL, "containers", "po", "Eastside", "shared", "make", "Notices"], PO_READER, ADMIN),
    Row("poctl check", PO, [POCTL, "check", "po"], [], is_reader=True),
    Row("pocheck", PO, ["{B}/tools/pocheck/pocheck", "po"], [], is_reader=True),
    Row("poctl messages", PO, [POCTL, "messages", "po", "Alma Reed", "folders", "Inbox"], [], ALMA, is_reader=True),
    # The desktop user's password.
    Row("orvo-info password", [], ["{B}/tools/orvo-info", "--set-password", "Orvo User"],
        ["$B/tools/orvo-info", "ls -la $ORVO_ROOT/users/OrvoUser | wc -l",
         "find $ORVO_ROOT/registry -type f | sort | xargs sha256sum"], b"Sesame\n"),
]
