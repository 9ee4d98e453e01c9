#include "conduits/framework/record_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {
namespace {

TEST(RecordConverter, ConstructionAndBaseResults) {
    CRecordConverter c(0x20000000);
    EXPECT_EQ(c.GetLanguageModule(), 0x20000000u);
    ASSERT_EQ(c.TextBufferSize(), 8192u);
    for (std::size_t i = 0; i < c.TextBufferSize(); ++i) ASSERT_EQ(c.TextBuffer()[i], 0) << i;

    rectables::CAddressTable table;
    rectables::CAddressRecord rec(table);
    syncmgr::RemoteRecordBlock block{};
    syncmgr::AppInfoBlock app{};
    rectables::CCategoryMgr cats;
    EXPECT_EQ(c.ConvertToRemote(rec, block), -1);
    EXPECT_EQ(c.ConvertFromRemote(rec, block), -1);
    EXPECT_EQ(c.ConvertAppInfoFromRemote(app, cats), -1);
    EXPECT_EQ(c.ConvertAppInfoToRemote(app, cats), -1);
    c.SyncAppInfoExtras(app, &table, 0, 0);
    EXPECT_EQ(table.GetRecordCount(), 0);
}

TEST(RecordConverter, TextToRemote) {
    struct Case {
        std::string desktop;
        std::size_t room;
        int used;         // -1: refused
        std::string out;  // without the zero
    } cases[] = {
        {"", 1, 1, ""},
        {"abc", 4, 4, "abc"},
        {"a\r\nb", 4, 4, "a\nb"},  // CR dropped
        {"\r\r\r", 1, 1, ""},      // only CRs: just the zero
        {"line1\r\nline2\r\n", 13, 13, "line1\nline2\n"},
        {"abc", 3, -1, ""},  // no room for the zero
        {"abcd", 0, -1, ""},
        {"caf\xE9", 5, 5, "caf\xE9"},  // Windows-1252 bytes kept
    };
    for (const Case& c : cases) {
        std::uint8_t buf[32];
        std::memset(buf, 0xAA, sizeof buf);
        int used = CRecordConverter::CopyTextToRemote(c.desktop.c_str(), buf, c.room);
        EXPECT_EQ(used, c.used) << c.desktop;
        if (used < 0) {
            EXPECT_EQ(buf[0], 0xAA) << "a refused text writes nothing: " << c.desktop;
            continue;
        }
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), used - 1), c.out);
        EXPECT_EQ(buf[used - 1], 0);
        EXPECT_EQ(buf[used], 0xAA) << "nothing past the zero";
    }
    // A record filled field by field: the room left shrinks and the last text is refused.
    std::uint8_t rec[10];
    int a = CRecordConverter::CopyTextToRemote("Ann", rec, sizeof rec);
    int b = CRecordConverter::CopyTextToRemote("Smith", rec + a, sizeof rec - a);
    EXPECT_EQ(a + b, 10);
    EXPECT_EQ(CRecordConverter::CopyTextToRemote("x", rec + a + b, 0), -1);
}

TEST(RecordConverter, TextFromRemote) {
    struct Case {
        std::string record;  // the bytes handed in
        std::size_t used;
        std::string text;
    } cases[] = {
        {std::string("abc\0def", 7), 4, "abc"},  // stops at its zero
        {"a\nb", 3, "a\r\nb"},                   // no final zero: ends at the record's end
        {std::string("\n\n\0", 3), 3, "\r\n\r\n"},
        {"", 0, ""},
        {std::string("\0", 1), 1, ""},
        {"caf\xE9\n", 5, "caf\xE9\r\n"},
    };
    CRecordConverter c(0);
    for (const Case& k : cases) {
        std::vector<std::uint8_t> bytes(k.record.begin(), k.record.end());
        std::size_t used = c.CopyTextFromRemote(bytes.data(), bytes.size());
        EXPECT_EQ(used, k.used);
        EXPECT_EQ(std::string(c.TextBuffer()), k.text);
        EXPECT_EQ(c.TextLength(), k.text.size());
    }
}

TEST(RecordConverter, LongTextsGrowTheBuffer) {
    CRecordConverter c(0);
    // 9000 line feeds without a zero, handed over in a buffer of exactly
    // that size (the sanitizer catches a read past it).
    std::vector<std::uint8_t> feeds(9000, '\n');
    EXPECT_EQ(c.CopyTextFromRemote(feeds.data(), feeds.size()), 9000u);
    EXPECT_EQ(c.TextLength(), 18000u);
    EXPECT_GE(c.TextBufferSize(), 18001u);
    std::string expect;
    for (int i = 0; i < 9000; ++i) expect += "\r\n";
    EXPECT_EQ(std::string(c.TextBuffer()), expect);
    // And back: the CRs go again, 9001 bytes.
    std::vector<std::uint8_t> out(9001);
    EXPECT_EQ(CRecordConverter::CopyTextToRemote(c.TextBuffer(), out.data(), out.size()), 9001);
    EXPECT_EQ(std::memcmp(out.data(), feeds.data(), 9000), 0);
    // A short text after a long one reads alone.
    std::uint8_t x[] = {'x', 0};
    c.CopyTextFromRemote(x, sizeof x);
    EXPECT_STREQ(c.TextBuffer(), "x");
}

TEST(RecordConverter, SwapsAndIdLists) {
    EXPECT_EQ(CRecordConverter::SwapLong(0x11223344u), 0x44332211u);
    EXPECT_EQ(CRecordConverter::SwapLong(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(CRecordConverter::SwapShort(0x1122), 0x2211);
    EXPECT_EQ(CRecordConverter::SwapShort(0x00FF), 0xFF00);

    std::uint32_t ids[3] = {0x00000101u, 0x00ABCDEFu, 0xFFFFFFFFu};
    IdListBlock list{};
    list.count = 2;  // only the counted ids are swapped
    list.ids = ids;
    CRecordConverter c(0);
    EXPECT_EQ(c.SwapIdList(list), 0);
    EXPECT_EQ(ids[0], 0x01010000u);
    EXPECT_EQ(ids[1], 0xEFCDAB00u);
    EXPECT_EQ(ids[2], 0xFFFFFFFFu);
    // The count and pointer sit where handheld code expects them.
    auto* raw = reinterpret_cast<const std::uint8_t*>(&list);
    std::uint16_t count;
    std::memcpy(&count, raw + 5, 2);
    EXPECT_EQ(count, 2);
    IdListBlock empty{};
    EXPECT_EQ(c.SwapIdList(empty), 0);
}

}  // namespace
}  // namespace orvo::conduits
