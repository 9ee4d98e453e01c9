// Pins the protection's fixed data and what it produces. Post-office files
// written by one build must be readable by every other, so none of this may
// ever change; the expected text lives in testdata/protection_golden.txt.
// ORVO_WRITE_GOLDEN=1 writes the file afresh (only when creating it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/text/hex.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/protection_constants.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

// Takes any contiguous byte container, a std::array or a std::vector, and hands its bytes to
// text::Hex as chars, so constants and buffers print the same way.
template <typename C>
std::string Hex(const C& bytes) {
    return text::Hex({reinterpret_cast<const char*>(std::data(bytes)), std::size(bytes)});
}

// Writes one labelled line per constant or output. The labels and the line order are part of the
// pinned text, so rewording or reordering a line fails the test just as a changed byte would.
std::string GoldenText() {
    std::ostringstream o;
    // The column indices are copied into a byte vector so that each index prints as one hex byte.
    std::vector<std::uint8_t> order(protection::kColumnOrder.begin(), protection::kColumnOrder.end());
    o << "column order " << Hex(order) << "\n";
    o << "password constant " << Hex(protection::kPasswordConstant) << "\n";
    // The int() casts make one-byte values print as numbers instead of as characters.
    o << "default key mode " << int(protection::kDefaultKeyMode) << " length " << int(protection::kDefaultKeyLength)
      << " key " << Hex(protection::kDefaultKey) << "\n";
    o << "seed multiplier " << protection::kSeedMultiplier << " keystream lag " << protection::kKeystreamLag
      << " mix lag " << protection::kMixLag << " key bytes " << protection::kSeedKeyByteA << " "
      << protection::kSeedKeyByteB << "\n";

    // Forty bytes is shorter than one 512-byte piece, so some transposition columns stop early.
    // For example, column 5 gets positions 5, 22 and 39, while column 6 gets only 6 and 23.
    std::vector<std::uint8_t> src(40), t(40);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i);
    Transpose(src.data(), t.data(), t.size());
    o << "transposed 0..39 " << Hex(t) << "\n";

    CryptState state;
    SetKey(state, KeyRecord::Default());
    o << "default generator state " << Hex(state.gen) << "\n";
    // 512 is the start of the second 512-byte block. 70000 lies past the first 65536 bytes, so
    // both seeding inputs differ from position 0: 70000/512 = 136 and 70000/65536 = 1.
    for (std::uint32_t pos : {0u, 512u, 70000u}) {
        Keystream ks;
        ks.Seed(pos, state.gen);
        std::vector<std::uint8_t> k(24);
        for (auto& b : k) b = ks.Next();
        o << "keystream at " << pos << " " << Hex(k) << "\n";
    }
    std::vector<std::uint8_t> block = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    Feal8Encrypt(CipherSubkeys(state), block.data());
    o << "cipher of ABCDEFGH " << Hex(block) << "\n";
    for (std::uint8_t mode : {1, 2}) {
        // Each mode works on its own copy, because CryptBuffer moves the position forward and both
        // runs must start at 1024.
        CryptState s = state;
        s.mode = mode;
        s.position = 1024;
        // 45 bytes is five whole 8-byte blocks plus 5 bytes. In a block-ciphering mode, only the
        // first 40 bytes are enciphered and the last 5 are only keystreamed.
        std::vector<std::uint8_t> buf(45);
        for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(i * 3);
        CryptBuffer(buf.data(), buf.size(), s, CryptDirection::Writing);
        o << "mode " << int(mode) << " protected " << Hex(buf) << "\n";
    }
    std::string pw = "Secret";
    // The buffer starts zeroed, so any byte TransformPassword leaves untouched is pinned as zero.
    std::vector<std::uint8_t> out(64, 0);
    TransformPassword(pw.data(), out.data());
    o << "password Secret " << Hex(out) << "\n";
    return o.str();
}

TEST(ProtectionGolden, ConstantsAndOutputsNeverChange) {
    auto path = std::filesystem::path(ORVO_STORAGE_TESTDATA) / "protection_golden.txt";
    std::string now = GoldenText();
    // The file is written only when the variable is exactly "1" and no file exists yet. An
    // existing golden file is never overwritten, and the comparison below still runs.
    if (const char* w = std::getenv("ORVO_WRITE_GOLDEN");
        w && std::string(w) == "1" && !std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << now;
    }
    std::ifstream in(path, std::ios::binary);
    // ASSERT ends the test here if the file cannot be opened, so the comparison never runs against
    // nothing.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream want;
    // The whole file is read in binary mode, so line endings are compared byte for byte.
    want << in.rdbuf();
    EXPECT_EQ(now, want.str());
}

}  // namespace
}  // namespace orvo::postoffice
