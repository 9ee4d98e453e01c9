/*
 * Tests the text script of a simulated handheld. ParseScript reads an optional device line and
 * then database, appinfo and record lines into a Handheld. FormatScript writes it back so that the
 * output parses into an equal value and formats the same again. On a bad line, ParseScript reports
 * the line number and a reason and leaves the result untouched. ParseCode and CodeText convert
 * four-character codes.
 */
#include "platform/suite/syncmgr/handheld.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace orvo::syncmgr {
namespace {

// Covers a comment, a blank line, a CR LF ending, escaped quotes in the product, hex and decimal
// numbers, flags mixing names with a number, records without data, and a UTF-8 database name with
// a \x escape.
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
    // "addr" is taken as four bytes, first byte highest: 0x61 'a', 0x64 'd', 0x64 'd', 0x72 'r'.
    EXPECT_EQ(a.creator, 0x61646472u);
    EXPECT_EQ(a.type, 0x44415441u);
    EXPECT_EQ(a.version, 3);
    EXPECT_EQ(a.modNumber, 9u);
    // The script gave seed=0x000200, which is 512. The formatter writes it back in decimal.
    EXPECT_EQ(a.idSeed, 0x200u);
    EXPECT_EQ(a.appInfo, std::string("\0\1\2\3", 4));
    ASSERT_EQ(a.records.size(), 4u);
    // Flag names are bits: dirty,private gives 0x50, archived 0x08 and deleted 0x80. busy,0x01
    // gives 0x21, so busy is 0x20 and a number ORs in with the names. data= is hex, so 48656c6c6f
    // is "Hello".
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
    // The formatted text drops the comment, the blank line and the CR. It writes numbers as shown:
    // os in hex, seed in decimal, record ids as 0x and six digits.
    EXPECT_EQ(text.substr(0, text.find("record ")),
              "device os=0x02000000 capacity=4096 product=\"Orvo \\\"7\\\"\" remote=-5\n"
              "database \"AddressDB\" creator=addr type=DATA version=3 modnum=9 seed=512\n"
              "appinfo 00010203\n");
    EXPECT_NE(text.find("record id=0x000101 category=1 flags=dirty,private data=48656c6c6f\n"), std::string::npos);
    // ParseCode takes a four-character text beginning with 0x as a number (see "0xZZ" below). A
    // code whose bytes start that way must therefore be written in hex to read back the same.
    EXPECT_NE(text.find("type=0x30787878"), std::string::npos) << "a code that reads like a number";
    // Without the device line: the databases only.
    EXPECT_EQ(FormatScript(h, false).rfind("database ", 0), 0u);
}

// An empty script still gives a device: os 0x03000000 and kDefaultCapacity.
TEST(HandheldScript, DefaultsOfAnEmptyScript) {
    Handheld h;
    ScriptError err;
    ASSERT_TRUE(ParseScript("", &h, &err));
    EXPECT_EQ(h.device.osVersion, 0x03000000u);
    EXPECT_EQ(h.device.capacity, kDefaultCapacity);
    EXPECT_TRUE(h.databases.empty());
}

// Each case checks the reported line, a part of the reason, and that the output keeps its earlier
// product. A failing parse therefore changes nothing in the Handheld it was given.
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
        {"database \"A\"\nrecord id=5\nrecord id=9\nrecord id=2\nrecord id=7\nrecord id=9\n", 6, "record id used twice"},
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
        {"database \"\xE2\x82\xAC\xE4\xB8\x80\"\n", 1, "not in Windows-1252"},
        {"database \"A\"\nrecord id\n", 2, "key=value"},
        {"database \"A\"\nrecord id=1 category 2\n", 2, "\"key=value\" expected, not \"category\""},
        {"database \"A\"\nrecord id=1\tdata\n", 2, "\"key=value\" expected, not \"data\""},
        {"frobnicate\n", 1, "unknown line"},
    };
    // Limits seen here: names of 1 to 31 bytes, record ids from 1 to 0xFFFFFF, categories 0 to 15,
    // and record data up to 65535 bytes. Duplicate ids are found in any order and only within one
    // database. Data beyond the device capacity fails at the record that overflows it: 3 bytes
    // against a capacity of 2.
    for (const Case& c : cases) {
        Handheld h;
        h.device.product = "kept";
        ScriptError err;
        EXPECT_FALSE(ParseScript(c.script, &h, &err)) << c.script.substr(0, 80);
        EXPECT_EQ(err.line, c.line) << c.script.substr(0, 80);
        EXPECT_NE(err.reason.find(c.reason), std::string::npos) << err.reason << " / " << c.reason;
        EXPECT_EQ(h.device.product, "kept");
    }
}

// CodeText writes text only when all four bytes are printable and not a space. A zero byte, or
// spaces that would split the line, make it fall back to 0x and eight hex digits.
TEST(HandheldScript, Codes) {
    std::uint32_t code = 0;
    EXPECT_TRUE(ParseCode("addr", &code));
    EXPECT_EQ(code, 0x61646472u);
    EXPECT_EQ(CodeText(0x61646472u), "addr");
    EXPECT_EQ(CodeText(0x61640072u), "0x61640072");
    EXPECT_EQ(CodeText(0x20202020u), "0x20202020");  // spaces would split the line
    // Refused: texts that are not four characters, texts with a space or '=', and a 0x form with
    // bad digits.
    for (const char* bad : {"", "abc", "abcde", "a c ", "0xZZ", "a=cd"}) EXPECT_FALSE(ParseCode(bad, &code)) << bad;
}

}  // namespace
}  // namespace orvo::syncmgr
