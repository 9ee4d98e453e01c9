/*
 * Checks the address converter against the record layout and the custom-label rules set out in its
 * header. A fixture gives each test a fresh address table, a converter and a 9000-byte output
 * buffer filled with 0xEE. ToRemote and FromRemote each wrap one conversion and check its status.
 * Record tests compare exact handheld bytes and then read the same bytes back, so each case checks
 * both directions. Label tests drive SyncAppInfoExtras over a zeroed application-information
 * buffer and a table. The last test writes 200 random records and has a separate Python reader,
 * written from the layout alone, decode them.
 */
#include "conduits/address/address_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conduits/framework/sync_codes.h"
#include "conduits/framework/sync_engine.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits::address {
namespace {

using rectables::CAddressRecord;
using rectables::CAddressTable;
using rectables::kAddressFieldCount;

// Narrows each int to one byte, so header fields can be written as plain numbers in the order they
// sit in the record.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> b) {
    std::vector<std::uint8_t> v;
    for (int x : b) v.push_back(static_cast<std::uint8_t>(x));
    return v;
}

// The text's bytes without a terminating zero: tests append {0} where the record needs one, and
// leave it off to make a record end inside a text.
std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class Converter : public ::testing::Test {
protected:
    CAddressTable table;
    CAddressConverter converter{0};
    // The 0xEE fill marks bytes the converter never wrote; ToRemote returns only the first
    // recordSize bytes, so the fill never enters a comparison.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(9000, 0xEE);

    CAddressRecord NewRecord() {
        CAddressRecord r(table);
        EXPECT_EQ(table.AppendBlankRecord(r), 0);
        return r;
    }
    // The record's handheld bytes.
    std::vector<std::uint8_t> ToRemote(CAddressRecord& r, syncmgr::RemoteRecordBlock* out = nullptr,
                                       int* status = nullptr) {
        syncmgr::RemoteRecordBlock b{};
        b.data = buffer.data();
        b.bufferSize = static_cast<std::uint16_t>(buffer.size());
        // The status is checked here unless the caller asked for it, so tests of a failing
        // conversion pass `status` and tests of a good one need not.
        const int st = converter.ConvertToRemote(r, b);
        if (status)
            *status = st;
        else
            EXPECT_EQ(st, 0);
        if (out) *out = b;
        return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + b.recordSize);
    }
    CAddressRecord FromRemote(std::vector<std::uint8_t> data, std::uint8_t attributes = 0,
                              std::uint32_t recordSize = 0xFFFFFFFF, int status = 0) {
        CAddressRecord r = NewRecord();
        syncmgr::RemoteRecordBlock b{};
        // A fixed id and category that tests can check came through, even on deleted records.
        b.recordId = 0x123456;
        b.category = 3;
        b.attributes = attributes;
        b.data = data.data();
        b.bufferSize = static_cast<std::uint16_t>(data.size());
        // 0xFFFFFFFF means the data's own length; tests pass other sizes (0, 8, 60000) to make the
        // claimed size disagree with the buffer.
        b.recordSize = recordSize == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : recordSize;
        EXPECT_EQ(converter.ConvertFromRemote(r, b), status);
        return r;
    }
};

TEST_F(Converter, RecordBytesAndFieldsMeetAtTheEdges) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> fields;
        std::vector<std::uint8_t> bytes;
    };
    // Mask bits follow the field order: company is bit 2 (0x04), city bit 9 (0x0200), note bit 18
    // (0x040000). The company byte is the company's place among the present texts: 1 alone, 3
    // after last and first name, 0 when absent.
    const std::vector<Case> cases = {
        {"company alone",
         {{rectables::kFieldCompany, "Acme"}},
         Cat({Bytes({0, 0, 0, 0, 0, 0, 0, 4, 1}), Text("Acme"), {0}})},
        {"company after two texts",
         {{rectables::kFieldName, "Lee"}, {rectables::kFieldFirst, "Ann"}, {rectables::kFieldCompany, "Co"}},
         Cat({Bytes({0, 0, 0, 0, 0, 0, 0, 7, 3}), Text("Lee"), {0}, Text("Ann"), {0}, Text("Co"), {0}})},
        {"no company", {{rectables::kFieldCity, "Oslo"}}, Cat({Bytes({0, 0, 0, 0, 0, 0, 2, 0, 0}), Text("Oslo"), {0}})},
        {"none", {}, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"note with a line end",
         {{rectables::kFieldNote, "a\r\nb"}},
         Cat({Bytes({0, 0, 0, 0, 0, 4, 0, 0, 0}), Text("a\nb"), {0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAddressRecord r = NewRecord();
        // Shown phone 1 (stored as 0) and label ids 0 make the phone-options bytes zero, so only
        // the mask, the company byte and the texts vary between cases.
        r.SetShownPhone(1);
        for (int n = 1; n <= 5; ++n) r.SetPhoneLabelId(n, 0);
        for (const auto& [field, value] : c.fields) r.SetField(field, value);
        EXPECT_EQ(ToRemote(r), c.bytes);
        CAddressRecord back = FromRemote(c.bytes);
        // The note comes back as "a\r\nb", so reading turns the handheld's LF back into CR LF and
        // the round trip is exact.
        for (int f = 0; f < kAddressFieldCount; ++f) EXPECT_EQ(back.GetField(f), r.GetField(f)) << f;
    }
}

TEST_F(Converter, PhoneOptionsCarryTheShownPhoneAndTheLabels) {
    CAddressRecord r = NewRecord();
    r.SetShownPhone(5);
    const int labels[] = {1, 2, 7, 0, 15};
    for (int n = 1; n <= 5; ++n) r.SetPhoneLabelId(n, labels[n - 1]);
    r.SetPhoneLabelId(3, 0x17);  // cut to 4 bits
    const auto bytes = ToRemote(r);
    ASSERT_GE(bytes.size(), 4u);
    // The options word is 0x004F0721: shown phone 5 stored as 4 in bits 20-23, then labels 15, 0,
    // 7, 2 and 1 in the nibbles from bits 16-19 down to bits 0-3; bits 24-31 stay zero.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x4F);  // shown phone 5 -> 4; phone 5's label 15
    EXPECT_EQ(bytes[2], 0x07);
    EXPECT_EQ(bytes[3], 0x21);
    CAddressRecord back = FromRemote(bytes);
    EXPECT_EQ(back.GetShownPhone(), 5);
    // Phone 3 reads back as 7, the low four bits of 0x17.
    const int want[] = {1, 2, 7, 0, 15};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(back.GetPhoneLabelId(n), want[n - 1]) << n;
}

TEST_F(Converter, AllNineteenTextsGoInMaskOrderAndComeBack) {
    CAddressRecord r = NewRecord();
    for (int f = 0; f < kAddressFieldCount; ++f) r.SetField(f, "t" + std::to_string(f));
    const auto bytes = ToRemote(r);
    // All 19 texts present give the mask 0x0007FFFF; the company is the third text, so byte 8
    // holds 3.
    EXPECT_EQ(bytes[4], 0x00);
    EXPECT_EQ(bytes[5], 0x07);
    EXPECT_EQ(bytes[6], 0xFF);
    EXPECT_EQ(bytes[7], 0xFF);
    EXPECT_EQ(bytes[8], 3);
    std::string texts(bytes.begin() + 9, bytes.end());
    std::string want;
    // Each text ends in its own zero, in field order, with nothing between them.
    for (int f = 0; f < kAddressFieldCount; ++f) want += "t" + std::to_string(f) + std::string(1, '\0');
    EXPECT_EQ(texts, want);
    CAddressRecord back = FromRemote(bytes);
    for (int f = 0; f < kAddressFieldCount; ++f) EXPECT_EQ(back.GetField(f), r.GetField(f));
}

TEST_F(Converter, StatusAndAttributesCrossBothWays) {
    struct Case {
        std::uint8_t attributes;
        int status;
        bool archived, priv;
    } cases[] = {
        {0, kRecordUnchanged, false, false},
        {syncmgr::kRecDirty, kRecordModified, false, false},
        {syncmgr::kRecDirty | syncmgr::kRecPrivate, kRecordModified, false, true},
        {syncmgr::kRecArchived | syncmgr::kRecDirty, kRecordModified, true, false},
        {syncmgr::kRecDeleted | syncmgr::kRecDirty, kRecordDeleted, false, false},
    };
    // Phone options 0x00100000 (shown phone 2), mask bit 0 and one text, "Lee"; only the block's
    // attributes change between cases.
    const auto data = Cat({Bytes({0, 0x10, 0, 0, 0, 0, 0, 1, 0}), Text("Lee"), {0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.attributes));
        CAddressRecord r = FromRemote(data, c.attributes);
        // No bits give unchanged, dirty gives modified, and deleted wins over dirty; the archived
        // and private marks pass through independently.
        EXPECT_EQ(r.GetStatus(), c.status);
        EXPECT_EQ(r.IsArchived(), c.archived);
        EXPECT_EQ(r.IsPrivate(), c.priv);
        EXPECT_EQ(r.GetRecordId(), 0x123456u);
        EXPECT_EQ(r.GetCategoryId(), 3);
        // A deleted record carries nothing else.
        EXPECT_EQ(r.GetName(), c.status == kRecordDeleted ? "" : "Lee");
    }
    CAddressRecord added = NewRecord();
    added.SetName("x");
    added.SetPrivate(true);
    syncmgr::RemoteRecordBlock b{};
    (void)ToRemote(added, &b);
    // The record goes out with the dirty bit as well as its private mark.
    EXPECT_EQ(b.attributes, syncmgr::kRecDirty | syncmgr::kRecPrivate);
}

TEST_F(Converter, ShortRecordsAndHighMaskBitsReadAsEmpty) {
    // The mask claims the name and the city, the record ends inside the
    // name; bits 19-31 are set but mean nothing.
    const auto bytes = Cat({Bytes({0, 0, 0, 0, 0xFF, 0xF8, 0x02, 0x01, 0}), Text("Le")});
    CAddressRecord r = FromRemote(bytes);
    // The name stops at the record's end although no zero ends it; the city, claimed by bit 9, has
    // no bytes left and reads as empty.
    EXPECT_EQ(r.GetName(), "Le");
    EXPECT_EQ(r.GetCity(), "");
    // Cut inside the header: damaged, and nothing of it is set.
    CAddressRecord h = FromRemote(Bytes({0, 0x40, 0, 0, 0, 0}), 0, 0xFFFFFFFF, kErrDamagedRecord);
    EXPECT_EQ(h.GetRecordId(), 0u);
    // Byte 1 holding 0x40 would give shown phone 5 if the header had been read; the default 1
    // shows it was not.
    EXPECT_EQ(h.GetShownPhone(), 1);
    // The record size is believed only inside the buffer.
    CAddressRecord big = FromRemote(Cat({Bytes({0, 0, 0, 0, 0, 0, 0, 1, 0}), Text("Ann"), {0}}), 0, 60000);
    // Only the buffer's 13 bytes are read, though the record claims 60000.
    EXPECT_EQ(big.GetName(), "Ann");
    (void)FromRemote(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 8, kErrDamagedRecord);
    (void)FromRemote({}, 0, 0, kErrDamagedRecord);
    // A deleted record carries no data.
    CAddressRecord gone = FromRemote({}, syncmgr::kRecDeleted, 0);
    // A deleted record is accepted with no bytes at all, unlike the empty record that is not
    // deleted above.
    EXPECT_EQ(gone.GetStatus(), kRecordDeleted);
    EXPECT_EQ(gone.GetRecordId(), 0x123456u);
}

TEST_F(Converter, TextsPastTheBudgetAreCutFromTheNoteBackwards) {
    CAddressRecord r = NewRecord();
    r.SetName("Lee");
    r.SetCustom(4, std::string(100, 'c'));
    r.SetNote(std::string(20000, 'n'));
    syncmgr::RemoteRecordBlock b{};
    auto bytes = ToRemote(r, &b);
    // The 20000-byte note does not fit, so the record fills the 9000-byte buffer exactly and still
    // ends in the note's zero.
    EXPECT_EQ(std::uint32_t{b.recordSize}, 9000u);
    EXPECT_EQ(bytes.back(), 0);
    CAddressRecord back = FromRemote(bytes);
    EXPECT_EQ(back.GetName(), "Lee");
    EXPECT_EQ(back.GetCustom(4), std::string(100, 'c'));
    // 9000 minus 9 header bytes, 4 for "Lee" and its zero, 101 for custom 4 and its zero and 1 for
    // the note's zero leaves 8885 note bytes.
    EXPECT_EQ(back.GetNote(), std::string(9000 - 9 - 4 - 101 - 1, 'n'));
    EXPECT_EQ(r.GetNote().size(), 20000u);  // the desktop keeps it whole

    // A small buffer: the note goes empty, then custom 4 is cut and left out.
    buffer.assign(9 + 4 + 1 + 1, 0);
    // 15 bytes: the header and "Lee\0" take 13 and the empty note's zero takes 1. Custom 4 is left
    // 1 byte, room for its zero only, so it is left out.
    bytes = ToRemote(r, &b);
    back = FromRemote(bytes);
    EXPECT_EQ(back.GetName(), "Lee");
    EXPECT_EQ(back.GetCustom(4), "");
    EXPECT_EQ(back.GetNote(), "");
    // Mask 0x00040001: name and note present, custom 4's bit 17 clear.
    EXPECT_EQ(bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7], (1 << 18) | 1);

    int st = 0;
    // Eight bytes cannot hold the 9-byte header.
    buffer.assign(8, 0);
    (void)ToRemote(r, nullptr, &st);
    EXPECT_EQ(st, kErrConvertToRemote);
}

// ---- labels --------------------------------------------------------------------------

struct LabelCase {
    std::int32_t type;
    // renamed sets bits 14-17 of the handheld's renamed mask, dirty marks all four desktop labels,
    // and differ gives the desktop a text other than the handheld's.
    bool renamed, dirty, firstSyncTwo, differ;
    // What labels 14-17 of the block and custom labels 1-4 of the table must hold afterwards when
    // the texts differ.
    std::string handheldAfter, desktopAfter;
    bool logged;
};

TEST(AddressLabels, EveryRuleOfTheCustomLabels) {
    const std::string hh = "HandLabel", dt = "DeskLabel";
    // (type, renamed, dirty, first-sync 2, texts differ) -> labels after, log.
    const std::vector<LabelCase> cases = {
        {0, false, false, false, true, hh, dt, false},  // nobody changed it
        {0, true, false, false, true, hh, hh, false},   // handheld renamed
        {0, false, true, false, true, dt, dt, false},   // desktop changed
        {0, true, true, false, true, dt, dt, true},     // both: desktop wins, logged
        {0, true, true, false, false, dt, dt, false},   // both, same text: no log
        {0, false, false, true, true, dt, dt, false},   // first sync 2: desktop dirty
        {0, true, false, true, true, dt, dt, true},     // first sync 2 and renamed: both
        {1, false, false, false, true, hh, hh, false},  // slow: handheld counts as renamed
        {1, false, true, false, true, dt, dt, true},
        {2, false, true, false, true, hh, hh, false},  // handheld overwrites
        {2, true, true, true, true, hh, hh, false},
        {3, false, false, false, true, dt, dt, false},  // desktop overwrites
        {3, true, false, false, true, hh, hh, false},   // renamed, desktop clean: the handheld's first
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " renamed " << c.renamed << " dirty " << c.dirty
                                          << " first2 " << c.firstSyncTwo << " differ " << c.differ);
        std::vector<std::pair<std::string, std::string>> log;
        CAddressConverter converter(0, [&](const std::string& a, const std::string& b) { log.push_back({a, b}); });
        CAddressTable table;
        std::vector<std::uint8_t> info(CSyncEngine::kAppInfoSize, 0);
        syncmgr::AppInfoBlock block{};
        block.data = info.data();
        // 300 bytes is short of kAppInfoMinimum (570), so every case also checks that the block
        // grows.
        block.size = 300;
        const std::string desk = c.differ ? dt : hh;
        for (int n = 1; n <= 4; ++n) {
            // Block labels 14-17 are custom labels 1-4; hh is shorter than 16 bytes and the buffer
            // is zeroed, so each label stays zero-terminated.
            std::memcpy(&info[kLabelOffset + kLabelSize * (13 + n)], hh.data(), hh.size());
            ASSERT_EQ(table.SetCustomLabel(n, desk), 0);
            ASSERT_EQ(table.SetCustomLabelDirty(n, c.dirty), 0);
        }
        // The mask is big-endian: bits 16-17 are the low bits of byte 279 (0x03) and bits 14-15
        // the top bits of byte 280 (0xC0).
        if (c.renamed) info[kRenamedMaskOffset + 1] = 0x03, info[kRenamedMaskOffset + 2] = 0xC0;  // bits 14-17
        info[kRenamedMaskOffset + 3] = 0x01;  // another label's bit, cleared with the rest
        converter.SyncAppInfoExtras(block, &table, c.type, c.firstSyncTwo ? kFirstSyncDesktopNew : 0);
        // With equal texts either choice gives hh, so those cases expect hh on both sides whatever
        // the rule picks.
        const std::string wantDesk = c.differ ? c.desktopAfter : hh;
        const std::string wantHand = c.differ ? c.handheldAfter : hh;
        for (int n = 1; n <= 4; ++n) {
            const char* field = reinterpret_cast<const char*>(&info[kLabelOffset + kLabelSize * (13 + n)]);
            EXPECT_EQ(std::string(field, strnlen(field, kLabelSize)), wantHand) << n;
            EXPECT_EQ(table.GetCustomLabel(n), wantDesk) << n;
            EXPECT_FALSE(table.IsCustomLabelDirty(n)) << n;
        }
        // One log entry for each custom label, since all four are set up alike.
        EXPECT_EQ(log.size(), c.logged ? 4u : 0u);
        if (c.logged) {
            // The former handheld label comes first, then the desktop label that replaced it.
            EXPECT_EQ(log[0], std::make_pair(hh, dt));
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(info[kRenamedMaskOffset + i], 0) << i;
        // Grown from 300 to 570 bytes: 282 + 16 × 18, the end of label 17.
        EXPECT_EQ(block.size, kAppInfoMinimum);
    }
}

TEST(AddressLabels, LongDesktopLabelsAreCutToFifteenBytesAndNothingWithoutData) {
    CAddressConverter converter(0);
    CAddressTable table;
    // The 0xAB fill shows which bytes the sync leaves alone, and it leaves handheld labels with no
    // terminating zero.
    std::vector<std::uint8_t> info(CSyncEngine::kAppInfoSize, 0xAB);
    syncmgr::AppInfoBlock block{};
    block.data = info.data();
    // 700 bytes is already past kAppInfoMinimum, so the size must stay as it is.
    block.size = 700;
    ASSERT_EQ(table.SetCustomLabel(2, "A label far too long"), 0);
    ASSERT_EQ(table.SetCustomLabelDirty(2, true), 0);
    converter.SyncAppInfoExtras(block, &table, kSyncDesktopOverwrites, 0);
    const std::size_t at = kLabelOffset + kLabelSize * 15;
    // The 20-byte desktop label is cut to 15 bytes, so that its zero at byte 15 fits in the
    // 16-byte field.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&info[at])), "A label far too");
    EXPECT_EQ(info[at + 15], 0);
    EXPECT_EQ(block.size, 700);                             // never shorter than read
    EXPECT_EQ(info[kLabelOffset + kLabelSize * 13], 0xAB);  // label 13 untouched
    // A damaged handheld label with no zero in its 16 bytes reads as its
    // first 15: the desktop never holds a label the handheld cannot.
    std::fill_n(&info[kLabelOffset + kLabelSize * 14], kLabelSize, 0xAB);
    converter.SyncAppInfoExtras(block, &table, kSyncHandheldOverwrites, 0);
    EXPECT_EQ(table.GetCustomLabel(1), std::string(15, '\xAB'));

    syncmgr::AppInfoBlock empty{};
    // A block without data is left alone, size included.
    converter.SyncAppInfoExtras(empty, &table, 0, 0);
    EXPECT_EQ(empty.size, 0);
    // A null table must return without touching the block; nothing further is checked.
    converter.SyncAppInfoExtras(block, nullptr, 0, 0);
}

// ---- a reader written from the layout alone ---------------------------------------------

TEST(AddressRecordLayout, AnIndependentReaderDecodesWhatTheConverterWrote) {
    testing::ScratchDir dir;
    // A fixed seed gives the same 200 records on every run, so a reader failure can be reproduced.
    std::mt19937 rng(59);
    CAddressTable table;
    CAddressConverter converter(0);
    std::ofstream records(dir.str() + "/records.txt");
    std::ofstream expected(dir.str() + "/expected.txt");
    std::vector<std::uint8_t> buf(9000);
    auto hex = [](const std::string& s) { return text::Hex(s); };
    for (int i = 0; i < 200; ++i) {
        CAddressRecord r(table);
        ASSERT_EQ(table.AppendBlankRecord(r), 0);
        r.SetShownPhone(1 + static_cast<int>(rng() % 5));
        for (int n = 1; n <= 5; ++n) r.SetPhoneLabelId(n, static_cast<int>(rng() % 16));
        for (int f = 0; f < kAddressFieldCount; ++f) {
            // About a third of the fields stay unset, so the mask and the company byte vary from
            // record to record.
            if (rng() % 3 == 0) continue;
            std::string s;
            const int len = static_cast<int>(rng() % 12);
            for (int k = 0; k < len; ++k) {
                // Of 40 picks, 1 gives a CR LF pair, 4 give a byte above 0x7F and the rest give
                // lowercase letters, so line-end conversion and high bytes both reach the reader.
                const unsigned pick = rng() % 40;
                s += pick == 0 ? std::string("\r\n")
                               : std::string(1, static_cast<char>(pick < 5 ? 0xE9 : 'a' + pick % 26));
            }
            r.SetField(f, s);
        }
        syncmgr::RemoteRecordBlock b{};
        b.data = buf.data();
        b.bufferSize = static_cast<std::uint16_t>(buf.size());
        ASSERT_EQ(converter.ConvertToRemote(r, b), 0);
        // One record per line, hex-encoded so that zeros and high bytes survive a text file.
        records << hex(std::string(buf.begin(), buf.begin() + b.recordSize)) << "\n";
        // What the reader must find: shown phone, labels, then each field
        // as the handheld keeps it (no CR), "-" for an absent one.
        expected << r.GetShownPhone();
        for (int n = 1; n <= 5; ++n) expected << " " << r.GetPhoneLabelId(n);
        for (int f = 0; f < kAddressFieldCount; ++f) {
            std::string t = r.GetField(f);
            t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
            // Empty texts are not written (the "none" case above has mask 0), so unset and empty
            // fields both expect "-".
            expected << " " << (t.empty() ? "-" : hex(t));
        }
        expected << "\n";
    }
    records.close();
    expected.close();
    const std::string cmd =
        "python3 " ADDRESS_RECORD_READER " check " + dir.str() + "/records.txt " + dir.str() + "/expected.txt";
    // The reader reports agreement with exit status zero; ADDRESS_RECORD_READER is a string macro
    // naming the script.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace orvo::conduits::address
