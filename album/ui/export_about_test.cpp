// The main window's output commands over real folders and the stand-ins:
// exporting the checked pictures, mailing them through the mail client's
// compose window, the user guide in the help viewer, the About box from
// injected machine facts, and the window's smallest size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "album/model/file_utils.h"
#include "album/ui/about_box.h"
#include "album/ui/main_frame_test_support.h"
#include "album/ui/password_dialog.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/help/help.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/sysinfo/sysinfo.h"
#include "platform/desktop/version/version.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/simple_mapi.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
namespace ms = orvo::mapi::store;
using fixture::Record;
using fixture::TestJpeg;
using orvo::testing::ReadAll;
using orvo::testing::WriteAll;
using ui::Result;

// The overwrite question's exact text, compared against every box an export shows for an existing
// target.
constexpr char kOverwrite[] = "The Dest Dir have a Same Image Name, Overwrite it?";

// Album of four JPEG records: a and b new, c with the frame Frame01, s new and private. Tests
// check rows and drive the main frame's commands, with `answers` queuing the replies to boxes,
// file dialogs and modal forms in order.
class ExportMail : public fixture::MainFrameTest {
protected:
    void SetUp() override {
        fixture::MainFrameTest::SetUp();
        // The bytes come from the members below, which are built when the fixture is constructed,
        // before SetUp runs.
        Open({Record("a", kTypeJpeg, kFlagNew, a), Record("b", kTypeJpeg, kFlagNew, b),
              Record("c", kTypeJpeg, kFlagNew, framed, "", "Frame01"),
              Record("s", kTypeJpeg, kFlagNew | kFlagPrivate, secret)});
    }
    void TearDown() override {
        // Clears every armed failure of the file, loader and mail layers, so one test's failure
        // cannot reach the next.
        files::fault::Reset();
        loader::ClearMissingForTesting();
        mapi::ClearFaultsForTesting();
    }
    // Finds the row by its text and toggles its check box. A second call unchecks it, so the tests
    // clear the selection before re-checking a row.
    void Check(const std::string& row) {
        ui::ListItem* it = frame->pictureList.find(row);
        ASSERT_NE(it, nullptr) << row;
        ASSERT_TRUE(frame->pictureList.toggleCheck(it->index()));
    }
    // Private pictures marked, behind the user's password.
    void MarkPrivate() {
        // The password is set first so the private mark has something to stand behind. The single
        // Yes answers the menu item's question, and the recorded boxes are cleared so later
        // expectations see only their own.
        ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
        answers.boxAnswers = {Result::Yes};
        ASSERT_TRUE(frame->markPrivateItem.click());
        answers.boxes.clear();
    }
    void Export(const std::string& folder) {
        // The folder is queued in ANSI form as the file dialog's answer before the click that asks
        // for it.
        answers.fileAnswers.push_back({text::Utf8ToAnsi(folder)});
        ASSERT_TRUE(frame->exportPictureItem.click());
    }
    // Modal answer for the password form. nullptr cancels it; any other text is typed into Edit1
    // and confirmed with OK. A form of another type makes the reference dynamic_cast throw
    // std::bad_cast.
    static std::function<Result(ui::Form&)> Password(const char* typed) {
        return [typed](ui::Form& f) {
            if (!typed) return Result::Cancel;
            dynamic_cast<TfPwform&>(f).Edit1.setText(typed);
            return Result::Ok;
        };
    }

    // Four pictures kept for byte comparisons with the exported and mailed files. c is the larger
    // 320x240 one and s the 20x20 private one.
    const std::vector<std::uint8_t> a = TestJpeg(64, 48, 1), b = TestJpeg(64, 48, 2), framed = TestJpeg(320, 240, 3),
                                    secret = TestJpeg(20, 20, 4);
    // The export target. Tests count its entries, so only files an export writes may appear in it.
    orvo::testing::ScratchDir out;
};

TEST_F(ExportMail, ExportCopiesNewPicturesAndAsksBeforeReplacing) {
    Check("a");
    Check("b");
    // An empty folder: both checked pictures are copied without a question.
    Export(out.str());
    EXPECT_EQ(answers.fileDialogs.size(), 1u);
    EXPECT_EQ(answers.fileDialogs[0].title, "Exporting the selected pictures to: ");
    EXPECT_TRUE(answers.fileDialogs[0].folder);
    EXPECT_TRUE(answers.boxes.empty()) << "new targets are copied unasked";
    EXPECT_EQ(ReadAll(out / "a.jpg"), a);
    EXPECT_EQ(ReadAll(out / "b.jpg"), b);

    // "a" is there: No keeps it and goes on; Yes replaces "b". The folder
    // with its separator ("/" or the system's "\") is the same place.
    WriteAll(out / "a.jpg", std::string("older a"));
    WriteAll(out / "b.jpg", std::string("older b"));
    // One question per existing target, in check order. No keeps the older a and Yes replaces b;
    // the next export answers No twice and changes nothing.
    answers.boxAnswers = {Result::No, Result::Yes};
    Export(out.str() + "/");
    answers.boxAnswers = {Result::No, Result::No};
    Export(out.str() + "\\");
    // Four boxes, two per export, which shows that the trailing "/" and "\" reached the same
    // existing files.
    EXPECT_EQ(answers.boxTexts(), (std::vector<std::string>(4, kOverwrite)));
    EXPECT_EQ(answers.boxes[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(ReadAll(out / "a.jpg"), std::vector<std::uint8_t>({'o', 'l', 'd', 'e', 'r', ' ', 'a'}));
    EXPECT_EQ(ReadAll(out / "b.jpg"), b);
    // Two entries: the trailing separators created no further file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);

    // Cancelling the folder dialog copies nothing.
    answers.boxes.clear();
    fs::remove(out / "b.jpg");
    // An empty file answer is a cancelled folder dialog.
    answers.fileAnswers.push_back({});
    ASSERT_TRUE(frame->exportPictureItem.click());
    EXPECT_FALSE(fs::exists(out / "b.jpg"));
}

TEST_F(ExportMail, ExportLeavesRefusedPrivatePicturesAndAsksAboutFrames) {
    MarkPrivate();
    for (const char* row : {"c", "s"}) Check(row);
    // The frame's question (No: the unframed copy), then the password (refused).
    answers.boxAnswers = {Result::No};
    // Cancelling the password form leaves s out, while c still goes unframed because of the No to
    // the frame question.
    answers.modalAnswers = {Password(nullptr)};
    Export(out.str());
    // The unframed copy is the stored bytes unchanged.
    EXPECT_EQ(ReadAll(out / "c.jpg"), framed);
    EXPECT_FALSE(fs::exists(out / "s.jpg"));

    // Yes: with its frame; the password given: the private one too.
    answers.boxAnswers = {Result::Yes, Result::Yes};
    answers.modalAnswers = {Password("secret")};
    fs::remove(out / "c.jpg");
    Export(out.str());
    // The framed copy equals the file of that name in the temporary folder and differs from the
    // stored picture.
    EXPECT_EQ(ReadAll(out / "c.jpg"), ReadAll(Temp("c.jpg")));
    EXPECT_NE(ReadAll(out / "c.jpg"), framed);
    EXPECT_EQ(ReadAll(out / "s.jpg"), secret);

    // Nothing checked that may go: no folder asked for again is fine, but
    // nothing is copied and no box shows.
    ASSERT_TRUE(frame->unselectAllItem.click());
    Check("s");
    answers.boxes.clear();
    answers.modalAnswers = {Password(nullptr)};
    fs::remove(out / "s.jpg");
    // With s refused, nothing is left to copy, so no overwrite box shows and no file is written.
    Export(out.str());
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_FALSE(fs::exists(out / "s.jpg"));
}

TEST_F(ExportMail, AFailedCopyEndsTheExportAndKeepsTheOldTarget) {
    Check("a");
    Check("b");
    WriteAll(out / "a.jpg", std::string("older a"));
    answers.boxAnswers = {Result::Yes};
    answers.fileAnswers.push_back({out.str()});
    // From here until Reset, writes into the out folder fail with the given code. The Yes above
    // lets the export reach the write for a.
    files::fault::FailOn(files::fault::Op::Write, out.str(), 112);
    try {
        // Called directly so the EFileError is caught here. Returning normally counts as a
        // failure.
        frame->exports.ExportPicture1Click();
        ADD_FAILURE() << "the copy failure ends the command";
    } catch (const EFileError& e) {
        // rfind from position 0 checks that the message starts with "Can not create file".
        EXPECT_EQ(std::string(e.what()).rfind("Can not create file", 0), 0u) << e.what();
    }
    files::fault::Reset();
    // The older a survives the failed write, and b is never tried, leaving one entry in the
    // folder.
    EXPECT_EQ(ReadAll(out / "a.jpg"), std::vector<std::uint8_t>({'o', 'l', 'd', 'e', 'r', ' ', 'a'}));
    EXPECT_FALSE(fs::exists(out / "b.jpg")) << "the next picture is not tried";
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// Adds the mail library and a default "Home" profile to the export fixture, so sent messages can
// be read back from its Sent folder.
class Mail : public ExportMail {
protected:
    void SetUp() override {
        ExportMail::SetUp();
        std::string error;
        ASSERT_TRUE(mapi::Install(&error)) << error;
        home = ms::AddProfile("Home", true, "Home", "home@example.org");
    }
    std::vector<std::pair<std::uint32_t, ms::Message>> Sent() { return ms::ReadFolder(home.store, ms::Folder::Sent); }
    // Answer for the compose window: fills To and sends with OK. The static_cast assumes the
    // component exists and is an Edit.
    static Result SendTo(ui::Form& f) {
        static_cast<ui::Edit*>(f.findComponent("To"))->setText("friend@example.org");
        return Result::Ok;
    }
    ms::Profile home;
};

TEST_F(Mail, TheCheckedPicturesGoOutAsMyPhotos) {
    Check("a");
    Check("b");
    std::string subject;
    // The subject is read before sending, to show the window comes prefilled.
    answers.modalAnswers = {[&](ui::Form& f) {
        subject = static_cast<ui::Edit*>(f.findComponent("Subject"))->text();
        return SendTo(f);
    }};
    ASSERT_TRUE(frame->mailToItem.click());
    EXPECT_EQ(subject, "My Photos");
    EXPECT_TRUE(answers.boxes.empty());
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const ms::Message& m = sent[0].second;
    EXPECT_EQ(ms::Text(m.props, mapi::PR_SUBJECT), "My Photos");
    // One attachment per checked picture, in check order: a's bytes first, then b under its file
    // name.
    ASSERT_EQ(m.attachments.size(), 2u);
    const std::string bytesA = ms::Text(m.attachments[0], mapi::PR_ATTACH_DATA_BIN);
    EXPECT_EQ(std::vector<std::uint8_t>(bytesA.begin(), bytesA.end()), a);
    EXPECT_EQ(ms::Text(m.attachments[1], mapi::PR_ATTACH_LONG_FILENAME), "b.jpg");
}

TEST_F(Mail, CancelNothingCollectedAndFailures) {
    Check("a");
    // Cancelled: nothing sent, no box.
    answers.modalAnswers = {[](ui::Form&) { return Result::Cancel; }};
    ASSERT_TRUE(frame->mailToItem.click());
    EXPECT_TRUE(answers.boxes.empty());
    // The library missing, or its call failing: the component's error.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        answers.boxes.clear();
        if (step == 0)
            loader::SetMissingForTesting("mapi32.dll");
        else
            mapi::FailCallForTesting("MAPISendMail", 1, smapi::MAPI_E_FAILURE);
        answers.modalAnswers = {SendTo};
        ASSERT_TRUE(frame->mailToItem.click());
        EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Error sending mail"});
        loader::ClearMissingForTesting();
    }
    // Only a refused private picture checked: no window, no box.
    MarkPrivate();
    ASSERT_TRUE(frame->unselectAllItem.click());
    Check("s");
    answers.modalAnswers = {Password(nullptr)};
    ASSERT_TRUE(frame->mailToItem.click());
    EXPECT_TRUE(answers.boxes.empty());
    // The password form was the last modal shown, so the compose window never opened.
    EXPECT_EQ(answers.modalDialogs.back(), "TfPwform");
    EXPECT_TRUE(Sent().empty());
}

// Help and About with the program folder, system facts and clock replaced. TearDown undoes each of
// them, and also the OS version some tests set.
class HelpAndAbout : public fixture::MainFrameTest {
protected:
    void SetUp() override {
        fixture::MainFrameTest::SetUp();
        shell::SetProgramFolderForTesting(program.str());
        help::ClearRequestsForTesting();
        sysinfo::Install(&facts);
        clock::Install(&time);
        RegisterPictorinVersion();
    }
    void TearDown() override {
        shell::SetProgramFolderForTesting("");
        sysinfo::Install(nullptr);
        instance::SetOsVersionForTesting({});
        clock::Install(nullptr);
        version::ClearVersionInfoForTesting();
    }
    std::string Guide() const {
        // The path the program asks for: the folder upper-cased through the ANSI code page plus
        // "/PICTORIN.HLP", e.g. "/tmp/prog" gives "/TMP/PROG/PICTORIN.HLP".
        return text::AnsiToUtf8(text::Upper(text::Utf8ToAnsi(program.str()))) + "/PICTORIN.HLP";
    }
    // The About box shown and answered; its labels' captions.
    std::map<std::string, std::string> About() {
        std::map<std::string, std::string> labels;
        // The lambda fills `labels` while the click runs: each label's caption under its name, and
        // the form caption under "caption". It closes with OK.
        answers.modalAnswers.push_back([&](ui::Form& f) {
            for (ui::Component* c : f.components())
                if (auto* l = dynamic_cast<ui::Label*>(c)) labels[l->name()] = l->caption;
            labels["caption"] = f.caption;
            return Result::Ok;
        });
        EXPECT_TRUE(frame->aboutItem.click());
        return labels;
    }

    orvo::testing::ScratchDir program;
    sysinfo::FakeSource facts;
    clock::FakeSource time;
};

TEST_F(HelpAndAbout, TheUserGuideOpensInTheHelpViewerByItsUpperCasePath) {
    // Missing: the upper-case path named.
    ASSERT_TRUE(frame->userGuideItem.click());
    // Without the file, the box names the upper-case path in ANSI.
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Help File " + text::Utf8ToAnsi(Guide()) + " not found!"});
    EXPECT_TRUE(help::RequestsForTesting().empty());

    // There in lower case: found, one viewer request with the path as asked.
    WriteAll(program / "Pictorin.hlp", std::string("guide"));
    answers.boxes.clear();
    ASSERT_TRUE(frame->helpButton.click());
    EXPECT_TRUE(answers.boxes.empty());
    const std::vector<help::Request> want = {{shell::ProgramTitle(), Guide(), "open", 0, false}};
    EXPECT_EQ(help::RequestsForTesting(), want);
    std::vector<help::Request> logged;
    // The same request is also written to the log the end-to-end test reads.
    ASSERT_TRUE(help::ReadRequestLog(&logged));
    EXPECT_EQ(logged, want);

    // The shell refusing: its result is 31.
    shell::FailNextCallForTesting(31);
    ASSERT_TRUE(frame->userGuideItem.click());
    EXPECT_EQ(answers.boxTexts(),
              std::vector<std::string>{"Execute Help file " + text::Utf8ToAnsi(Guide()) + " failed !"});
    // A refused shell call gives an error-icon box naming the path.
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Error);
}

TEST_F(HelpAndAbout, TheAboutBoxShowsTheVersionBlockAndTheMachine) {
    facts.hostName = std::string(31, 'C');
    facts.loginName = "ann";
    // 5 << 30 bytes is 5368709120, printed unchanged in Label10.
    facts.physicalMemory = 5ull << 30;
    // The counter advances 1,500,000,000 steps between the readings. Over 500 ms that is
    // 3,000,000,000 per second, shown as 3000MHz.
    facts.counterSteps = {1000, 1000 + 1'500'000'000ull};
    const auto labels = About();
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TfAbout"});
    const std::map<std::string, std::string> want = {
        {"caption", "About..."},
        {"Label1", "Nuvex"},
        {"Label2", "Pictorin"},
        {"Label3", "Version : 1.0 Build : 1.0.0.1"},
        {"Label5", "Computer name : " + std::string(31, 'C')},
        {"Label6", "User name : ann"},
        {"Label7", "CPU Speed : 3000MHz"},
        {"Label8", "Microsoft Windows XP "},
        {"Label9", "Build Number : 2600(Service Pack 2)"},
        {"Label10", "Phy Memory : 5368709120"},
    };
    EXPECT_EQ(labels, want);
    // 10 ms, then the 500 ms between the readings.
    EXPECT_EQ(time.sleeps(), 2);
    EXPECT_EQ(time.sleptMs(), 510u);

    // The build and service pack come from the one version source.
    instance::SetOsVersionForTesting({instance::VER_PLATFORM_WIN32_NT, 5, 0, 2195, "Service Pack 4"});
    EXPECT_EQ(About().at("Label9"), "Build Number : 2195(Service Pack 4)");
}

TEST_F(HelpAndAbout, TheAboutBoxIsATiledBackgroundAt230Over255WithItsTitleLarger) {
    TfAbout box;
    // A fresh box has empty captions; Label2 is bold and larger, at size 12.
    EXPECT_EQ(box.Label1.dumpState(), "\"\" bold");
    EXPECT_EQ(box.Label2.dumpState(), "\"\" bold size=12");
    ASSERT_FALSE(box.BackgroundTile.empty());
    const int tw = box.BackgroundTile.width(), th = box.BackgroundTile.height();
    // Over black the tile shows at 230/255, over white a little lighter;
    // it repeats from the top left corner.
    graphics::Bitmap black(box.width(), box.height());
    std::fill(black.pixels().begin(), black.pixels().end(), 0);
    // The default-constructed bitmap serves as the white background.
    const graphics::Bitmap white(box.width(), box.height());
    const graphics::Bitmap onBlack = box.BackgroundOver(black), onWhite = box.BackgroundOver(white);
    ASSERT_EQ(onBlack.width(), box.width());
    // The points include some past the first tile in x and in y, and the tile's last pixel, so the
    // tile must repeat from the top left by x mod tw and y mod th.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {5, 3}, {tw + 5, 3}, {5, 2 * th + 3}, {tw - 1, th - 1}}) {
        const std::uint8_t* tile = box.BackgroundTile.row(y % th) + (x % tw) * 3;
        for (int c = 0; c < 3; ++c) {
            // Rounded blend at 230/255. Over white, 255*25 is the background's 25/255 share. A
            // tile value of 100 gives (23000+127)/255 = 90 over black and (23000+6375+127)/255 =
            // 115 over white.
            EXPECT_EQ(onBlack.row(y)[x * 3 + c], (tile[c] * 230 + 127) / 255) << x << "," << y;
            EXPECT_EQ(onWhite.row(y)[x * 3 + c], (tile[c] * 230 + 255 * 25 + 127) / 255) << x << "," << y;
        }
    }
    // At 255 the tile shows unmixed: pixel (tw+2, th+1) equals tile pixel (2, 1), whose first byte
    // is at offset 6.
    box.AlphaBlendValue = 255;
    EXPECT_EQ(box.BackgroundOver(black).row(th + 1)[3 * (tw + 2)], box.BackgroundTile.row(1)[6]);
}

TEST_F(HelpAndAbout, ReadVersionValueGivesEmptyForWhatIsMissingOrDamaged) {
    // A key the block holds gives its value; a key it lacks gives "".
    EXPECT_EQ(ReadVersionValue("LegalCopyRight"), "Copyright (C) 2004 Nuvex");
    EXPECT_EQ(ReadVersionValue("LegalTradeMark"), "");
    const std::string program = shell::ProgramPath();
    version::VersionInfo other;
    other.language = 0x0407;
    other.codePage = 0x04B0;
    other.strings = {{"CompanyName", "Nuvex GmbH"}};
    version::RegisterVersionInfo(program, other);
    EXPECT_EQ(ReadVersionValue("CompanyName"), "Nuvex GmbH") << "the block's own translation";

    // An empty translation list: its value length 0.
    std::vector<std::uint8_t> block = version::BuildVersionBlock(other);
    const std::u16string key = u"Translation";
    std::size_t at = 0;
    // Scans even offsets for the UTF-16 key, matching each character's low byte with a zero high
    // byte.
    for (; at + key.size() * 2 <= block.size(); at += 2) {
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = block[at + 2 * i] == static_cast<std::uint8_t>(key[i]) && block[at + 2 * i + 1] == 0;
        if (same) break;
    }
    // `at` must point at a found key with bytes after it; otherwise the loop ran off the end.
    ASSERT_LT(at + key.size() * 2, block.size());
    block[at - 4] = 0;  // the node's value length, two bytes before its type
    version::RegisterVersionBlockForTesting(program, block);
    EXPECT_EQ(ReadVersionValue("CompanyName"), "");

    // Every cut of the block: read as far as it is whole, never past it.
    const std::vector<std::uint8_t> whole = version::BuildVersionBlock(other);
    // Every prefix shorter than the whole block, the empty one included, must give "".
    for (std::size_t n = 0; n < whole.size(); ++n) {
        version::RegisterVersionBlockForTesting(program,
                                                {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)});
        EXPECT_EQ(ReadVersionValue("CompanyName"), "") << n;
    }
    // No block at all.
    version::ClearVersionInfoForTesting();
    EXPECT_EQ(ReadVersionValue("CompanyName"), "");
}

TEST(WindowsVersionText, EveryRowAndProductType) {
    sysinfo::FakeSource facts;
    sysinfo::ScopedSource scope(facts);
    struct Row {
        int platform, major, minor;
        const char* servicePack;
        const char* text;
    } rows[] = {
        {0, 3, 1, "", "Microsoft Windows 3.1"},
        {1, 4, 0, "", "Microsoft Windows 95"},
        {1, 4, 0, "B", "Microsoft Windows 95 OSR2"},
        {1, 4, 0, "C", "Microsoft Windows 95 OSR2"},
        {1, 4, 0, "A", "Microsoft Windows 95"},
        {1, 4, 10, "", "Microsoft Windows 98"},
        {1, 4, 10, " A ", "Microsoft Windows 98 SE"},
        {1, 4, 10, "A", "Microsoft Windows 98"},
        {1, 4, 90, "", "Microsoft Windows Millennium Edition"},
        {1, 5, 0, "", ""},
        {2, 3, 51, "", "Microsoft Windows NT "},
        {2, 5, 0, "", "Microsoft Windows 2000 "},
        {2, 5, 1, "", "Microsoft Windows XP "},
        {2, 5, 2, "", "Windows Server 2003"},
        {2, 6, 0, "", ""},
        {3, 5, 1, "", "UnKnown Windows Type"},
    };
    // Each row sets platform, major and minor with build 2600. On 4.10, " A " gives SE while "A"
    // does not, so the spaces in the service pack text matter.
    for (const Row& r : rows) {
        instance::SetOsVersionForTesting({r.platform, r.major, r.minor, 2600, r.servicePack});
        EXPECT_EQ(WindowsVersionText(), r.text)
            << r.platform << " " << r.major << "." << r.minor << " " << r.servicePack;
    }
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
    ASSERT_TRUE(registry::CreateKey(registry::Hive::LocalMachine, key));
    // The product type adds a suffix to the XP text: WINNT, lanmannt and SERVERNT each give their
    // own. Any other value, or none, leaves the bare text.
    const std::pair<const char*, const char*> types[] = {{"WINNT", "Microsoft Windows XP Professional"},
                                                         {"lanmannt", "Microsoft Windows XP Server"},
                                                         {"SERVERNT", "Microsoft Windows XP Advanced Server"},
                                                         {"Other", "Microsoft Windows XP "},
                                                         {nullptr, "Microsoft Windows XP "}};
    // A default-constructed version gives the XP text these rows extend.
    instance::SetOsVersionForTesting({});
    for (const auto& [type, text] : types) {
        if (type)
            ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, key, "ProductType", type));
        else
            ASSERT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, key, "ProductType"));
        EXPECT_EQ(WindowsVersionText(), text) << (type ? type : "none");
    }
    // 80 bytes with the terminator do not fit: no suffix.
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, key, "ProductType", "WINNT" + std::string(75, ' ')));
    EXPECT_EQ(WindowsVersionText(), "Microsoft Windows XP ");
}

TEST_F(HelpAndAbout, SystemInfoFindsTheToolInEitherRegistryPlace) {
    // A shell script the shell can start, made executable by owner_all.
    const std::string tool = (program / "MSInfo32.exe").string();
    WriteAll(tool, std::string("#!/bin/sh\nexit 0\n"));
    fs::permissions(tool, fs::perms::owner_all);
    const std::string pathKey = "Software\\Microsoft\\Shared Tools\\MSInfo";
    const std::string locationKey = "Software\\Microsoft\\Shared Tools Location";
    // Each press clears the boxes and the shell call log, then opens About and clicks its Button2.
    auto press = [&] {
        answers.boxes.clear();
        shell::ClearCallLogForTesting();
        answers.modalAnswers.push_back([](ui::Form& f) {
            EXPECT_TRUE(dynamic_cast<TfAbout&>(f).Button2.click());
            return Result::Ok;
        });
        EXPECT_TRUE(frame->aboutItem.click());
    };
    // Neither place.
    press();
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"MsInfo32.exe cannot be found !"});
    EXPECT_EQ(answers.boxes[0].buttons, ui::Buttons::Ok);
    // The location only: the folder and the tool's name.
    ASSERT_TRUE(registry::CreateKey(registry::Hive::LocalMachine, locationKey));
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, locationKey, "MSInfo", program.str()));
    press();
    EXPECT_TRUE(answers.boxes.empty());
    // The folder from the location key, joined with "\MSInfo32.exe" and quoted, as the shell call
    // log records it.
    EXPECT_EQ(shell::CallLogForTesting(),
              std::vector<std::string>{"ShellExecute open \"" + program.str() + "\\MSInfo32.exe\" \"\" \"\" 1"});
    // "Path" comes first; a file that cannot start is the other error.
    const std::string broken = (program / "broken.exe").string();
    WriteAll(broken, std::string("not a program"));
    // "Path" is tried before the location key. A file that cannot start gives the execute error
    // and no fallback.
    ASSERT_TRUE(registry::CreateKey(registry::Hive::LocalMachine, pathKey));
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, pathKey, "Path", broken));
    press();
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Error Executing MsInfo32.exe !"});
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, pathKey, "Path", tool));
    press();
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(shell::CallLogForTesting(), std::vector<std::string>{"ShellExecute open \"" + tool + "\" \"\" \"\" 1"});
}

// FormCanResize clears `resize` for a side of 320 or less, and resizeTo reports the same outcome.
// The width changes only when the size is taken.
TEST_F(ExportMail, TheWindowKeepsBothSidesAbove320) {
    const struct {
        int w, h;
        bool taken;
    } sizes[] = {{320, 600, false}, {600, 320, false}, {321, 321, true}, {300, 200, false}};
    for (const auto& s : sizes) {
        int w = s.w, h = s.h;
        bool resize = true;
        frame->FormCanResize(w, h, resize);
        EXPECT_EQ(resize, s.taken) << s.w << "x" << s.h;
        EXPECT_EQ(frame->resizeTo(s.w, s.h), s.taken);
        if (s.taken) {
            EXPECT_EQ(frame->width(), s.w);
        }
    }
}

TEST_F(ExportMail, HiddenZumlinkItemsStayHidden) {
    // Both items stay invisible once the frame is open.
    EXPECT_FALSE(frame->zumlinkLogItem.visible);
    EXPECT_FALSE(frame->zumlinkSetupItem.visible);
}

}  // namespace
}  // namespace orvo::album
