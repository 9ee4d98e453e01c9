// Mapihand as a person runs it: the simulated mail system made by mapisim,
// the plug-in loaded by mailhost, its wizard answered on the command line.
// The commands are the README's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"

namespace orvo::mail {
namespace {

using testing::RunCommand;

// Runs a shell command with standard error merged into the output, returns the text, and stores
// the exit code in `*rc` when it is given.
std::string Run(const std::string& command, int* rc = nullptr) {
    std::string out;
    const int r = RunCommand(command + " 2>&1", &out);
    if (rc) *rc = r;
    return out;
}

std::string Mapisim(const std::string& args, int* rc = nullptr) {
    return Run(std::string(MAPISIM_PROGRAM) + " " + args, rc);
}
std::string Mailhost(const std::string& args, int* rc = nullptr) {
    // The plug-in's path goes first, before the mailhost command and its options.
    return Run(std::string(MAILHOST_PROGRAM) + " " + MAPIHAND + " " + args, rc);
}
bool Has(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }

// A whole session: install the simulated system, add two profiles with Work as the default, run
// setup, send a message round trip, then receive one with an attachment.
TEST(MapihandRun, SetupRoundtripAndAnAttachment) {
    (void)install::Ensure();
    int rc = -1;
    std::string out = Mapisim("install", &rc);
    ASSERT_EQ(0, rc) << out;
    out = Mapisim("add-profile Work --default --address work@example.org", &rc);
    ASSERT_EQ(0, rc) << out;
    out = Mapisim("add-profile Home --address home@example.org", &rc);
    ASSERT_EQ(0, rc) << out;

    // Answering Next and Finish accepts the preselected default, so the printed summary must name
    // Work, with outcome 1, status 0 and commit 1.
    out = Mailhost("setup --host 'Microsoft Exchange 5.0 or higher' --answer 'Next >' --answer Finish", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "outcome=1\nstatus=0\ncommit=1\n")) << out;
    EXPECT_TRUE(Has(out, "Mail System:\t\tMicrosoft Exchange 5.0 or higher\nMAPI Profile:\t\tWork\n")) << out;

    // The test expects an "equal" line, then the message in Home's list and in Work's Sent Items.
    out = Mailhost(
        "roundtrip --to 'work@example.org, Home <home@example.org>' --cc home@example.org "
        "--subject Weekly --body 'first line\nsecond line' --priority low",
        &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "\nequal\n")) << out;
    out = Mapisim("list Home", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "Weekly")) << out;
    out = Mapisim("list Work --folder 'Sent Items'", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "Weekly")) << out;

    // The attachment is a two-byte file under the root path; receive must print the sender as
    // "address (name)" and list the attachment by its file name alone.
    const std::string file = text::JoinPath(root::Path(), "report.txt");
    ASSERT_TRUE(files::WriteWholeFile(file, std::string_view("hi")));
    out = Mapisim(
        "deliver --profile Work --from 'Ann <ann@example.org>' --subject Files --body 'see the file' "
        "--attach '" +
            file + "'",
        &rc);
    ASSERT_EQ(0, rc) << out;
    out = Mailhost("receive", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "from=ann@example.org (Ann)\n")) << out;
    EXPECT_TRUE(Has(out, "subject=Files\nbody=see the file\nattachments=\treport.txt\n")) << out;
}

// One damaged message file hides nothing else: Mapihand lists the others,
// and the file is left as it was.
TEST(MapihandRun, ADamagedMessageLeavesTheRestOfTheInbox) {
    (void)install::Ensure();
    int rc = -1;
    for (const char* args : {"install", "add-profile Work --default --address work@example.org"}) {
        const std::string out = Mapisim(args, &rc);
        ASSERT_EQ(0, rc) << out;
    }
    std::string out =
        Mailhost("setup --host 'Microsoft Exchange 5.0 or higher' --answer 'Next >' --answer Finish", &rc);
    ASSERT_EQ(0, rc) << out;
    // Six messages with subjects m1 to m6 go into Work's store.
    for (int i = 1; i <= 6; ++i) {
        out = Mapisim("deliver --profile Work --subject m" + std::to_string(i) + " --body text", &rc);
        ASSERT_EQ(0, rc) << out;
    }
    // The inbox of store 1 must hold exactly the six delivered messages as .msg files.
    const std::string inbox = text::JoinPath(root::Path(), "mapi", "stores", "1", "inbox");
    std::vector<std::string> names;
    for (const files::FindData& f : files::FindAll(inbox + "/*.msg", files::kAttrNormal | files::kAttrArchive))
        names.push_back(f.name);
    ASSERT_EQ(names.size(), 6u);
    // Sorting fixes which file each case index picks; the subject check below takes sorted order
    // to be delivery order.
    std::sort(names.begin(), names.end());
    // Each case overwrites one file: the first with non-message text, the third with a fixed
    // two-line text, the sixth with nothing.
    const struct {
        std::size_t which;
        std::string bytes;
    } cases[] = {
        {0, "garbage"},
        {2, "ORVO-MAPI-MESSAGE 1\nP 0037001E %4\n"},
        {5, ""},
    };
    for (const auto& c : cases) {
        const std::string file = text::JoinPath(inbox, names[c.which]);
        SCOPED_TRACE(file);
        std::string original;
        ASSERT_TRUE(files::ReadWholeFile(file, &original));
        ASSERT_TRUE(files::WriteWholeFile(file, c.bytes));
        // A headers-only receive must still succeed and list the five undamaged messages.
        out = Mailhost("receive --headers-only", &rc);
        EXPECT_EQ(0, rc) << out;
        EXPECT_TRUE(Has(out, "receive=0\ncount=5\n")) << out;
        // Subject m(i) must be missing only for the damaged file: for case index 2, m3 is the one
        // absent.
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(Has(out, "subject=m" + std::to_string(i) + "\n"), i != static_cast<int>(c.which) + 1) << i << out;
        std::string now;
        ASSERT_TRUE(files::ReadWholeFile(file, &now));
        // The read leaves the damaged bytes as they were; the original is written back so the next
        // case starts with six good files.
        EXPECT_EQ(now, c.bytes);
        ASSERT_TRUE(files::WriteWholeFile(file, original));
    }
}

}  // namespace
}  // namespace orvo::mail
