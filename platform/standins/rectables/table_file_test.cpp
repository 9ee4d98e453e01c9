// Table files: what is saved reads back whole, an outside reader written
// from the documented layout reads it field for field, and bad files, held
// files and failed writes give their codes and lose nothing.
#include "platform/standins/rectables/table_file.h"
#include "platform/base/text/hex.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {
namespace {

namespace fs = std::filesystem;

// The leading x matches the Python reader's hx, so Describe and the script print text lines the
// same way, and an empty text still prints as x.
std::string Hex(const std::string& s) { return "x" + text::Hex(s); }

// Sets every table setting to something other than a fresh table's value (default currency 37
// against the fresh 23), with bytes above 0x7F in names, so a round trip that drops or resets
// anything shows up in Describe. A failing ASSERT here returns only from this helper.
void FillExpense(CExpenseTable& t) {
    t.SetChangeTracking(false);
    CCategoryMgr& cats = *t.GetCategoryManager();
    ASSERT_EQ(cats.Add(0, 0, "Unfiled", false), kOk);
    ASSERT_EQ(cats.Add(3, 130, "Caf\xE9", true), kOk);
    ASSERT_EQ(cats.Add(15, 9, "Last", false), kOk);
    t.SetDefaultCurrency(37);
    t.SetDistanceUnit(1);
    ASSERT_EQ(t.SetCustomCurrency(0, CCurInfo("Atlantis", "A$", 1031)), kOk);
    ASSERT_EQ(t.SetCustomCurrency(3, CCurInfo("Mu", "\x80\x80", 2057)), kOk);
    ASSERT_EQ(t.SetCustomDirtyFlag(1, 1), kOk);
    ASSERT_EQ(t.SetViewerCustomCurrency(2, "Lemuria", "L"), kOk);
    t.SetDefaultCategory(3);
    t.SetDefaultSelection("0110", "12");
    t.SetShowCurrency(1);
    t.SetListBy(1);
    t.SetConvert(38);
    struct Rec {
        std::uint32_t id, date;
        int status;
        bool archived, priv;
        int category, type, payment, currency;
        const char *amount, *vendor, *city, *attendees, *note;
    };
    // The rows cover the edges: maxDate, an id and date of 0, a payment type of -1, a type of 200,
    // a category of 99 that has no entry, and empty and high-byte texts.
    const Rec recs[] = {
        {70001, 1700000000u, 0, false, false, 3, 5, 1, 23, "12.50", "Diner", "Oslo", "Ann, Bo", "line 1\r\nline 2"},
        {70002, maxDate, 2, true, true, 0, 16, 7, 254, "120", "", "", "", ""},
        {0, 0, 1, false, true, 15, 200, -1, 41, "", "Caf\xE9 \xA3",
         "K\xF8"
         "benhavn",
         "", "\x80"},
        {70003, 86399, 4, false, false, 99, 0, 0, 0, "0", "gone", "", "", ""},
    };
    // Each setter runs after the append has made the record part of the table; SetStatus is the
    // only setter whose result is checked.
    for (const Rec& r : recs) {
        CExpenseRecord x(t);
        ASSERT_EQ(t.AppendBlankRecord(x), kOk);
        x.SetRecordId(r.id);
        x.SetDate(r.date);
        x.SetCategoryId(r.category);
        x.SetExpenseType(r.type);
        x.SetPaymentType(r.payment);
        x.SetCurrency(r.currency);
        x.SetAmount(r.amount);
        x.SetVendor(r.vendor);
        x.SetCity(r.city);
        x.SetAttendees(r.attendees);
        x.SetNote(r.note);
        x.SetPrivate(r.priv);
        x.SetArchiveBit(r.archived);
        ASSERT_EQ(x.SetStatus(r.status), kOk);
    }
}

// The first record fills every field (the note with CRLF and a high byte) and gets phone labels n
// + 2. The second leaves every field empty, with labels 15, id 0xFFFFFFFF and status 8, so both
// extremes are saved.
void FillAddress(CAddressTable& t) {
    t.SetChangeTracking(false);
    ASSERT_EQ(t.GetCategoryManager()->Add(1, 17, "Friends", false), kOk);
    ASSERT_EQ(t.SetCustomLabel(1, "Birthday"), kOk);
    ASSERT_EQ(t.SetCustomLabel(4,
                               "Gr\xFC\xDF"
                               "e"),
              kOk);
    ASSERT_EQ(t.SetCustomLabelDirty(2, true), kOk);
    ASSERT_EQ(t.SetDefaultPhoneLabelId(3, 7), kOk);
    for (int k = 0; k < 2; ++k) {
        CAddressRecord r(t);
        ASSERT_EQ(t.AppendBlankRecord(r), kOk);
        for (int f = 0; f < kAddressFieldCount; ++f)
            r.SetField(f, k == 0 ? "field " + std::to_string(f) + (f == kFieldNote ? "\r\n\xE9" : "") : "");
        for (int n = 1; n <= kPhoneCount; ++n) r.SetPhoneLabelId(n, k == 0 ? n + 2 : 15);
        r.SetShownPhone(k == 0 ? 5 : 2);
        r.SetRecordId(k == 0 ? 5001 : 0xFFFFFFFFu);
        r.SetCategoryId(k);
        r.SetPrivate(k == 0);
        ASSERT_EQ(r.SetStatus(k == 0 ? 3 : 8), kOk);
    }
}

// Every value of a table read back through the public calls, one line each,
// in the order the documented layout stores them.
std::string Describe(CBaseTable& t) {
    std::ostringstream out;
    out << "kind " << t.GetRuntimeClassName() << "\n";
    // Numbers print as unsigned 32-bit because the Python script reads them with I, so -1 prints
    // as 4294967295 on both sides.
    auto num = [&](std::int64_t v) { out << "n " << static_cast<std::uint32_t>(v) << "\n"; };
    auto txt = [&](const std::string& s) { out << "t " << Hex(s) << "\n"; };
    if (auto* e = dynamic_cast<CExpenseTable*>(&t)) {
        // The four custom currencies sit just after the standard ones, at s to s + 3.
        const int s = CExpenseTable::GetStandardCurrencyCount();
        CCurInfo info[4];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e->GetCurrencyInfo(s + i, info[i]), kOk);
        num(e->GetDefaultCurrency());
        num(e->GetDistanceUnit());
        for (int i = 0; i < 4; ++i) num(info[i].GetLocale());
        for (int i = 0; i < 4; ++i) num(e->GetCustomDirtyFlag(i));
        num(e->GetDefaultCategory());
        num(e->GetShowCurrency());
        num(e->GetListBy());
        num(e->GetConvert());
        for (int i = 0; i < 4; ++i) txt(info[i].GetCountryString());
        for (int i = 0; i < 4; ++i) txt(info[i].GetSymbolString());
        std::string c[4], y[4];
        for (int i = 0; i < 4; ++i) e->GetViewerCustomCurrency(i, c[i], y[i]);
        for (int i = 0; i < 4; ++i) txt(c[i]);
        for (int i = 0; i < 4; ++i) txt(y[i]);
        std::string sel, top;
        e->GetDefaultSelection(sel, top);
        txt(sel);
        txt(top);
    } else {
        auto& a = dynamic_cast<CAddressTable&>(t);
        for (int n = 1; n <= 4; ++n) num(a.IsCustomLabelDirty(n));
        for (int n = 1; n <= 5; ++n) num(a.GetDefaultPhoneLabelId(n));
        for (int n = 1; n <= 4; ++n) txt(a.GetCustomLabel(n));
    }
    // The comparison with the Python output passes only if the manager's FindFirst/FindNext order
    // matches the order of the CATS section in the file.
    CCategoryMgr& cats = *t.GetCategoryManager();
    for (CCategory* c = cats.FindFirst(); c; c = cats.FindNext())
        out << "cat " << c->GetIndex() << " " << c->GetId() << " " << c->IsNameDirty() << " " << Hex(c->GetName())
            << "\n";
    auto head = [&](const CBaseRecord& r) {
        // Archived is bit 0 and private is bit 1 of the flags number. The category is printed
        // unsigned, the way the script prints its flags byte and masks the category.
        out << "rec " << r.GetRecordId() << " " << r.GetStatus() << " " << (r.IsArchived() | (r.IsPrivate() << 1))
            << " " << static_cast<std::uint32_t>(r.GetCategoryId()) << "\n";
    };
    if (auto* e = dynamic_cast<CExpenseTable*>(&t)) {
        CExpenseIterator it(*e);
        CExpenseRecord r(*e);
        for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0)) {
            head(r);
            // Four numbers per expense record, in layout order (date, expense type, payment type,
            // currency), then five texts. These match the counts 4 and 5 that Crafted writes.
            for (std::int64_t v : {std::int64_t{r.GetDate()}, std::int64_t{r.GetExpenseType()},
                                   std::int64_t{r.GetPaymentType()}, std::int64_t{r.GetCurrency()}})
                num(v);
            for (const auto& s : {r.GetAmount(), r.GetVendor(), r.GetCity(), r.GetAttendees(), r.GetNote()}) txt(s);
        }
    } else {
        auto& a = dynamic_cast<CAddressTable&>(t);
        CAddressIterator it(a);
        CAddressRecord r(a);
        for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0)) {
            head(r);
            // Five phone label ids, the shown phone, then every field, in the order the address
            // record's numbers and texts are read back by the script.
            for (int n = 1; n <= 5; ++n) num(r.GetPhoneLabelId(n));
            num(r.GetShownPhone());
            for (int f = 0; f < kAddressFieldCount; ++f) txt(r.GetField(f));
        }
    }
    return out.str();
}

// Reads a table file with Python's struct module, following the layout
// written in table_file.h, and prints it as Describe does.
const char* kPythonReader = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    vals = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return vals
def astr():
    (n,) = take('B')
    if n == 0xFF:
        (n,) = take('H')
        if n == 0xFFFF:
            (n,) = take('I')
    global pos
    s = data[pos:pos + n]; pos += n
    assert len(s) == n
    return s
def text():
    global pos
    (n,) = take('I')
    s = data[pos:pos + n]; pos += n
    assert len(s) == n
    return s
def hx(b):
    return 'x' + b.hex()
(kind,) = take('I')
name = astr(); version = astr()
assert version == b'1', version
assert {0x45580100: b'CExpenseTable', 0x41420100: b'CAddressTable'}[kind] == name
assert struct.unpack('<I', data[-4:])[0] == zlib.crc32(data[:-4])
def section(tag):
    global pos
    assert data[pos:pos + 4] == tag, data[pos:pos + 4]
    (n,) = struct.unpack_from('<I', data, pos + 4)
    pos += 8
    return pos + n
print('kind', name.decode())
end = section(b'STAT')
(n,) = take('I')
for v in take('%dI' % n): print('n', v)
(m,) = take('I')
for i in range(m): print('t', hx(text()))
assert pos == end
end = section(b'CATS')
(n,) = take('I')
for i in range(n):
    index, cid, dirty = take('iiB')
    print('cat', index, cid, dirty, hx(text()))
assert pos == end
end = section(b'RECS')
count, nums, texts = take('III')
for i in range(count):
    rid, status, flags, category = take('IBBi')
    print('rec', rid, status, flags, category & 0xFFFFFFFF)
    for v in take('%dI' % nums): print('n', v)
    for k in range(texts): print('t', hx(text()))
assert pos == end and pos == len(data) - 4
)PY";

// Resets the library's test state before and after each test, and gives each test its own scratch
// folder for Path to name files in.
class TableFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
    testing::ScratchDir dir{"rectables"};
};

TEST_F(TableFileTest, SaveThenOpenKeepsEveryFieldOfBothKinds) {
    CExpenseTable e;
    FillExpense(e);
    CAddressTable a;
    FillAddress(a);
    ASSERT_EQ(e.SaveTo(Path("Expense.dat")), kOk);
    ASSERT_EQ(a.SaveTo(Path("Address.dat")), kOk);
    CExpenseTable e2;
    CAddressTable a2;
    ASSERT_EQ(e2.OpenFrom(Path("Expense.dat"), 0), kOk);
    ASSERT_EQ(a2.OpenFrom(Path("Address.dat"), 0), kOk);
    // Describe compares every value the public calls can read, not only the record count.
    EXPECT_EQ(Describe(e2), Describe(e));
    EXPECT_EQ(Describe(a2), Describe(a));
    EXPECT_EQ(e2.GetRecordCount(), 4);
    EXPECT_EQ(a2.GetRecordCount(), 2);
    // Saving or exporting what was read gives the same bytes.
    ASSERT_EQ(e2.SaveTo(Path("again.dat")), kOk);
    EXPECT_EQ(testing::ReadAll(Path("again.dat")), testing::ReadAll(Path("Expense.dat")));
    // why starts as ? so that the check below shows ExportTo clears it on success.
    std::string why = "?";
    ASSERT_EQ(e2.ExportTo(Path("export.exa"), why), kOk);
    EXPECT_EQ(why, "");
    EXPECT_EQ(testing::ReadAll(Path("export.exa")), testing::ReadAll(Path("Expense.dat")));
    // Expense files begin with the archive head.
    const auto bytes = testing::ReadAll(Path("Expense.dat"));
    ASSERT_GE(bytes.size(), 4u);
    // The first four bytes are kExpenseHead, 0x45580100, stored little-endian, as the Python
    // reader's table of kinds gives it.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x58);
    EXPECT_EQ(bytes[3], 0x45);
}

TEST_F(TableFileTest, APythonStructReaderReadsEveryField) {
    CExpenseTable e;
    FillExpense(e);
    CAddressTable a;
    FillAddress(a);
    ASSERT_EQ(e.SaveTo(Path("e.dat")), kOk);
    ASSERT_EQ(a.SaveTo(Path("a.dat")), kOk);
    testing::WriteAll(dir / "reader.py", std::string(kPythonReader));
    for (const auto& [table, file] :
         std::initializer_list<std::pair<CBaseTable*, const char*>>{{&e, "e.dat"}, {&a, "a.dat"}}) {
        std::string out;
        // Both paths are single-quoted for the shell. A nonzero exit means python3 is missing or
        // one of the script's asserts failed.
        const int rc = testing::RunCommand("python3 '" + Path("reader.py") + "' '" + Path(file) + "'", &out);
        ASSERT_EQ(rc, 0) << "python3 is needed for this cross-check\n" << out;
        // The script's output must equal Describe of the in-memory table, so every value is
        // checked against the layout without going through the C++ reader.
        EXPECT_EQ(out, Describe(*table)) << file;
    }
}

TEST_F(TableFileTest, AMissingFileGivesNoSuchFileAndAnEmptyNewTable) {
    CExpenseTable t;
    FillExpense(t);
    // The table was filled first, so this shows that a missing file resets it to a new empty table
    // instead of keeping what it held.
    EXPECT_EQ(t.OpenFrom(Path("none.dat"), 0), kErrNoSuchFile);
    EXPECT_EQ(t.GetRecordCount(), 0);
    EXPECT_EQ(t.GetCategoryManager()->GetCount(), 0);
    // 23 is the default currency of a fresh table; FillExpense had set 37.
    EXPECT_EQ(t.GetDefaultCurrency(), 23);
    EXPECT_EQ(t.OpenFrom(Path("no/such/folder.dat"), 0), kErrNoSuchFile);
    // The file is made at the next save.
    ASSERT_EQ(t.SaveTo(Path("none.dat")), kOk);
    EXPECT_EQ(t.OpenFrom(Path("none.dat"), 0), kOk);
}

// A small file written field by field from the documented layout, with
// switches for the damage cases.
struct Crafted {
    std::string version = "1";
    std::string kindName = "CExpenseTable";
    std::uint32_t kind = kExpenseHead;
    // Fourteen numbers, written as 0 to 13, is the count an expense table expects (13 is refused
    // in the bad-file cases). Number 1 becomes the distance unit.
    std::uint32_t stateNumbers = 14;
    std::uint32_t catCount = 1;
    // The category takes its index from here and its id of 200; with the default index 1, a
    // record's category 1 finds the single category Trip.
    std::int32_t catIndex = 1;
    std::uint8_t catDirty = 0;
    std::uint32_t recCount = 1;
    // Record numbers 1 to 4 become date, expense type, payment type and currency, so the read
    // record has date 1 and currency 4.
    std::uint32_t recNumbers = 4;
    std::uint8_t status = 0;
    std::uint8_t flags = 0;
    // Length of the last text. The bytes written are always the four of note, so a length of 5
    // reaches past the end of the RECS section.
    std::uint32_t noteLength = 4;
    bool extraRecordByte = false;
    bool fixCrc = true;

    // Writes the head (kind, then one-byte lengths for name and version), then the STAT, CATS and
    // RECS sections, each as a four-byte tag, a body length and the body, and last a CRC-32 of
    // every byte before it.
    bytes::Bytes Build() const {
        bytes::Writer w;
        w.LE32(kind);
        w.U8(static_cast<std::uint8_t>(kindName.size()));
        w.Raw(kindName);
        w.U8(static_cast<std::uint8_t>(version.size()));
        w.Raw(version);
        auto section = [&w](std::string_view tag, const bytes::Bytes& body) {
            w.Raw(tag);
            w.LE32(static_cast<std::uint32_t>(body.size()));
            w.Raw(body);
        };
        bytes::Writer st;
        st.LE32(stateNumbers);
        for (std::uint32_t i = 0; i < stateNumbers; ++i) st.LE32(i);
        // Eighteen texts, matching Describe's four country names, four symbols, four viewer names,
        // four viewer symbols, selection and top; all are empty here.
        st.LE32(18);
        for (int i = 0; i < 18; ++i) st.LE32(0);
        section("STAT", st.data());
        bytes::Writer cats;
        cats.LE32(catCount);
        for (std::uint32_t i = 0; i < catCount; ++i) {
            cats.LE32(static_cast<std::uint32_t>(catIndex));
            cats.LE32(200);
            cats.U8(catDirty);
            cats.LE32(4);
            cats.Raw("Trip");
        }
        section("CATS", cats.data());
        bytes::Writer recs;
        recs.LE32(recCount);
        recs.LE32(recNumbers);
        // Five texts per record. Then the one record follows: id 42, status, flags, category 1,
        // its numbers, four empty texts and the note.
        recs.LE32(5);
        recs.LE32(42);
        recs.U8(status);
        recs.U8(flags);
        recs.LE32(1);
        for (std::uint32_t i = 0; i < recNumbers; ++i) recs.LE32(i + 1);
        for (int i = 0; i < 4; ++i) recs.LE32(0);
        recs.LE32(noteLength);
        recs.Raw("note");
        if (extraRecordByte) recs.U8(0);
        section("RECS", recs.data());
        // The CRC-32 covers every byte written so far, head and sections, and is appended as four
        // little-endian bytes.
        const auto crc = static_cast<std::uint32_t>(crc32(0, w.data().data(), static_cast<uInt>(w.size())));
        // When fixCrc is false, the lowest bit is flipped so the check value no longer matches.
        w.LE32(fixCrc ? crc : crc ^ 1);
        return w.take();
    }
};

TEST_F(TableFileTest, ACraftedFileOfTheDocumentedLayoutReads) {
    testing::WriteAll(Path("c.dat"), Crafted{}.Build());
    CExpenseTable t;
    ASSERT_EQ(t.OpenFrom(Path("c.dat"), 0), kOk);
    ASSERT_EQ(t.GetRecordCount(), 1);
    EXPECT_EQ(t.GetCategoryManager()->FindIndex(1)->GetName(), "Trip");
    // The distance unit is the second settings number, which Build writes as 1.
    EXPECT_EQ(t.GetDistanceUnit(), 1);
    CExpenseIterator it(t);
    CExpenseRecord r(t);
    ASSERT_EQ(it.FindFirst(r, 0), kOk);
    EXPECT_EQ(r.GetRecordId(), 42u);
    EXPECT_EQ(r.GetDate(), 1u);
    EXPECT_EQ(r.GetCurrency(), 4);
    EXPECT_EQ(r.GetNote(), "note");
    EXPECT_EQ(r.GetCategoryId(), 1);
}

// Each case writes a bad file over bad.dat and opens it into a filled table. It then checks that
// the table was emptied and that neither SaveTo nor ExportTo writes over that path.
TEST_F(TableFileTest, BadFilesGiveTheirCodeAnEmptyTableAndStayByteIdentical) {
    CExpenseTable good;
    FillExpense(good);
    ASSERT_EQ(good.SaveTo(Path("good.dat")), kOk);
    const bytes::Bytes ok = testing::ReadAll(Path("good.dat"));
    CAddressTable addresses;
    FillAddress(addresses);
    ASSERT_EQ(addresses.SaveTo(Path("address.dat")), kOk);

    // cut keeps the first n bytes of a good expense file; flip XORs 0x40 into one byte of it.
    auto cut = [&](std::size_t n) { return bytes::Bytes(ok.begin(), ok.begin() + static_cast<long>(n)); };
    auto flip = [&](std::size_t at) {
        bytes::Bytes b = ok;
        b[at] ^= 0x40;
        return b;
    };
    // crafted starts from the valid Crafted file and applies one change. Each case breaks one
    // rule: 14 settings numbers, no 17th category, one category per index with 16 refused, dirty 0
    // or 1, expense status 4 accepted but 5 refused, a flag value of 4 refused, 4 numbers per
    // record, and counts and lengths that stay inside their section.
    auto crafted = [](auto change) {
        Crafted c;
        change(c);
        return c.Build();
    };
    // The head is 4 kind bytes, a length byte, 13 bytes of CExpenseTable, a length byte and the
    // version 1, so offset 10 falls in the kind name and 20 just after the head. Offset size - 20
    // lands in record bytes, and size - 1 in the check value.
    const struct {
        const char* what;
        bytes::Bytes file;
        int code;
    } cases[] = {
        {"empty", {}, kErrDamaged},
        {"three bytes", cut(3), kErrDamaged},
        {"cut in the kind name", cut(10), kErrDamaged},
        {"cut after the head", cut(20), kErrDamaged},
        {"cut in the records", cut(ok.size() / 2), kErrDamaged},
        {"check value cut", cut(ok.size() - 1), kErrDamaged},
        {"garbled record byte", flip(ok.size() - 20), kErrDamaged},
        {"garbled check value", flip(ok.size() - 1), kErrDamaged},
        {"another kind", testing::ReadAll(Path("address.dat")), kErrDamaged},
        {"kind name of another kind", crafted([](Crafted& c) { c.kindName = "CAddressTable"; }), kErrDamaged},
        {"unknown head value", crafted([](Crafted& c) { c.kind = 0x45580200; }), kErrDamaged},
        {"unknown version", crafted([](Crafted& c) { c.version = "2"; }), kErrUnknownVersion},
        {"unknown version, bad check value", crafted([](Crafted& c) {
             // This case is expected as kErrUnknownVersion even with a wrong check value, so the
             // version is judged before the CRC.
             c.version = "10";
             c.fixCrc = false;
         }),
         kErrUnknownVersion},
        {"bad check value", crafted([](Crafted& c) { c.fixCrc = false; }), kErrDamaged},
        {"settings of another layout", crafted([](Crafted& c) { c.stateNumbers = 13; }), kErrDamaged},
        {"seventeen categories", crafted([](Crafted& c) { c.catCount = 17; }), kErrDamaged},
        {"two categories on one index", crafted([](Crafted& c) { c.catCount = 2; }), kErrDamaged},
        {"category index 16", crafted([](Crafted& c) { c.catIndex = 16; }), kErrDamaged},
        {"name dirty 2", crafted([](Crafted& c) { c.catDirty = 2; }), kErrDamaged},
        {"status 5", crafted([](Crafted& c) { c.status = 5; }), kErrDamaged},
        {"unknown flag", crafted([](Crafted& c) { c.flags = 4; }), kErrDamaged},
        {"record numbers of another layout", crafted([](Crafted& c) { c.recNumbers = 5; }), kErrDamaged},
        {"more records than bytes", crafted([](Crafted& c) { c.recCount = 0x40000000; }), kErrDamaged},
        {"text past its section", crafted([](Crafted& c) { c.noteLength = 5; }), kErrDamaged},
        {"bytes left in a section", crafted([](Crafted& c) { c.extraRecordByte = true; }), kErrDamaged},
    };
    // FillExpense before each open makes a failed open prove that it resets records, categories
    // and settings instead of leaving them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteAll(Path("bad.dat"), c.file);
        CExpenseTable t;
        FillExpense(t);
        EXPECT_EQ(t.OpenFrom(Path("bad.dat"), 0), c.code);
        EXPECT_EQ(t.GetRecordCount(), 0);
        EXPECT_EQ(t.GetCategoryManager()->GetCount(), 0);
        EXPECT_EQ(t.GetDefaultCurrency(), 23);
        // What it holds now is never written over the file it could not read.
        EXPECT_EQ(t.SaveTo(Path("bad.dat")), c.code);
        std::string why;
        EXPECT_EQ(t.ExportTo(Path("bad.dat"), why), c.code);
        // ExportTo fills why with ErrorText of the same code the failed open gave.
        EXPECT_EQ(why, ErrorText(c.code));
        EXPECT_EQ(testing::ReadAll(Path("bad.dat")), c.file);
        // The refusal holds only for the path that failed to open; another path saves.
        EXPECT_EQ(t.SaveTo(Path("other.dat")), kOk);
    }
}

// A failed open refuses saves to its path only until a later open succeeds; once y.dat opens,
// x.dat can be written again.
TEST_F(TableFileTest, AFileReadAfterAFailureMayBeWrittenAgain) {
    testing::WriteAll(Path("x.dat"), std::string("junk"));
    CExpenseTable t;
    ASSERT_EQ(t.OpenFrom(Path("x.dat"), 0), kErrDamaged);
    ASSERT_EQ(t.SaveTo(Path("y.dat")), kOk);
    ASSERT_EQ(t.OpenFrom(Path("y.dat"), 0), kOk);
    EXPECT_EQ(t.SaveTo(Path("x.dat")), kOk);
}

// The record appended after the first save makes any later successful save differ from before,
// which the last check relies on.
TEST_F(TableFileTest, AFailureInsideSaveLeavesTheOldFileByteIdentical) {
    CExpenseTable t;
    FillExpense(t);
    ASSERT_EQ(t.SaveTo(Path("Expense.dat")), kOk);
    const bytes::Bytes before = testing::ReadAll(Path("Expense.dat"));
    CExpenseRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    const struct {
        files::fault::Op op;
        std::uint32_t error;
        int result;
    } faults[] = {
        {files::fault::Op::Create, files::kErrorAccessDenied, kErrAccessDenied},
        {files::fault::Op::Write, files::kErrorDiskFull, kErrWriteFailure},
        {files::fault::Op::Close, files::kErrorWriteFault, kErrWriteFailure},
        {files::fault::Op::Rename, files::kErrorAccessDenied, kErrAccessDenied},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(static_cast<int>(f.op));
        // Fails the first call of one file operation with a system error. Access denied maps to
        // kErrAccessDenied, while a full disk or a write fault maps to kErrWriteFailure.
        FailFileCallForTesting(f.op, 1, f.error);
        EXPECT_EQ(t.SaveTo(Path("Expense.dat")), f.result);
        ResetFileFaultsForTesting();
        EXPECT_EQ(testing::ReadAll(Path("Expense.dat")), before);
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    // A table-level fault fails the next SaveTo without touching the file; the save after it
    // succeeds.
    FailNextCallForTesting(FaultOp::SaveTo, kErrWriteFailure);
    EXPECT_EQ(t.SaveTo(Path("Expense.dat")), kErrWriteFailure);
    EXPECT_EQ(testing::ReadAll(Path("Expense.dat")), before);
    EXPECT_EQ(t.SaveTo(Path("Expense.dat")), kOk);
    EXPECT_NE(testing::ReadAll(Path("Expense.dat")), before);
}

TEST_F(TableFileTest, AnInjectedOpenFailureLeavesAnEmptyTable) {
    CExpenseTable t;
    FillExpense(t);
    ASSERT_EQ(t.SaveTo(Path("e.dat")), kOk);
    FailNextCallForTesting(FaultOp::OpenFrom, kErrReadFailure);
    EXPECT_EQ(t.OpenFrom(Path("e.dat"), 0), kErrReadFailure);
    EXPECT_EQ(t.GetRecordCount(), 0);
    EXPECT_EQ(t.OpenFrom(Path("e.dat"), 0), kOk);
    EXPECT_EQ(t.GetRecordCount(), 4);
    EXPECT_EQ(t.OpenFrom(Path("e.dat"), 1), kErrBadArgument);
    EXPECT_EQ(t.GetRecordCount(), 4);  // refused before anything changed
}

TEST_F(TableFileTest, AFileHeldByAnotherHandleIsInUse) {
    CExpenseTable t;
    FillExpense(t);
    ASSERT_EQ(t.SaveTo(Path("e.dat")), kOk);
    const bytes::Bytes before = testing::ReadAll(Path("e.dat"));
    {
        // A reader that denies writers: reading goes on, saving is refused.
        files::File held =
            files::File::Open(Path("e.dat"), files::kRead, files::kShareRead, files::Disposition::OpenExisting);
        ASSERT_TRUE(held);
        CExpenseTable reader;
        EXPECT_EQ(reader.OpenFrom(Path("e.dat"), 0), kOk);
        EXPECT_EQ(t.SaveTo(Path("e.dat")), kErrFileInUse);
        std::string why;
        EXPECT_EQ(t.ExportTo(Path("e.dat"), why), kErrFileInUse);
        EXPECT_EQ(why, "The file is in use by another program.");
    }
    {
        // A writer: even reading is refused.
        files::File held =
            files::File::Open(Path("e.dat"), files::kReadWrite, files::kShareRead, files::Disposition::OpenExisting);
        ASSERT_TRUE(held);
        CExpenseTable reader;
        EXPECT_EQ(reader.OpenFrom(Path("e.dat"), 0), kErrFileInUse);
        EXPECT_EQ(reader.GetRecordCount(), 0);
    }
    // Both holders are closed at the end of their blocks; after that the file is unchanged and can
    // be saved again.
    EXPECT_EQ(testing::ReadAll(Path("e.dat")), before);
    EXPECT_EQ(t.SaveTo(Path("e.dat")), kOk);
}

// A failure of the file system is named after the table's own text; a
// file the table could not read, or that has its own code, is not.
TEST_F(TableFileTest, AFailureOfTheFileSystemNamesItsReason) {
    // Sets up one case of each failure: a link into a missing folder, two links pointing at each
    // other, a junk file and a read-only file.
    ASSERT_EQ(::symlink("gone/e.dat", Path("dangling.dat").c_str()), 0);
    ASSERT_EQ(::symlink("loop2.dat", Path("loop1.dat").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.dat", Path("loop2.dat").c_str()), 0);
    testing::WriteAll(Path("bad.dat"), std::string("junk"));
    CExpenseTable fill;
    FillExpense(fill);
    ASSERT_EQ(fill.SaveTo(Path("ro.dat")), kOk);
    ASSERT_TRUE(files::SetAttributes(Path("ro.dat"), files::kAttrReadOnly));
    // File-layer texts for a missing path and for a name that cannot be resolved; they are
    // appended after the table's own text with a space.
    const std::string missing = files::ErrorText(files::kErrorPathNotFound);
    const std::string loop = files::ErrorText(files::kErrorCantResolveFilename);
    struct Case {
        const char* file;
        bool save;  // else open
        int code;
        std::string text;
    } cases[] = {
        {"dangling.dat", true, kErrWriteFailure, ErrorText(kErrWriteFailure) + " " + missing},
        // Read through a dangling link, the file is simply not there.
        {"dangling.dat", false, kErrNoSuchFile, ErrorText(kErrNoSuchFile)},
        {"loop1.dat", true, kErrWriteFailure, ErrorText(kErrWriteFailure) + " " + loop},
        {"loop1.dat", false, kErrReadFailure, ErrorText(kErrReadFailure) + " " + loop},
        {"none/e.dat", false, kErrNoSuchFile, ErrorText(kErrNoSuchFile) + " " + missing},
        {"absent.dat", false, kErrNoSuchFile, ErrorText(kErrNoSuchFile)},
        {"ro.dat", true, kErrAccessDenied, "Access is denied."},
        {"bad.dat", false, kErrDamaged, ErrorText(kErrDamaged)},
    };
    // Each case fills a fresh table, saves or opens once, and compares the code and FailureText.
    // An opened dangling link, a plain missing file and a damaged file carry no file-system
    // reason, and the read-only file gives only the file layer's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.save ? " saved" : " opened"));
        CExpenseTable t;
        FillExpense(t);
        const int st = c.save ? t.SaveTo(Path(c.file)) : t.OpenFrom(Path(c.file), 0);
        EXPECT_EQ(st, c.code);
        EXPECT_EQ(t.FailureText(st), c.text);
        // Writing it back after a failed read gives the read's reason.
        if (!c.save && st != kErrNoSuchFile) {
            std::string why;
            EXPECT_EQ(t.ExportTo(Path(c.file), why), c.code);
            EXPECT_EQ(why, c.text);
        }
        EXPECT_EQ(t.SaveTo(Path("fine.dat")), kOk);
        EXPECT_EQ(t.FailureText(kOk), "");
    }
    // The failed saves left the dangling link as a link and did not create the folder it points
    // into.
    EXPECT_TRUE(files::IsSymbolicLink(Path("dangling.dat")));
    EXPECT_FALSE(files::Exists(Path("gone")));
}

// Seeking one byte past kMaxTableFileBytes and setting the end makes a file just over the limit
// without writing data; OpenFrom and SaveTo then both refuse it with kErrTooLarge.
TEST_F(TableFileTest, FilesPastTheLimitAreRefused) {
    {
        files::File big =
            files::File::Open(Path("big.dat"), files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
        ASSERT_TRUE(big);
        ASSERT_EQ(big.Seek(static_cast<std::int64_t>(kMaxTableFileBytes) + 1, files::Origin::Begin),
                  static_cast<std::int64_t>(kMaxTableFileBytes) + 1);
        ASSERT_TRUE(big.SetEndOfFile());
    }
    CExpenseTable t;
    EXPECT_EQ(t.OpenFrom(Path("big.dat"), 0), kErrTooLarge);
    EXPECT_EQ(t.SaveTo(Path("big.dat")), kErrTooLarge);
}

TEST_F(TableFileTest, PathsAreSystemTexts) {
    fs::create_directory(dir.path() / "sub");
    CExpenseTable t;
    FillExpense(t);
    // "\" joins folders and the name's bytes are Windows-1252.
    const std::string path = dir.str() + "\\sub\\Caf\xE9.EXA";
    ASSERT_EQ(t.SaveTo(path), kOk);
    // On disk the name holds the UTF-8 form, C3 A9, of that é.
    EXPECT_TRUE(fs::exists(dir.path() / "sub" / "Caf\xC3\xA9.EXA"));
    CExpenseTable back;
    EXPECT_EQ(back.OpenFrom(path, 0), kOk);
    EXPECT_EQ(back.GetRecordCount(), 4);
    // The call log keeps the path as given, not as converted, along with OpenFrom's second
    // argument.
    const auto log = CallLogForTesting();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "SaveTo " + path);
    EXPECT_EQ(log.back(), "OpenFrom " + path + " 0");
}

// A head is four kind bytes, then two texts, each with a one-byte length that 0xFF extends to 16
// bits and 0xFFFF to 32 bits. Here the texts are 2 then ab, then 0xFF, 0x0003, xyz, so the size is
// 4 + 3 + 6 = 13 and the trailing 9 9 are not read.
TEST(TableHead, ReadsTheKindAndTwoTextsAndRefusesTextsPastTheEnd) {
    bytes::Bytes head = {0x00, 0x01, 0x58, 0x45, 2, 'a', 'b', 0xFF, 0x03, 0x00, 'x', 'y', 'z', 9, 9};
    TableHead h;
    ASSERT_EQ(ReadTableHead(head, &h), kOk);
    EXPECT_EQ(h.kind, kExpenseHead);
    EXPECT_EQ(h.kindName, "ab");
    EXPECT_EQ(h.version, "xyz");
    EXPECT_EQ(h.size, 13u);
    const bytes::Bytes bad[] = {
        {0x00, 0x01, 0x58},                                               // cut in the kind
        {0x00, 0x01, 0x58, 0x45, 3, 'a', 'b'},                            // first text past the end
        {0x00, 0x01, 0x58, 0x45, 0, 0xFF, 0x10, 0x00, 'a'},               // second text past the end
        {0x00, 0x01, 0x58, 0x45, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // 32-bit length past the end
        {0x00, 0x01, 0x58, 0x45, 0xFF, 0xFE, 0xFF, 0, 0},                 // the wide-string marker
        {0x00, 0x02, 0x58, 0x45, 0, 0},                                   // a kind of nobody's
    };
    for (const auto& b : bad) EXPECT_EQ(ReadTableHead(b, &h), kErrDamaged);
}

}  // namespace
}  // namespace orvo::rectables
