#include "platform/desktop/version/version.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"

namespace orvo::version {
namespace {

VersionInfo Sample() {
    VersionInfo v;
    v.fileVersion[0] = 1, v.fileVersion[3] = 1;
    v.productVersion[0] = 1;
    v.strings = {
        {"CompanyName", "Example Maker"}, {"FileVersion", "1.0.0.1"}, {"Empty", ""}, {"ProductName", "Viewer"}};
    return v;
}

// The text a query gives, up to its terminator; nullopt when not found.
std::optional<std::string> Text(const std::vector<std::uint8_t>& b, const std::string& sub) {
    const void* p = nullptr;
    std::uint32_t len = 0;
    if (!VerQueryValue(b.data(), b.size(), sub, &p, &len)) return std::nullopt;
    std::u16string s;
    for (std::uint32_t i = 0; i < len; ++i) {
        char16_t c = bytes::GetLE16({static_cast<const std::uint8_t*>(p), len * 2u}, i * 2u);
        if (!c) break;
        s += c;
    }
    return text::Utf16ToAnsi(s);
}

TEST(VersionBlock, TheLayoutIsThePublishedOne) {
    const std::vector<std::uint8_t> b = BuildVersionBlock(Sample());
    // Root header: length, value length 52, binary, the key, the fixed
    // information's signature on the first 32-bit boundary after it.
    EXPECT_EQ(bytes::GetLE16(b, 0), b.size());
    EXPECT_EQ(bytes::GetLE16(b, 2), 52);
    EXPECT_EQ(bytes::GetLE16(b, 4), 0);
    EXPECT_EQ(bytes::GetLE16(b, 6), u'V');
    // "VS_VERSION_INFO" is 15 characters and a terminator: 6 + 32 = 38,
    // aligned to 40.
    EXPECT_EQ(bytes::GetLE32(b, 40), 0xFEEF04BDu);
    EXPECT_EQ(bytes::GetLE32(b, 48), 0x00010000u);  // file version 1.0
    EXPECT_EQ(bytes::GetLE32(b, 52), 0x00000001u);  // .0.1
    EXPECT_EQ(b.size() % 4, 0u);

    const void* p = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(VerQueryValue(b.data(), b.size(), "\\", &p, &len));
    EXPECT_EQ(len, 52u);
    EXPECT_EQ(p, b.data() + 40);
    ASSERT_TRUE(VerQueryValue(b.data(), b.size(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(bytes::GetLE32({static_cast<const std::uint8_t*>(p), 4}, 0), 0x04E40409u);
}

TEST(VersionBlock, ValuesReadByNameWithoutRegardToCase) {
    const std::vector<std::uint8_t> b = BuildVersionBlock(Sample());
    EXPECT_EQ(Text(b, "\\StringFileInfo\\040904E4\\CompanyName"), "Example Maker");
    EXPECT_EQ(Text(b, "\\StringFileInfo\\040904e4\\productname"), "Viewer");
    EXPECT_EQ(Text(b, "\\StringFileInfo\\040904E4\\FileVersion"), "1.0.0.1");
    EXPECT_EQ(Text(b, "\\StringFileInfo\\040904E4\\Empty"), "");
    EXPECT_EQ(Text(b, "\\StringFileInfo\\040904E4\\LegalTradeMark"), std::nullopt);
    EXPECT_EQ(Text(b, "\\StringFileInfo\\04070000\\CompanyName"), std::nullopt);
}

TEST(VersionBlock, CutOrDamagedBlocksNeverReadPastTheirEnd) {
    const std::vector<std::uint8_t> whole = BuildVersionBlock(Sample());
    // Every cut: a copy of exactly that many bytes, so ASan sees a read past it.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const void* p = nullptr;
        std::uint32_t len = 0;
        for (const char* q : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\ProductName"}) {
            if (VerQueryValue(cut.data(), cut.size(), q, &p, &len)) {
                const auto* at = static_cast<const std::uint8_t*>(p);
                EXPECT_LE(at, cut.data() + cut.size());
            }
        }
        // The block's own length is larger than what is there: nothing reads.
        EXPECT_FALSE(VerQueryValue(cut.data(), cut.size(), "\\", &p, &len)) << n;
    }
    // A length below a node's header, and a value longer than its node.
    std::vector<std::uint8_t> bad = whole;
    bytes::PutLE16(bad, 2, 0xFFFF);
    const void* p = nullptr;
    std::uint32_t len = 0;
    EXPECT_FALSE(VerQueryValue(bad.data(), bad.size(), "\\", &p, &len));
    bad = whole;
    bytes::PutLE16(bad, 0, 4);
    EXPECT_FALSE(VerQueryValue(bad.data(), bad.size(), "\\", &p, &len));
}

TEST(VersionBlock, ProgramsRegisterTheirBlockByFileName) {
    ClearVersionInfoForTesting();
    EXPECT_EQ(GetFileVersionInfoSize("/x/Viewer"), 0u);
    RegisterVersionInfo("/opt/a/Viewer", Sample());
    const std::uint32_t size = GetFileVersionInfoSize("/other/VIEWER");
    ASSERT_EQ(size, BuildVersionBlock(Sample()).size());
    std::vector<std::uint8_t> b(size);
    ASSERT_TRUE(GetFileVersionInfo("/opt/a/Viewer", size, b.data()));
    EXPECT_EQ(b, BuildVersionBlock(Sample()));
    ClearVersionInfoForTesting();
}

}  // namespace
}  // namespace orvo::version
