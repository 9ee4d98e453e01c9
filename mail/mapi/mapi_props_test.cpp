/*
 * Tests for the value accessors, for `ReadListRow`'s rule that a row needs an entry id, and for
 * `BodyFromStream`. `ChunkStream` stands in for the library's stream. It hands out bytes in chunks
 * of a set size, can report more bytes than it copied, and can fail on a chosen read.
 */
#include "mail/mapi/mapi_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orvo::mail::mapiprops {
namespace {

TEST(MapiProps, ValuesCountOnlyWithTheirTypeAndSomethingInThem) {
    char text[] = "subject";
    BYTE id[] = {1, 2, 3};
    std::vector<SPropValue> v(6);
    v[0].ulPropTag = PR_SUBJECT;
    v[0].Value.lpszA = text;
    v[1].ulPropTag = PR_DISPLAY_NAME;  // a null text
    // The type is changed to PT_ERROR, so the tag no longer equals PR_SENT_REPRESENTING_NAME and
    // `FindProp` returns null.
    v[2].ulPropTag = CHANGE_PROP_TYPE(PR_SENT_REPRESENTING_NAME, PT_ERROR);
    v[2].Value.err = MAPI_E_NOT_FOUND;
    v[3].ulPropTag = PR_ENTRYID;
    v[3].Value.bin = {3, id};
    v[4].ulPropTag = PR_SEARCH_KEY;  // bytes counted but none given
    v[4].Value.bin = {5, nullptr};
    // Typed as text, this tag differs from PR_IMPORTANCE. `FindProp` misses it, and `PropLong`
    // gets null.
    v[5].ulPropTag = CHANGE_PROP_TYPE(PR_IMPORTANCE, PT_STRING8);
    v[5].Value.lpszA = text;
    const SRow row{0, static_cast<ULONG>(v.size()), v.data()};
    EXPECT_EQ("subject", PropText(FindProp(row, PR_SUBJECT)));
    EXPECT_EQ("", PropText(FindProp(row, PR_DISPLAY_NAME)));
    EXPECT_EQ(nullptr, FindProp(row, PR_SENT_REPRESENTING_NAME));
    ASSERT_NE(nullptr, PropBinary(FindProp(row, PR_ENTRYID)));
    EXPECT_EQ(nullptr, PropBinary(FindProp(row, PR_SEARCH_KEY)));
    EXPECT_EQ(std::nullopt, PropLong(FindProp(row, PR_IMPORTANCE)));
    // Four values are claimed with a null array. `FindProp` must check the pointer before it reads
    // anything.
    const SRow none{0, 4, nullptr};
    EXPECT_EQ(nullptr, FindProp(none, PR_SUBJECT));
    // A list row without a usable id is not a message.
    CMsg m;
    // The first three values contain no PR_ENTRYID.
    std::vector<SPropValue> noId(v.begin(), v.begin() + 3);
    EXPECT_FALSE(ReadListRow(SRow{0, 3, noId.data()}, m));
    // The failed read returned before touching `m`, so `m` can be reused here. The full row's
    // 3-byte id becomes `blob2`.
    EXPECT_TRUE(ReadListRow(row, m));
    EXPECT_EQ(3u, m.blob2.Length());
    EXPECT_EQ("subject", m.subject);
}

// A stream giving its bytes in chunks of at most `chunk`, claiming
// `claim` bytes more than it gives, failing at read `failAt` (0 never).
class ChunkStream : public com::ISequentialStream {
public:
    ChunkStream(std::string bytes, std::size_t chunk, ULONG claim = 0, int failAt = 0)
        : bytes_(std::move(bytes)), chunk_(chunk), claim_(claim), failAt_(failAt) {}
    com::HRESULT QueryInterface(const com::IID&, void**) override { return com::E_NOINTERFACE; }
    com::ULONG AddRef() override { return 1; }
    com::ULONG Release() override { return 1; }
    com::HRESULT Read(void* into, com::ULONG count, com::ULONG* read) override {
        *read = 0;
        // `reads_` counts from 1, so a `failAt_` of 0 never matches.
        if (++reads_ == failAt_) return com::E_FAIL;
        // The chunk size is capped by what was asked for, the chunk size and the bytes left. Once
        // the stream is used up, this gives 0.
        const std::size_t n = std::min({static_cast<std::size_t>(count), chunk_, bytes_.size() - at_});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        *read = static_cast<com::ULONG>(n) + (n ? claim_ : 0);
        return com::S_OK;
    }
    com::HRESULT Write(const void*, com::ULONG, com::ULONG*) override { return com::E_NOTIMPL; }

private:
    std::string bytes_;
    std::size_t chunk_, at_ = 0;
    ULONG claim_;
    int failAt_, reads_ = 0;
};

TEST(MapiProps, BodyFromStreamKeepsWhatWasReadUpToTheLimit) {
    const std::string big(70000, 'a');
    // For "claims more than it gave", the first read copies 60000 bytes but reports 70000.
    // `BodyFromStream` counts min(70000, 65535) = 65535, which fills the buffer. Bytes 60000 and
    // on are still zero, so the text is 60000 'a'. For "a read fails", "he" arrives first and then
    // the second read fails, so the result is "".
    struct Case {
        const char* what;
        ChunkStream stream;
        std::string expected;
    } cases[] = {
        {"short, in chunks", ChunkStream("hello world", 4), "hello world"},
        {"over the limit", ChunkStream(big, 8192), std::string(65535, 'a')},
        {"up to a NUL", ChunkStream(std::string("ab\0cd", 5), 2), "ab"},
        {"a read fails", ChunkStream("hello", 2, 0, 2), ""},
        {"claims more than it gave", ChunkStream(big, 60000, 10000), std::string(60000, 'a') + std::string(5535, '\0')},
    };
    for (Case& c : cases) {
        const std::string body = BodyFromStream(&c.stream);
        // Claimed bytes never given stay zero: the text ends before them.
        EXPECT_EQ(c.expected.substr(0, c.expected.find('\0')), body) << c.what;
    }
    // With no stream, the loop never runs. `have` stays 0, and the result is the empty text.
    EXPECT_EQ("", BodyFromStream(nullptr));
}

}  // namespace
}  // namespace orvo::mail::mapiprops
