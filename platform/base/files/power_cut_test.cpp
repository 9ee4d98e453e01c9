/*
 * Tests the power-cut record and the images built from it. It checks that the file layer records
 * only while recording is on, and that a cut keeps flushed changes and any subset of later ones,
 * with the last write torn at 512-byte boundaries. It also checks that names follow renames, and
 * that large image sets are sampled the same way for the same seed and put in a folder alone.
 */
#include "platform/base/files/power_cut_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"

namespace orvo::files::powercut {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

void WriteAt(File& f, std::int64_t at, const Bytes& bytes) {
    ASSERT_EQ(f.Seek(at, Origin::Begin), at);
    ASSERT_TRUE(WriteFully(f, bytes.data(), bytes.size()));
}

File OpenRW(const std::string& path, Disposition d = Disposition::OpenExisting) {
    return File::Open(path, kReadWrite, kShareAll, d);
}

// The image's file as the pieces of 512 bytes it holds: the byte each piece
// is filled with ('.' for a piece the file does not reach).
std::string Pieces(const DiskImage& image, const std::string& name, std::size_t pieces) {
    const auto it = image.files.find(name);
    if (it == image.files.end()) return "missing";
    std::string s;
    for (std::size_t p = 0; p < pieces; ++p)
        s += p * 512 < it->second.size() ? static_cast<char>(it->second[p * 512]) : '.';
    return s;
}

TEST(PowerCutImagesTest, TheFileLayerRecordsWritesResizesNamesAndTheFlushesThatReachForTheDisk) {
    testing::ScratchDir dir;
    const std::string a = dir.str() + "/a", b = dir.str() + "/b";
    {
        File before = OpenRW(a, Disposition::CreateNew);
        ASSERT_TRUE(before);
        WriteAt(before, 0, Filled(10, 'x'));  // not recorded: nothing records yet
    }
    Record(true);
    {
        File f = OpenRW(a);
        ASSERT_TRUE(f.Flush());  // nothing written through it: no flush
        WriteAt(f, 512, Filled(3, 'y'));
        ASSERT_TRUE(f.Flush());
        ASSERT_EQ(f.Seek(100, Origin::Begin), 100);
        // Cuts `a` to 100 bytes, which is recorded as a Resize whose offset is the new size.
        ASSERT_TRUE(f.SetEndOfFile());
        File made = OpenRW(b, Disposition::CreateNew);
        ASSERT_TRUE(made);
    }
    // Recorded as a Rename from b to b2, with the full new name in `to`.
    ASSERT_TRUE(MoveFile(b, b + "2"));
    ASSERT_TRUE(DeleteFile(b + "2"));
    Record(false);
    {
        File later = OpenRW(a);
        WriteAt(later, 0, Filled(1, 'z'));  // recording is off again
    }
    const std::vector<Event> events = Recorded();
    // The flush with nothing written and the writes made while recording was off leave no event,
    // so six remain.
    ASSERT_EQ(events.size(), 6u);
    const std::string full = FullPath(a);
    EXPECT_EQ(events[0].change, Change::Write);
    EXPECT_EQ(events[0].path, full);
    EXPECT_EQ(events[0].offset, 512);
    EXPECT_EQ(events[0].bytes, Filled(3, 'y'));
    EXPECT_EQ(events[1].change, Change::Flush);
    EXPECT_EQ(events[2].change, Change::Resize);
    EXPECT_EQ(events[2].offset, 100);
    EXPECT_EQ(events[3].change, Change::Create);
    EXPECT_EQ(events[3].path, FullPath(b));
    EXPECT_EQ(events[4].change, Change::Rename);
    EXPECT_EQ(events[4].to, FullPath(b + "2"));
    EXPECT_EQ(events[5].change, Change::Delete);
}

TEST(PowerCutImagesTest, ACutKeepsWhatWasFlushedAndAnySubsetOfTheRestWithTheLastWriteTorn) {
    testing::ScratchDir dir;
    const std::string path = dir.str() + "/f";
    testing::WriteAll(path, std::string(2048, 'a'));
    // The 2048 'a' bytes found at the start count as on the disk; recording starts here.
    PowerCut cut(dir.str());
    {
        File f = OpenRW(path);
        WriteAt(f, 0, Filled(512, 'b'));
        ASSERT_TRUE(f.Flush());
        WriteAt(f, 512, Filled(512, 'c'));
        WriteAt(f, 1024, Filled(1536, 'd'));  // two boundaries inside: 1536 and 2048
        ASSERT_TRUE(f.Flush());
    }
    cut.Stop();
    // Write, flush, write, write, flush.
    ASSERT_EQ(cut.Changes().size(), 5u);
    // One cut point before each of the five changes, plus one after them all.
    ASSERT_EQ(cut.Cuts(), 6u);
    struct Case {
        std::size_t cut;
        std::set<std::string> images;
    };
    // At cut 4 the two unflushed writes give 2 forms for the first times 4 for the last (lost,
    // whole, or torn after 512 or 1024 of its bytes, at 1536 and 2048 in the file), 8 images.
    const Case cases[] = {
        {0, {"aaaa.."}},            // nothing happened yet
        {1, {"aaaa..", "baaa.."}},  // the first write may or may not have arrived
        {2, {"baaa.."}},            // it was flushed
        {3, {"baaa..", "bcaa.."}},  // the second write kept or lost
        {4,                         // the third kept, lost or torn at 1536 or 2048
         {"baaa..", "bcaa..", "baddd.", "bcddd.", "bada..", "bcda..", "badd..", "bcdd.."}},
        {5, {"bcddd."}},  // all flushed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cut.Describe(c.cut));
        EXPECT_EQ(cut.ImageCount(c.cut), c.images.size());
        std::set<std::string> seen;
        // With at most 8 images per cut, a limit of 100 enumerates every image.
        for (const DiskImage& image : cut.Images(c.cut, 100, 1)) seen.insert(Pieces(image, "f", 6));
        EXPECT_EQ(seen, c.images);
    }
    // The path is named relative to the folder, as Stop cuts the folder off.
    EXPECT_EQ(cut.Describe(3), "before the write (change 3) of 1536 bytes at 1024 of f");
    EXPECT_EQ(cut.Describe(5), "after the last change");
}

TEST(PowerCutImagesTest, FilesMadeRenamedAndDeletedAreAsTheirNamesWereAtTheCut) {
    testing::ScratchDir dir;
    testing::WriteAll(dir.str() + "/old", "old");
    PowerCut cut(dir.str());
    {
        File f = OpenRW(dir.str() + "/new", Disposition::CreateNew);
        WriteAt(f, 0, Filled(512, 'n'));
    }
    ASSERT_TRUE(ReplaceFile(dir.str() + "/new", dir.str() + "/old"));
    testing::WriteAll(dir.str() + "/../outside-the-folder", "x");  // not below the folder: not kept
    cut.Stop();
    (void)DeleteFile(dir.str() + "/../outside-the-folder");
    // Create, write and rename; the file outside the folder is dropped by Stop.
    ASSERT_EQ(cut.Changes().size(), 3u);
    // Made, empty or with its write; after the rename the old name holds it.
    std::set<std::string> made;
    // Cut 2 lies before the rename: "new" is made, with its unflushed write kept or lost, and
    // "old" still holds its start.
    for (const DiskImage& image : cut.Images(2, 10, 1))
        made.insert(Pieces(image, "new", 1) + "/" + Pieces(image, "old", 1));
    EXPECT_EQ(made, (std::set<std::string>{"./o", "n/o"}));
    std::set<std::string> renamed;
    // After the rename "new" is gone, and "old" is the made file, either empty or with its write.
    for (const DiskImage& image : cut.Images(3, 10, 1))
        renamed.insert(Pieces(image, "new", 1) + "/" + Pieces(image, "old", 1));
    EXPECT_EQ(renamed, (std::set<std::string>{"missing/.", "missing/n"}));
}

TEST(PowerCutImagesTest, ManyImagesAreSampledWithBothExtremesAndPutInAFolderAlone) {
    testing::ScratchDir dir;
    const std::string path = dir.str() + "/f";
    testing::WriteAll(path, std::string(512, 'a'));
    PowerCut cut(dir.str());
    {
        File f = OpenRW(path);
        // Each write covers one whole aligned piece, so it has no boundary inside it and no torn
        // forms.
        for (int i = 0; i < 20; ++i) WriteAt(f, 512 * (i + 1), Filled(512, static_cast<std::uint8_t>('b' + i)));
    }
    cut.Stop();
    // 20 writes, each kept or lost, give 2^20 images.
    EXPECT_EQ(cut.ImageCount(cut.Cuts() - 1), std::uint64_t{1} << 20);
    // More images than 16, so they are sampled: the two extremes first, the rest drawn with seed
    // 7.
    const std::vector<DiskImage> images = cut.Images(cut.Cuts() - 1, 16, 7);
    ASSERT_EQ(images.size(), 16u);
    // The extreme that keeps nothing leaves only the starting piece.
    EXPECT_EQ(Pieces(images[0], "f", 21), "a....................");
    EXPECT_EQ(Pieces(images[1], "f", 21), "abcdefghijklmnopqrstu");
    std::set<std::string> distinct;
    for (const DiskImage& image : images) {
        distinct.insert(image.kept);
        EXPECT_EQ(Pieces(image, "f", 1), "a");
    }
    // Samples with the same `kept` string are dropped, so each image is distinct.
    EXPECT_EQ(distinct.size(), images.size());
    // The same seed draws the same images.
    const std::vector<DiskImage> again = cut.Images(cut.Cuts() - 1, 16, 7);
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(again[i].kept, images[i].kept);

    testing::ScratchDir out;
    testing::WriteAll(out.str() + "/stale", "x");
    ASSERT_TRUE(PowerCut::Materialize(images[1], out.str()));
    // Materialize removes files that are not in the image before writing the image's own files.
    EXPECT_FALSE(FileExists(out.str() + "/stale"));
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(out.str() + "/f", &bytes));
    EXPECT_EQ(bytes, images[1].files.at("f"));
}

}  // namespace
}  // namespace orvo::files::powercut
