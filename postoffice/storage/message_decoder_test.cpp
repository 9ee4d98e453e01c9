// An independent decoder of stored message records, written from the
// record layout alone: the crypt layer removed block by block at its own
// offsets (the cipher itself is pinned by the published FEAL-8 vector in the
// crypt tests), then each unit (the 32-byte head, the first part from offset
// 32, the trailing part from the head's trailing offset) untransposed in
// 512-byte pieces from its own start, and the fields walked. It shares only
// the fixed column order with the engine. It must read what the engine
// writes.
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::Untransposed;

struct DecodedField {
    int code;
    std::string text;
    bool operator==(const DecodedField&) const = default;
};

struct Decoded {
    std::uint32_t total = 0, trailingAt = 0, stamp = 0;
    std::uint16_t firstEnd = 0, kind = 0;
    std::int16_t count = 0;
    std::vector<DecodedField> first, trailing;
    Bytes contents;
};

bool Walk(const Bytes& part, std::vector<DecodedField>* out) {
    std::size_t at = 0;
    while (at < part.size()) {
        if (at + 2 > part.size() || part[at + 1] > 127 || at + 2 + part[at + 1] > part.size()) return false;
        std::string data(part.begin() + static_cast<long>(at + 2),
                         part.begin() + static_cast<long>(at + 2 + part[at + 1]));
        if (!data.empty() && data.back() == 0) data.pop_back();
        out->push_back({part[at], data});
        at += 2u + part[at + 1];
    }
    return true;
}

// `plain`: the store with the crypt layer removed.
bool Decode(const Bytes& plain, std::uint32_t offset, Decoded* d) {
    if (offset + 32 > plain.size()) return false;
    const Bytes head = Untransposed(plain, offset, 32);
    d->total = bytes::GetLE32(head, 0);
    d->trailingAt = bytes::GetLE32(head, 4);
    d->firstEnd = bytes::GetLE16(head, 8);
    d->kind = bytes::GetLE16(head, 10);
    d->count = static_cast<std::int16_t>(bytes::GetLE16(head, 12));
    d->stamp = bytes::GetLE32(head, 14);
    if (d->firstEnd < 32 || d->trailingAt < d->firstEnd || d->total < d->trailingAt) return false;
    if (offset + d->total > plain.size()) return false;
    const Bytes first = Untransposed(plain, offset + 32, d->firstEnd - 32u);
    const Bytes trailing = Untransposed(plain, offset + d->trailingAt, d->total - d->trailingAt);
    d->contents.assign(plain.begin() + offset + d->firstEnd, plain.begin() + offset + d->trailingAt);
    return Walk(first, &d->first) && Walk(trailing, &d->trailing);
}

class DecoderTest : public testsupport::StoreTest {
protected:
    Bytes PlainStore() {
        Bytes raw = testing::ReadAll(storePath_);
        CryptState s;
        SetKey(s, db_->FileKeyRecord());
        s.mode = kCryptCipher;
        CryptBuffer(raw.data(), raw.size(), s, CryptDirection::Reading);
        return raw;
    }
};

std::vector<DecodedField> Expected(const std::vector<testsupport::Field>& fields) {
    std::vector<DecodedField> out;
    for (const auto& f : fields) out.push_back({CodeOfSelector(f.selector), f.text});
    return out;
}

TEST_F(DecoderTest, ReadsTheEnginesRecordsAndSeesARetypeAsOneByte) {
    ASSERT_EQ(db_->FileKeyRecord().mode, kCryptKeystream);  // the store is protected
    std::vector<testsupport::MessageFields> messages(3);
    messages[0].contents = testing::PatternBytes(700, 3);
    for (int i = 0; i < 30; ++i) messages[1].first.push_back({0x10000, "first part filler " + std::to_string(i)});
    for (int i = 0; i < 45; ++i) messages[1].trailing.push_back({0x20000, "Addressee number " + std::to_string(i)});
    messages[1].contents = testing::PatternBytes(9000, 5);  // the write buffer fills on the way
    messages[2].trailing = {{0x2, "Lia Ortega"}};
    std::vector<std::int32_t> numbers;
    for (const auto& m : messages) numbers.push_back(Send(m));

    Bytes plain = PlainStore();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        Decoded d;
        ASSERT_TRUE(Decode(plain, static_cast<std::uint32_t>(MessageOffset(*db_, numbers[i])), &d));
        EXPECT_EQ(d.kind, 'M');
        EXPECT_EQ(d.count, 1);
        EXPECT_EQ(d.stamp, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(d.first, Expected(messages[i].first));
        EXPECT_EQ(d.trailing, Expected(messages[i].trailing));
        EXPECT_EQ(d.contents, messages[i].contents);
    }

    // Retype an addressee in the second piece of the trailing part.
    auto r = Stored(numbers[1]);
    std::uint16_t pos = 0, at = 0;
    for (int k = 0; k < 40; ++k) at = r->ReadField(0x20000, &pos);
    ASSERT_NE(at, 0);
    ASSERT_GT(at - r->HeadLength(), 512);
    ASSERT_EQ(r->RetypeRecipient(at, 0x20000, 0x40000), 0);
    const Bytes after = PlainStore();
    ASSERT_EQ(after.size(), plain.size());
    int differ = 0;
    for (std::size_t k = 0; k < plain.size(); ++k) differ += plain[k] != after[k];
    EXPECT_EQ(differ, 1);
    Decoded d;
    ASSERT_TRUE(Decode(after, static_cast<std::uint32_t>(MessageOffset(*db_, numbers[1])), &d));
    std::vector<DecodedField> want = Expected(messages[1].trailing);
    int changed = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        if (d.trailing[k] == want[k]) continue;
        ++changed;
        EXPECT_EQ(d.trailing[k].code, 18);
        EXPECT_EQ(want[k].code, 17);
        EXPECT_EQ(d.trailing[k].text, "Addressee number 39");
    }
    EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace orvo::postoffice
