// The damage table: a post office made through poctl, then one damage at a
// time (the message store cut, a bit of a message's head flipped, a user file
// cut, a bit of a user file's key block flipped on a post office without
// encryption). For each: what poctl's readers and both checkers say, with
// their exit statuses, and that no read-only command changes a byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/restamp_test_support.h"
#include "postoffice/storage/storage_test_support.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// What one command is expected to end with: its exit status and a text its
// output holds.
struct Expect {
    int exit;
    std::string has;
};

struct Case {
    std::string what;
    std::function<void(Files&)> damage;
    Expect messages, show, login, check;
};

class PoctlDamageTest : public ::testing::Test {
protected:
    void SetUp() override { ORVO_SKIP_IF_TOO_DEEP(dir_); }

    int Poctl(const std::string& input, const std::string& args, std::string* out) {
        out->clear();
        return testing::RunCommand("printf '" + input + "' | " + std::string(POCTL_PROGRAM) + " " + args + " 2>&1",
                                   out);
    }
    int Pocheck(std::string* out) {
        out->clear();
        return testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + dir_.str() + " 2>&1", out);
    }
    // The post office's database files and store (the transfer check and the
    // report log are the engine's own notes, written by any open).
    Files Read() {
        Files files;
        for (const files::FindData& f : files::FindAll(dir_.str() + "/*", files::kAttrNormal | files::kAttrArchive))
            if (f.name == "clandata" || f.name == "mlandata" || f.name.rfind("usr", 0) == 0)
                files[f.name] = testing::ReadAll(dir_ / f.name);
        return files;
    }
    // The files that differ from `want`, with the first byte that does.
    static std::string Changes(const Files& now, const Files& want) {
        std::string changed;
        for (const auto& [name, bytes] : want) {
            const auto it = now.find(name);
            if (it == now.end()) {
                changed += name + " gone; ";
                continue;
            }
            if (it->second == bytes) continue;
            std::size_t at = 0;
            while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
            changed += name + " from byte " + std::to_string(at) + "; ";
        }
        return changed;
    }
    void Write(const Files& files) {
        for (const auto& [name, bytes] : files) testing::WriteAll(dir_ / name, bytes);
    }
    // Sam Cole sends Alma Reed a message with a file item, then one without;
    // Alma reads her Inbox once, so her login of today is on record.
    // `plain`: the directory's key record says no encryption.
    void MakePostOffice(bool plain) {
        const std::string d = dir_.str();
        std::string out;
        ASSERT_EQ(Poctl("secret\\n", "create " + d + " Eastside", &out), 0) << out;
        ASSERT_EQ(Poctl("secret\\nadd\\tCole, Sam\\tL\\nadd\\tReed, Alma\\tL\\n", "dir " + d + " Eastside", &out), 0)
            << out;
        // Without encryption: the user files' blocks as they are, under key
        // blocks that say so (before the passwords, which the key scrambles).
        if (plain)
            for (const char* name : {"usr00001", "usr00002"})
                testsupport::RestampDatabaseFile(dir_ / name, kCryptNone, DirectoryKeyRecord(dir_ / "clandata"));
        ASSERT_EQ(
            Poctl("secret\\npassword\\tCole, Sam\\tpw\\npassword\\tReed, Alma\\tpw\\n", "dir " + d + " Eastside", &out),
            0)
            << out;
        testing::WriteAll(dir_ / "body.txt", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
        ASSERT_EQ(
            Poctl("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject First --body " + (dir_ / "body.txt"),
                  &out),
            0)
            << out;
        ASSERT_EQ(Poctl("pw\\n", "send " + d + " 'Sam Cole' --to 'Reed, Alma' --subject Second", &out), 0) << out;
        ASSERT_EQ(Poctl("pw\\n", "messages " + d + " 'Alma Reed' folders Inbox", &out), 0) << out;
        ASSERT_EQ(Pocheck(&out), 0) << out;
    }
    // Message 1's first-part end, read through the engine.
    std::uint32_t FirstPartEnd() {
        EngineLockGuard lock(EngineLock());
        CSession session(dir_.str(), "test", 0);
        EXPECT_EQ(session.Login("Alma Reed", "pw"), 0);
        CMessageRecord record(&session, 1, 0, -1);
        const std::uint32_t end = record.Seek(-1) != 0 ? record.HeadLength() : 0;
        session.Logout();
        return end;
    }

    // Runs the read-only commands on the damaged folder: each ends as the
    // case expects, and none changes a byte of the post office's files.
    void RunCase(const Case& c, const Files& good) {
        SCOPED_TRACE(c.what);
        Files damaged = good;
        c.damage(damaged);
        Write(damaged);
        const std::string d = dir_.str();
        struct Command {
            std::string args;
            Expect expect;
            bool logsIn;
        };
        const std::vector<Command> commands = {
            {"messages " + d + " 'Alma Reed' folders Inbox", c.messages, true},
            {"messages " + d + " 'Alma Reed' folders Inbox show 1", c.show, true},
            {"login " + d + " 'Alma Reed'", c.login, true},
            {"check " + d, c.check, false},
        };
        std::string out;
        for (const Command& command : commands) {
            Files before = Read();
            EXPECT_EQ(Poctl("pw\\n", command.args, &out), command.expect.exit) << command.args << "\n" << out;
            EXPECT_NE(out.find(command.expect.has), std::string::npos) << command.args << "\n" << out;
            Files after = Read();
            // A login stamps its date and time into the directory: the one
            // write it makes, by design.
            if (command.logsIn) {
                before.erase("clandata");
                after.erase("clandata");
            }
            EXPECT_EQ(Changes(after, before), "") << command.args;
        }
        damaged = Read();
        EXPECT_EQ(Pocheck(&out), c.check.exit) << out;
        EXPECT_NE(out.find(c.check.has), std::string::npos) << out;
        EXPECT_EQ(Changes(Read(), damaged), "") << "pocheck";
    }

    testsupport::ShortDir dir_;
};

std::function<void(Files&)> Cut(const std::string& name, std::function<std::size_t(std::size_t)> to) {
    return [name, to](Files& f) { f[name].resize(to(f[name].size())); };
}

std::function<void(Files&)> Flip(const std::string& name, std::size_t at, std::uint8_t bits) {
    return [name, at, bits](Files& f) { f[name].at(at) ^= bits; };
}

// Flips bits of byte `offset` of the store's unit of `length` bytes at `at`
// as a reader sees it: the store's protection (the directory's key record,
// keystream and block cipher from the file's start, as the checker reads it)
// and the unit's transposition undone, the bit flipped, both done again. A
// bit flipped on the disk would spread over a cipher block.
std::function<void(Files&)> FlipRead(const std::string& folder, std::uint32_t at, std::uint32_t length,
                                     std::uint32_t offset, std::uint8_t bits, bool transposed = true) {
    return [=](Files& f) {
        const KeyRecord key = DirectoryKeyRecord(folder + "/clandata");
        ASSERT_NE(key.mode, kCryptNone);
        std::vector<std::uint8_t>& store = f["mlandata"];
        const auto protect = [&](CryptDirection direction) {
            CryptState state;
            SetKey(state, key);
            state.mode = kCryptCipher;
            state.position = 0;
            CryptBuffer(store.data(), store.size(), state, direction);
        };
        protect(CryptDirection::Reading);
        if (!transposed) {
            store.at(at + offset) ^= bits;  // contents are stored as they are
        } else {
            std::vector<std::uint8_t> unit(length);
            Untranspose(store.data() + at, unit.data(), length);
            unit.at(offset) ^= bits;
            Transpose(unit.data(), store.data() + at, length);
        }
        protect(CryptDirection::Writing);
    };
}

const Expect kReads{0, "1 1 1 0x0000 "};
const Expect kShows{0, "subject First\n"};
// Shown, while the listing after it names a message that cannot be read.
const Expect kShowsAmidDamage{2, "subject First\n"};
const Expect kLogsIn{0, "login: status 0 (success)\n"};
const Expect kConsistent{0, "verdict: consistent\n"};
const Expect kDamaged{2, "verdict: damaged\n"};
const Expect kShowRefused{2, "show: status -1 (a damaged file"};

Expect ListedUnreadable(const std::string& line) { return {2, line}; }

TEST_F(PoctlDamageTest, ACutStoreAndFlippedHeadsAreNamedAsDamageAndChangeNothing) {
    MakePostOffice(false);
    const Files good = Read();
    ASSERT_EQ(good.at("mlandata").size(), 1024u);
    const std::uint32_t firstEnd = FirstPartEnd();
    ASSERT_GT(firstEnd, kRecordHeadSize + 20);
    const std::string d = dir_.str();
    const auto head = [&](std::uint32_t offset, std::uint8_t bits) {
        return FlipRead(d, 0, kRecordHeadSize, offset, bits);
    };
    // The part entry leads the first part: code, length, then its data.
    const auto part = [&](std::uint32_t dataOffset, std::uint8_t bits) {
        return FlipRead(d, kRecordHeadSize, firstEnd - kRecordHeadSize, 2 + dataOffset, bits);
    };
    const Expect pastEnd2 = ListedUnreadable("2 2 2 cannot be read: its head lies past the end of the message store");
    const Expect unreadable1 = ListedUnreadable("1 1 1 cannot be read: ");
    const std::vector<Case> cases = {
        {"store cut at 0", Cut("mlandata", [](std::size_t) { return 0; }),
         ListedUnreadable("1 1 1 cannot be read: its head lies past the end of the message store"), kShowRefused,
         kLogsIn, kDamaged},
        {"store cut at message 2's head", Cut("mlandata", [](std::size_t) { return 512; }), pastEnd2, kShowsAmidDamage,
         kLogsIn, kDamaged},
        {"store cut inside message 2's head", Cut("mlandata", [](std::size_t) { return 512 + 16; }), pastEnd2,
         kShowsAmidDamage, kLogsIn, kDamaged},
        {"store one byte short", Cut("mlandata", [](std::size_t n) { return n - 1; }),
         ListedUnreadable("2 2 2 cannot be read: "), kShowsAmidDamage, kLogsIn, kDamaged},
        {"head: total", head(kHeadTotal + 2, 0x01), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: trailing offset", head(kHeadTrailingOffset + 2, 0x01), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: first-part end", head(kHeadFirstPartEnd + 1, 0x10), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: kind", head(kHeadKind, 0x01), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: count", head(kHeadRefCount + 1, 0x80), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: stamp", head(kHeadStamp, 0x04), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: date's fourth byte", head(kHeadDate + 3, 0x01), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: time's fourth byte", head(kHeadTime + 3, 0x01), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: item count", head(kHeadItemCount, 0x01), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"head: part count", head(kHeadPartCount, 0x02), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"part entry: its content's offset", part(14 + 3, 0x80), unreadable1, kShowRefused, kLogsIn, kDamaged},
        {"part entry: its item", part(0, 0x02), unreadable1, kShowRefused, kLogsIn, kDamaged},
        // What no check can find: a day is whatever a host set, the spool
        // counter names spool files only while a message is composed, and a
        // content keeps no check value.
        {"head: day", head(kHeadDate, 0x01), kReads, kShows, kLogsIn, kConsistent},
        {"head: spool counter", head(kHeadSpoolCounter, 0x01), kReads, kShows, kLogsIn, kConsistent},
        {"content", FlipRead(d, firstEnd, 6, 1, 0x01, false), kReads, kShows, kLogsIn, kConsistent},
    };
    for (const Case& c : cases) RunCase(c, good);
}

TEST_F(PoctlDamageTest, EveryCutOfAUserFileIsNamedAsDamageAndChangesNothing) {
    MakePostOffice(false);
    const Files good = Read();
    const std::size_t size = good.at("usr00002").size();
    ASSERT_GT(size, 1024u);
    const Expect refused{1, "login: status -32 (the user file could not be opened or is damaged)\n"};
    std::vector<Case> cases;
    for (const std::size_t to : {std::size_t{0}, std::size_t{512}, std::size_t{1024}, size - 1})
        cases.push_back({"usr00002 cut to " + std::to_string(to), Cut("usr00002", [to](std::size_t) { return to; }),
                         refused, refused, refused, Expect{2, "usr00002:\nerror: "}});
    for (const Case& c : cases) RunCase(c, good);
}

TEST_F(PoctlDamageTest, AFlippedKeyBlockOnAPostOfficeWithoutEncryptionIsDamage) {
    MakePostOffice(true);
    const Files good = Read();
    std::vector<Case> cases;
    // A key block that fails its check value has the engine read the file
    // without protection, which is how a file without encryption lies: the
    // readers go on, and only the checkers can name the flip.
    for (const std::size_t at : {std::size_t{512}, std::size_t{512 + 200}, std::size_t{1023}})
        cases.push_back({"usr00002 key block byte " + std::to_string(at), Flip("usr00002", at, 0x08), kReads, kShows,
                         kLogsIn, Expect{2, "usr00002:\nerror: the key block fails its check value"}});
    for (const Case& c : cases) RunCase(c, good);
}

// A post-office-wide container's posts are read from the same store: a cut
// one lists its posts as ones that cannot be read and refuses to show them.
TEST_F(PoctlDamageTest, PostsOfACutStoreAreNamedAsDamage) {
    MakePostOffice(false);
    const std::string d = dir_.str();
    std::string out;
    ASSERT_EQ(Poctl("secret\\n", "containers " + d + " Eastside shared make Notices", &out), 0) << out;
    ASSERT_EQ(Poctl("pw\\n", "send " + d + " 'Alma Reed' --shared Notices --subject Posted", &out), 0) << out;
    Files cut = Read();
    cut["mlandata"].resize(512);
    Write(cut);
    const Files before = Read();
    EXPECT_EQ(Poctl("pw\\n", "messages " + d + " 'Alma Reed' shared Notices", &out), 2) << out;
    EXPECT_NE(out.find("1 3 3 cannot be read: its head lies past the end of the message store"), std::string::npos)
        << out;
    EXPECT_NE(out.find("messages: status -1 (a damaged file"), std::string::npos) << out;
    EXPECT_EQ(Poctl("pw\\n", "messages " + d + " 'Alma Reed' shared Notices show 1", &out), 2) << out;
    EXPECT_NE(out.find("show: status -1 (a damaged file"), std::string::npos) << out;
    Files after = Read();
    cut = before;
    cut.erase("clandata");  // the logins' stamps
    after.erase("clandata");
    EXPECT_EQ(Changes(after, cut), "");
}

}  // namespace
}  // namespace orvo::postoffice
