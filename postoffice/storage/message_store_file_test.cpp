#include "postoffice/storage/message_store_file.h"

#include <cstring>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/db_test_support.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fault = files::fault;

class StoreFileTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        path_ = dir_ / "mlandata";
        key_ = testsupport::TestKey(1, 9);
    }
    std::unique_ptr<CMessageStoreFile> Make(const KeyRecord* creator) {
        return std::make_unique<CMessageStoreFile>(&session_, path_.c_str(), creator);
    }
    // A new empty store (made as a plain file, as creation makes it), open
    // for writing.
    std::unique_ptr<CMessageStoreFile> OpenNew(const KeyRecord* creator) {
        CDiskFile blank(&session_, path_.c_str());
        EXPECT_TRUE(blank.Create());
        EXPECT_EQ(blank.Close(), 1);
        auto f = Make(creator);
        EXPECT_TRUE(f->Open(kModeReadWrite | kShareDenyNone));
        return f;
    }
    // A store of `n` bytes of pattern written through the buffer.
    Bytes Fill(const KeyRecord* creator, std::size_t n) {
        Bytes plain = testing::PatternBytes(n, 4);
        auto f = OpenNew(creator);
        Bytes copy = plain;
        EXPECT_EQ(f->Write(static_cast<std::uint16_t>(n), copy.data()), n);
        EXPECT_EQ(f->FlushPadded(), (n + 511) / 512 * 512 - n / 8192 * 8192);
        f->Close();
        return plain;
    }
    // The stored bytes with the crypt layer removed, block by block at their
    // own offsets (mode 2 keyed from the creator's record).
    Bytes Decrypted(const KeyRecord& creator) {
        Bytes raw = testing::ReadAll(path_);
        CryptState s;
        SetKey(s, creator);
        s.mode = kCryptCipher;
        s.position = 0;
        CryptBuffer(raw.data(), raw.size(), s, CryptDirection::Reading);
        return raw;
    }
    Bytes ReadAt(CMessageStoreFile& f, std::uint32_t at, std::uint16_t n) {
        Bytes out(n);
        f.Seek(static_cast<std::int32_t>(at), 0);
        EXPECT_EQ(f.Read(n, out.data()), n);
        EXPECT_EQ(f.Tell(), static_cast<std::int32_t>(at + n));
        return out;
    }

    testsupport::FakeSession session_;
    std::string path_;
    KeyRecord key_;
};

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

TEST_F(StoreFileTest, ProtectedReadsGoThroughWholeBlocksAndTheCache) {
    const Bytes plain = Fill(&key_, 4096);
    // Every block was encrypted whole at its own offset.
    EXPECT_EQ(Decrypted(key_), plain);
    EXPECT_NE(testing::ReadAll(path_), plain);

    auto f = Make(&key_);
    const int readsBefore = fault::Count(fault::Op::Read);
    ASSERT_TRUE(f->Open(kShareDenyNone));
    EXPECT_EQ(fault::Count(fault::Op::Read), readsBefore);  // no key block is read
    EXPECT_EQ(f->State().mode, kCryptCipher);

    struct Case {
        std::uint32_t at;
        std::uint16_t n;
        int reads;  // file reads the call makes
    };
    const Case cases[] = {
        {1020, 10, 2},    // 4 bytes of the block at 512 cached, the block at 1024 loaded for 6
        {1030, 10, 0},    // from the cache
        {100, 1500, 3},   // 412 from the cache, 1024 read directly, 64 from a new cache
        {2048, 32, 1},    // a head: one whole block
        {2048, 1024, 1},  // two whole blocks read directly
        {2560, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const int before = fault::Count(fault::Op::Read);
        if (c.n == 0) {
            EXPECT_EQ(f->Read(0, nullptr), 0);
        } else {
            EXPECT_EQ(ReadAt(*f, c.at, c.n), Slice(plain, c.at, c.n));
        }
        EXPECT_EQ(fault::Count(fault::Op::Read) - before, c.reads);
    }
    // A flush drops the cache: the same bytes are read again.
    f->Flush();
    const int before = fault::Count(fault::Op::Read);
    EXPECT_EQ(ReadAt(*f, 1030, 10), Slice(plain, 1030, 10));
    EXPECT_EQ(fault::Count(fault::Op::Read) - before, 1);
    // A block that cannot be read whole ends the read: with nothing when
    // it is the first, with what came before otherwise.
    Bytes out(200);
    f->Seek(4096, 0);
    EXPECT_EQ(f->Read(10, out.data()), 0);
    f->Flush();
    f->Seek(4000, 0);
    EXPECT_EQ(f->Read(200, out.data()), 96);
    EXPECT_EQ(Slice(out, 0, 96), Slice(plain, 4000, 96));
    f->Close();
}

TEST_F(StoreFileTest, WritesGoOutInFullBuffersAndPaddedFlushes) {
    auto f = OpenNew(&key_);
    Bytes plain = testing::PatternBytes(20000, 6);
    Bytes copy = plain;
    const int before = fault::Count(fault::Op::Write);
    EXPECT_EQ(f->Write(20000, copy.data()), 20000);
    EXPECT_EQ(fault::Count(fault::Op::Write) - before, 2);
    EXPECT_EQ(f->Buffered(), 3616u);
    EXPECT_EQ(files::GetFileSize(path_), 16384);
    EXPECT_EQ(copy, plain);  // the caller's bytes are not changed
    EXPECT_EQ(f->FlushPadded(), 4096);
    EXPECT_EQ(fault::Count(fault::Op::Write) - before, 3);
    EXPECT_EQ(files::GetFileSize(path_), 20480);
    EXPECT_EQ(f->Buffered(), 0u);
    EXPECT_EQ(f->FlushPadded(), 0);  // nothing buffered
    Bytes want = plain;
    want.resize(20480, 0);  // 3616 bytes and 480 zeros
    EXPECT_EQ(Decrypted(key_), want);

    // FlushExact writes exactly what is buffered; the first 32 bytes of a
    // block encrypt as in the whole block.
    f->Seek(512, 0);
    Bytes head = Slice(want, 512, 32);
    const Bytes rawBefore = testing::ReadAll(path_);
    EXPECT_EQ(f->Write(32, head.data()), 32);
    EXPECT_EQ(f->FlushExact(), 32);
    EXPECT_EQ(testing::ReadAll(path_), rawBefore);

    // Close right after a short write writes nothing and counts what it drops.
    f->Seek(0, 0);
    const int writes = fault::Count(fault::Op::Write);
    EXPECT_EQ(f->Write(100, copy.data()), 100);
    EXPECT_EQ(f->Close(), 1);
    EXPECT_EQ(fault::Count(fault::Op::Write), writes);
    EXPECT_EQ(f->DiscardedBytes(), 100u);
    EXPECT_EQ(testing::ReadAll(path_), rawBefore);
}

TEST_F(StoreFileTest, AFullBufferThatFallsShortGivesWhatWasTaken) {
    auto f = OpenNew(nullptr);
    Bytes data = testing::PatternBytes(9000, 2);
    fault::ShortIo(fault::Op::Write, 4000);
    // The first full buffer writes 4000 of its 8192 bytes.
    EXPECT_EQ(f->Write(9000, data.data()), 4000);
    EXPECT_EQ(f->Buffered(), 0u);
    fault::Reset();
    f->Close();
}

TEST_F(StoreFileTest, AnUnprotectedStoreReadsStraightAndReopeningKeepsTheProtection) {
    KeyRecord none;  // mode 0: the directory has no key
    const Bytes plain = Fill(&none, 1500);
    Bytes raw = testing::ReadAll(path_);
    raw.resize(1500);
    EXPECT_EQ(raw, plain);
    {
        auto f = Make(&none);
        ASSERT_TRUE(f->Open(kShareDenyNone));
        EXPECT_EQ(f->State().mode, kCryptNone);
        EXPECT_EQ(ReadAt(*f, 700, 20), Slice(plain, 700, 20));
        f->Close();
    }

    const Bytes secret = Fill(&key_, 2048);
    auto f = Make(&key_);
    ASSERT_TRUE(f->Open(kShareDenyNone));
    EXPECT_EQ(ReadAt(*f, 600, 10), Slice(secret, 600, 10));
    for (std::uint32_t mode : {std::uint32_t{kModeReadWrite | kShareDenyNone}, std::uint32_t{kShareDenyNone}}) {
        ASSERT_TRUE(f->Open(mode));
        EXPECT_EQ(f->OpenMode(), mode);
        EXPECT_EQ(f->State().mode, kCryptCipher);
        EXPECT_EQ(ReadAt(*f, 600, 10), Slice(secret, 600, 10));
    }
    // The update lock reopens for writing while files are read-only outside
    // updates, and for reading again afterwards.
    std::uint16_t readOnlyOutside = 1;
    f->LockForUpdate(512, &readOnlyOutside);
    EXPECT_TRUE(f->OpenMode() & kModeReadWrite);
    {
        files::File other =
            files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
        EXPECT_FALSE(other.Lock(512, 512));
    }
    f->UnlockAfterUpdate(512, &readOnlyOutside);
    EXPECT_FALSE(f->OpenMode() & kModeReadWrite);
    EXPECT_EQ(ReadAt(*f, 1000, 40), Slice(secret, 1000, 40));
    fault::FailNth(fault::Op::Open, 1, files::kErrorSharingViolation);
    EXPECT_EQ(RaisedBy([&] { f->LockForUpdate(0, &readOnlyOutside); }), kCannotOpen);
    fault::Reset();
}

// The starts of records read for a scan of the store: those holding the
// byte asked for, each as a read of its own gives it (decrypted,
// unscrambled), those close together in one call; a run that another
// handle's lock refuses read record by record (the locked record's start
// left out), one past the end left out.
TEST_F(StoreFileTest, RecordStartsAreReadInRunsAsSingleReadsGiveThem) {
    for (const KeyRecord* creator : {static_cast<const KeyRecord*>(&key_), static_cast<const KeyRecord*>(nullptr)}) {
        SCOPED_TRACE(creator ? "protected" : "unprotected");
        std::vector<std::uint32_t> offsets;
        for (std::uint32_t i = 0; i < 40; ++i) offsets.push_back(1536 * i);
        for (std::uint32_t i = 0; i < 3; ++i) offsets.push_back(200 * 1024 + 40 * 1024 * i);
        // Byte 13 of every other start is the one asked for.
        const auto start = [](std::size_t i) {
            Bytes head = testing::PatternBytes(32, static_cast<int>(i));
            head[13] = i % 2 ? 0x00 : 0xFF;
            return head;
        };
        {
            auto f = OpenNew(creator);
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                Bytes head = start(i);
                f->Seek(static_cast<std::int32_t>(offsets[i]), 0);
                ASSERT_EQ(f->TransposeBlock(32, head.data()), 32u);
                ASSERT_EQ(f->FlushPadded(), 512u);
            }
            f->Close();
        }
        offsets.push_back(2 * 1024 * 1024);  // past the end
        auto f = Make(creator);
        ASSERT_TRUE(f->Open(kShareDenyNone));
        std::vector<Bytes> wanted(offsets.size());
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
            Bytes head(32);
            f->Seek(static_cast<std::int32_t>(offsets[i]), 0);
            ASSERT_EQ(f->UntransposeBlock(32, head.data()), 32u);
            ASSERT_EQ(head, start(i));
            if (i % 2 == 0) wanted[i] = head;
        }
        const auto scan = [&] {
            std::vector<Bytes> read(offsets.size());
            f->ReadStarts(offsets, 32, {13, 0xFF},
                          [&](std::size_t i, const std::uint8_t* head) { read[i].assign(head, head + 32); });
            return read;
        };
        const files::SystemCalls before = files::CountedSystemCalls();
        EXPECT_EQ(scan(), wanted);
        EXPECT_LE((files::CountedSystemCalls() - before).read, 6u) << "one per run, the far ones alone";

        files::File writer =
            files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer.Lock(offsets[8], 512));
        std::vector<Bytes> refused = wanted;
        refused[8].clear();
        EXPECT_EQ(scan(), refused);
        ASSERT_TRUE(writer.Unlock(offsets[8], 512));
        f->Close();
        ASSERT_TRUE(files::DeleteFile(path_));
    }
}

}  // namespace
}  // namespace orvo::postoffice
