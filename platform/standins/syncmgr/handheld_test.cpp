#include "platform/standins/syncmgr/handheld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

using namespace std::string_literals;

namespace orvo::syncmgr {
namespace {

const char* kScript =
    "# two databases\n"
    "device os=0x02000000 capacity=4096 product=\"Orvo \\\"7\\\"\" remote=-5\n"
    "\n"
    "database \"AddressDB\" creator=addr type=DATA version=3 modnum=9 seed=0x000200\r\n"
    "appinfo 00010203\n"
    "record id=0x000101 category=1 flags=dirty,private data=48656c6c6f\n"
    "record id=0x000102 flags=archived data=00ff\n"
    "record id=0x000103 flags=deleted\n"
    "record id=7 category=15 flags=busy,0x01\n"
    "database \"Caf\xC3\xA9\\x01\" creator=0x00000001 type=0x30787878\n";

TEST(HandheldScript, ReadsEveryField) {
    Handheld h;
    ScriptError err;
    ASSERT_TRUE(ParseScript(kScript, &h, &err)) << err.line << ": " << err.reason;
    EXPECT_EQ(h.device.osVersion, 0x02000000u);
    EXPECT_EQ(h.device.capacity, 4096u);
    EXPECT_EQ(h.device.product, "Orvo \"7\"");
    EXPECT_EQ(h.device.remoteStatus, -5);
    ASSERT_EQ(h.databases.size(), 2u);
    const HandheldDatabase& a = h.databases[0];
    EXPECT_EQ(a.name, "AddressDB");
    EXPECT_EQ(a.creator, 0x61646472u);
    EXPECT_EQ(a.type, 0x44415441u);
    EXPECT_EQ(a.version, 3);
    EXPECT_EQ(a.modNumber, 9u);
    EXPECT_EQ(a.idSeed, 0x200u);
    EXPECT_EQ(a.appInfo, std::string("\0\1\2\3", 4));
    ASSERT_EQ(a.records.size(), 4u);
    EXPECT_EQ(a.records[0], (HandheldRecord{0x101, 0x50, 1, "Hello"}));
    EXPECT_EQ(a.records[1], (HandheldRecord{0x102, 0x08, 0, "\x00\xff"s}));
    EXPECT_EQ(a.records[2], (HandheldRecord{0x103, 0x80, 0, ""}));
    EXPECT_EQ(a.records[3], (HandheldRecord{7, 0x21, 15, ""}));
    EXPECT_EQ(h.databases[1].name, "Caf\xE9\x01");  // Windows-1252 bytes
    EXPECT_FALSE(h.databases[1].appInfo.has_value());
    EXPECT_EQ(h.databases[1].type, 0x30787878u);

    // What the writer gives reads back the same, and writes the same again.
    std::string text = FormatScript(h);
    Handheld again;
    ASSERT_TRUE(ParseScript(text, &again, &err)) << err.reason << "\n" << text;
    EXPECT_EQ(again, h);
    EXPECT_EQ(FormatScript(again), text);
    EXPECT_EQ(text.substr(0, text.find("record ")),
              "device os=0x02000000 capacity=4096 product=\"Orvo \\\"7\\\"\" remote=-5\n"
              "database \"AddressDB\" creator=addr type=DATA version=3 modnum=9 seed=512\n"
              "appinfo 00010203\n");
    EXPECT_NE(text.find("record id=0x000101 category=1 flags=dirty,private data=48656c6c6f\n"), std::string::npos);
    EXPECT_NE(text.find("type=0x30787878"), std::string::npos) << "a code that reads like a number";
    // Without the device line: the databases only.
    EXPECT_EQ(FormatScript(h, false).rfind("database ", 0), 0u);
}

// Ids in at least six lower-case hexadecimal digits (a wider one, which only
// code can make, whole), numbers in decimal.
TEST(HandheldScript, WritesIdsAndNumbersAtTheirWidths) {
    struct Case {
        std::uint32_t id;
        const char* line;
    } cases[] = {{0x7, "record id=0x000007\n"},
                 {0xabcdef, "record id=0xabcdef\n"},
                 {0x1234567, "record id=0x1234567\n"},
                 {0xffffffff, "record id=0xffffffff\n"}};
    for (const Case& c : cases) {
        HandheldDatabase db;
        db.name = "D";
        db.creator = db.type = 0x61626364;
        db.records.push_back({c.id, 0, 0, ""});
        EXPECT_EQ(FormatDatabase(db), "database \"D\" creator=abcd type=abcd\n"s + c.line) << c.id;
    }
    HandheldDatabase db;
    db.name = "D";
    db.creator = db.type = 0x61626364;
    db.version = 65535;
    db.modNumber = 4294967295u;
    db.idSeed = 10;
    db.records.push_back({1, 0, 15, "A"});
    EXPECT_EQ(FormatDatabase(db),
              "database \"D\" creator=abcd type=abcd version=65535 modnum=4294967295 seed=10\n"
              "record id=0x000001 category=15 data=41\n");
}

TEST(HandheldScript, DefaultsOfAnEmptyScript) {
    Handheld h;
    ScriptError err;
    ASSERT_TRUE(ParseScript("", &h, &err));
    EXPECT_EQ(h.device.osVersion, 0x03000000u);
    EXPECT_EQ(h.device.capacity, kDefaultCapacity);
    EXPECT_TRUE(h.databases.empty());
}

TEST(HandheldScript, RefusesBadLinesWithTheirLineAndLeavesTheResultAlone) {
    struct Case {
        std::string script;
        int line;
        std::string reason;
    } cases[] = {
        {"record id=1\n", 1, "record before any database"},
        {"appinfo 00\n", 1, "appinfo before any database"},
        {"database \"A\"\ndevice os=1\n", 2, "one device line, before the databases"},
        {"device os=1\ndevice os=2\n", 2, "one device line"},
        {"database \"\"\n", 1, "database name of 1 to 31 bytes expected"},
        {"database \"" + std::string(32, 'n') + "\"\n", 1, "database name of 1 to 31 bytes expected"},
        {"database \"A\"\ndatabase \"A\"\n", 2, "named twice"},
        {"database \"A\" creator=abc\n", 1, "four-character code expected for creator"},
        {"database \"A\"\nrecord id=0\n", 2, "record id 0"},
        {"database \"A\"\nrecord id=0x1000000\n", 2, "id out of range"},
        {"database \"A\"\nrecord category=1\n", 2, "record without id"},
        {"database \"A\"\nrecord id=1 category=16\n", 2, "category out of range"},
        {"database \"A\"\nrecord id=1\nrecord id=1\n", 3, "record id used twice"},
        // Ids out of their rising order, the second time met after others.
        {"database \"A\"\nrecord id=5\nrecord id=9\nrecord id=2\nrecord id=7\nrecord id=9\n", 6,
         "record id used twice"},
        {"database \"A\"\nrecord id=5\nrecord id=3\nrecord id=4\nrecord id=5\n", 5, "record id used twice"},
        // A new database starts its ids afresh.
        {"database \"A\"\nrecord id=5\nrecord id=3\ndatabase \"B\"\nrecord id=3\nrecord id=5\nrecord id=5\n", 7,
         "record id used twice"},
        {"database \"A\"\nrecord id=1 data=abc\n", 2, "odd length"},
        {"database \"A\"\nrecord id=1 data=zz\n", 2, "not a hex digit"},
        {"database \"A\"\nrecord id=1 flags=dirty,shiny\n", 2, "not a number for flags"},
        {"database \"A\"\nrecord id=1 flags=deleted data=00\n", 2, "a deleted record keeps no data"},
        {"database \"A\"\nrecord id=1 data=" + std::string(2 * 65536, '0') + "\n", 2, "more than 65535"},
        {"database \"A\"\nappinfo 00\nappinfo 00\n", 3, "second appinfo"},
        {"device capacity=2\ndatabase \"A\"\nrecord id=1 data=000000\n", 3, "capacity"},
        {"device os=12x\n", 1, "not a number for os"},
        {"device colour=red\n", 1, "unknown device field"},
        {"database \"A\" size=3\n", 1, "unknown database field"},
        {"database \"A\nrecord id=1\n", 1, "closing quote"},
        {"database \"\\q\"\n", 1, "unknown escape"},
        {"database \"\\x4\"\n", 1, "unknown escape"},
        // A raw control byte is refused wherever it stands (a 0x01 before a
        // letter too), but an escape fault after it is told first.
        {"database \"A\x01Z\"\n", 1, "control byte in text"},
        {"database \"\x01Z\\q\"\n", 1, "unknown escape"},
        {"database \"\xE2\x82\xAC\xE4\xB8\x80\"\n", 1, "not in Windows-1252"},
        {"database \"A\"\nrecord id\n", 2, "key=value"},
        {"database \"A\"\nrecord id=1 category 2\n", 2, "\"key=value\" expected, not \"category\""},
        {"database \"A\"\nrecord id=1\tdata\n", 2, "\"key=value\" expected, not \"data\""},
        {"frobnicate\n", 1, "unknown line"},
    };
    for (const Case& c : cases) {
        Handheld h;
        h.device.product = "kept";
        ScriptError err;
        EXPECT_FALSE(ParseScript(c.script, &h, &err)) << c.script.substr(0, 80);
        EXPECT_EQ(err.line, c.line) << c.script.substr(0, 80);
        EXPECT_NE(err.reason.find(c.reason), std::string::npos) << err.reason << " / " << c.reason;
        EXPECT_EQ(h.device.product, "kept");
        // Read in pieces, the same fault on the same line.
        for (std::size_t piece : {1u, 3u, 7u}) {
            ScriptReader reader;
            for (std::size_t at = 0; at < c.script.size(); at += piece)
                if (!reader.Feed(std::string_view(c.script).substr(at, piece))) break;
            ScriptError pieceErr;
            EXPECT_FALSE(reader.Finish(&h, &pieceErr)) << c.script.substr(0, 80);
            EXPECT_EQ(pieceErr.line, c.line) << piece << ": " << c.script.substr(0, 80);
            EXPECT_EQ(pieceErr.reason, err.reason) << piece;
            EXPECT_EQ(h.device.product, "kept");
        }
    }
}

// A script read a piece at a time, its lines cut anywhere (a CR LF split
// too, a last line without its end), reads as the whole text does.
TEST(HandheldScript, ReadInPiecesAsWhole) {
    const std::string script = std::string(kScript) + "record id=9 data=00";
    Handheld whole;
    ScriptError err;
    ASSERT_TRUE(ParseScript(script, &whole, &err)) << err.reason;
    ASSERT_EQ(whole.databases[1].records.size(), 1u);
    for (std::size_t piece = 1; piece <= script.size(); ++piece) {
        ScriptReader reader;
        for (std::size_t at = 0; at < script.size(); at += piece)
            ASSERT_TRUE(reader.Feed(std::string_view(script).substr(at, piece))) << piece;
        Handheld h;
        ASSERT_TRUE(reader.Finish(&h, &err)) << piece << ": " << err.reason;
        EXPECT_EQ(h, whole) << piece;
    }
}

// Record data takes exactly the hex digits of either case, wherever they
// stand in a long value and in its last few bytes: every byte value put at
// each place reads as its digit or is refused as none.
TEST(HandheldScript, DataTakesEveryHexDigitAndNothingElse) {
    const std::string base = "fedcba9876543210FEDCBA9876543210fedcba";  // 19 bytes
    // Each hex digit's value, as any table of them gives it.
    const std::map<int, int> values = {
        {'0', 0},  {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},
        {'8', 8},  {'9', 9},  {'a', 10}, {'b', 11}, {'c', 12}, {'d', 13}, {'e', 14}, {'f', 15},
        {'A', 10}, {'B', 11}, {'C', 12}, {'D', 13}, {'E', 14}, {'F', 15},
    };
    auto digit = [&](int c) { return values.count(c) ? values.at(c) : -1; };
    for (std::size_t at : {1u, 6u, 7u, 8u, 15u, 16u, 24u, 31u, 32u, 35u, 37u}) {
        for (int c = 0; c < 256; ++c) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;  // these end the value or line
            std::string data = base;
            data[at] = static_cast<char>(c);
            Handheld h;
            ScriptError err;
            const bool read = ParseScript("database \"A\"\nrecord id=1 data=" + data + "\n", &h, &err);
            ASSERT_EQ(read, digit(c) >= 0) << at << " " << c << ": " << err.reason;
            if (!read) {
                EXPECT_EQ(err.reason, "not a hex digit in data") << at << " " << c;
                continue;
            }
            std::string want;
            for (std::size_t i = 0; i < data.size(); i += 2)
                want += static_cast<char>(digit(static_cast<unsigned char>(data[i])) * 16 +
                                          digit(static_cast<unsigned char>(data[i + 1])));
            ASSERT_EQ(h.databases.at(0).records.at(0).data, want) << at << " " << c;
        }
    }
}

// Fields stand apart by spaces, tabs or both, in any number, a value ending
// at either (the data of a record too, also when more fields follow it).
TEST(HandheldScript, FieldsApartBySpacesOrTabs) {
    const std::string spaced =
        "device os=0x02000000 capacity=4096 product=\"P Q\" remote=-5\n"
        "database \"A B\" creator=addr type=DATA modnum=9\n"
        "record id=0x000101 category=1 flags=dirty data=48656c6c6f\n"
        "record id=2 data=00ff flags=private category=3\n";
    Handheld want;
    ScriptError err;
    ASSERT_TRUE(ParseScript(spaced, &want, &err)) << err.reason;
    ASSERT_EQ(want.databases.at(0).records.size(), 2u);
    ASSERT_EQ(want.databases[0].records[1], (HandheldRecord{2, 0x10, 3, "\x00\xff"s}));
    const std::string scripts[] = {
        "device\tos=0x02000000\tcapacity=4096\tproduct=\"P Q\"\tremote=-5\n"
        "database\t\"A B\"\tcreator=addr\ttype=DATA\tmodnum=9\n"
        "record\tid=0x000101\tcategory=1\tflags=dirty\tdata=48656c6c6f\n"
        "record\tid=2\tdata=00ff\tflags=private\tcategory=3\n",
        "device os=0x02000000 \t capacity=4096\t\tproduct=\"P Q\" \tremote=-5\t\n"
        "database \"A B\"  creator=addr \ttype=DATA modnum=9 \n"
        "record id=0x000101 category=1  flags=dirty data=48656c6c6f\t\r\n"
        "\trecord id=2 data=00ff\t flags=private  category=3\n",
        // A tab only on another line than the one read.
        "device os=0x02000000 capacity=4096 product=\"P Q\" remote=-5\n"
        "database \"A B\" creator=addr type=DATA modnum=9\t\n"
        "record id=0x000101 category=1 flags=dirty data=48656c6c6f\n"
        "record id=2 data=00ff flags=private category=3\n",
    };
    for (const std::string& script : scripts) {
        for (std::size_t piece : {script.size(), std::size_t{5}, std::size_t{1}}) {
            ScriptReader reader;
            for (std::size_t at = 0; at < script.size(); at += piece)
                ASSERT_TRUE(reader.Feed(std::string_view(script).substr(at, piece))) << script;
            Handheld h;
            ASSERT_TRUE(reader.Finish(&h, &err)) << err.line << ": " << err.reason << "\n" << script;
            EXPECT_EQ(h, want) << piece << "\n" << script;
        }
    }
}

// The expected size only sizes the record blocks: databases of a few and of
// many records (short, long and mixed record lines) read the same whatever
// size is announced, right, short, far too long, or none.
TEST(HandheldScript, ReadsTheSameWhateverSizeIsExpected) {
    Handheld h;
    h.device.capacity = 0xFFFFFFFF;
    for (std::uint32_t count : {0u, 63u, 64u, 65u, 3000u}) {
        HandheldDatabase db;
        db.name = "Db" + std::to_string(count);
        for (std::uint32_t id = 1; id <= count; ++id)
            db.records.push_back({id, 0, 0, std::string(id < 70 ? 1 : id % 97 * 3, 'x')});
        h.databases.push_back(db);
    }
    const std::string script = FormatScript(h);
    for (std::uint64_t expected :
         std::initializer_list<std::uint64_t>{0, 1, script.size() / 3, script.size(), std::uint64_t{1} << 62}) {
        ScriptReader reader;
        reader.ExpectBytes(expected);
        for (std::size_t at = 0; at < script.size(); at += 4096)
            ASSERT_TRUE(reader.Feed(std::string_view(script).substr(at, 4096))) << expected;
        Handheld read;
        ScriptError err;
        ASSERT_TRUE(reader.Finish(&read, &err)) << expected << ": " << err.reason;
        EXPECT_EQ(read, h) << expected;
    }
}

// Files are read in blocks: a version line taken first, lines longer than a
// block (the first one too), a fault far into the file named by its line, and the files that
// cannot be read.
TEST(HandheldScript, ReadsFilesInBlocks) {
    testing::ScratchDir dir("script");
    const std::string path = (dir / "state.txt").string();
    Handheld h;
    HandheldDatabase db;
    db.name = "Big";
    for (std::uint32_t id = 1; id <= 12; ++id)
        db.records.push_back({id, 0, 0, std::string(65535, static_cast<char>(id))});
    h.databases.push_back(db);
    h.device.capacity = 0xFFFFFFFF;
    const std::string script = FormatScript(h);
    ASSERT_GT(script.size(), 12u * 131070);
    ScriptError err;
    // No version line (a first line longer than a block too), then one.
    for (const std::string& head :
         {std::string(), "# " + std::string(150000, 'c') + "\n", std::string("ORVO-HANDHELD 1\n")}) {
        ASSERT_TRUE(files::WriteWholeFile(path, head + script));
        Handheld read;
        ASSERT_TRUE(ParseScriptFile(path, "ORVO-HANDHELD", 1, &read, &err)) << err.line << ": " << err.reason;
        EXPECT_EQ(read, h);
    }
    // Without a kind, a version line is a line like any other.
    Handheld read;
    EXPECT_FALSE(ParseScriptFile(path, {}, 0, &read, &err));
    EXPECT_EQ(err.line, 1);
    // A fault on the last line, some megabytes in.
    ASSERT_TRUE(files::WriteWholeFile(path, "ORVO-HANDHELD 1\n" + script + "record id=1\n"));
    EXPECT_FALSE(ParseScriptFile(path, "ORVO-HANDHELD", 1, &read, &err));
    EXPECT_EQ(err.line, 15);
    EXPECT_NE(err.reason.find("used twice"), std::string::npos) << err.reason;
    // Versions this program does not read, and no file at all.
    for (const char* text : {"ORVO-HANDHELD 2\n", "ORVO-HANDHELD 1", "ORVO-HANDHELD x\ndevice os=1\n"}) {
        ASSERT_TRUE(files::WriteWholeFile(path, text));
        EXPECT_FALSE(ParseScriptFile(path, "ORVO-HANDHELD", 1, &read, &err)) << text;
        EXPECT_EQ(err.line, 0) << text;
    }
    EXPECT_FALSE(ParseScriptFile((dir / "none.txt").string(), {}, 0, &read, &err));
    EXPECT_EQ(err.line, 0);
    EXPECT_TRUE(read.databases.empty()) << "left alone";
}

TEST(HandheldScript, PassesOverTheContentOfADatabaseBeingReplaced) {
    const std::string a =
        "database \"A\" creator=addr type=DATA modnum=4\n"
        "appinfo 0001\n"
        "record id=0x000101 data=4142\n";
    const std::string b =
        "database \"B\" creator=memo type=DATA\n"
        "appinfo 02\n"
        "record id=5 category=3 data=43\n";
    auto read = [](const std::string& text, std::string_view passOver, Handheld* out, ScriptError* err) {
        ScriptReader reader;
        reader.PassOverContentOf(passOver);
        (void)reader.Feed(text);
        return reader.Finish(out, err);
    };
    Handheld whole, got;
    ScriptError err;
    ASSERT_TRUE(ParseScript(a + b, &whole, &err));
    HandheldDatabase bare = whole.databases[0];
    bare.records.clear();
    bare.appInfo.reset();
    ASSERT_TRUE(read(a + b, "A", &got, &err)) << err.line << ": " << err.reason;
    ASSERT_EQ(got.databases.size(), 2u);
    EXPECT_EQ(got.databases[0], bare) << "its header read, its content not";
    EXPECT_EQ(got.databases[1], whole.databases[1]) << "the others read whole";

    // Content lines the database's new content replaces are not checked;
    // the same lines anywhere else, and other kinds of lines, are.
    const std::string damaged = "record id=0x000101 data=zz\nappinfo 03\n";
    struct Case {
        std::string text;
        const char* passOver;
        int faultLine;  // 0: read
    } cases[] = {
        {a + damaged + b, "A", 0}, {a + damaged + b, "B", 4},        {a + damaged + b, "", 4},
        {a + b + damaged, "A", 7}, {a + "recrd id=1\n" + b, "A", 4}, {a + "device os=1\n" + b, "A", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " passing over \"" + c.passOver + "\"");
        Handheld h;
        EXPECT_EQ(read(c.text, c.passOver, &h, &err), c.faultLine == 0);
        if (c.faultLine != 0) {
            EXPECT_EQ(err.line, c.faultLine);
        }
    }

    // The same through a file.
    testing::ScratchDir dir("handheld-pass");
    const std::string path = (dir / "desk.txt").string();
    ASSERT_TRUE(files::WriteWholeFile(path, a + damaged + b));
    ASSERT_TRUE(ParseScriptFile(path, {}, 0, &got, &err, "A")) << err.line << ": " << err.reason;
    EXPECT_EQ(got.databases[0], bare);
    EXPECT_FALSE(ParseScriptFile(path, {}, 0, &got, &err));
}

TEST(HandheldScript, Codes) {
    std::uint32_t code = 0;
    EXPECT_TRUE(ParseCode("addr", &code));
    EXPECT_EQ(code, 0x61646472u);
    EXPECT_EQ(CodeText(0x61646472u), "addr");
    EXPECT_EQ(CodeText(0x61640072u), "0x61640072");
    EXPECT_EQ(CodeText(0x20202020u), "0x20202020");  // spaces would split the line
    for (const char* bad : {"", "abc", "abcde", "a c ", "0xZZ", "a=cd"}) EXPECT_FALSE(ParseCode(bad, &code)) << bad;
}

}  // namespace
}  // namespace orvo::syncmgr
