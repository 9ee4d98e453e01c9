/*
 * Tests for CMsg: flattening it into one MailMsg block, the little-endian image of that block,
 * converting a block back, freeing block arrays, the CId byte blob and the archive record format.
 * The image checks rely on a 96-byte header. Blob lengths and offsets sit at 8, 16 and 24, the
 * numeric fields at 32 to 59, and nine 32-bit text offsets at 60 to 95. After the header come the
 * blob bytes and then each non-empty text with its NUL. Empty blobs and texts get offset 0 and a
 * null pointer in the native block. Blocks from Flatten are always released through FreeMailMsg,
 * so a leak checker can see any stray block.
 */
#include "mail/framework/mail_msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"

namespace orvo::mail {
namespace {

using bytes::Bytes;
using bytes::GetLE16;
using bytes::GetLE32;

// Frees one block made by Flatten through the plug-in's own release path.
void FreeBlock(MailMsg* m) {
    MailMsg** arr = NewMailMsgArray(1);
    // An ASSERT in a void helper returns from FreeBlock only; the calling test goes on running.
    ASSERT_NE(arr, nullptr);
    arr[0] = m;
    EXPECT_EQ(FreeMailMsg(arr, 1), kStatusOk);
}

// Blobs are compared by their bytes, because a copied message keeps its blob bytes in storage of
// its own.
void ExpectSameMessage(const CMsg& a, const CMsg& b) {
    EXPECT_TRUE(std::ranges::equal(a.blob1.View(), b.blob1.View()));
    EXPECT_TRUE(std::ranges::equal(a.blob2.View(), b.blob2.View()));
    EXPECT_TRUE(std::ranges::equal(a.blob3.View(), b.blob3.View()));
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.sent, b.sent);
    EXPECT_EQ(a.received, b.received);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.spare, b.spare);
    EXPECT_EQ(a.wordFlags, b.wordFlags);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.to, b.to);
    EXPECT_EQ(a.cc, b.cc);
    EXPECT_EQ(a.bcc, b.bcc);
    EXPECT_EQ(a.text5, b.text5);
    EXPECT_EQ(a.text6, b.text6);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.attachments, b.attachments);
}

// Every field is set. bcc and text6 stay empty so the null-pointer path is covered. received is -1
// so its bytes can be checked as 0xFFFFFFFF, and the subject holds a byte above 0x7F.
CMsg FullMessage() {
    CMsg m;
    const std::uint8_t b1[] = {1, 2, 3};
    const std::uint8_t b2[] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 7};
    const std::uint8_t b3[] = {9};
    m.blob1.SetData(b1, sizeof b1);
    m.blob2.SetData(b2, sizeof b2);
    m.blob3.SetData(b3, sizeof b3);
    m.value = -5;
    m.sent = 946684800;
    m.received = -1;
    m.size = 1234;
    m.spare = 0xA5A5A5A5;
    m.wordFlags = 0x8000 | wordflags::kDetailFull | (2 << wordflags::kPriorityShift);
    m.flags = msgflags::kFromStore | msgflags::kRead | msgflags::kDefault;
    m.from = "ann@example.com (Ann Example)";
    m.to = "bob@example.com\ncid@example.com";
    m.cc = "dee@example.com";
    m.bcc = "";
    m.text5 = "five";
    m.text6 = "";
    m.subject = "Caf\xE9 menu";
    m.body = "Line one\r\nLine two\r\n";
    m.attachments = "\tmenu.txt\n\tmap.bmp";
    return m;
}

TEST(MailMsgFlatten, EmptyMessageIsTheBareHeaderWithDefaults) {
    CMsg m;
    // The bare header: empty blobs and texts add no bytes to the size.
    EXPECT_EQ(m.FlatSize(), 96u);
    MailMsg* block = nullptr;
    ASSERT_EQ(m.Flatten(&block), kStatusOk);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->blob1, nullptr);
    EXPECT_EQ(block->blob2, nullptr);
    EXPECT_EQ(block->subject, nullptr);
    EXPECT_EQ(block->attachments, nullptr);

    // All bytes are zero except the 1 at offset 0 and the default word flags and flags that an
    // empty CMsg carries.
    Bytes expected(96, 0);
    expected[0] = 1;
    bytes::PutLE16(expected, 52, 0x0400);
    bytes::PutLE32(expected, 56, 0x002A0000);
    EXPECT_EQ(MailMsgImage(*block), expected);
    FreeBlock(block);
}

TEST(MailMsgFlatten, StoreIdAndSubjectExampleLayout) {
    CMsg m;
    const std::uint8_t id[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    m.blob2.SetData(id, sizeof id);
    m.subject = "abc";
    // 110 = the 96-byte header + 10 id bytes + "abc" with its NUL (4).
    EXPECT_EQ(m.FlatSize(), 110u);

    MailMsg* block = nullptr;
    ASSERT_EQ(m.Flatten(&block), kStatusOk);
    // Native block: the same packing right behind the native header.
    auto* base = reinterpret_cast<std::uint8_t*>(block);
    // In the native block the pointers are real addresses into the same allocation; the image
    // stores the same places as offsets from the block start.
    EXPECT_EQ(block->blob2, base + sizeof(MailMsg));
    EXPECT_EQ(block->subject, reinterpret_cast<char*>(base + sizeof(MailMsg) + 10));

    const Bytes img = MailMsgImage(*block);
    ASSERT_EQ(img.size(), 110u);
    EXPECT_EQ(GetLE32(img, 0), 1u);
    EXPECT_EQ(GetLE32(img, 8), 0u);  // blob 1 empty
    EXPECT_EQ(GetLE32(img, 12), 0u);
    EXPECT_EQ(GetLE32(img, 16), 10u);
    EXPECT_EQ(GetLE32(img, 20), 96u);
    EXPECT_EQ(GetLE32(img, 24), 0u);
    EXPECT_EQ(GetLE32(img, 28), 0u);
    // The subject is the seventh text slot, at 60 + 4 * 6 = 84, and its offset is 96 + 10 = 106,
    // right after the id.
    EXPECT_EQ(GetLE32(img, 84), 106u);
    for (std::size_t off = 60; off < 96; off += 4) {
        if (off != 84) {
            EXPECT_EQ(GetLE32(img, off), 0u) << off;
        }
    }
    EXPECT_EQ(Bytes(img.begin() + 96, img.begin() + 106), Bytes(id, id + 10));
    EXPECT_EQ(std::string(img.begin() + 106, img.end()), std::string("abc\0", 4));
    FreeBlock(block);
}

TEST(MailMsgFlatten, FullMessagePacksInFieldOrderAndConvertsBack) {
    const CMsg m = FullMessage();
    MailMsg* block = nullptr;
    ASSERT_EQ(m.Flatten(&block), kStatusOk);
    EXPECT_EQ(block->bcc, nullptr);
    EXPECT_EQ(block->text6, nullptr);

    const Bytes img = MailMsgImage(*block);
    ASSERT_EQ(img.size(), m.FlatSize());
    EXPECT_EQ(static_cast<std::int16_t>(GetLE16(img, 32)), -5);
    EXPECT_EQ(GetLE16(img, 34), 0u);
    EXPECT_EQ(GetLE32(img, 36), 946684800u);
    EXPECT_EQ(GetLE32(img, 40), 0xFFFFFFFFu);
    EXPECT_EQ(GetLE32(img, 44), 1234u);
    EXPECT_EQ(GetLE32(img, 48), 0xA5A5A5A5u);
    EXPECT_EQ(GetLE16(img, 52), m.wordFlags);
    EXPECT_EQ(GetLE16(img, 54), 0u);
    EXPECT_EQ(GetLE32(img, 56), m.flags);

    // Blobs, then texts, each right behind the one before, no padding.
    std::uint32_t expectOff = 96;
    // Each of the three blob fields is a length followed by an offset; each offset starts where
    // the previous blob ended, beginning at 96.
    for (std::size_t field : {8u, 16u, 24u}) {
        EXPECT_EQ(GetLE32(img, field + 4), expectOff) << field;
        expectOff += GetLE32(img, field);
    }
    const std::string* texts[] = {&m.from,  &m.to,      &m.cc,   &m.bcc,        &m.text5,
                                  &m.text6, &m.subject, &m.body, &m.attachments};
    for (std::size_t i = 0; i < 9; ++i) {
        const std::uint32_t ptr = GetLE32(img, 60 + 4 * i);
        // An empty text takes no bytes and keeps offset 0, so expectOff does not move.
        if (texts[i]->empty()) {
            EXPECT_EQ(ptr, 0u) << i;
            continue;
        }
        EXPECT_EQ(ptr, expectOff) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data()) + ptr), *texts[i]);
        // The +1 counts the NUL that ends each text in the image.
        expectOff += static_cast<std::uint32_t>(texts[i]->size() + 1);
    }
    // The last text ends exactly at the image end, so there are no trailing bytes.
    EXPECT_EQ(expectOff, img.size());

    ExpectSameMessage(CMsg(*block), m);
    FreeBlock(block);
}

TEST(MailMsgFlatten, HostBlockWithScatteredPointersConvertsLikeAPackedOne) {
    const CMsg m = FullMessage();
    // Each piece in an allocation of its own, as a host may hand it in.
    std::vector<std::vector<std::uint8_t>> blobs = {{m.blob1.View().begin(), m.blob1.View().end()},
                                                    {m.blob2.View().begin(), m.blob2.View().end()},
                                                    {m.blob3.View().begin(), m.blob3.View().end()}};
    std::vector<std::string> texts = {m.from, m.to, m.cc, "", m.text5, "", m.subject, m.body, m.attachments};
    MailMsg host{};
    // Odd values in version and reserved show that converting a host block ignores them.
    host.version = 77;  // not checked
    host.reserved = -1;
    host.blob1Length = static_cast<std::uint32_t>(blobs[0].size());
    host.blob1 = blobs[0].data();
    host.blob2Length = static_cast<std::uint32_t>(blobs[1].size());
    host.blob2 = blobs[1].data();
    host.blob3Length = static_cast<std::uint32_t>(blobs[2].size());
    host.blob3 = blobs[2].data();
    host.value = m.value;
    host.sent = m.sent;
    host.received = m.received;
    host.size = m.size;
    host.spare = m.spare;
    host.wordFlags = m.wordFlags;
    host.flags = m.flags;
    char** slots[] = {&host.from,  &host.to,      &host.cc,   &host.bcc,        &host.text5,
                      &host.text6, &host.subject, &host.body, &host.attachments};
    // Empty texts are given as pointers to "", and text6 is then set to null. Both forms must read
    // back as empty strings.
    for (std::size_t i = 0; i < 9; ++i) *slots[i] = texts[i].data();  // empty texts as "" pointers
    host.text6 = nullptr;                                             // and one as null

    const CMsg fromHost(host);
    ExpectSameMessage(fromHost, m);

    MailMsg* packed = nullptr;
    ASSERT_EQ(m.Flatten(&packed), kStatusOk);
    ExpectSameMessage(CMsg(*packed), fromHost);
    // The re-flattened host message has the same image as the plug-in's own.
    MailMsg* again = nullptr;
    ASSERT_EQ(fromHost.Flatten(&again), kStatusOk);
    // Flattening the message taken from the host block gives byte for byte the same image as
    // flattening the original.
    EXPECT_EQ(MailMsgImage(*again), MailMsgImage(*packed));
    FreeBlock(packed);
    FreeBlock(again);
}

TEST(MailMsgFlatten, NullTargetGives211) { EXPECT_EQ(FullMessage().Flatten(nullptr), kStatusNullArgument); }

TEST(MailMsgFree, NullArrayCountZeroAndNullEntries) {
    // A null array is refused even when the count is non-zero.
    EXPECT_EQ(FreeMailMsg(nullptr, 3), kStatusNullArgument);

    // Three blocks with a null entry between: all freed (the leak checker of
    // the sanitizer build sees any block left behind).
    MailMsg** arr = NewMailMsgArray(3);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(FullMessage().Flatten(&arr[0]), kStatusOk);
    ASSERT_EQ(CMsg().Flatten(&arr[2]), kStatusOk);
    // arr[1] is never set, so FreeMailMsg has to skip a null entry and still free the two blocks
    // and the array.
    EXPECT_EQ(FreeMailMsg(arr, 3), kStatusOk);

    // Count 0 frees only the array: the block stays valid and is ours to free.
    MailMsg** one = NewMailMsgArray(1);
    ASSERT_EQ(FullMessage().Flatten(&one[0]), kStatusOk);
    MailMsg* kept = one[0];
    EXPECT_EQ(FreeMailMsg(one, 0), kStatusOk);
    // The block is still readable after its array was freed with count 0.
    EXPECT_EQ(CMsg(*kept).subject, "Caf\xE9 menu");
    FreeBlock(kept);

    // An array of zero entries can be freed with count 0.
    EXPECT_EQ(FreeMailMsg(NewMailMsgArray(0), 0), kStatusOk);
}

TEST(CIdBlob, EmptyForNullOrZeroAndCopiesOtherwise) {
    const std::uint8_t data[] = {1, 2, 3, 4};
    // Null data makes the blob empty even when a non-zero length is given.
    EXPECT_TRUE(CId(nullptr, 4).IsEmpty());
    EXPECT_TRUE(CId(data, 0).IsEmpty());
    EXPECT_EQ(CId(data, 0).Data(), nullptr);
    CId id(data, 4);
    EXPECT_EQ(id.Length(), 4u);
    // The blob keeps its own copy; the pointer differs from the source.
    EXPECT_NE(id.Data(), data);
    EXPECT_EQ(std::memcmp(id.Data(), data, 4), 0);
    id.SetData(data + 2, 2);
    EXPECT_EQ(id.Length(), 2u);
    EXPECT_EQ(id.Data()[0], 3);
    id.SetData(nullptr, 0);
    EXPECT_TRUE(id.IsEmpty());

    // Setting a blob from its own bytes (a tail of them here) copies them
    // before the old ones are dropped.
    const std::uint8_t five[] = {5, 6, 7, 8, 9};
    CId self(five, 5);
    // The source pointer lies inside the blob's current bytes.
    self.SetData(self.Data() + 1, 4);
    ASSERT_EQ(self.Length(), 4u);
    EXPECT_EQ(std::memcmp(self.Data(), five + 1, 4), 0);
}

// ---- archive form -----------------------------------------------------------

Bytes StoreObject(const archive::Serializable& obj) {
    // WriteObject puts out the class record before the fields, as the exact bytes in the archive
    // tests show.
    archive::Archive ar;
    ar.WriteObject(&obj);
    return ar.TakeData();
}

std::shared_ptr<CMsg> LoadMsg(const Bytes& data) {
    archive::Archive ar(data, {&CMsg::kClass, &CId::kClass});
    auto obj = std::static_pointer_cast<CMsg>(ar.ReadObject(&CMsg::kClass));
    // After one message the archive must be fully read, so no stray bytes follow the record.
    EXPECT_TRUE(ar.AtEnd());
    return obj;
}

TEST(MailMsgArchive, ExactBytesOfASmallMessage) {
    CMsg m;
    const std::uint8_t id[] = {0xAA, 0xBB};
    m.blob2.SetData(id, 2);
    m.value = 1;
    m.sent = 2;
    m.received = 3;
    m.size = 4;
    m.spare = 5;
    m.subject = "hi";
    // The layout is: FF FF for a new class, a 16-bit schema, a 16-bit name length and the name.
    // Then each blob as a 32-bit length plus its bytes, value as 16 bits, sent, received, size and
    // spare as 32 bits, and word flags (0x0400) and flags (0x002A0000) in little-endian. Last come
    // nine texts, each with a 1-byte length prefix; "hi" is the seventh.
    const Bytes expected = {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'C', 'M', 's', 'g',  // new class "CMsg", schema 1
                            0,    0,    0,    0,                                     // blob 1
                            2,    0,    0,    0,    0xAA, 0xBB,                      // blob 2
                            0,    0,    0,    0,                                     // blob 3
                            1,    0,    2,    0,    0,    0,    3,   0,   0,   0,   4,
                            0,    0,    0,    5,    0,    0,    0,  // value, sent, received, size, spare
                            0x00, 0x04, 0x00, 0x00, 0x2A, 0x00,     // word flags, flags
                            0,    0,    0,    0,    0,    0,    2,   'h', 'i', 0,   0};  // nine texts
    EXPECT_EQ(StoreObject(m), expected);

    const std::uint8_t blob[] = {7, 8, 9};
    // A CId record has the same class header with the 3-byte name, then a 32-bit length and the
    // bytes.
    const Bytes cid = {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'I', 'd', 3, 0, 0, 0, 7, 8, 9};
    EXPECT_EQ(StoreObject(CId(blob, 3)), cid);
    archive::Archive in(cid, {&CId::kClass});
    auto back = std::static_pointer_cast<CId>(in.ReadObject(&CId::kClass));
    EXPECT_TRUE(std::ranges::equal(back->View(), std::span<const std::uint8_t>(blob)));
}

TEST(MailMsgArchive, FullMessagesRoundTripAcrossStringLengthForms) {
    struct Case {
        const char* name;
        std::size_t length;
    };
    // Lengths around each prefix form: 1 byte up to 254, 0xFF + 16 bits from
    // 255, 0xFF 0xFFFF + 32 bits from 65,534.
    const Case cases[] = {{"short", 254},        {"three-byte", 255},       {"three-byte top", 65533},
                          {"seven-byte", 65534}, {"seven-byte 64K", 65535}, {"long", 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMsg m = FullMessage();
        std::string big(c.length, 'x');
        // The body bytes cycle from 0x20 to 0x20 + 0xDE = 0xFE, so the content is checked as well
        // as the length.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(0x20 + i % 0xDF);
        m.body = big;
        // text6 is fixed at 255, the first length that needs the three-byte prefix.
        m.text6 = big.substr(0, 255);
        // blob3 gets the same length, so a large blob length is tested next to large texts.
        const auto blob = Bytes(c.length, 0x5C);
        m.blob3.SetData(blob.data(), static_cast<std::uint32_t>(blob.size()));
        ExpectSameMessage(*LoadMsg(StoreObject(m)), m);
    }
    // Several messages in one archive: the class record once, then its index.
    archive::Archive out;
    const CMsg a = FullMessage();
    CMsg b;
    b.subject = "second";
    out.WriteObject(&a);
    out.WriteObject(&b);
    archive::Archive in(out.Data(), {&CMsg::kClass});
    // Messages must come back in the order they were written, and the second one uses the class
    // already recorded.
    ExpectSameMessage(*std::static_pointer_cast<CMsg>(in.ReadObject(&CMsg::kClass)), a);
    ExpectSameMessage(*std::static_pointer_cast<CMsg>(in.ReadObject(&CMsg::kClass)), b);
    EXPECT_TRUE(in.AtEnd());
}

TEST(MailMsgArchive, TruncatedOrDamagedArchivesFailCleanly) {
    CMsg m = FullMessage();
    m.body = std::string(300, 'b');
    const Bytes good = StoreObject(m);
    // Every proper prefix of a good record, the empty one included, must throw rather than yield a
    // message.
    for (std::size_t n = 0; n < good.size(); ++n) {
        archive::Archive in(bytes::ConstSpan(good.data(), n), {&CMsg::kClass});
        EXPECT_THROW(in.ReadObject(&CMsg::kClass), archive::Error) << n;
    }
    // A blob length far beyond the archive fails before anything is allocated.
    Bytes huge = good;
    // Offset 10 is blob 1's length, right after the 10-byte class header FF FF, schema, name
    // length and "CMsg".
    bytes::PutLE32(huge, 10, 0xFFFFFFF0u);
    archive::Archive in(huge, {&CMsg::kClass});
    EXPECT_THROW(in.ReadObject(&CMsg::kClass), archive::Error);
    // A message record written with another schema is refused.
    Bytes schema0 = good;
    // Byte 2 is the low byte of the 16-bit schema number, so the record now claims schema 0.
    schema0[2] = 0;
    archive::Archive in0(schema0, {&CMsg::kClass});
    EXPECT_THROW(in0.ReadObject(&CMsg::kClass), archive::Error);
}

TEST(MailMsgArchive, FailedOrSchemaZeroLoadLeavesTheMessageAlone) {
    const CMsg original = FullMessage();
    archive::Archive out;
    CMsg().Serialize(out);  // the fields alone, no class record
    const Bytes fields = out.TakeData();

    // Schema 0 reported by the archive: nothing is read.
    CMsg m = original;
    archive::Archive in(fields, {});
    // Schema 0 makes Serialize read nothing, so Remaining still equals the full size.
    in.SetObjectSchema(0);
    m.Serialize(in);
    EXPECT_EQ(in.Remaining(), fields.size());
    ExpectSameMessage(m, original);

    // A load that ends early throws and changes nothing.
    archive::Archive cut(bytes::ConstSpan(fields.data(), fields.size() - 1), {});
    EXPECT_THROW(m.Serialize(cut), archive::Error);
    ExpectSameMessage(m, original);

    // A complete one replaces every field.
    archive::Archive whole(fields, {});
    m.Serialize(whole);
    // Loading fields written from an empty CMsg resets m to those defaults, the default flag
    // values included.
    ExpectSameMessage(m, CMsg());
}

}  // namespace
}  // namespace orvo::mail
