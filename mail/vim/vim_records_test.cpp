#include "mail/vim/vim_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::mail::vimrec {
namespace {

using vim::VimAddress;

// A record as the library hands one back: texts 8 bytes into their fields.
VimAddress ReadRecord(const std::string& name, const std::string& address) {
    VimAddress r{};
    std::memcpy(r.name + vim::kReadTextOffset, name.data(), name.size());
    std::memcpy(r.address + vim::kReadTextOffset, address.data(), address.size());
    return r;
}

TEST(VimRecords, ReadRecordsShowAddressThenName) {
    struct Case {
        std::string name, address, shown;
    };
    const std::vector<Case> cases = {
        {"Alice Smith", "alice", "alice (Alice Smith)"},
        {"", "alice", "alice"},
        {"Alice Smith", "", "Alice Smith"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, DisplayText(ReadRecord(c.name, c.address))) << c.shown;
}

TEST(VimRecords, ReadTextsStopAtTheirFieldsEnd) {
    // Fields filled to the last byte without a NUL: a reader takes the
    // field and nothing of what follows it.
    VimAddress r{};
    std::memset(r.name, 'n', sizeof r.name);
    r.marker = 0x41414141;
    std::memset(r.address, 'a', sizeof r.address);
    EXPECT_EQ(std::string(1016, 'n'), ReadName(r));
    EXPECT_EQ(std::string(1016, 'a'), ReadAddress(r));

    vim::VimItem item{};
    std::memset(item.name, 'x', sizeof item.name);
    std::memset(item.ref.bytes, 'y', sizeof item.ref.bytes);
    EXPECT_EQ(std::string(516, 'x'), ItemName(item));

    std::vector<std::uint8_t> entry(vim::kEntryAddressSize, 'e');
    EXPECT_EQ(std::string(1024, 'e'), EntryAddressText(entry.data()));
    std::memcpy(entry.data() + 4, "bob\0zz", 6);
    EXPECT_EQ("bob", EntryAddressText(entry.data()));
}

TEST(VimRecords, WrittenRecordsHoldTypeMarkersAndTexts) {
    const VimAddress typed = TypedRecord("Carl", "carl@x.org at gw");
    EXPECT_EQ(101, typed.type);
    EXPECT_EQ(55, typed.typedMarker);
    EXPECT_EQ(55, typed.marker);
    const auto* bytes = reinterpret_cast<const char*>(&typed);
    EXPECT_STREQ("Carl", bytes + 264);
    EXPECT_STREQ("carl@x.org at gw", bytes + 1292);

    const VimAddress entry = EntryRecord("bob");
    EXPECT_EQ(26, entry.type);
    EXPECT_EQ(0, entry.typedMarker);
    EXPECT_EQ(55, entry.marker);
    EXPECT_EQ('\0', reinterpret_cast<const char*>(&entry)[264]);
    EXPECT_STREQ("bob", reinterpret_cast<const char*>(&entry) + 1292);
}

TEST(VimRecords, WrittenTextsAreCutTo1023Bytes) {
    const std::string longName(1500, 'N');
    const std::string longAddress(1024, 'a');
    const VimAddress r = TypedRecord(longName, longAddress);
    EXPECT_EQ(std::string(1023, 'N'), FieldText(r.name, sizeof r.name));
    EXPECT_EQ('\0', r.name[1023]);
    EXPECT_EQ(55, r.marker);  // the cut never reaches the marker
    EXPECT_EQ(std::string(1023, 'a'), FieldText(r.address, sizeof r.address));

    // Under a double-byte code page the cut never leaves half a character.
    const int cp = text::SystemCodePage();
    text::SetSystemCodePage(932);
    std::string dbcs(1022, 'x');
    dbcs += "\x82\xa0";  // one two-byte character across the 1023rd byte
    const VimAddress d = EntryRecord(dbcs);
    text::SetSystemCodePage(cp);
    EXPECT_EQ(std::string(1022, 'x'), FieldText(d.address, sizeof d.address));
}

TEST(VimRecords, BookHitsReadAsAddressAndName) {
    struct Case {
        std::string name, address, shown;
    };
    const std::vector<Case> cases = {
        {"Bob Jones", "bob", "bob (Bob Jones)"},
        {"", "bob", "bob"},
        {"BOB", "bob", "BOB"},  // equal without regard to case: the name
        {"Bob", "", ""},        // no address: no hit
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, EntryDisplayText(c.name, c.address)) << c.shown;
}

TEST(VimRecords, DatesAreClampedAndMatchTheSystemsLocalTime) {
    testing::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        int y, mo, d, h, mi, s;
        const char* asDate;  // what `date -d` reads for the clamped value
    };
    const std::vector<Case> cases = {
        {2003, 5, 30, 14, 7, 9, "2003-05-30 14:07:09"},   // summer time
        {2003, 12, 24, -1, 0, 0, "2003-12-24 00:00:00"},  // midnight, winter
        {1965, 7, 4, 12, 0, 0, "1970-07-04 12:00:00"},    // before 1970: same day in 1970
        {2001, 13, 5, 8, 0, 0, "2001-12-05 08:00:00"},    // month 13: December
        {2001, 0, 0, 8, 0, 0, "2001-01-01 08:00:00"},     // month and day 0: the first
        {2001, 3, 40, 8, 0, 0, "2001-03-31 08:00:00"},    // day 40 read as 31
        {2001, 4, 31, 8, 0, 0, "2001-05-01 08:00:00"},    // April 31 rolls on as the system does
        {2037, 6, 1, 9, 30, 0, "2037-06-01 09:30:00"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_EQ(0, testing::RunCommand(std::string("TZ=Europe/Berlin date -d '") + c.asDate + "' +%s", &out));
        EXPECT_EQ(std::stoll(out), DateToTime(MakeDate(c.y, c.mo, c.d, c.h, c.mi, c.s))) << c.asDate;
    }
    EXPECT_EQ(0, DateToTime(vim::VimDate{0, vim::kNoDate, 0}));
    // Years past 2037 give 2038; late 2038 is past the 32-bit value and held
    // at its end instead of wrapping to 1901.
    EXPECT_EQ(2147483647, DateToTime(MakeDate(2050, 12, 31, 12, 0, 0)));
}

TEST(VimRecords, PrioritiesMapBothWays) {
    EXPECT_EQ(0, HostPriority(2));
    EXPECT_EQ(1, HostPriority(1));
    EXPECT_EQ(2, HostPriority(0));
    EXPECT_EQ(1, HostPriority(7));
    EXPECT_EQ(2, VimPriority(0));
    EXPECT_EQ(1, VimPriority(1));
    EXPECT_EQ(0, VimPriority(2));
    EXPECT_EQ(1, VimPriority(-3));
}

TEST(VimRecords, OnlyAnEightByteIdentifierIsAReference) {
    const std::uint8_t id[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    vim::VimRef ref{};
    for (std::uint32_t n : {0u, 7u, 9u, 10u}) EXPECT_FALSE(RefOfIdentifier(id, n, &ref)) << n;
    EXPECT_FALSE(RefOfIdentifier(nullptr, 8, &ref));
    ASSERT_TRUE(RefOfIdentifier(id, 8, &ref));
    EXPECT_EQ(0, std::memcmp(id, ref.bytes, 8));
}

TEST(VimRecords, GatewayRule) {
    struct Case {
        std::string address, gateway, result;
    };
    const std::vector<Case> cases = {
        {"Ann@Example.COM", "INET", "ann@example.com at INET"},
        {"smtp:Ann@Example.com", "inet", "smtp:ann@example.com at inet"},
        {"ann@example.com", "", "ann@example.com"},
        {"ann@example.com at other", "inet", "ann@example.com at other"},  // has its gateway
        {"ann@example.com at ", "inet", "ann@example.com"},                // no word after " at "
        {"Bob Jones", "inet", "bob jones"},                                // no Internet address
        {"fax:ann@example.com", "inet", "fax:ann@example.com"},            // another prefix
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, AppendGateway(c.address, c.gateway)) << c.address;
}

TEST(VimRecords, RecipientRecordsFromBookHitsAndTypedEntries) {
    // An entry that no book has: a typed address.
    VimAddress r = RecipientRecord("ann@example.com", "", "inet");
    EXPECT_EQ(101, r.type);
    EXPECT_EQ("ann@example.com", FieldText(r.name, sizeof r.name));
    EXPECT_EQ("ann@example.com at inet", FieldText(r.address, sizeof r.address));
    r = RecipientRecord("ann smith <ann@example.com>", "", "inet");
    EXPECT_EQ("ann smith", FieldText(r.name, sizeof r.name));
    EXPECT_EQ("ann@example.com at inet", FieldText(r.address, sizeof r.address));
    // A book hit: the hit's address part, no name.
    r = RecipientRecord("bob", "bob (Bob Jones)", "inet");
    EXPECT_EQ(26, r.type);
    EXPECT_EQ("", FieldText(r.name, sizeof r.name));
    EXPECT_EQ("bob", FieldText(r.address, sizeof r.address));
}

}  // namespace
}  // namespace orvo::mail::vimrec
