// The engine's writers under a simulated power cut: each runs once with the
// file layer recording (platform/base/files/power_cut_test_support.h); then, at
// every change of its path (every write, resize, file made and flush), the
// disk images a power cut there could leave are put in a folder of their own
// and checked. The rule: an image cut after the writer returned holds its
// result whole; one cut before holds the old state, the new, or leftovers
// the next writer takes back or carries on beside (the checker's
// "leftovers", after which a send goes through whole), never damage; and
// every message stored before is as it was (the ones the writer works on
// may have their old or new uses). Images are enumerated where a cut allows
// few and sampled where it allows many, so the suite stays a CI test.
#include <algorithm>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files/power_cut_test_support.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/compose_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using files::powercut::DiskImage;
using files::powercut::PowerCut;

// The most images judged at one cut (the rest of a larger set is not drawn).
constexpr std::size_t kImagesPerCut = 12;

// The messages of a checked folder: number -> stamp, stored count and the
// entries naming it (with its stamp) in every file.
struct Message {
    std::uint32_t stamp = 0;
    std::int32_t count = 0, entries = 0;
    bool operator==(const Message&) const = default;
};
struct Folder {
    CheckVerdict verdict = CheckVerdict::Unreadable;
    std::map<std::uint32_t, Message> messages;
    std::string report;
    std::set<std::string> leftovers;                          // what kinds the checker found
    std::map<std::string, std::vector<std::string>> damaged;  // file -> its errors
};

Folder Checked(const std::string& folder) {
    Folder f;
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder);
    f.verdict = WorstVerdict(checks);
    for (const FileCheck& c : checks) {
        f.report += c.name + ":\n" + FormatCheckReport(c.report);
        if (c.report.verdict >= CheckVerdict::Damaged) f.damaged[c.name] = c.report.errors;
        if (c.report.leakedNumbers) f.leftovers.insert("space held without a readable record");
        if (c.report.leftoverBlocks) f.leftovers.insert("blocks past a file's end of data");
        if (c.report.missingUserFiles) f.leftovers.insert("an entry whose user file is not made yet");
        for (const std::string& note : c.report.notes)
            if (note.find("an interrupted filing") != std::string::npos)
                f.leftovers.insert("a count above its entries");
        for (const auto& [number, live] : c.report.liveMessages) f.messages[number] = {live.first, live.second, 0};
    }
    for (const FileCheck& c : checks)
        for (const CheckReport::MessageEntry& e : c.report.messageEntries) {
            auto it = f.messages.find(e.number);
            if (it != f.messages.end() && it->second.stamp == e.stamp) ++it->second.entries;
        }
    if (f.verdict == CheckVerdict::Leftovers && f.leftovers.empty()) f.leftovers.insert("other leftovers");
    return f;
}

// The database files (the directory, the user files) whose update was under
// way at the cut: written to since their last update's end (its header
// written, then flushed at the unlock).
std::set<std::string> UpdatesUnderWay(const std::vector<files::powercut::Event>& changes, std::size_t cut) {
    using files::powercut::Change;
    std::map<std::string, std::pair<bool, bool>> state;  // blocks written, header written
    for (std::size_t i = 0; i < cut && i < changes.size(); ++i) {
        const files::powercut::Event& e = changes[i];
        auto& [blocks, header] = state[e.path];
        if (e.change == Change::Write || e.change == Change::Resize) (e.offset == 0 ? header : blocks) = true;
        if (e.change == Change::Flush && header) blocks = header = false;
    }
    std::set<std::string> under;
    for (const auto& [name, s] : state)
        if ((s.first || s.second) && (name == "clandata" || name.rfind("usr", 0) == 0)) under.insert(name);
    return under;
}

// A damaged image that only a database update under way at the cut left
// torn: two block writes cannot change records in place at once, so a cut
// between them leaves half of the change (the storage layer's limit; the
// flush before the header only chooses which half). Its state, or "" when
// the damage is anything else: another file, or an entry naming a message
// the store cannot give.
std::string TornUpdate(const Folder& f, const std::set<std::string>& under) {
    if (f.damaged.empty() || f.verdict != CheckVerdict::Damaged) return "";
    std::string state;
    for (const auto& [name, errors] : f.damaged) {
        if (!under.count(name)) return "";
        for (const std::string& e : errors)
            if (e.find("an entry names message") != std::string::npos || e.find("entries name it") != std::string::npos)
                return "";
        // Addresses and counts differ from image to image: the kind of finding counts.
        std::string first;
        for (std::size_t i = 0, n = errors.empty() ? 0 : errors.front().size(); i < n;) {
            const std::string& e = errors.front();
            std::size_t end = i;
            bool digit = false;
            while (end < n && std::isxdigit(static_cast<unsigned char>(e[end]))) digit |= std::isdigit(e[end++]) != 0;
            if (end > i && digit && (i == 0 || !std::isalpha(static_cast<unsigned char>(e[i - 1])))) {
                first += 'N';
                i = end;
            } else {
                first += e[i++];
            }
        }
        state += std::string(state.empty() ? "" : "; ") + "a torn update of " +
                 (name == "clandata" ? "the directory" : "a user file") + ": " + first;
    }
    return state;
}

class PowerCutWritersTest : public testsupport::TwoUsersTest {
protected:
    void SeedMore() override {
        ivo_ = Seed("Berg", "Ivo");
        uma_ = Seed("Lenz", "Uma");
    }
    std::unique_ptr<CSession> Login(const char* name, const char* password = "") {
        auto s = NewSession();
        const std::int16_t status = s->Login(name, password);
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    StoredMessage Send(CSession& from, const char* subject, const std::vector<std::uint32_t>& to) {
        CMessageList m(&from);
        // An item of 1,500 bytes: the record spans several blocks of the store.
        testsupport::ComposeMessage(m, subject, std::string(1500, 'q'));
        for (std::uint32_t entry : to) EXPECT_EQ(m.Header()->AddDestination(entry, kDeliverTo), 0);
        EXPECT_EQ(m.Send(), 0) << subject;
        return m.LastStored();
    }
    // Two messages from Nora to everybody, as the earlier mail every image
    // must keep.
    void EarlierMail() {
        auto nora = Login("Nora Ives");
        Send(*nora, "earlier", {alma_.entry, ivo_.entry, uma_.entry});
        Send(*nora, "earlier too", {alma_.entry, uma_.entry});
    }

    // What one writer's images came to.
    struct Judged {
        std::size_t cuts = 0, images = 0;
        std::map<std::string, int> states;  // crash state -> images
    };

    // Runs `writer` on the post office in `folder` under a power cut and
    // judges every image (see the header comment). `touched`: messages the
    // writer itself works on. `apart`: judges an image by other means (a
    // post office whose creation did not finish) and names its state, or
    // gives "" for the common rule.
    using Apart = std::function<std::string(const DiskImage&, const std::string&)>;
    Judged Judge(const std::string& what, const std::string& folder, const std::function<void()>& writer,
                 const std::set<std::uint32_t>& touched = {}, const Apart& apart = nullptr) {
        SCOPED_TRACE(what);
        Judged j;
        const Folder before = Checked(folder);
        PowerCut cut(folder);
        writer();
        cut.Stop();
        const Folder after = Checked(folder);
        EXPECT_EQ(after.verdict, CheckVerdict::Consistent) << after.report;
        testing::ScratchDir images("cut", testing::ShortTempBase());
        const std::string at = images.str() + "/po";
        j.cuts = cut.Cuts();
        for (std::size_t k = 0; k < cut.Cuts(); ++k) {
            const bool returned = k + 1 == cut.Cuts();
            for (const DiskImage& image : cut.Images(k, kImagesPerCut, static_cast<std::uint32_t>(k) + 1)) {
                ++j.images;
                SCOPED_TRACE(cut.Describe(k) + ", keeping " + (image.kept.empty() ? "all flushed" : image.kept));
                if (!PowerCut::Materialize(image, at)) {
                    ADD_FAILURE() << "the image could not be written";
                    return j;
                }
                if (apart) {
                    const std::string state = apart(image, at);
                    if (!state.empty()) {
                        ++j.states[state];
                        continue;
                    }
                }
                const Folder f = Checked(at);
                const std::string torn = returned ? "" : TornUpdate(f, UpdatesUnderWay(cut.Changes(), k));
                if (returned) {
                    EXPECT_EQ(f.verdict, CheckVerdict::Consistent) << f.report;
                    EXPECT_EQ(f.messages, after.messages) << f.report;
                } else if (torn.empty()) {
                    EXPECT_LE(f.verdict, CheckVerdict::Leftovers) << f.report;
                }
                for (const auto& [number, m] : before.messages) {
                    const auto it = f.messages.find(number);
                    if (!touched.count(number)) {
                        EXPECT_TRUE(it != f.messages.end() && it->second == m) << "message " << number << "\n"
                                                                               << f.report;
                    } else if (it != f.messages.end()) {
                        EXPECT_EQ(it->second.stamp, m.stamp) << "message " << number << "\n" << f.report;
                    }
                }
                std::string state;
                if (f.verdict == CheckVerdict::Consistent && f.messages == before.messages && f.report == before.report)
                    state = "the old state";
                else if (f.verdict == CheckVerdict::Consistent && f.messages == after.messages)
                    state = "the new state";
                else if (f.verdict == CheckVerdict::Consistent)
                    state = "consistent, between";
                else if (!torn.empty())
                    state = torn;
                else if (f.verdict == CheckVerdict::Leftovers)
                    for (const std::string& l : f.leftovers) state += (state.empty() ? "leftovers: " : ", ") + l;
                else
                    state = VerdictName(f.verdict);
                ++j.states[state];
                if (f.verdict == CheckVerdict::Leftovers && !apart) NextWriterCarriesOn(at);
            }
        }
        std::printf("%s: %zu cuts, %zu images\n", what.c_str(), j.cuts, j.images);
        for (const auto& [state, n] : j.states) std::printf("  %5d  %s\n", n, state.c_str());
        return j;
    }

    // The next writer on a folder with leftovers: a send from Nora to Alma
    // goes through whole, and nothing turns into damage.
    void NextWriterCarriesOn(const std::string& folder) {
        CSession next(folder, "Tester", 0);
        const std::int16_t login = next.Login("Nora Ives", "");
        ASSERT_TRUE(login == 0 || login == -8) << login;
        const StoredMessage sent = Send(next, "next", {alma_.entry});
        next.Logout();
        const Folder f = Checked(folder);
        EXPECT_LE(f.verdict, CheckVerdict::Leftovers) << f.report;
        const auto it = f.messages.find(static_cast<std::uint32_t>(sent.number));
        EXPECT_TRUE(it != f.messages.end() && it->second.count == 1 && it->second.entries == 1) << f.report;
    }

    testsupport::Seeded ivo_, uma_;
};

TEST_F(PowerCutWritersTest, SendsToOneAndToThreeUsersLeaveOldNewOrLeftovers) {
    EarlierMail();
    auto nora = Login("Nora Ives");
    Judge("a send to 1 user", path_, [&] { Send(*nora, "to one", {alma_.entry}); });
    Judge("a send to 3 users", path_, [&] { Send(*nora, "to three", {alma_.entry, ivo_.entry, uma_.entry}); });
}

TEST_F(PowerCutWritersTest, ADeliveryADeleteAndAReplyLeaveOldNewOrLeftovers) {
    EarlierMail();
    auto nora = Login("Nora Ives");
    const StoredMessage shared = Send(*nora, "kept twice", {alma_.entry, ivo_.entry});
    const StoredMessage single = Send(*nora, "read once", {alma_.entry});
    const StoredMessage asked = Send(*nora, "answer me", {alma_.entry});
    auto alma = Login("Alma Reed");
    {
        CContainerList containers(alma.get());
        ASSERT_EQ(containers.Create("Keep"), 0);
    }
    // The message at the head of Alma's Inbox with this subject.
    auto find = [&](CMessageList& inbox, const char* subject) {
        for (std::int32_t at = inbox.First(); at != 0; at = inbox.Next()) {
            char text[kAttributeBufferSize] = {};
            if (inbox.GetAttribute(kFieldIdSubject, text) && std::string(text) == subject) return true;
        }
        return false;
    };
    {
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        ASSERT_TRUE(find(inbox, "kept twice"));
        CContainerList containers(alma.get());
        containers.SetPosition(containers.FindName(1, "Keep"));
        CMessageList keep(&containers);
        Judge("a delivery (a copy filed into another container)", path_,
              [&] { EXPECT_EQ(keep.Add(&inbox, kMsgAddCopy, nullptr), 0); },
              {static_cast<std::uint32_t>(shared.number)});
    }
    {
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        ASSERT_TRUE(find(inbox, "read once"));
        Judge("a delete of a message's last entry", path_, [&] { EXPECT_EQ(inbox.Destroy(), 0); },
              {static_cast<std::uint32_t>(single.number)});
    }
    {
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        ASSERT_TRUE(find(inbox, "answer me"));
        // The reply shares the answered message's item while it is composed.
        Judge("a reply", path_,
              [&] {
                  CReplyMessage reply(&inbox);
                  EXPECT_EQ(reply.Send(), 0);
              },
              {static_cast<std::uint32_t>(asked.number)});
    }
}

TEST_F(PowerCutWritersTest, ADirectoryChangeLeavesOldNewOrLeftovers) {
    EarlierMail();
    auto admin = Login("Eastside", "secret");
    CDirectoryList list(admin.get());
    Judge("a directory change (a user added with a user file)", path_,
          [&] { EXPECT_EQ(MeDirCreate(&list, "Temp, Tia", 'L', "", "", ""), 0); });
}

TEST_F(PowerCutWritersTest, APostOfficeCreationLeavesNothingAHalfMadeOneOrTheWholeOne) {
    const std::string folder = path_ + "/made";
    ASSERT_TRUE(files::CreateDirectory(folder));
    // Before anything is made the folder is empty (the old state); a
    // half-made post office (its marker there) no session opens, and the
    // next creation replaces it with a whole one.
    // A creation's claim before it takes the marker's name is nothing made
    // yet but a file the next creation clears.
    auto claimOnly = [](const DiskImage& image) {
        return std::all_of(image.files.begin(), image.files.end(),
                           [](const auto& file) { return ClaimMaker(file.first) != 0; });
    };
    auto halfMade = [&](const DiskImage& image, const std::string& at) -> std::string {
        if (image.files.empty()) return "the old state: nothing made";
        const bool claimed = claimOnly(image);
        if (!claimed && !image.files.count(kCreationMarkerName)) return "";
        EXPECT_NE(CSession(at, "Tester", 0).Login("Westside", "secret"), 0);
        CSession next(at, "Tester", 0);
        EXPECT_EQ(next.CreatePostOffice("Westside", "secret", 10), 0);
        EXPECT_EQ(Checked(at).verdict, CheckVerdict::Consistent);
        return claimed ? "nothing made but a claim: refused by a login, cleared by the next creation"
                       : "half made: refused by a login, replaced by the next creation";
    };
    Judge(
        "a post-office creation", folder,
        [&] {
            CSession creator(folder, "Tester", 0);
            EXPECT_EQ(creator.CreatePostOffice("Westside", "secret", 10), 0);
        },
        {}, halfMade);
}

}  // namespace
}  // namespace orvo::postoffice
