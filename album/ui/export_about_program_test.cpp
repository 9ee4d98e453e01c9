// Export, mail, help and the About box end to end: the real Pictorin driven
// from its command line as the README shows it, everything it leaves checked
// from outside (the album file, djpeg, the mail system's Sent Items, the
// help log, the machine's own tools).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/help/help.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

namespace ms = orvo::mapi::store;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Runs `cmd` through the shell with stderr merged into stdout, so the program's notes and form
// dumps land in the returned text. The exit code is stored only when `code` is given.
std::string RunForExport(const std::string& cmd, int* code = nullptr) {
    std::string out;
    const int c = testing::RunCommand(cmd + " 2>&1", &out);
    if (code) *code = c;
    return out;
}

// Drops only trailing newlines and spaces, so a tool's "ann\n" compares equal to "ann". Leading
// blanks and inner text stay.
std::string TrimmedOutput(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// True when `needle` occurs as one contiguous run inside `hay`. An empty needle is refused on
// purpose, because std::search would match it at the start and let an empty export pass.
bool HoldsBytes(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
    return !needle.empty() && std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Two runs of the program. The first adds a.jpg to the album from the picture folder. The second
// checks that picture, then exports it, mails it, opens the guide and shows About in one command
// line, and its log carries the About box dump read at the end.
TEST(ExportAboutProgram, ExportsMailsOpensTheGuideAndShowsTheMachine) {
    // ASSERT_NO_FATAL_FAILURE makes a fatal failure raised inside the helper end this test as
    // well, not only the helper.
    ASSERT_NO_FATAL_FAILURE(graphics::testutil::RequireTool("djpeg", "libjpeg-turbo-progs"));
    ScratchDir pics("pics"), out("out");
    // A 64x48 sample, encoded once, is the only picture the album gets.
    WriteAll(pics / "a.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(64, 48, 1, 4)));
    int code = -1;
    // The shell first changes into the picture folder, so that `--pick a.jpg` names a file there.
    // `code` starts at -1 so that an unset exit code cannot pass as 0.
    std::string log = RunForExport("cd '" + pics.str() + "' && '" + PICTORIN_EXE +
                                       "' --select ListView2=MyPhotos.dat --click \"File/Add Picture...\" --pick a.jpg",
                                   &code);
    ASSERT_EQ(code, 0) << log;
    std::string error;
    // The mail library and a default profile are set up between the two runs, so the second run's
    // Mail to finds a profile whose Sent Items the test reads back.
    ASSERT_TRUE(mapi::Install(&error)) << error;
    const ms::Profile home = ms::AddProfile("Home", true, "Home", "home@example.org");

    // Each --click is followed by the input its dialog needs: the folder for Export, the To field
    // and Send for the compose window, and OK for the About box. The user guide click needs none.
    log = RunForExport(std::string("'") + PICTORIN_EXE +
                           "' --check ListView1=a --click \"File/Export Picture....\" --pick-folder '" + out.str() +
                           "' --click \"PopupMenu2/Mail to ...\" --fill To=friend@example.org --answer Send " +
                           "--click \"Help/User Guide\" --click \"Help/About\" --answer OK",
                       &code);
    ASSERT_EQ(code, 0) << log;

    // The exported file is the album's picture, and a JPEG djpeg decodes.
    const std::vector<std::uint8_t> exported = ReadAll(out / "a.jpg");
    // The export copies the stored picture, so the exported bytes must occur unchanged inside the
    // album file. Only containment is required, hence a search instead of a comparison.
    EXPECT_TRUE(HoldsBytes(ReadAll(userstore::RootFolder() + "/OrvoUser/Album/MyPhotos.dat"), exported));
    // Only the first two bytes of djpeg's output are kept. "P6" is the magic of a binary colour
    // PPM, so it shows the file decoded as a colour picture.
    const std::string ppm = RunForExport("djpeg -pnm '" + (out / "a.jpg").string() + "' | head -c 2", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ppm, "P6");

    // Sent Items: "My Photos" with the picture, byte for byte.
    const auto sent = ms::ReadFolder(home.store, ms::Folder::Sent);
    // Exactly one message, since the run sent one mail.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ms::Text(sent[0].second.props, mapi::PR_SUBJECT), "My Photos");
    ASSERT_EQ(sent[0].second.attachments.size(), 1u);
    // The attachment data comes back as a string. Its size is compared first so a length mismatch
    // reads plainly, then its bytes.
    const std::string attached = ms::Text(sent[0].second.attachments[0], mapi::PR_ATTACH_DATA_BIN);
    EXPECT_EQ(attached.size(), exported.size());
    EXPECT_EQ(std::vector<std::uint8_t>(attached.begin(), attached.end()), exported);

    // One help request, for the upper-case guide beside the program.
    std::vector<help::Request> requests;
    ASSERT_TRUE(help::ReadRequestLog(&requests));
    // The guide is expected beside the executable. The folder is upper-cased through the ANSI code
    // page and converted back, and the file name is upper case.
    const std::string folder = std::filesystem::path(PICTORIN_EXE).parent_path().string();
    const std::vector<help::Request> want = {
        {"Pictorin", text::AnsiToUtf8(text::Upper(text::Utf8ToAnsi(folder))) + "/PICTORIN.HLP", "open", 0, false}};
    EXPECT_EQ(requests, want);

    // The About box against the machine's own tools.
    const std::string host = text::CutBytes(text::Utf8ToAnsi(TrimmedOutput(RunForExport("hostname"))), 31);
    const std::string user = TrimmedOutput(RunForExport("id -un"));
    const std::string kib = TrimmedOutput(RunForExport("awk '/^MemTotal:/ {print $2}' /proc/meminfo"));
    ASSERT_FALSE(kib.empty());
    // MemTotal is given in kibibytes, so multiplying by 1024 gives the byte count the memory label
    // prints (e.g. 8000000 becomes 8192000000).
    const unsigned long long memory = std::stoull(kib) * 1024;
    for (const std::string& label :
         std::vector<std::string>{"Label Label1 \"Nuvex\" bold", "Label Label2 \"Pictorin\" bold",
                                  "Label Label3 \"Version : 1.0 Build : 1.0.0.1\"",
                                  "Label Label5 \"Computer name : " + text::AnsiToUtf8(host) + "\"",
                                  "Label Label6 \"User name : " + user + "\"", "Label Label8 \"Microsoft Windows XP \"",
                                  "Label Label9 \"Build Number : 2600(Service Pack 2)\"",
                                  "Label Label10 \"Phy Memory : " + std::to_string(memory) + "\""})
        EXPECT_NE(log.find(label), std::string::npos) << label << "\n" << log;
    // The CPU speed is measured while the program runs, so only the label's prefix is checked.
    EXPECT_NE(log.find("Label Label7 \"CPU Speed : "), std::string::npos) << log;
}

// Three sizes in one run. 600x400 is taken without a note, while each size with a side of 320
// leaves a "refused" note in the log, and the program still exits with 0.
TEST(ExportAboutProgram, TheWindowRefusesASideOf320OrLess) {
    int code = -1;
    const std::string log = RunForExport(std::string("'") + PICTORIN_EXE +
                                             "' --size TMainConvFrame=600x400 --size TMainConvFrame=320x600 --size "
                                             "TMainConvFrame=600x320",
                                         &code);
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("refused the size 600x400"), std::string::npos) << log;
    EXPECT_NE(log.find("note: TMainConvFrame refused the size 320x600\n"), std::string::npos) << log;
    EXPECT_NE(log.find("note: TMainConvFrame refused the size 600x320\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace orvo::album
