/*
 * Tests the crypt file against real files in a temporary folder. Each test makes a protected file
 * with MakeProtected, reopens it through new objects and checks it both through the class and
 * against the raw bytes on disk. The cases are round trips in modes 1 and 2, the stored key block
 * and its damage, a key block whose write fails, and default, password and refreshed keys,
 * including a user file keyed from a directory's record. Transposed streams and password records
 * are tested too.
 */
#include "postoffice/storage/crypt_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/random/random.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/storage_test_support.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record with a 64-byte key taken from the seeded pattern, so different seeds give different
// keys.
KeyRecord Record(std::uint8_t mode, std::uint32_t seed = 21) {
    KeyRecord r;
    r.mode = mode;
    r.keyLength = 64;
    Bytes k = testing::PatternBytes(64, seed);
    std::copy(k.begin(), k.end(), r.key.begin());
    return r;
}

class CryptFileTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        random::SeedSystem(77);
        path_ = dir_ / "clandata";
    }
    // A new protected file: key block from `key`, the creator's record
    // protecting the key block itself.
    void MakeProtected(const KeyRecord* creator, const KeyRecord& key) {
        // The creator's record protects the key block; key is the record the block stores, which
        // then protects the file's data.
        CCryptFile f(&session_, path_.c_str(), creator);
        ASSERT_TRUE(f.Create(nullptr, kShareDenyNone));
        // Keys the new file from the creator before SetUpKey keeps that state as its old one.
        f.ApplyDefaultKey();
        ASSERT_EQ(f.SetUpKey(key), 1);
        EXPECT_EQ(f.FileKeyRecord(), key);
        EXPECT_EQ(f.Close(), 1);
    }
    Bytes Raw(std::size_t offset, std::size_t n) {
        // Reads the file directly, past the crypt layer, to see what is stored.
        Bytes all = testing::ReadAll(path_);
        return Bytes(all.begin() + static_cast<long>(offset), all.begin() + static_cast<long>(offset + n));
    }

    testsupport::FakeSession session_;
    std::string path_;
};

TEST_F(CryptFileTest, RoundTripsInModesOneAndTwoWithReadsSplitIntoPieces) {
    for (std::uint8_t mode : {1, 2}) {
        KeyRecord creator = Record(mode, 3), key = Record(mode, 4);
        MakeProtected(&creator, key);
        // The data goes at 2048, after the key block at 512 to 1023.
        Bytes plain = testing::PatternBytes(700, mode);
        {
            CCryptFile f(&session_, path_.c_str(), &creator);
            ASSERT_TRUE(f.Open(kModeReadWrite | kShareDenyNone));
            EXPECT_EQ(f.State().mode, mode);
            Bytes buf = plain;
            ASSERT_EQ(f.Seek(2048, 0), 1);
            EXPECT_EQ(f.Write(700, buf.data()), 700);
            EXPECT_NE(buf, plain);  // protected in the caller's buffer
            EXPECT_EQ(f.Close(), 1);
        }
        // What is stored is not the plain text.
        EXPECT_NE(Raw(2048, 700), plain);
        CCryptFile r(&session_, path_.c_str(), &creator);
        ASSERT_TRUE(r.Open(kShareDenyNone));
        EXPECT_EQ(r.Tell(), 0);
        Bytes whole(700), a(512), b(188);
        r.Seek(2048, 0);
        // The same bytes read whole and as 512 plus 188 must agree, since each read is keyed from
        // its own offset.
        EXPECT_EQ(r.Read(700, whole.data()), 700);
        EXPECT_EQ(whole, plain) << int(mode);
        r.Seek(2048, 0);
        EXPECT_EQ(r.Read(512, a.data()), 512);
        EXPECT_EQ(r.Read(188, b.data()), 188);
        a.insert(a.end(), b.begin(), b.end());
        EXPECT_EQ(a, plain) << int(mode);
        // A short read gives 0 and removes nothing.
        Bytes tail(100, 0xEE);
        // The file ends at 2048 + 700 = 2748, so a read of 100 at 2698 finds only 50 bytes.
        r.Seek(2048 + 650, 0);
        EXPECT_EQ(r.Read(100, tail.data()), 0);
        EXPECT_EQ(r.Close(), 1);
    }
    // No error was raised through the session in either mode.
    EXPECT_TRUE(session_.raised.empty());
}

TEST_F(CryptFileTest, KeyBlockIsWrittenReReadAndVerified) {
    // The key block is protected by the creator's mode 2, while the reopened state takes the key's
    // mode 1.
    KeyRecord creator = Record(2, 8), key = Record(1, 9);
    MakeProtected(&creator, key);
    Bytes raw = Raw(512, 512);
    // Nothing of the record is visible in the stored block.
    Bytes keyBytes(key.key.begin(), key.key.end());
    // Looks for the first 8 key bytes anywhere in the stored block.
    EXPECT_EQ(std::search(raw.begin(), raw.end(), keyBytes.begin(), keyBytes.begin() + 8), raw.end());

    CCryptFile f(&session_, path_.c_str(), &creator);
    ASSERT_TRUE(f.Open(kShareDenyNone));
    CryptState want;
    SetKey(want, key);
    EXPECT_EQ(f.State().mode, 1);
    EXPECT_EQ(f.State().gen, want.gen);
    EXPECT_EQ(f.FileKeyRecord(), key);

    // By hand: undo the crypt layer of the creator's state, the transposition,
    // and find the stamped block with the record at the offset in byte 508.
    CryptState cs;
    SetKey(cs, creator);
    Bytes block = raw, plain(512);
    // Offset 512 seeds the crypt layer for the key block.
    cs.position = 512;
    CryptBuffer(block.data(), 512, cs, CryptDirection::Reading);
    Untranspose(block.data(), plain.data(), 512);
    EXPECT_EQ(VerifyBlock(plain.data()), kGoodBlock);
    // Byte 508 gives the record's offset within the plain block.
    std::size_t k = plain[508];
    EXPECT_EQ(KeyRecord::Load(std::span<const std::uint8_t>(plain.data() + k, 66)), key);
    EXPECT_EQ(f.Close(), 1);

    // A damaged key block: the file is read without protection.
    Bytes all = testing::ReadAll(path_);
    // Byte 700 lies inside the key block (512 to 1023), so its stamp no longer verifies once the
    // layers are undone.
    all[700] ^= 0x40;
    testing::WriteAll(path_, all);
    CCryptFile d(&session_, path_.c_str(), &creator);
    ASSERT_TRUE(d.Open(kShareDenyNone));
    EXPECT_EQ(d.State().mode, 0);
    EXPECT_EQ(d.FileKeyRecord().mode, 0);
    EXPECT_EQ(d.Close(), 1);
    // No creator record: no protection, no key block read.
    CCryptFile none(&session_, path_.c_str(), nullptr);
    ASSERT_TRUE(none.Open(kShareDenyNone));
    EXPECT_EQ(none.State().mode, 0);
    EXPECT_EQ(none.Close(), 1);
}

TEST_F(CryptFileTest, KeyBlockThatCannotBeWrittenKeepsTheOldKey) {
    KeyRecord creator = Record(1, 2);
    CCryptFile f(&session_, path_.c_str(), &creator);
    ASSERT_TRUE(f.Create(nullptr, kShareDenyNone));
    f.ApplyDefaultKey();
    CryptState before = f.State();
    // Writes come up short, so the key block cannot be written whole.
    files::fault::ShortIo(files::fault::Op::Write, 100);
    EXPECT_EQ(f.SetUpKey(Record(2, 3)), 0);
    files::fault::Reset();
    // SetUpKey put back the creator-keyed state it started from.
    EXPECT_EQ(f.State().gen, before.gen);
    EXPECT_EQ(f.State().mode, 1);
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(CryptFileTest, DefaultRefreshedAndPasswordKeysReadBack) {
    KeyRecord def = KeyRecord::Default();
    // The default record has to protect, or the checks below would test nothing.
    ASSERT_NE(def.mode, 0);
    {
        // With no creator, the default record keys the file and protects its key block.
        CCryptFile f(&session_, path_.c_str(), nullptr);
        ASSERT_TRUE(f.Create(nullptr, kShareDenyNone));
        f.ApplyDefaultKey();
        CryptState want;
        SetKey(want, def);
        EXPECT_EQ(f.State().gen, want.gen);
        ASSERT_EQ(f.SetPasswordKey("Secret"), 1);  // a post office created with a password
        EXPECT_EQ(f.Close(), 1);
    }
    // Reopened with the default record as creator, since that record protected the key block.
    CCryptFile po(&session_, path_.c_str(), &def);
    ASSERT_TRUE(po.Open(kModeReadWrite | kShareDenyNone));
    KeyRecord pw;
    pw.mode = 1;
    pw.keyLength = 64;
    // Lower case on purpose: the transform upper-cases, so it gives the same key as "Secret".
    std::string text = "secret";
    TransformPassword(text.data(), pw.key.data());
    CryptState viaPassword = po.State();
    EXPECT_EQ(viaPassword.mode, 1);
    // The key is the transform of the password, except its random last byte.
    for (std::uint8_t last = 0;; ++last) {
        pw.key[63] = last;
        CryptState s;
        SetKey(s, pw);
        if (s.gen == viaPassword.gen) break;
        ASSERT_NE(last, 255) << "no last byte gives the key read back";
    }
    // A refreshed key reads back too and protects data written after it.
    ASSERT_EQ(po.RefreshKey(), 1);
    CryptState refreshed = po.State();
    EXPECT_NE(refreshed.gen, viaPassword.gen);
    Bytes data = testing::PatternBytes(300, 1), buf = data;
    // 1024 is the first byte after the key block.
    po.Seek(1024, 0);
    ASSERT_EQ(po.Write(300, buf.data()), 300);
    EXPECT_EQ(po.Close(), 1);
    CCryptFile again(&session_, path_.c_str(), &def);
    ASSERT_TRUE(again.Open(kShareDenyNone));
    EXPECT_EQ(again.State().gen, refreshed.gen);
    Bytes back(300);
    again.Seek(1024, 0);
    EXPECT_EQ(again.Read(300, back.data()), 300);
    EXPECT_EQ(back, data);
    CCryptFile copy(again);
    EXPECT_STREQ(copy.Name(), again.Name());
    EXPECT_EQ(copy.State().gen, again.State().gen);
    EXPECT_EQ(copy.Creator(), &def);
    EXPECT_EQ(copy.FileKeyRecord(), again.FileKeyRecord());

    // A user file takes the record read from the directory's key block as its
    // creator: its own key block is protected by it and reads back.
    const KeyRecord& dirKey = again.FileKeyRecord();
    EXPECT_EQ(dirKey.mode, 1);
    std::string userPath = dir_ / "usr00042";
    {
        // The directory's key record acts as creator and protects the user file's key block.
        CCryptFile u(&session_, userPath.c_str(), &dirKey);
        ASSERT_TRUE(u.Create(nullptr, kShareDenyNone));
        u.ApplyDefaultKey();
        ASSERT_EQ(u.RefreshKey(), 1);
        EXPECT_EQ(u.Close(), 1);
    }
    CCryptFile u(&session_, userPath.c_str(), &dirKey);
    ASSERT_TRUE(u.Open(kShareDenyNone));
    EXPECT_EQ(u.State().mode, 1);
    CryptState fromDir;
    SetKey(fromDir, dirKey);
    EXPECT_NE(u.State().gen, fromDir.gen);  // the user file's own key, not the directory's
    EXPECT_EQ(u.Close(), 1);
    EXPECT_EQ(again.Close(), 1);
}

TEST_F(CryptFileTest, TransposedBlocksAndByteStreams) {
    KeyRecord creator = Record(2, 6);
    // Both the creator and the file key use mode 2.
    MakeProtected(&creator, Record(2, 7));
    CCryptFile f(&session_, path_.c_str(), &creator);
    ASSERT_TRUE(f.Open(kModeReadWrite | kShareDenyNone));
    Bytes src = testing::PatternBytes(1300, 2), keep = src;
    f.Seek(1024, 0);
    // With no work buffer, the 1300 bytes go out in one write as pieces of 512, 512 and 276.
    EXPECT_EQ(f.TransposeBlock(1300, src.data()), 1300u);
    EXPECT_EQ(src, keep);  // the source is not changed
    f.Seek(1024, 0);
    Bytes back(1300);
    // Reads cut the same pieces of 512, 512 and 276, which is what lets each piece be undone.
    EXPECT_EQ(f.UntransposeBlock(1300, back.data()), 1300u);
    EXPECT_EQ(back, src);

    // Lengths around the piece edge: 511 and 1 go out only in FlushTransposed, 512 fills one piece
    // and leaves nothing to flush, 513 leaves one byte, and 1500 gives 512, 512 and 476.
    for (std::uint32_t n : {1u, 511u, 512u, 513u, 1500u}) {
        Bytes data = testing::PatternBytes(n, n);
        f.Seek(4096, 0);
        for (auto b : data) ASSERT_EQ(f.PutTransposedByte(b), 1);
        // Without this the partial last piece would never reach the file.
        f.FlushTransposed();
        f.Seek(4096, 0);
        // Must follow the Seek; the length tells GetTransposedByte where the pieces were cut.
        f.StartTransposedRead(n);
        Bytes got;
        for (int c; (c = f.GetTransposedByte()) >= 0;) got.push_back(static_cast<std::uint8_t>(c));
        EXPECT_EQ(got, data) << n;
    }
    EXPECT_EQ(f.Close(), 1);
}

TEST_F(CryptFileTest, PasswordRecordsCompareWithoutCase) {
    // Mode 0 is included: with no protection the record is only padded.
    for (std::uint8_t mode : {0, 1, 2}) {
        KeyRecord creator = Record(mode, 12);
        MakeProtected(&creator, Record(mode, 13));
        CCryptFile f(&session_, path_.c_str(), &creator);
        ASSERT_TRUE(f.Open(kShareDenyNone));
        std::uint8_t stored[64] = {};
        // "Open Sesame" is 11 bytes; byte 11 stays zero as the terminator.
        std::memcpy(stored, "Open Sesame", 11);
        f.PadPassword(stored);
        EXPECT_EQ(PasswordVerified(), 1);
        if (mode == 1) {
            EXPECT_NE(std::memcmp(stored, "OPEN SESAME", 11), 0);  // scrambled
        } else {
            EXPECT_EQ(std::memcmp(stored, "OPEN SESAME\0", 12), 0);  // left as it is
        }
        // Length 12 takes in the terminator, so the whole word must match, in any case.
        EXPECT_EQ(f.ComparePassword(stored, 12, "open sesame"), 1) << int(mode);
        EXPECT_EQ(f.ComparePassword(stored, 12, "OPEN SESAMe"), 1);
        // One letter short: its zero at byte 10 meets the stored E.
        EXPECT_EQ(f.ComparePassword(stored, 12, "open sesam"), 0);
        // A failed comparison clears the flag PadPassword set.
        EXPECT_EQ(PasswordVerified(), 0);
        // Only the first 4 bytes are compared, so a candidate that only starts the same way
        // matches.
        EXPECT_EQ(f.ComparePassword(stored, 4, "OPEN the door"), 1);  // first length bytes only
        EXPECT_EQ(f.ComparePassword(stored, 65, "open sesame"), 0);   // a length past the record
        EXPECT_EQ(f.ComparePassword(stored, 0xFFFF, "open sesame"), 0);
        std::string longer(80, 'a');
        // The 80 letters are cut to 63 and differ from the record at its first byte.
        EXPECT_EQ(f.ComparePassword(stored, 12, longer.c_str()), 0);
        EXPECT_EQ(f.Close(), 1);
    }
}

}  // namespace
}  // namespace orvo::postoffice
