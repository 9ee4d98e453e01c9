// The content byte stream and the PCX reader on a real post office: pictures
// stored as items of a message being composed (and of a stored one), read
// back as header, lines, pieces and files, and cross-checked against netpbm
// and Pillow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/content_test_support.h"
#include "postoffice/objects/pcx_reader.h"
#include "postoffice/objects/pcx_test_support.h"

namespace orvo::postoffice::pcx_reader_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::DrawPage;
using testsupport::FaxHeader;
using testsupport::PbmRowsAsLines;

// Takes the first run by value and appends the second, so callers build a stored file as a header
// followed by its data without changing either argument.
Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Equal byte runs (or lists of lines), or where they part: the pictures are
// too large to print whole.
template <typename T>
::testing::AssertionResult Same(const std::vector<T>& a, const std::vector<T>& b) {
    // Equal runs pass at once. Otherwise the loop stops at the first index where they differ. When
    // one run is a prefix of the other, that index is the shorter size.
    if (a == b) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                         << i;
}

// The fixture reaches `path_` (the scratch folder every file here is written to and read from) and
// `session_` through its base, testsupport::ContentTest.
class PcxReaderTest : public testsupport::ContentTest {
protected:
    std::string Path(const std::string& name) const { return text::JoinPath(path_, name); }
    Bytes Read(const std::string& name) const { return orvo::testing::ReadAll(Path(name)); }
    void Write(const std::string& name, const Bytes& data) const { orvo::testing::WriteAll(Path(name), data); }

    // A new item named `name` on the message holding the file stored as
    // PcxStoreItem stores it (with or without the header check).
    std::int16_t StoreItem(CObjectList& message, const std::string& file, bool check = true) {
        // PcxStoreItem stores into the current item of the list it is given, so the new named item
        // is added first. Its result is handed back unchanged. With `check` false, headers that
        // PcxCheckHeader refuses, such as FaxHeader's Group 3 ones, are still stored.
        CItemList items(&message);
        CRefString name(file.c_str());
        EXPECT_EQ(items.Add(nullptr, 0, &name), 0);
        return PcxStoreItem(&items, Path(file).c_str(), check);
    }
    // A reader over item `item` of the message.
    struct Reader {
        // The position has to be set before the reader is made, because the reader works over the
        // item the list stands on. `items` is declared before `reader`, so it is built first and
        // destroyed last, and it outlives the reader that points at it.
        Reader(CObjectList& message, std::int32_t item) : items(&message) {
            items.SetPosition(item);
            reader = std::make_unique<CPcxReader>(&items);
        }
        CItemList items;
        std::unique_ptr<CPcxReader> reader;
        CPcxReader* operator->() { return reader.get(); }
    };
    // Operation 7 hands the header out once only. A second call, or a reader whose preparing
    // failed, gives an empty result here, and tests compare against that.
    static Bytes Header(CPcxReader& r) {
        Bytes h(kPcxHeaderSize);
        return r.Get(kStreamHeader, kPcxHeaderSize, h.data()) == kPcxHeaderSize ? h : Bytes{};
    }
    // Lines are cut to the length the reader gives, because a run-length line can end short. The
    // 70,000 cap is above any height that fits 16 bits, so a reader that never ends fails the test
    // instead of hanging it.
    static std::vector<Bytes> Lines(CPcxReader& r, std::uint16_t perLine) {
        std::vector<Bytes> out;
        for (;;) {
            Bytes line(perLine);
            const std::int16_t n = r.Get(kStreamLine, perLine, line.data());
            if (n <= 0) break;
            line.resize(static_cast<std::size_t>(n));
            out.push_back(line);
            if (out.size() > 70000) break;
        }
        return out;
    }
    // Operation 9 from the start: the pieces' sizes and their bytes.
    static Bytes Pieces(CPcxReader& r, std::vector<std::int16_t>* sizes) {
        // The first piece is the 128-byte header and the later ones are up to 4,096 bytes each.
        // Every size is recorded so the caller can check how the data was split.
        Bytes out;
        for (;;) {
            Bytes piece(kPcxPiece);
            const std::int16_t n = r.Get(kStreamRaw, kPcxPiece, piece.data());
            if (n <= 0) break;
            sizes->push_back(n);
            out.insert(out.end(), piece.begin(), piece.begin() + n);
        }
        return out;
    }
    std::int16_t WriteOut(CPcxReader& r, std::uint32_t op, const std::string& name) {
        // The length passed includes the terminating NUL. The const_cast is needed only because
        // Get takes a writable pointer.
        const std::string p = Path(name);
        return r.Get(op, static_cast<std::uint16_t>(p.size() + 1), const_cast<char*>(p.c_str()));
    }
    std::string Netpbm(const std::string& cmd) {
        // Runs the command inside the scratch folder so relative names such as page.pbm resolve
        // there. The command must exit with 0, and its standard output is returned for comparison.
        std::string out;
        EXPECT_EQ(orvo::testing::RunCommand("cd " + path_ + " && " + cmd, &out), 0) << cmd;
        return out;
    }
};

// ---- the content byte stream ----------------------------------------------------

TEST_F(PcxReaderTest, TheContentStreamServesHeaderBytesWordsAndSeeks) {
    // A header and 1,200 bytes of data, stored as a PCX part is.
    const Bytes header = FaxHeader(8, 1, false);
    // 1,200 data bytes fill two 512-byte blocks and a short third block of 176 bytes, so reads and
    // seeks can cross block edges and reach a short last block.
    const Bytes data = orvo::testing::PatternBytes(1200, 7);
    Write("f.pcx", Joined(header, data));
    CComposeRecord m(session_.get());
    // Stored without the check, since FaxHeader's encoding byte is not the run-length one (the
    // check test sets it to 1 before the check passes).
    ASSERT_EQ(StoreItem(m, "f.pcx", false), 0);
    CItemList items(&m);
    // The one item added on this message is at position 1.
    items.SetPosition(1);
    CContentByteStream s(&items);
    Bytes got(128);
    // The header comes only as a whole: a request for 127 bytes gets nothing, and the next request
    // for 128 still gets it.
    EXPECT_EQ(s.Get(kStreamHeader, 127, got.data()), 0);
    EXPECT_EQ(s.Get(kStreamHeader, 128, got.data()), 128);
    EXPECT_EQ(got, header);
    // Positions count from the start of the file, header included, so the first data byte is at
    // 128.
    EXPECT_EQ(s.Tell(), 128u);
    std::uint8_t b[4];
    // A byte read must ask for exactly 1 and a word read for exactly 4. Operation 8 is unknown,
    // and Put takes nothing. Each of these gives 0 and moves nothing.
    EXPECT_EQ(s.Get(kStreamByte, 2, b), 0);
    EXPECT_EQ(s.Get(kStreamWord, 1, b), 0);
    EXPECT_EQ(s.Get(8, 1, b), 0);
    EXPECT_EQ(s.Put(kStreamByte, 1, b), 0);
    // Bytes and words read through the block buffer across blocks.
    Bytes back;
    // 600 single bytes cross the edge of the first 512-byte block, leaving Tell at 128 + 600 =
    // 728.
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(s.Get(kStreamByte, 1, b), 1);
        back.push_back(b[0]);
    }
    EXPECT_EQ(s.Tell(), 728u);
    while (s.Get(kStreamWord, 4, b) == 4) back.insert(back.end(), b, b + 4);
    EXPECT_EQ(back, data);
    // Once the data is used up, a byte read gives 0.
    EXPECT_EQ(s.Get(kStreamByte, 1, b), 0);

    // Seek: position, result, Tell, then the next byte (or none).
    const struct {
        std::uint32_t position;
        std::int16_t result;
        std::uint32_t tell;
        int next;  // -1: none
    } seeks[] = {
        {128, 0, 128, data[0]},
        {129, 0, 129, data[1]},
        {640, 0, 640, data[512]},
        {1000, 0, 1000, data[872]},
        {1327, 0, 1327, data[1199]},
        {1328, 0, 1328, -1},  // past the end, its block inside: works, serves nothing
        {1500, 0, 1500, -1},
        {1152, 0, 1152, data[1024]},  // the last, short block
        {1840, -1, 0, -1},            // a block starting at the end
        {127, -1, 0, -1},             // before the data
        {0, -1, 0, -1},
    };
    // Each seek uses a new stream, so earlier reads cannot affect it. A data offset is the
    // position minus 128: for example, 1,000 maps to data[872]. Position 1,500 lies in the last
    // block's range past its end, so the seek succeeds but serves nothing. Position 1,840 lies in
    // a block that does not exist, and positions below 128 are in the header, so both fail.
    for (const auto& c : seeks) {
        CContentByteStream t(&items);
        EXPECT_EQ(t.Seek(c.position), c.result) << c.position;
        if (c.result == 0) {
            EXPECT_EQ(t.Tell(), c.tell) << c.position;
        }
        const std::int16_t n = t.Get(kStreamByte, 1, b);
        EXPECT_EQ(n, c.next < 0 ? 0 : 1) << c.position;
        if (c.next >= 0 && n == 1) {
            EXPECT_EQ(b[0], c.next) << c.position;
        }
    }
    // A word needs four valid bytes.
    CContentByteStream w(&items);
    // Position 1,325 leaves only data[1197] to data[1199], three bytes, so a word fails. The
    // failed word moves nothing, and the next byte read is still data[1197].
    ASSERT_EQ(w.Seek(1325), 0);
    EXPECT_EQ(w.Get(kStreamWord, 4, b), 0);
    EXPECT_EQ(w.Get(kStreamByte, 1, b), 1);
    EXPECT_EQ(b[0], data[1197]);
    // Raw reads come from the store's offset.
    CContentByteStream r(&items);
    // After the header, a raw read of 512 gives the first full block of data.
    EXPECT_EQ(r.Get(kStreamHeader, 128, got.data()), 128);
    Bytes raw(512);
    EXPECT_EQ(r.Get(kStreamRaw, 512, raw.data()), 512);
    EXPECT_EQ(raw, Bytes(data.begin(), data.begin() + 512));
}

// With nothing behind the header there is no data block. Bytes and words give 0 and a seek to 128
// fails, but the header itself is still served.
TEST_F(PcxReaderTest, AContentStreamWithNothingBehindTheHeaderGivesNothing) {
    Write("h.pcx", FaxHeader(8, 1, false));
    CComposeRecord m(session_.get());
    ASSERT_EQ(StoreItem(m, "h.pcx", false), 0);
    CItemList items(&m);
    items.SetPosition(1);
    CContentByteStream s(&items);
    std::uint8_t b[4];
    EXPECT_EQ(s.Get(kStreamByte, 1, b), 0);
    EXPECT_EQ(s.Get(kStreamWord, 4, b), 0);
    EXPECT_EQ(s.Seek(128), -1);
    Bytes got(128);
    EXPECT_EQ(s.Get(kStreamHeader, 128, got.data()), 128);
}

// ---- checking and storing ---------------------------------------------------

TEST_F(PcxReaderTest, TheHeaderCheckTakesOnlyOneBitRunLengthPictures) {
    // The base case is a 1,728-wide, 10-line header, which needs 216 bytes per line, with its
    // encoding byte set to run-length. Each case changes one field.
    Bytes good = FaxHeader(1728, 10, false);
    good[2] = 1;
    EXPECT_TRUE(PcxCheckHeader(good.data()));
    const struct {
        const char* what;
        std::uint32_t at;
        std::uint16_t value;
        bool word, accepted;
    } cases[] = {
        {"manufacturer", 0, 11, false, false},
        {"version 1", 1, 1, false, false},
        {"version 0", 1, 0, false, false},
        {"encoding 3", 2, 3, false, false},
        {"2 bits", 3, 2, false, false},
        {"reserved set", 64, 1, false, false},
        {"2 planes", 65, 2, false, false},
        {"xmin past xmax", 4, 1800, true, false},
        {"ymin past ymax", 6, 10, true, false},
        {"1729 wide", 8, 1728, true, false},
        {"bytes per line + 1", 66, 217, true, true},
        {"bytes per line + 2", 66, 218, true, false},
        {"bytes per line - 1", 66, 215, true, false},
        {"1 wide", 8, 0, true, false},
    };
    // The change goes to a copy, so every case differs from the good header in one field only.
    // Word fields are written little-endian.
    for (const auto& c : cases) {
        Bytes h = good;
        if (c.word)
            bytes::PutLE16(std::span<std::uint8_t>(h), c.at, c.value);
        else
            h[c.at] = static_cast<std::uint8_t>(c.value);
        // For bytes per line, 216 and 217 pass while 215 and 218 fail: the check takes the bytes
        // the width needs, or one more. An xmax of 0 makes the picture 1 pixel wide, which needs 1
        // byte per line, so 216 is refused.
        EXPECT_EQ(PcxCheckHeader(h.data()), c.accepted) << c.what;
    }
    // One pixel wide with one byte per line is fine.
    Bytes one = good;
    bytes::PutLE16(std::span<std::uint8_t>(one), 8, 0);
    bytes::PutLE16(std::span<std::uint8_t>(one), 66, 1);
    // The same width passes once bytes per line is 1.
    EXPECT_TRUE(PcxCheckHeader(one.data()));
}

TEST_F(PcxReaderTest, StoringRefusesWhatItCannotTakeAndKeepsNoPartOfAFailure) {
    Bytes good = FaxHeader(16, 2, false);
    good[2] = 1;
    // Two 16-pixel lines of 2 bytes, each written as one run-length pair.
    Write("good.pcx", Joined(good, Bytes{0xC2, 0xFF, 0xC2, 0x00}));
    // A 100-byte file cannot hold the 128-byte header.
    Write("short.pcx", Bytes(100, 10));
    Write("fax.pcx", FaxHeader(16, 2, false));
    CComposeRecord m(session_.get());
    CItemList items(&m);
    CRefString name("p");
    ASSERT_EQ(items.Add(nullptr, 0, &name), 0);
    EXPECT_EQ(PcxStoreItem(&items, Path("missing.pcx").c_str()), kGeneral);
    EXPECT_EQ(PcxStoreItem(&items, Path("short.pcx").c_str()), kGeneral);
    // The unchanged fax header fails PcxStoreItem's header check with kWrongFormat.
    EXPECT_EQ(PcxStoreItem(&items, Path("fax.pcx").c_str()), kWrongFormat);
    EXPECT_EQ(PcxStoreItem(nullptr, Path("good.pcx").c_str()), kGeneral);
    // None of the failures left a part on the message or a file in the spool folder.
    EXPECT_EQ(CItemStore(&m).Count(), 0);
    EXPECT_TRUE(SpoolFiles().empty());
    // The file ends early (its second read fails): the part goes again.
    {
        files::fault::Scope faults;
        // The first read is the header and the second is the data. Failing the second shows that
        // the part already made is destroyed again.
        files::fault::FailNth(files::fault::Op::Read, 2, files::kErrorReadFault);
        EXPECT_EQ(PcxStoreItem(&items, Path("good.pcx").c_str()), kGeneral);
    }
    EXPECT_EQ(CItemStore(&m).Count(), 0);
    EXPECT_TRUE(SpoolFiles().empty());
    // Less free space in the temporary folder than the file takes.
    {
        files::fault::Scope faults;
        // The free space is set below the 132 bytes of good.pcx.
        files::fault::DiskFull(100);
        EXPECT_EQ(PcxStoreItem(&items, Path("good.pcx").c_str()), kNoSpace);
    }
    // A file larger than a part holds is refused at once, nothing copied:
    // its size is not taken modulo 4 GiB (a sparse file of 4 GiB + 100).
    {
        // The file is made sparse by seeking past 4 GiB and setting its end there. If its size
        // were taken modulo 4 GiB it would look like 100 bytes and be copied.
        files::File big =
            files::File::Open(Path("big.pcx"), files::kReadWrite, files::kShareAll, files::Disposition::CreateAlways);
        std::size_t done = 0;
        ASSERT_TRUE(big.Write(good.data(), good.size(), &done));
        ASSERT_EQ(big.Seek((std::int64_t{1} << 32) + 100, files::Origin::Begin), (std::int64_t{1} << 32) + 100);
        ASSERT_TRUE(big.SetEndOfFile());
    }
    EXPECT_EQ(PcxStoreItem(&items, Path("big.pcx").c_str()), kNoSpace);
    EXPECT_EQ(CItemStore(&m).Count(), 0);
    EXPECT_TRUE(SpoolFiles().empty());
    // Through the reader's Put, then stored whole.
    CPcxReader reader(&items);
    // Operation 16 stores the file named by the source, and any other Put operation gives -1. The
    // stored part then holds the file byte for byte, and the item is given type 4.
    EXPECT_EQ(reader.Put(kStreamStoreFile, 0, Path("good.pcx").c_str()), 0);
    EXPECT_EQ(reader.Put(kStreamRaw, 0, Path("good.pcx").c_str()), -1);
    std::uint16_t type = 0;
    items.GetAttribute(kItemAttrType, &type);
    EXPECT_EQ(type, kPcxItemType);
    EXPECT_EQ(ReadPart(m, 1, {128}), Joined(good, Bytes{0xC2, 0xFF, 0xC2, 0x00}));
}

// ---- the reader -------------------------------------------------------------

TEST_F(PcxReaderTest, AFaxHeaderIsHandedOutAsAPlainDoubledRunLengthHeader) {
    const Bytes g3 = {0x4D, 0x9A, 0x80};  // one line: white make-up 1728, terminating 0
    // A Group 3 header of 20 stored lines marked doubled, followed by one coded line.
    Write("fax.pcx", Joined(FaxHeader(1728, 20, true), g3));
    CComposeRecord m(session_.get());
    ASSERT_EQ(StoreItem(m, "fax.pcx", false), 0);
    Reader r(m, 1);
    std::uint8_t line[300];
    // Before the header has been handed out, neither lines nor raw data come. A raw request
    // shorter than 128 cannot take the header, so it gets nothing.
    EXPECT_EQ(r->Get(kStreamLine, sizeof line, line), 0);  // before the header
    Bytes small(100);
    EXPECT_EQ(r->Get(kStreamRaw, 100, small.data()), 0);  // too short for the header: nothing handed out
    const Bytes h = Header(*r.reader);
    ASSERT_EQ(h.size(), 128u);
    const std::span<const std::uint8_t> s(h);
    // The header handed out is made plain: encoding 1, 216 = 1,728 / 8 bytes per line, ymax 2 × 20
    // − 1 = 39, and the reserved byte cleared.
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(bytes::GetLE16(s, kPcxBytesPerLine), 216);
    EXPECT_EQ(bytes::GetLE16(s, kPcxXMax), 1727);
    EXPECT_EQ(bytes::GetLE16(s, kPcxYMax), 39);
    EXPECT_EQ(h[64], 0);
    EXPECT_EQ(Header(*r.reader), Bytes{});  // once
    std::uint16_t flag = 0;
    EXPECT_EQ(r->Get(kStreamDoubleFlag, 2, &flag), -1);
    EXPECT_EQ(flag, 1);
    // Operations 2, 4, 5, 6, 8, 10 and 13 are not served and each gives -1.
    for (std::uint32_t op : {2u, 4u, 5u, 6u, 8u, 10u, 13u}) EXPECT_EQ(r->Get(op, 100, line), -1) << op;
    // The single coded line decodes to 216 bytes of 0xFF. The data holds no second line, so the
    // next call gives 0.
    ASSERT_EQ(r->Get(kStreamLine, 216, line), 216);
    EXPECT_EQ(Bytes(line, line + 216), Bytes(216, 0xFF));
    EXPECT_EQ(r->Get(kStreamLine, 216, line), 0);
}

TEST_F(PcxReaderTest, NetpbmPicturesComeBackByteForByte) {
    for (const auto& [w, h] : {std::pair{1728, 40}, std::pair{100, 7}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_TRUE(DrawPage(path_, w, h)) << "needs python3-pil and netpbm";
        // DrawPage leaves page.pcx, page.pbm and page.g3 in the folder. Bytes per line is taken
        // from netpbm's own header so the lines are compared at its width.
        const Bytes pcx = Read("page.pcx");
        const std::uint16_t perLine = bytes::GetLE16(std::span<const std::uint8_t>(pcx), kPcxBytesPerLine);
        CComposeRecord m(session_.get());
        ASSERT_EQ(StoreItem(m, "page.pcx"), 0);
        {
            Reader r(m, 1);
            EXPECT_EQ(Header(*r.reader), Bytes(pcx.begin(), pcx.begin() + 128));
            const std::vector<Bytes> lines = Lines(*r.reader, perLine);
            // Each line read must equal the matching row of the netpbm picture at that byte width.
            EXPECT_TRUE(Same(lines, PbmRowsAsLines(Read("page.pbm"), perLine)));
            // Coding the lines again gives netpbm's bytes.
            Bytes flat;
            for (const Bytes& l : lines) flat.insert(flat.end(), l.begin(), l.end());
            // The stored lines are served one byte per call to a CMemoryStream, which codes them
            // again line by line.
            struct Flat : CByteStream {
                const Bytes* b;
                std::size_t at = 0;
                std::int16_t Get(std::uint32_t, std::uint16_t, void* t) override {
                    if (at >= b->size()) return 0;
                    *static_cast<std::uint8_t*>(t) = (*b)[at++];
                    return 1;
                }
            } source;
            source.b = &flat;
            CMemoryStream again(&source);
            Bytes coded = Bytes(pcx.begin(), pcx.begin() + 128);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Each coded line gets twice a line's room, since a run-length coder may need two
                // bytes for every byte of a line.
                Bytes out(2 * perLine);
                const std::int16_t n = again.Get(kStreamLine, perLine, out.data());
                coded.insert(coded.end(), out.begin(), out.begin() + n);
            }
            EXPECT_TRUE(Same(coded, pcx));
        }
        {
            Reader r(m, 1);
            // The file written (operation 3) and the stored data (operation 12) both equal
            // netpbm's file.
            EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "out.pcx"), 0);
            EXPECT_TRUE(Same(Read("out.pcx"), pcx));
        }
        {
            Reader r(m, 1);
            EXPECT_EQ(WriteOut(*r.reader, kStreamStored, "raw.pcx"), 0);
            EXPECT_TRUE(Same(Read("raw.pcx"), pcx));
        }
        Reader r(m, 1);
        std::vector<std::int16_t> sizes;
        EXPECT_TRUE(Same(Pieces(*r.reader, &sizes), pcx));
        ASSERT_FALSE(sizes.empty());
        // The first piece is the header alone, and every piece between it and the last is a full
        // 4,096 bytes.
        EXPECT_EQ(sizes[0], 128);
        for (std::size_t i = 1; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 4096);
    }
}

TEST_F(PcxReaderTest, GroupThreePagesDecodeRowByRowAndWriteAsThePage) {
    for (const auto& [w, h] : {std::pair{1728, 40}, std::pair{100, 7}}) {
        ASSERT_TRUE(DrawPage(path_, w, h)) << "needs python3-pil and netpbm";
        const Bytes g3 = Read("page.g3");
        // Lines are whole bytes: a width of 100 gives 13 bytes per line.
        const std::uint16_t perLine = static_cast<std::uint16_t>((w + 7) / 8);
        for (const bool doubled : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (doubled ? " doubled" : ""));
            Write("fax.pcx", Joined(FaxHeader(w, h, doubled), g3));
            CComposeRecord m(session_.get());
            ASSERT_EQ(StoreItem(m, "fax.pcx", false), 0);
            {
                Reader r(m, 1);
                ASSERT_EQ(Header(*r.reader).size(), 128u);
                // Lines come one per stored line even when the page is doubled, so both cases
                // compare against the page's own rows. The doubling shows only in the written
                // file, which netpbm below checks against the page enlarged two times in height.
                EXPECT_TRUE(Same(Lines(*r.reader, perLine), PbmRowsAsLines(Read("page.pbm"), perLine)));
            }
            {
                Reader r(m, 1);
                EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "out.pcx"), 0);
            }
            Reader pieces(m, 1);
            std::vector<std::int16_t> sizes;
            // The pieces are exactly the file that operation 3 wrote.
            EXPECT_TRUE(Same(Pieces(*pieces.reader, &sizes), Read("out.pcx")));
            // netpbm reads it as the page (widths not a multiple of 8 are
            // widened to whole bytes: cut back to the page).
            const std::string page =
                std::string(doubled ? "pamenlarge -yscale 2 page.pbm" : "cat page.pbm") + " | ppmtoppm";
            const std::string shown = Netpbm("pcxtoppm out.pcx | pamcut -width " + std::to_string(w) + " | ppmtoppm");
            EXPECT_TRUE(shown == Netpbm(page)) << "pcxtoppm shows another picture (" << shown.size() << " bytes)";
            // --raw: the stored coded lines, without the header.
            Reader raw(m, 1);
            // Operation 12 writes the coded lines exactly as stored, without a header.
            EXPECT_EQ(WriteOut(*raw.reader, kStreamStored, "raw.g3"), 0);
            EXPECT_TRUE(Same(Read("raw.g3"), g3));
            std::uint8_t line[300];
            // Once the stored data has been written, this reader gives no lines or pieces, refuses
            // writing either kind again, and creates no file.
            EXPECT_EQ(raw->Get(kStreamLine, sizeof line, line), 0);
            EXPECT_EQ(raw->Get(kStreamRaw, sizeof line, line), 0);
            EXPECT_EQ(WriteOut(*raw.reader, kStreamWriteFile, "again.pcx"), -1);
            EXPECT_EQ(WriteOut(*raw.reader, kStreamStored, "again.g3"), -1);
            EXPECT_FALSE(files::FileExists(Path("again.pcx")));
        }
    }
}

// A page whose coded lines an end-of-line code ends before its height: the
// PCX data handed out in pieces is the file written, whose header gives the
// lines it holds (doubled as the page is); a page that gives no line hands
// out nothing and writes no file. The header handed out alone stays the
// stored one.
TEST_F(PcxReaderTest, AnEndedPageHandsOutThePictureItWrites) {
    // Each stored page claims 5 lines but holds 3 coded lines before an end-of-line code. The
    // "empty" page puts an end-of-line code before any line.
    ASSERT_TRUE(DrawPage(path_, 100, 3)) << "needs python3-pil and netpbm";
    const Bytes g3 = Read("page.g3"), endOfLine = {0x00, 0x10};
    const struct {
        const char* name;
        bool doubled, endFirst;
        int height;  // of the picture handed out; 0 none
    } pages[] = {{"plain", false, false, 3}, {"doubled", true, false, 6}, {"empty", false, true, 0}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        Bytes fax = FaxHeader(100, 5, p.doubled);
        if (p.endFirst) fax = Joined(fax, endOfLine);
        Write("fax.pcx", Joined(Joined(Joined(fax, g3), endOfLine), g3));
        CComposeRecord m(session_.get());
        ASSERT_EQ(StoreItem(m, "fax.pcx", false), 0);
        {
            Reader r(m, 1);
            const Bytes h = Header(*r.reader);
            ASSERT_EQ(h.size(), 128u);
            // The header handed out alone keeps the stored height: ymax 4, or 9 when doubled.
            EXPECT_EQ(bytes::GetLE16(std::span<const std::uint8_t>(h), kPcxYMax), p.doubled ? 9 : 4);
        }
        Reader pieces(m, 1);
        std::vector<std::int16_t> sizes;
        const Bytes data = Pieces(*pieces.reader, &sizes);
        Reader written(m, 1);
        (void)files::DeleteFile(Path("out.pcx"));
        EXPECT_EQ(WriteOut(*written.reader, kStreamWriteFile, "out.pcx"), p.height ? 0 : -1);
        if (!p.height) {
            EXPECT_TRUE(data.empty());
            EXPECT_FALSE(files::FileExists(Path("out.pcx")));
            continue;
        }
        ASSERT_GT(data.size(), 128u);
        // The pieces' header is fitted to the 3 lines that came: ymax 2, or 5 when doubled.
        EXPECT_EQ(bytes::GetLE16(std::span<const std::uint8_t>(data), kPcxYMax), p.height - 1);
        EXPECT_TRUE(Same(data, Read("out.pcx")));
    }
}

TEST_F(PcxReaderTest, AnEndOfLineFirstGivesNoLine) {
    ASSERT_TRUE(DrawPage(path_, 1728, 4)) << "needs python3-pil and netpbm";
    // The page is coded by pbmtog3 and stored as it comes. The test expects that data to give no
    // line at all.
    Netpbm("pbmtog3 page.pbm > page.t4 2>/dev/null");
    Write("fax.pcx", Joined(FaxHeader(1728, 4, false), Read("page.t4")));
    CComposeRecord m(session_.get());
    ASSERT_EQ(StoreItem(m, "fax.pcx", false), 0);
    Reader r(m, 1);
    ASSERT_EQ(Header(*r.reader).size(), 128u);
    EXPECT_TRUE(Lines(*r.reader, 216).empty());
}

TEST_F(PcxReaderTest, HostileStoredHeadersAndRunsStayInsideTheirBuffers) {
    // A run-length header with a chosen bytes-per-line value, to reach the reader without the
    // storing check.
    auto rle = [](std::uint16_t width, std::uint16_t perLine, int height = 2) {
        Bytes h = FaxHeader(width, height, false);
        h[2] = 1;
        bytes::PutLE16(std::span<std::uint8_t>(h), kPcxBytesPerLine, perLine);
        return h;
    };
    // Each is refused for one reason: 65,535 or 0 bytes per line, 200 where 216 are needed, a
    // Group 3 width over 4,096, ymin 9 above a ymax of 1, xmin 200 above an xmax of 15, or 40,000
    // lines that doubled exceed 65,535.
    const struct {
        const char* what;
        Bytes header;
    } refused[] = {
        {"bytes per line 65,535", rle(16, 65535)},
        {"bytes per line 0", rle(16, 0)},
        {"bytes per line below the width", rle(1728, 200)},
        {"G3 width 60,000", FaxHeader(60000, 2, false)},
        {"G3 width 4,097", FaxHeader(4097, 2, false)},
        {"ymax below ymin",
         [] {
             Bytes h = FaxHeader(16, 2, false);
             h[6] = 9;
             return h;
         }()},
        {"xmax below xmin",
         [] {
             Bytes h = FaxHeader(16, 2, false);
             h[4] = 200;
             return h;
         }()},
        {"a doubled height past 16 bits",
         [] {
             Bytes h = FaxHeader(16, 40000, true);
             return h;
         }()},
    };
    for (const auto& c : refused) {
        // 600 bytes of run codes follow, so a header sized wrongly would have data to overrun
        // with.
        Write("bad.pcx", Joined(c.header, Bytes(600, 0xC5)));
        CComposeRecord m(session_.get());
        ASSERT_EQ(StoreItem(m, "bad.pcx", false), 0) << c.what;
        Reader r(m, 1);
        Bytes buf(8192);
        // Every operation on a refused header gives 0 or -1, and no file is created.
        EXPECT_EQ(r->Get(kStreamHeader, 128, buf.data()), 0) << c.what;
        EXPECT_EQ(r->Get(kStreamRaw, 8192, buf.data()), 0) << c.what;
        EXPECT_EQ(r->Get(kStreamLine, 8192, buf.data()), 0) << c.what;
        EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "bad.out"), -1) << c.what;
        EXPECT_EQ(WriteOut(*r.reader, kStreamStored, "bad.out"), -1) << c.what;
        EXPECT_FALSE(files::FileExists(Path("bad.out"))) << c.what;
    }
    // Runs past the line and zero-length runs: lines stay 2 bytes wide.
    const Bytes runs = {0xFF, 0xAA, 0x11, 0xC0, 0x05, 0xC1, 0x22, 0x33};
    Write("runs.pcx", Joined(rle(16, 2, 3), runs));
    CComposeRecord m(session_.get());
    ASSERT_EQ(StoreItem(m, "runs.pcx", false), 0);
    {
        Reader r(m, 1);
        ASSERT_EQ(Header(*r.reader).size(), 128u);
        std::uint8_t line[2];
        // A buffer shorter than bytes per line gets nothing, and no line is used up.
        EXPECT_EQ(r->Get(kStreamLine, 1, line), 0);  // shorter than a line
        EXPECT_EQ(r->Get(kStreamLine, 2, line), 2);
        EXPECT_EQ(Bytes(line, line + 2), (Bytes{0xAA, 0xAA}));
        EXPECT_EQ(r->Get(kStreamLine, 2, line), 1);  // 0xC0 ends it short
        EXPECT_EQ(line[0], 0x11);
        EXPECT_EQ(r->Get(kStreamLine, 2, line), 2);
        EXPECT_EQ(Bytes(line, line + 2), (Bytes{0x22, 0x33}));
        EXPECT_EQ(r->Get(kStreamLine, 2, line), 0);
    }
    Reader r(m, 1);
    EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "runs.out"), 0);
    // The written file codes the three lines as the reader gave them, with the short line kept at
    // its one byte.
    EXPECT_EQ(Read("runs.out"), Joined(rle(16, 2, 3), Bytes{0xC2, 0xAA, 0x11, 0xC1, 0x22, 0x33}));
    // The picture ends at the header's height, whatever data follows: line
    // by line, in pieces and written out.
    Write("tall.pcx", Joined(rle(16, 2, 2), runs));
    CComposeRecord t(session_.get());
    ASSERT_EQ(StoreItem(t, "tall.pcx", false), 0);
    {
        Reader lines(t, 1);
        ASSERT_EQ(Header(*lines.reader).size(), 128u);
        EXPECT_EQ(Lines(*lines.reader, 2).size(), 2u);
    }
    {
        Reader pieces(t, 1);
        Bytes all, piece(kPcxPiece);
        for (std::int16_t got; (got = pieces->Get(kStreamRaw, kPcxPiece, piece.data())) > 0;)
            all.insert(all.end(), piece.begin(), piece.begin() + got);
        EXPECT_EQ(all, Joined(rle(16, 2, 2), Bytes{0xC2, 0xAA, 0x11}));
    }
    Reader tall(t, 1);
    EXPECT_EQ(WriteOut(*tall.reader, kStreamWriteFile, "tall.out"), 0);
    EXPECT_EQ(Read("tall.out"), Joined(rle(16, 2, 2), Bytes{0xC2, 0xAA, 0x11}));
}

TEST_F(PcxReaderTest, AFailedWriteLeavesTheOldFileAsItWas) {
    ASSERT_TRUE(DrawPage(path_, 100, 7)) << "needs python3-pil and netpbm";
    CComposeRecord m(session_.get());
    ASSERT_EQ(StoreItem(m, "page.pcx"), 0);
    Write("out.pcx", Bytes{1, 2, 3});
    {
        files::fault::Scope faults;
        // Every write from the second one on fails as a full disk.
        files::fault::FailFrom(files::fault::Op::Write, 2, files::kErrorDiskFull);
        Reader r(m, 1);
        EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "out.pcx"), kNoSpace);
    }
    // The old out.pcx keeps its three bytes after the failed replacement.
    EXPECT_EQ(Read("out.pcx"), (Bytes{1, 2, 3}));
    Reader r(m, 1);
    // A missing folder gives kGeneral.
    EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "no/such/folder.pcx"), kGeneral);
    std::size_t leftovers = 0;
    // No partial file whose name begins with .out.pcx is left in the folder after either failure.
    for (const auto& e : std::filesystem::directory_iterator(path_))
        leftovers += e.path().filename().string().rfind(".out.pcx", 0) == 0;
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(PcxReaderTest, AStoredMessageReadsAsTheComposedOne) {
    ASSERT_TRUE(DrawPage(path_, 100, 7)) << "needs python3-pil and netpbm";
    CComposeRecord m(session_.get());
    ASSERT_EQ(StoreItem(m, "page.pcx"), 0);
    // The composed message is stored and then opened again by its number and stamp, so the item is
    // read from the stored message.
    const testsupport::StoredMessage s = StoreComposed(m);
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    Reader r(stored, 1);
    EXPECT_EQ(WriteOut(*r.reader, kStreamWriteFile, "out.pcx"), 0);
    EXPECT_TRUE(Same(Read("out.pcx"), Read("page.pcx")));
    // The reader's Seek and Tell go to its content stream, where 128 is the first data byte.
    EXPECT_EQ(r->Seek(128), 0);
    EXPECT_EQ(r->Tell(), 128u);
}

}  // namespace
}  // namespace orvo::postoffice::pcx_reader_test
