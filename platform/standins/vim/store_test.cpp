/*
 * Checks the store files' writers and readers against each other. Sample and empty messages and
 * directories must read back equal, and date and time words must pack to fixed values. Damaged
 * files must be refused with a Damaged whose reason names the fault, and the message writer must
 * refuse values the format cannot hold. A file ends in a 4-byte CRC-32 of its body, low byte
 * first. Body and Restamp let a case change the body and put a matching value back, so the reader
 * gets past that check to the one the case aims at.
 */
#include "platform/standins/vim/store.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

namespace orvo::vim::store {
namespace {

Message SampleMessage() {
    Message m;
    m.number = 7;
    m.stamp = 0xA1B2C3D4;
    m.flags = kFlagUnread | kFlagReceipt;
    m.priority = 2;
    m.date = DateWord(2026, 12, 14);
    m.time = TimeWord(19, 5, 30);
    m.sender = {"Alice Adams", "alice"};
    m.subject = "Caf\xe9 at noon";
    m.recipients = {{kClassTo, {"Bob", "bob"}}, {kClassCc, {"", "x@y.com at SMTP"}}, {kClassBcc, {"", "carl"}}};
    // The note's 17 bytes hold NULs inside and at the end, so a text must round-trip by its
    // length, not up to the first NUL.
    m.items = {{kItemNote, "", std::string("line 1\r\nline 2\0x\0", 17)}, {kItemAttachment, "a.bin", "\x01\x02"}};
    return m;
}

Directory SampleDirectory() {
    Directory d;
    d.gateway = "SMTP";
    d.users = {{"alice", "Alice Adams", "$6$salt$hash"}, {"bob", "Bob", "$6$x$y"}};
    d.books = {{"Friends", {{"Dora", "dora@example.com at SMTP"}}}, {"Empty", {}}};
    return d;
}

TEST(VimStore, FilesReadBackAsWritten) {
    const Message m = SampleMessage();
    EXPECT_EQ(ReadMessage(WriteMessage(m)), m);
    const Directory d = SampleDirectory();
    EXPECT_EQ(ReadDirectory(WriteDirectory(d)), d);
    // The empty forms too.
    EXPECT_EQ(ReadMessage(WriteMessage(Message{})), Message{});
    EXPECT_EQ(ReadDirectory(WriteDirectory(Directory{})), Directory{});
}

TEST(VimStore, DateWordsPackAsTheRecordSays) {
    // The parts are packed without range checks: 1965 is 0x07AD in the top half, month 13 is 0x0D
    // and day 0 is the low byte; 23, 59 and 58 are 0x17, 0x3B and 0x3A.
    EXPECT_EQ(DateWord(1965, 13, 0), 0x07AD0D00u);
    EXPECT_EQ(TimeWord(23, 59, 58), 0x173B3A00u);
}

// Puts a matching check value on changed bytes, so a case reaches the
// checks behind it.
std::string Restamp(std::string body) {
    const std::uint32_t c = static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
    return body;
}
std::string Body(const std::string& file) { return file.substr(0, file.size() - 4); }

TEST(VimStore, DamagedFilesAreRefusedWithTheReason) {
    const std::string msg = WriteMessage(SampleMessage());
    const std::string dir = WriteDirectory(SampleDirectory());
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        bool message;
        const char* reason;
    };
    // In the count-beyond case, the 12 bytes are a 6-byte head plus "SMTP" after its 2-byte
    // length, so the file stops where the user count would start.
    const std::vector<Case> cases = {
        {"empty", [] { return std::string(); }, true, "too short"},
        // NOLINTNEXTLINE(performance-no-automatic-move): a capture by reference is copied, not moved
        {"another kind", [&] { return dir; }, true, "not a file of kind OVMS"},
        {"cut short", [&] { return msg.substr(0, msg.size() - 9); }, true, "check value does not match"},
        {"one bit flipped",
         [&] {
             std::string b = msg;
             // There is no restamp here, so the stale check value is what refuses it.
             b[20] ^= 0x10;
             return b;
         },
         true, "check value does not match"},
        {"newer version",
         [&] {
             std::string b = msg;
             // This case keeps the old check value yet expects the version reason, so the version
             // is read before the check value.
             b[4] = 2;
             return b;
         },
         true, "format version 2"},
        // NOLINTNEXTLINE(performance-no-automatic-move): a capture by reference is copied, not moved
        {"directory as message", [&] { return msg; }, false, "not a file of kind OVPD"},
        {"bytes after the end", [&] { return Restamp(Body(msg) + "x"); }, true, "1 bytes after the end"},
        {"count beyond the bytes", [&] { return Restamp(Body(dir).substr(0, 12)); }, false, "cut short in user count"},
        // The first recipient's class (after the head, numbers, flags,
        // priority, date, time and the three texts) made unknown.
        {"unknown class",
         [&] {
             std::string b = Body(msg);
             // Each text is a 2-byte length followed by its bytes, so the sum comes to 64; the
             // last 2 skips the field that comes before the first recipient.
             const std::size_t at = 6 + 4 + 4 + 4 + 2 + 4 + 4 + (2 + 11) + (2 + 5) + (2 + 12) + 2;
             b[at] = 5;
             return Restamp(b);
         },
         true, "recipient class 5"},
    };
    for (const Case& c : cases) {
        try {
            if (c.message)
                (void)ReadMessage(c.bytes());
            else
                (void)ReadDirectory(c.bytes());
            ADD_FAILURE() << c.what << ": read";
        } catch (const Damaged& e) {
            // Only a part of the reason has to match.
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << c.what << ": " << e.reason();
        }
    }
}

TEST(VimStore, TextsTooLongForTheFormatAreRefusedOnWriting) {
    Message m;
    m.subject.assign(kMaxText + 1, 'x');
    EXPECT_THROW((void)WriteMessage(m), std::invalid_argument);
    m.subject.clear();
    // The subject is cleared first, so the priority alone causes the throw.
    m.priority = 3;
    EXPECT_THROW((void)WriteMessage(m), std::invalid_argument);
}

}  // namespace
}  // namespace orvo::vim::store
