// Item content requests on a real post office: file export and import of
// every kind, the EBCDIC document conversion (its table pinned against
// glibc's IBM500), the bitmap picture file of every part order against
// golden bytes, three-part records to files and memory, the part stream's
// Create table, and the refusals (missing parts, full disks, long names).
#include "postoffice/objects/item_files.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "postoffice/objects/content_test_support.h"
#include "postoffice/objects/item_stream.h"

namespace orvo::postoffice::item_files_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Narrows each int to a byte so that byte lists can be written as int literals, including
// expressions such as n >> 8 in Record.
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (const int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Joins the pieces in the order given; an empty list gives empty bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A record: its big-endian length (head included), class and type.
Bytes Record(std::uint8_t cls, std::uint8_t type, const Bytes& body) {
    // The length counts the 4-byte head as well. For example, a 6-byte body gives 10, so the head
    // starts 00 0A before the class and type bytes.
    const auto n = static_cast<std::uint16_t>(body.size() + 4);
    return Cat({B({n >> 8, n & 0xFF, cls, type}), body});
}
// Records of class E8 and type 07 are the ones the conversion turns into text; the cases below
// show other class or type pairs being skipped.
Bytes Text(const Bytes& body) { return Record(0xE8, 0x07, body); }
// The conversion stops at this E1 06 record. The case "the end record's length is not used" shows
// that its two length bytes do not matter.
const Bytes kEnd = B({0x00, 0x04, 0xE1, 0x06});
const Bytes kSignature = B({0x00, 0x05, 0xE1, 0x03, 0x00});
// A part in the form the export converts: the five signature bytes, then the records.
Bytes Document(std::initializer_list<Bytes> records) { return Cat({kSignature, Cat(records)}); }

// The conversion over bytes in memory (already past the signature).
class MemoryIo : public CDocumentIo {
public:
    // failReadAt is the input offset at which Next fails, and failWriteAfter is the output size
    // that no write may push past. The SIZE_MAX defaults turn both faults off.
    explicit MemoryIo(Bytes in, std::size_t failReadAt = SIZE_MAX, std::size_t failWriteAfter = SIZE_MAX)
        : in_(std::move(in)), failReadAt_(failReadAt), failWriteAfter_(failWriteAfter) {}
    // The failure check comes before the end check, so a failReadAt equal to the input length
    // gives -1 instead of 0.
    int Next(std::uint8_t* b) override {
        if (at_ == failReadAt_) return -1;
        if (at_ >= in_.size()) return 0;
        *b = in_[at_++];
        return 1;
    }
    // Records every requested size, even for a write that then fails. A failing write appends
    // nothing. With failWriteAfter 600, the 512-byte piece fits, but the next 188 bytes would make
    // 700, so that write fails.
    bool Write(const std::uint8_t* data, std::size_t n) override {
        writes.push_back(n);
        if (out.size() + n > failWriteAfter_) return false;
        out.insert(out.end(), data, data + n);
        return true;
    }
    Bytes out;
    std::vector<std::size_t> writes;
    // Counts the bytes Next handed out, which shows where the conversion stopped reading.
    std::size_t Read() const { return at_; }

private:
    Bytes in_;
    std::size_t at_ = 0;
    std::size_t failReadAt_, failWriteAfter_;
};

// Checks each EBCDIC byte 0x40 to 0xFF, which is kEbcdicText's index plus 0x40 over its 192
// entries, against a one-byte conversion through iconv.
TEST(EbcdicTextTest, AgreesWithIbm500ReducedToPrintableAsciiBesidesTheExceptionRows) {
    // Converts from IBM500 to ISO-8859-1. iconv_open returns (iconv_t)-1 when that converter is
    // unavailable, and the assertion then stops the test.
    iconv_t cd = iconv_open("ISO-8859-1", "IBM500");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc's IBM500 converter is not installed";
    const std::pair<int, int> exceptions[] = {{0x41, 0x20}, {0x6A, 0x7C}, {0x9A, 0xCD}, {0x9B, 0xE1}, {0x9C, 0xCC},
                                              {0x9D, 0x26}, {0x9E, 0x26}, {0x9F, 0x26}, {0xAD, 0x26}, {0xAE, 0x26},
                                              {0xAF, 0x26}, {0xBB, 0x2E}, {0xBE, 0x5E}};
    for (int e = 0x40; e <= 0xFF; ++e) {
        // One input byte and one output byte. iconv moves both pointers forward and counts the
        // lengths down.
        char in = static_cast<char>(e), out = 0;
        char* ip = &in;
        char* op = &out;
        std::size_t il = 1, ol = 1;
        // (size_t)-1 means the byte could not be converted; every byte in the range must convert.
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << e;
        const auto latin = static_cast<std::uint8_t>(out);
        // Keeps only printable ASCII from 0x20 to 0x7E and turns anything else into 0x2E.
        int want = latin >= 0x20 && latin <= 0x7E ? latin : 0x2E;
        // The listed rows override the reduced IBM500 value. Each source byte appears only once,
        // so their order does not matter.
        for (const auto& [from, to] : exceptions)
            if (from == e) want = to;
        EXPECT_EQ(kEbcdicText[e - 0x40], want) << std::hex << e;
    }
    iconv_close(cd);
}

// Each case converts its record bytes, which start after the signature, with no faults injected.
// The status must be 0 and the output must match exactly; in "hello", for instance, the trailing
// 0x15 comes out as CR LF.
TEST(ConvertDocumentTest, TranslatesTextRecordsAndSkipsTheRest) {
    const struct {
        const char* what;
        Bytes records;
        Bytes text;
    } cases[] = {
        {"hello", Cat({Text(B({0xC8, 0x85, 0x93, 0x93, 0x96, 0x15})), kEnd}), Str("Hello\r\n")},
        {"control sequence of six", Cat({Text(B({0x2B, 0xD2, 0x04, 0x01, 0x02, 0x03, 0xC1})), kEnd}), Str("A")},
        {"3A then a letter", Cat({Text(B({0x3A, 0xC1})), kEnd}), B({0x0C, 0x0D, 0x0A, 0x41})},
        {"3A absorbs a form feed", Cat({Text(B({0x3A, 0x0C})), kEnd}), B({0x0C, 0x0D, 0x0A})},
        {"3A then a line end", Cat({Text(B({0x3A, 0x15})), kEnd}), B({0x0C, 0x0D, 0x0A, 0x0D, 0x0A})},
        {"controls", Cat({Text(B({0x05, 0x39, 0x06, 0x0D, 0x15, 0x33, 0x0C, 0x00, 0x3F, 0x2A})), kEnd}),
         B({0x09, 0x09, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0C, 0x0D, 0x0A})},
        {"count 1 drops two", Cat({Text(B({0x2B, 0xD2, 0x01, 0xC1})), kEnd}), Str("A")},
        {"count 0 drops 257, cut at the record",
         Cat({Text(Cat({B({0x2B, 0xD2, 0x00}), Bytes(10, 0xC1)})), Text(B({0xC2})), kEnd}), Str("B")},
        {"a sequence cut after its first byte", Cat({Text(B({0xC1, 0x2B, 0xD2})), Text(B({0xC2})), kEnd}), Str("AB")},
        {"a lone 2B at the record's end", Cat({Text(B({0xC1, 0x2B})), Text(B({0xC3})), kEnd}), Str("AC")},
        {"other records skipped",
         Cat({Record(0xE8, 0x08, B({0xC1, 0xC1})), Text(B({0xC2})), Record(0x00, 0x07, {}), kEnd}), Str("B")},
        {"nothing after the end record", Cat({Text(B({0xC1})), kEnd, Text(B({0xC2}))}), Str("A")},
        {"the end record's length is not used", Cat({Text(B({0xC1})), B({0x00, 0x00, 0xE1, 0x06})}), Str("A")},
        {"no end record", Text(B({0xC1, 0xC2})), Str("AB")},
        {"a cut last record", Cat({Text(B({0xC1})), B({0x00, 0x09, 0xE8, 0x07, 0xC2, 0xC3})}), Str("ABC")},
        {"a cut head", Cat({Text(B({0xC1})), B({0x00, 0x09})}), Str("A")},
        {"3A at a record's end leaves the next head alone", Cat({Text(B({0x3A})), Text(B({0x0C, 0xC1})), kEnd}),
         B({0x0C, 0x0D, 0x0A, 0x0C, 0x0D, 0x0A, 0x41})},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        // A fresh MemoryIo for each case, so no output or read position carries over between
        // cases.
        MemoryIo io(c.records);
        EXPECT_EQ(ConvertDocument(io), 0) << c.what;
        EXPECT_EQ(io.out, c.text) << c.what;
    }
    // Lengths 0 to 3 end the conversion: nothing after them is read.
    for (int length = 0; length < 4; ++length) {
        // The bad record's length byte runs from 0 to 3. The C2 C3 bytes after it and the later C4
        // record must never show up in the output.
        MemoryIo io(Cat({Text(B({0xC1})), B({0, length, 0xE8, 0x07, 0xC2, 0xC3}), Text(B({0xC4})), kEnd}));
        EXPECT_EQ(ConvertDocument(io), 0) << length;
        EXPECT_EQ(io.out, Str("A")) << length;
        // 9 bytes means the 5 bytes of Text({C1}) plus the 4-byte head of the short record. The
        // conversion stops right after reading that head.
        EXPECT_EQ(io.Read(), 9u) << length;
    }
}

TEST(ConvertDocumentTest, WritesWhole512BytePiecesAndReportsFailedReadsAndWrites) {
    // 700 letters: one full piece, then the rest at the end record.
    Bytes letters(700, 0xC1);
    {
        // 700 translated letters: the first 512 go out when the buffer fills, and the other 188 at
        // the end record, which gives the two writes checked below.
        MemoryIo io(Cat({Text(letters), kEnd}));
        EXPECT_EQ(ConvertDocument(io), 0);
        EXPECT_EQ(io.out, Bytes(700, 'A'));
        EXPECT_EQ(io.writes, (std::vector<std::size_t>{512, 188}));
    }
    {
        // The read fails at input offset 100, inside the first record, before any piece has been
        // written.
        MemoryIo io(Cat({Text(letters), kEnd}), 100);
        EXPECT_EQ(ConvertDocument(io), -1);
    }
    {
        // The 512-byte piece fits under 600, but adding the 188 would make 700, so the second
        // write fails.
        MemoryIo io(Cat({Text(letters), kEnd}), SIZE_MAX, 600);
        EXPECT_EQ(ConvertDocument(io), -1);
    }
    {
        // Also the last piece's write, at the end record and at the part's end.
        MemoryIo io(Cat({Text(letters)}), SIZE_MAX, 600);
        // There is no end record here, so the last 188 bytes are written when Next reports the
        // part's end, and that write still fails.
        EXPECT_EQ(ConvertDocument(io), -1);
    }
}

// ---- through the post office ---------------------------------------------------------

struct PartSpec {
    // number may be -1 and is stored as its 16-bit pattern. type and value go into the entry's
    // kPartItemType and kPartValue fields, and content is written in 512-byte blocks.
    std::int16_t number;
    std::uint16_t type, value;
    Bytes content;
    // Bitmap parts in the tests set this to false and are written plainly.
    bool scrambled = true;
};

// Runs on top of ContentTest's post office. host_ is a folder under its temporary folder that
// holds the files on the host side.
class ItemFilesTest : public testsupport::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // When ContentTest::SetUp skipped the test, nothing more is set up.
        if (IsSkipped()) return;
        host_ = tmp_ + "/h/";
        std::filesystem::create_directory(host_);
        // The 12 characters leave room for the short names made under host_ within the
        // 80-character limit. The skip also keeps 80 - host_.size() non-negative for the long-name
        // test.
        if (host_.size() + 12 > 80) GTEST_SKIP() << "the test's folder is too deep for 80-character names";
    }
    std::string Host(const std::string& name) const { return host_ + name; }
    static Bytes ReadFile(const std::string& path) {
        Bytes out;
        // An unreadable or missing file reads back as DE AD, so a file that was never written can
        // never equal an expected empty output.
        return files::ReadWholeFile(path, &out) ? out : Bytes{0xDE, 0xAD};
    }
    static void WriteFile(const std::string& path, const Bytes& data) {
        ASSERT_TRUE(files::WriteWholeFile(path, data));
    }
    // The host folder's file names.
    std::vector<std::string> HostFiles() const {
        // The names are sorted so that the comparisons do not depend on the directory's iteration
        // order.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(host_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // A new item with the parts given, in order; its position.
    static std::int32_t Item(CObjectList& message, const std::vector<PartSpec>& parts) {
        // The item is added through a CItemList on the message. The count after Add is used as its
        // position, and SetPosition makes it current, so each CItemStore below works on this item.
        CItemList items(&message);
        CRefString name("item");
        EXPECT_EQ(items.Add(nullptr, 0, &name), 0);
        const std::int32_t at = items.Count();
        items.SetPosition(at);
        for (const PartSpec& p : parts) {
            // A new store for each part: Add creates the entry, and its fields are then written
            // little-endian, with -1 becoming FFFF as a part number.
            CItemStore store(&items);
            EXPECT_EQ(store.Add(nullptr, p.number, nullptr), 0);
            const std::span<std::uint8_t> e(store.CurrentEntry(), kPartEntryDataSize);
            bytes::PutLE16(e, kPartItemType, p.type);
            bytes::PutLE16(e, kPartValue, p.value);
            bytes::PutLE16(e, kPartNumber, static_cast<std::uint16_t>(p.number));
            // Writes in blocks of 512 bytes. For example, 1300 bytes are written as 512, 512 and
            // 276, and each write must report its full count.
            for (std::size_t i = 0; i < p.content.size(); i += 512) {
                const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(512, p.content.size() - i));
                EXPECT_EQ(store.WriteContent(n, p.content.data() + i, p.scrambled), n);
            }
            (void)store.CloseContent();
        }
        // The position is returned so that Get, Set and Content can make this item current again
        // on a new list.
        return at;
    }
    // A part's content read back through the part stream.
    static Bytes Content(CObjectList& message, std::int32_t item, std::int32_t part) {
        CItemList items(&message);
        items.SetPosition(item);
        // The buffer is sized from PartSize through a temporary part stream, so ReadPartToMemory
        // must fill it exactly and return 0. Part 8 reads part 0.
        Bytes out(CAttrValueStream(&items).PartSize(part));
        EXPECT_EQ(ReadPartToMemory(&items, part, out.data()), 0);
        return out;
    }
    static std::int16_t Get(CObjectList& message, std::int32_t item, std::uint32_t id, void* buffer) {
        // Get and Set each make a new list on the message, positioned on the item, so the
        // attribute calls treat it as the current item.
        CItemList items(&message);
        items.SetPosition(item);
        return MeGetAttribute(&items, id, buffer);
    }
    static std::int16_t Set(CObjectList& message, std::int32_t item, std::uint32_t id, const void* buffer) {
        CItemList items(&message);
        items.SetPosition(item);
        return MeSetAttribute(&items, id, buffer);
    }

    std::string host_;
};

TEST_F(ItemFilesTest, FileItemsExportConvertedWithRequest8AndUnchangedWith10) {
    CComposeRecord m(session_.get());
    const Bytes doc = Document({Text(B({0xC8, 0x85, 0x93, 0x93, 0x96, 0x15})), kEnd});
    const Bytes plain = Str("not a document\n");
    const std::int32_t docItem = Item(m, {{0, 3, 1, doc}});
    const std::int32_t plainItem = Item(m, {{0, 3, 1, plain}});
    const std::string out = Host("out.txt");
    // Request 8 converts the document. Request 10 writes the part byte for byte, request 9
    // converts on a file item, and request 3 writes the part without the signature unchanged.
    EXPECT_EQ(Get(m, docItem, kRequestFile, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), Str("Hello\r\n"));
    EXPECT_EQ(Get(m, docItem, kRequestMemoryRaw, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), doc);
    EXPECT_EQ(Get(m, docItem, kRequestMemory, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), Str("Hello\r\n"));
    EXPECT_EQ(Get(m, plainItem, kRequestThreePart, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), plain);

    // The same from the stored message.
    const testsupport::StoredMessage s = StoreComposed(m);
    // Reopens the stored copy. Its parts must export the same text and bytes as the composed
    // message's parts.
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    EXPECT_EQ(Get(stored, docItem, kRequestFile, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), Str("Hello\r\n"));
    EXPECT_EQ(Get(stored, docItem, kRequestMemoryRaw, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), doc);
    // Five exports replaced the same file, and no temporary file was left behind.
    EXPECT_EQ(HostFiles(), std::vector<std::string>{"out.txt"});
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, TheFormFeedLookAheadCrossesTheReadBlock) {
    // 0x3A is the part's byte 511 (the first block's last), 0x0C its 512th.
    Bytes body(511 - 9, 0xC1);
    // The body starts with 511 - 9 = 502 letters, because the 5 signature bytes and the 4-byte
    // record head come before it. The 3A therefore lands at offset 511.
    body.push_back(0x3A);
    body.push_back(0x0C);
    body.push_back(0xC2);
    const Bytes doc = Document({Text(body), kEnd});
    ASSERT_EQ(doc[511], 0x3A);
    ASSERT_EQ(doc[512], 0x0C);
    CComposeRecord m(session_.get());
    const std::int32_t item = Item(m, {{0, 3, 1, doc}});
    const std::string out = Host("block.txt");
    EXPECT_EQ(Get(m, item, kRequestFile, const_cast<char*>(out.c_str())), 0);
    // As in the "3A absorbs a form feed" case, the 3A shows as 0C 0D 0A and swallows the 0C, even
    // though that 0C sits in the part's second 512-byte block.
    const Bytes want = Cat({Bytes(502, 'A'), B({0x0C, 0x0D, 0x0A, 'B'})});
    EXPECT_EQ(ReadFile(out), want);
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, MalformedDocumentsEndInsideThePart) {
    CComposeRecord m(session_.get());
    // Every export here must return 0. A head with a bad length ends the conversion, and a record
    // claiming more bytes than the part holds is read only up to the part's end. Parts without the
    // full signature are written unchanged.
    const struct {
        const char* what;
        Bytes part;
        Bytes text;
    } cases[] = {
        {"signature only", kSignature, {}},
        {"length 0", Cat({kSignature, B({0, 0, 0xE8, 0x07, 0xC1})}), {}},
        {"length 3", Cat({kSignature, Text(B({0xC1})), B({0, 3, 0xE8, 0x07, 0xC1})}), Str("A")},
        {"a sequence past the part", Cat({kSignature, B({0x00, 0x0A, 0xE8, 0x07, 0xC1, 0x2B, 0x01, 0x09})}), Str("A")},
        {"a record past the part", Cat({kSignature, B({0xFF, 0xFF, 0xE8, 0x07, 0xC1, 0xC2})}), Str("AB")},
        {"a skipped record past the part", Cat({kSignature, B({0xFF, 0xFF, 0x01, 0x07, 0xC1, 0xC2})}), {}},
        {"a short signature", B({0x00, 0x05, 0xE1}), B({0x00, 0x05, 0xE1})},
        {"a signature off by one", B({0x00, 0x05, 0xE1, 0x03, 0x01, 0xC1}), B({0x00, 0x05, 0xE1, 0x03, 0x01, 0xC1})},
    };
    const std::string out = Host("bad.txt");
    for (const auto& c : cases) {
        const std::int32_t item = Item(m, {{0, 3, 1, c.part}});
        EXPECT_EQ(Get(m, item, kRequestFile, const_cast<char*>(out.c_str())), 0) << c.what;
        EXPECT_EQ(ReadFile(out), c.text) << c.what;
    }
    // Random bytes behind the signature, of every length up to 600.
    Bytes noise = kSignature;
    // Deterministic pseudo-random bytes, so any failure can be reproduced.
    for (int i = 0; i < 600; ++i) noise.push_back(static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 3)));
    const std::int32_t item = Item(m, {{0, 3, 1, noise}});
    // Only the status is checked: the bytes after the signature are not meant to make readable
    // text.
    EXPECT_EQ(Get(m, item, kRequestFile, const_cast<char*>(out.c_str())), 0);
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, ExportsRefuseFullDisksLongNamesAndMissingPartsLeavingTheFileAlone) {
    CComposeRecord m(session_.get());
    const Bytes doc = Document({Text(Bytes(400, 0x0C)), kEnd});  // 1,200 bytes of text from 413
    // The part is 5 + 404 + 4 = 413 bytes long. Each 0x0C in it becomes three output bytes.
    const std::int32_t docItem = Item(m, {{0, 3, 1, doc}});
    // A bitmap item with a 100-byte data part 4 and no header part, so its file gets the default
    // header.
    const std::int32_t bitmap = Item(m, {{4, 2, 0, Bytes(100, 7), false}});
    const std::int32_t empty = Item(m, {});
    const std::string out = Host("kept.txt");
    const Bytes old = Str("the old file");
    WriteFile(out, old);
    char* name = const_cast<char*>(out.c_str());
    {
        // No room for the part: nothing is made, not even the temporary file.
        files::fault::Scope faults;
        // 412 bytes free, one fewer than the 413-byte part, so both the converting export and the
        // raw export give -3.
        files::fault::DiskFull(static_cast<std::int64_t>(doc.size()) - 1);
        // Taking the Create count before and after shows that none of the refused exports created
        // any file, temporary or not.
        const int opened = files::fault::Count(files::fault::Op::Create);
        EXPECT_EQ(Get(m, docItem, kRequestFile, name), -3);
        EXPECT_EQ(Get(m, docItem, kRequestMemoryRaw, name), -3);
        // The bitmap file would take 8 prefix + 182 header + 100 data = 290 bytes; 289 bytes free
        // is one byte short.
        files::fault::DiskFull(100 + 189);
        EXPECT_EQ(Get(m, bitmap, kRequestFile, name), -3);
        EXPECT_EQ(files::fault::Count(files::fault::Op::Create), opened);
    }
    EXPECT_EQ(ReadFile(out), old);
    {
        // Room for the part, not for its text: -1, the old file as it was.
        files::fault::Scope faults;
        // 423 bytes free is enough for the 413-byte part but not for its 1200 bytes of text. The
        // shortage only shows while writing, so the status is -1 instead of -3.
        files::fault::DiskFull(static_cast<std::int64_t>(doc.size()) + 10);
        EXPECT_EQ(Get(m, docItem, kRequestFile, name), -1);
    }
    {
        files::fault::Scope faults;
        // Every write under host_ fails, both for the raw export and for the bitmap file.
        files::fault::FailOn(files::fault::Op::Write, host_, files::kErrorWriteFault);
        EXPECT_EQ(Get(m, docItem, kRequestMemoryRaw, name), -1);
        EXPECT_EQ(Get(m, bitmap, kRequestFile, name), -1);
    }
    EXPECT_EQ(ReadFile(out), old);
    // Besides the old content surviving, there must be no leftover temporary file next to it.
    EXPECT_EQ(HostFiles(), std::vector<std::string>{"kept.txt"});

    // 80 characters are taken, 81 are not.
    std::string longName = host_ + std::string(80 - host_.size(), 'n');
    // A name of exactly 80 characters is exported; one character more is refused with -1, and the
    // file never appears.
    ASSERT_EQ(longName.size(), 80u);
    EXPECT_EQ(Get(m, docItem, kRequestMemoryRaw, longName.data()), 0);
    EXPECT_EQ(ReadFile(longName), doc);
    longName += "n";
    EXPECT_EQ(Get(m, docItem, kRequestMemoryRaw, longName.data()), -1);
    EXPECT_EQ(Get(m, bitmap, kRequestFile, longName.data()), -1);
    EXPECT_FALSE(files::FileExists(longName));
    // A folder that is not there: -1, not a question of space.
    const std::string nowhere = Host("none/out");
    // A missing folder is a plain failure, not a question of free space.
    EXPECT_EQ(Get(m, docItem, kRequestFile, const_cast<char*>(nowhere.c_str())), -1);
    EXPECT_EQ(Get(m, bitmap, kRequestFile, const_cast<char*>(nowhere.c_str())), -1);

    // An item without parts: its type is none of the four.
    EXPECT_EQ(Get(m, empty, kRequestFile, name), -40);
    {
        CItemList items(&m);
        items.SetPosition(empty);
        CAttrValueStream inner(&items);
        CFileItemStream file(&inner);
        std::uint16_t v = 0;
        // On the missing part 0, kinds 8 and 0x20 and a Put of 0x40 give -16. Kind 10 is
        // export-only, so Put gives -1, and 3 is not a kind at all.
        EXPECT_EQ(file.Get(8, 0, name), -16);
        EXPECT_EQ(file.Get(0x20, 0, &v), -16);
        EXPECT_EQ(file.Put(0x40, 0, &v), -16);
        EXPECT_EQ(file.Put(10, 0, name), -1);
        EXPECT_EQ(file.Get(3, 0, name), -1);
        CBitmapByteStream bitmapStream(&items);
        // There is no data part, so kind 4 gives -16. Any other operation, and every Put, gives
        // -1.
        EXPECT_EQ(bitmapStream.Get(4, 0, name), -16);
        EXPECT_EQ(bitmapStream.Get(3, 0, name), -1);
        EXPECT_EQ(bitmapStream.Put(4, 0, name), -1);
    }
    EXPECT_EQ(ReadFile(out), old);
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, ImportsMakeTheKindsPartsAndRefuseWhatTheyCannotTakeWhole) {
    CComposeRecord m(session_.get());
    const Bytes content = testing::PatternBytes(1300, 3);
    const std::string in = Host("in.bin"), zero = Host("zero.bin"), out = Host("out.bin");
    WriteFile(in, content);
    WriteFile(zero, {});

    const std::int32_t file = Item(m, {});
    // Request 8 imports into a file item: a single part 0 holding the file's 1300 bytes, which
    // then export unchanged through request 10.
    EXPECT_EQ(Set(m, file, kRequestFile, in.c_str()), 0);
    EXPECT_EQ(Parts(m, file), (std::vector<Part>{{0, 3, 1, 1300}}));
    // Part 8 reads the same part 0 through the part stream.
    EXPECT_EQ(Content(m, file, 8), content);
    EXPECT_EQ(Get(m, file, kRequestMemoryRaw, const_cast<char*>(out.c_str())), 0);
    EXPECT_EQ(ReadFile(out), content);

    // Kind 2 makes a three-part item's part 0, its empty part 1 first.
    const std::int32_t three = Item(m, {});
    // An empty file still makes part 0, after an empty part 1 that is created first.
    EXPECT_EQ(Set(m, three, kRequestImportRaw, zero.c_str()), 0);
    EXPECT_EQ(Parts(m, three), (std::vector<Part>{{1, 1, 0x70, 0}, {0, 1, 1, 0}}));
    EXPECT_EQ(Set(m, three, kRequestImportRaw, in.c_str()), 0);
    EXPECT_EQ(Parts(m, three), (std::vector<Part>{{1, 1, 0x70, 0}, {0, 1, 1, 1300}}));

    // An item left with its part 0 alone: that part 0 is emptied and filled,
    // with the missing part 1 beside it, never a second part 0.
    const std::int32_t alone = Item(m, {{0, 1, 1, B({1, 2, 3})}});
    // The existing part 0 is refilled with the 1300 bytes, and the missing part 1 is added next to
    // it.
    EXPECT_EQ(Set(m, alone, kRequestImportRaw, in.c_str()), 0);
    EXPECT_EQ(Parts(m, alone), (std::vector<Part>{{0, 1, 1, 1300}, {1, 1, 0x70, 0}}));
    EXPECT_EQ(Content(m, alone, 0), content);

    const std::int32_t other = Item(m, {});
    const std::string missing = Host("none.bin");
    // The first 80 characters of this 81-character name are an existing file, so the -1 below
    // comes from the length and not from a missing file.
    const std::string tooLong = host_ + std::string(81 - host_.size(), 'x');
    WriteFile(tooLong.substr(0, 80), content);
    EXPECT_EQ(Set(m, other, kRequestFile, missing.c_str()), -1);
    EXPECT_EQ(Set(m, other, kRequestFile, tooLong.c_str()), -1);
    EXPECT_EQ(Set(m, other, kRequestFile, nullptr), -1);
    {
        // Less room in the temporary folder than the file: nothing is made.
        files::fault::Scope faults;
        // 1299 bytes free is one short of the 1300-byte file.
        files::fault::DiskFull(1299);
        EXPECT_EQ(Set(m, other, kRequestFile, in.c_str()), -3);
    }
    {
        // A spool write that fails: -1.
        files::fault::Scope faults;
        // Fails every write in the spool folder that imports copy through.
        files::fault::FailOn(files::fault::Op::Write, SpoolFolder(), files::kErrorWriteFault);
        EXPECT_EQ(Set(m, other, kRequestFile, in.c_str()), -1);
    }
    // A file larger than a part holds, its size not taken modulo 4 GiB (a
    // sparse 4 GiB + 100): -3 before anything is copied.
    const std::string huge = Host("huge.bin");
    WriteFile(huge, content);
    // Sparse at 2^32 + 100 bytes: taken modulo 2^32, its size would look like 100 bytes.
    std::filesystem::resize_file(huge, (std::uint64_t{1} << 32) + 100);
    EXPECT_EQ(Set(m, other, kRequestFile, huge.c_str()), -3);
    EXPECT_EQ(Parts(m, other).size(), 1u);

    // A stored message takes nothing in.
    const testsupport::StoredMessage s = StoreComposed(m);
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    // The stored copy refuses the import and the value write, and its part 0 keeps the 1300 bytes
    // stored earlier.
    EXPECT_NE(Set(stored, file, kRequestFile, in.c_str()), 0);
    const std::uint16_t v = 5;
    CItemList items(&stored);
    items.SetPosition(file);
    CAttrValueStream inner(&items);
    CFileItemStream fileStream(&inner);
    EXPECT_EQ(fileStream.Put(0x20, 0, &v), -1);
    EXPECT_EQ(Parts(stored, file), (std::vector<Part>{{0, 3, 1, 1300}}));
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, ThreePartRecordsCopyToMemoryAndFilesAndSetValues) {
    CComposeRecord m(session_.get());
    const Bytes p0 = testing::PatternBytes(1500, 1), p1 = testing::PatternBytes(40, 2),
                pm = testing::PatternBytes(700, 4);
    // Part -1 is written plainly. Parts 0 and 1 carry the values 0xBEEF and 0x1234.
    const std::int32_t full = Item(m, {{1, 1, 0x1234, p1}, {0, 1, 0xBEEF, p0}, {-1, 1, 0, pm, false}});
    const std::int32_t noMinus1 = Item(m, {{1, 1, 0x70, p1}, {0, 1, 9, p0}});

    // 99 is a sentinel: each size request must overwrite it.
    std::uint32_t size = 99;
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0x100, 1500}, {0x200, 40}, {0x400, 700}};
    for (const auto& [id, want] : sizes) {
        EXPECT_EQ(Get(m, full, id, &size), 0);
        EXPECT_EQ(size, want) << id;
    }
    // A missing part -1 is sized as 0 with status 0.
    EXPECT_EQ(Get(m, noMinus1, 0x400, &size), 0);
    EXPECT_EQ(size, 0u);

    for (const std::uint32_t request : {kRequestMemory, kRequestMemoryRaw}) {
        // Each buffer sized exactly: anything past the part would show.
        std::vector<Bytes> buffers = {Bytes(1500 + 8, 0xEE), Bytes(40 + 8, 0xEE), Bytes(700 + 8, 0xEE)};
        // The buffers have 8 spare bytes of 0xEE each, which must still be 0xEE after the copy.
        ThreePartRecord r{};
        r.part0 = buffers[0].data();
        r.part1 = buffers[1].data();
        r.partMinus1 = buffers[2].data();
        EXPECT_EQ(Get(m, full, request, &r), 0);
        EXPECT_EQ(Bytes(buffers[0].begin(), buffers[0].begin() + 1500), p0);
        EXPECT_EQ(Bytes(buffers[1].begin(), buffers[1].begin() + 40), p1);
        EXPECT_EQ(Bytes(buffers[2].begin(), buffers[2].begin() + 700), pm);
        for (const Bytes& b : buffers) EXPECT_EQ(Bytes(b.end() - 8, b.end()), Bytes(8, 0xEE));
        EXPECT_EQ(r.value0, 0xBEEF);
        // Only the low byte of part 1's 0x1234 comes back.
        EXPECT_EQ(r.value1, 0x34);
        EXPECT_NE(r.partMinus1, nullptr);

        // Without part -1: the third pointer is nulled, the others filled.
        std::vector<Bytes> again = {Bytes(1500), Bytes(40), Bytes(700, 0xEE)};
        // The part -1 buffer is filled with 0xEE and must stay that way: nothing is copied for the
        // missing part.
        ThreePartRecord q{};
        q.part0 = again[0].data();
        q.part1 = again[1].data();
        q.partMinus1 = again[2].data();
        EXPECT_EQ(Get(m, noMinus1, request, &q), 0);
        EXPECT_EQ(q.partMinus1, nullptr);
        EXPECT_EQ(again[0], p0);
        EXPECT_EQ(again[1], p1);
        EXPECT_EQ(again[2], Bytes(700, 0xEE));
        EXPECT_EQ(q.value0, 9);
        EXPECT_EQ(q.value1, 0x70);
    }

    // Request 3: to files; request 8: part 0 to the file the buffer names.
    const std::string f0 = Host("p0"), f1 = Host("p1"), fm = Host("pm");
    ThreePartRecord files3{};
    files3.part0 = const_cast<char*>(f0.c_str());
    files3.part1 = const_cast<char*>(f1.c_str());
    files3.partMinus1 = const_cast<char*>(fm.c_str());
    // Request 3 writes each part to the file named in its slot.
    EXPECT_EQ(Get(m, full, kRequestThreePart, &files3), 0);
    EXPECT_EQ(ReadFile(f0), p0);
    EXPECT_EQ(ReadFile(f1), p1);
    EXPECT_EQ(ReadFile(fm), pm);
    // Request 8 with a name writes part 0 of a three-part item unconverted, which here replaces
    // the earlier contents of fm.
    EXPECT_EQ(Get(m, noMinus1, kRequestFile, const_cast<char*>(fm.c_str())), 0);
    EXPECT_EQ(ReadFile(fm), p0);

    // Set 3: the named files in, then the values; null names skipped.
    const std::int32_t fresh = Item(m, {});
    ThreePartRecord in{};
    in.part0 = const_cast<char*>(f1.c_str());
    in.partMinus1 = const_cast<char*>(f0.c_str());
    in.value0 = 0x4321;
    in.value1 = 0x99;
    EXPECT_EQ(Set(m, fresh, kRequestThreePart, &in), 0);
    EXPECT_EQ(Parts(m, fresh), (std::vector<Part>{{1, 1, 0x99, 0}, {0, 1, 0x4321, 40}, {-1, 1, 0, 1500}}));
    EXPECT_EQ(Content(m, fresh, 0), p1);
    EXPECT_EQ(Content(m, fresh, -1), p0);
    // Three null names set only the two values.
    ThreePartRecord values{};
    // All three names are null, so the contents stay at 40, 1500 and 700 bytes and only the two
    // values change.
    values.value0 = 7;
    values.value1 = 8;
    EXPECT_EQ(Set(m, full, kRequestThreePart, &values), 0);
    EXPECT_EQ(Parts(m, full), (std::vector<Part>{{1, 1, 8, 40}, {0, 1, 7, 1500}, {-1, 1, 0, 700}}));
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, BitmapPictureFilesForEveryPartOrder) {
    CComposeRecord m(session_.get());
    const Bytes data = testing::PatternBytes(600, 6);
    const Bytes header = testing::PatternBytes(182, 8);
    const Bytes longHeader = testing::PatternBytes(200, 9);
    const Bytes shortHeader = B({1, 2, 3});
    // The 8 bytes (kBitmapPrefixSize) expected at the start of every picture file.
    const Bytes prefix = B({0x00, 0x01, 0x90, 0x81, 0x8E, 0x93, 0xB6, 0x00});
    Bytes defaultHeader(182);
    // The expected default header, built with the number 4 and value 0x0102 that the data-only
    // cases' part carries.
    BuildDefaultPictureHeader(4, 0x0102, defaultHeader.data());
    Bytes padded = shortHeader;
    // A header shorter than 182 bytes is expected to be zero-padded to the full header size.
    padded.resize(182, 0);
    const struct {
        const char* what;
        std::vector<PartSpec> parts;
        Bytes file;
    } cases[] = {
        {"header first", {{-1, 2, 0, header, false}, {4, 2, 0x0102, data, false}}, Cat({prefix, header, data})},
        {"data first", {{4, 2, 0x0102, data, false}, {-1, 2, 0, header, false}}, Cat({prefix, header, data})},
        {"data alone", {{4, 2, 0x0102, data, false}}, Cat({prefix, defaultHeader, data})},
        {"a long header cut",
         {{-1, 2, 0, longHeader, false}, {4, 2, 0, data, false}},
         Cat({prefix, Bytes(longHeader.begin(), longHeader.begin() + 182), data})},
        {"a short header padded",
         {{-1, 2, 0, shortHeader, false}, {4, 2, 0, data, false}},
         Cat({prefix, padded, data})},
        {"empty data", {{4, 2, 0x0102, {}, false}}, Cat({prefix, defaultHeader})},
    };
    const std::string out = Host("pic.bmp");
    for (const auto& c : cases) {
        const std::int32_t item = Item(m, c.parts);
        EXPECT_EQ(Get(m, item, kRequestFile, const_cast<char*>(out.c_str())), 0) << c.what;
        EXPECT_EQ(ReadFile(out), c.file) << c.what;
    }
    // The golden default header's first bytes, as the file shows them.
    const Bytes golden = B({0x00, 0x01, 0x90, 0x81, 0x8E, 0x93, 0xB6, 0x00, 0x01, 0x00, 0x08, 0x00, 0xBE, 0x00});
    // The file left by the last case, "empty data", which is the prefix plus the default header.
    const Bytes got = ReadFile(out);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 14), golden);
    // A header part alone leaves no data part.
    const std::int32_t headerOnly = Item(m, {{-1, 2, 0, header, false}});
    // Without a data part, the bitmap file request gives -16.
    EXPECT_EQ(Get(m, headerOnly, kRequestMemory, const_cast<char*>(out.c_str())), -16);
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, PcxPicturesGoInWithRequest16AndOutAsPcxFiles) {
    // A one-bit run-length picture 64 pixels wide of 4 lines, every line 8
    // literal bytes below 0xC0 with no two alike, so it codes the same again.
    Bytes pcx(128, 0);
    // A 128-byte header followed by 32 data bytes, which makes the 160-byte part checked after the
    // import.
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 1;
    pcx[8] = 63;
    pcx[10] = 3;
    pcx[65] = 1;
    pcx[66] = 8;
    for (int i = 0; i < 32; ++i) pcx.push_back(static_cast<std::uint8_t>((i * 37 + i / 8) % 0xC0));
    const std::string in = Host("in.pcx"), out = Host("out.pcx");
    WriteFile(in, pcx);
    CComposeRecord m(session_.get());
    const std::int32_t item = Item(m, {});
    EXPECT_EQ(Set(m, item, kRequestPcx, in.c_str()), 0);
    // One part 0 of item type 4 holding all 160 bytes of the file.
    EXPECT_EQ(Parts(m, item), (std::vector<Part>{{0, 4, 0, 160}}));
    for (const std::uint32_t request : {kRequestThreePart, kRequestFile, kRequestMemory, kRequestMemoryRaw}) {
        // Emptying out before each request means a file left by the previous request cannot pass.
        ASSERT_TRUE(files::WriteWholeFile(out, Bytes{}));
        EXPECT_EQ(Get(m, item, request, const_cast<char*>(out.c_str())), 0) << request;
        EXPECT_EQ(ReadFile(out), pcx) << request;
    }
    // Not a one-bit run-length PCX file: -4, no part made.
    const std::int32_t other = Item(m, {});
    WriteFile(in, Bytes(200, 1));
    // Not a PCX file the import accepts: -4, and the item keeps no parts.
    EXPECT_EQ(Set(m, other, kRequestPcx, in.c_str()), -4);
    EXPECT_TRUE(Parts(m, other).empty());
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, ThePartStreamCreatesItsTableAndMovesNothingForBit28) {
    CComposeRecord m(session_.get());
    const struct {
        std::int32_t part;
        std::int16_t status;
        std::vector<Part> parts;
    } cases[] = {
        {8, 0, {{0, 3, 1, 0}}},
        {0, 0, {{1, 1, 0x70, 0}, {0, 0, 1, 0}}},
        {2, 0, {{1, 1, 0x70, 0}, {0, 1, 1, 0}}},
        {1, 0, {{1, 1, 0x70, 0}}},
        {3, 0, {{3, 3, 0, 0}}},
        {-1, 0, {{-1, 1, 0, 0}}},
        {4, -17, {}},
        {0x10000002, -17, {}},
    };
    // A fresh empty item for each row. Close(0) must give 0 even after a refused Create.
    for (const auto& c : cases) {
        const std::int32_t item = Item(m, {});
        CItemList items(&m);
        items.SetPosition(item);
        CAttrValueStream s(&items);
        // The stream reports kAttrValueStreamKind.
        EXPECT_EQ(s.Kind(), 0x200000u);
        EXPECT_EQ(s.Create(c.part), c.status) << c.part;
        EXPECT_EQ(s.Close(0), 0);
        EXPECT_EQ(Parts(m, item), c.parts) << c.part;
    }
    // Part 0 on an item that has its part 1: only part 0 is made.
    const std::int32_t item = Item(m, {{1, 1, 5, B({1, 2})}});
    CItemList items(&m);
    items.SetPosition(item);
    CAttrValueStream s(&items);
    // Part 1 already exists with value 5 and 2 bytes, so Create(0) adds only part 0.
    ASSERT_EQ(s.Create(0), 0);
    const Bytes bytes = B({9, 8, 7});
    // Bit 28 makes Put return the length without writing anything; the Put that follows writes the
    // 3 bytes.
    EXPECT_EQ(s.Put(0x10000002, 3, bytes.data()), 3);  // moves nothing
    EXPECT_EQ(s.Put(0, 3, bytes.data()), 3);
    EXPECT_EQ(s.Close(0), 0);
    // Part 0 holds 3 bytes, one Put's worth, which shows the bit-28 Put added nothing.
    EXPECT_EQ(Parts(m, item), (std::vector<Part>{{1, 1, 5, 2}, {0, 0, 1, 3}}));
    // There is no part 7, so Open gives -16; part 2 is read as part 0.
    EXPECT_EQ(s.Open(0, 7), -16);
    ASSERT_EQ(s.Open(0, 2), 0);
    Bytes back(3, 0xEE);
    // back stays 0xEE because the bit-28 Get copies nothing.
    EXPECT_EQ(s.Get(0x10000002, 3, back.data()), 3);
    EXPECT_EQ(back, Bytes(3, 0xEE));
    EXPECT_EQ(s.Get(0, 3, back.data()), 3);
    EXPECT_EQ(back, bytes);
    // Part 8 sizes part 0's 3 bytes; the missing part -1 sizes as 0.
    EXPECT_EQ(s.PartSize(8), 3u);
    EXPECT_EQ(s.PartSize(-1), 0u);
    (void)m.DiscardParts();
}

TEST_F(ItemFilesTest, OtherIdsGoToTheListAndOtherItemsAnswerMinus40) {
    CComposeRecord m(session_.get());
    const std::int32_t odd = Item(m, {{0, 7, 0, B({1})}});
    const std::string out = Host("x");
    // An item of type 7 is not a content item, so the file request gives -40.
    EXPECT_EQ(Get(m, odd, kRequestFile, const_cast<char*>(out.c_str())), -40);
    CItemList items(&m);
    // After Reset there is no current item.
    items.Reset();
    EXPECT_EQ(MeGetAttribute(&items, kRequestFile, const_cast<char*>(out.c_str())), -40);
    // Without a current item nothing is sized or made: the parts of the
    // message's other items are not the list's.
    std::uint32_t size = 77;
    // size keeps its 77: nothing is written when the request is refused.
    EXPECT_EQ(MeGetAttribute(&items, kRequestSize0, &size), -40);
    EXPECT_EQ(size, 77u);
    const std::string in = Host("in");
    WriteFile(in, B({1, 2, 3}));
    // Both imports are refused, and the odd item's single part stays as it was.
    EXPECT_EQ(MeSetAttribute(&items, kRequestFile, in.c_str()), -40);
    EXPECT_EQ(MeSetAttribute(&items, kRequestPcx, in.c_str()), -40);
    EXPECT_EQ(Parts(m, odd), (std::vector<Part>{{0, 7, 0, 1}}));
    std::uint16_t type = 0;
    items.SetPosition(odd);
    // kItemAttrType goes to the list's own attributes, which report type 7 for the odd item.
    EXPECT_EQ(MeGetAttribute(&items, kItemAttrType, &type), 0);
    EXPECT_EQ(type, 7);
    // An id that neither the content requests nor the list answer gives -40.
    EXPECT_EQ(MeGetAttribute(&items, 0x7777, &type), -40);
    // A set of this id on the list can be read back through the same attribute calls.
    EXPECT_EQ(MeSetAttribute(&items, 0x10000003, "renamed"), 0);
    char name[kAttributeBufferSize] = {};
    EXPECT_EQ(MeGetAttribute(&items, 0x10000003, name), 0);
    EXPECT_STREQ(name, "renamed");
    // A null object gives -40.
    EXPECT_EQ(MeGetAttribute(nullptr, 1, name), -40);
    // None of the refused exports created the file x.
    EXPECT_FALSE(files::FileExists(out));
    (void)m.DiscardParts();
}

}  // namespace
}  // namespace orvo::postoffice::item_files_test
