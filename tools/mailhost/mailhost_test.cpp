// The mail plug-ins as the mail host meets them: the call frame in process,
// the deliverables and the probe loaded through the loader, and mailhost
// run as a person runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/framework/host_app.h"
#include "mail/framework/host_interface.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

// The user most tests act for. Cases that need a second user add one with userstore::AddUser, so
// each user's stored settings start empty.
constexpr std::uint32_t kUser = userstore::kDefaultUserId;

// Puts the probe's language library into the suite's install folder.
void InstallProbeLanguage() {
    // overwrite_existing lets several tests in one run install the library again without failing.
    // The destination name is the one loader::LoadCountForTesting checks later, and from then on
    // Frame finds the translated strings.
    fs::copy_file(MAIL_PROBE_LANG, fs::path(root::DesktopFolder()) / "MAILPROBELOC.so",
                  fs::copy_options::overwrite_existing);
}

// ---- the call frame and the configuration workers, in process ------------------------------

// An application over the probe's language library, with strings of its own.
class FrameApp : public CMailHostApp {
public:
    // The base gets the language library's name and the settings object the app starts with.
    // NewSettings must also give a CMapiSettings, because Summary static_casts whatever settings
    // it is handed to that type.
    FrameApp() : CMailHostApp("Mailprobeloc.DLL", std::make_unique<CMapiSettings>()) {}
    std::unique_ptr<CPluginSettings> NewSettings() const override { return std::make_unique<CMapiSettings>(); }

protected:
    // Each id is an entry of kOwnStrings below. While the language library is loaded inside a
    // Frame call, the same ids resolve to that library's strings instead.
    int SupportedHostsId() const override { return 4302; }
    int NotConfiguredId() const override { return 4300; }
    int ErrorCaptionId() const override { return 4306; }
    std::string Summary(const CPluginSettings& base) const override {
        const auto& s = static_cast<const CMapiSettings&>(base);
        // An unset system or profile gives an empty summary. HeldSettingsBelongToOneUser then
        // expects the NotConfiguredId text, "Not Configured", in its place.
        if (s.GetMailSystem().empty() || s.GetProfile().empty()) return {};
        // Fills entry 4301, "System %s, profile %s", with the system and then the profile. For
        // example, "Mail A" and "mine" give "System Mail A, profile mine".
        return FormatResource(mfc::LoadString(4301), {s.GetMailSystem(), s.GetProfile()});
    }
};

// The module's own strings. In entry 4302 '%' ends each host name, and the hosts export turns it
// into a NUL. So "Own Mail%Other Mail%" reaches the host as two names and an empty one closing the
// list.
const mfc::StringTable kOwnStrings = {
    {4300, "Not Configured"}, {4301, "System %s, profile %s"}, {4302, "Own Mail%Other Mail%"}, {4306, "Own Setup"}};
// The comma expression registers the table during static initialization, so it is in place before
// any test runs. The same table is passed for both parameters.
[[maybe_unused]] const bool kOwnRegistered = (mfc::RegisterModuleStrings(&kOwnStrings, &kOwnStrings), true);

class CallFrame : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        // Clearing the log makes CallLogForTesting in the first test hold only that test's own
        // loads and frees.
        orvocmn::ClearCallLogForTesting();
    }
    // Asks for the hosts inside app.Frame, where the language-library switch happens. strlen stops
    // at the first NUL, so only the first host name comes back.
    std::string Hosts() {
        char buf[128];
        std::int32_t size = sizeof buf;
        // 128 bytes hold both the own and the translated list, so anything other than kOk is a
        // failure.
        EXPECT_EQ(status::kOk, app.Frame([&] { return app.GetSupportedHosts(buf, &size); }));
        return std::string(buf, std::strlen(buf));
    }
    // gtest builds a new fixture for each test, so every test starts with a fresh FrameApp and
    // nothing held.
    FrameApp app;
};

TEST_F(CallFrame, StringsComeFromTheLanguageLibraryInsideTheCallOnly) {
    EXPECT_EQ("Own Mail", Hosts());  // no language library: the own instance serves
    InstallProbeLanguage();
    // With the library installed, the frame loads it for the call and the first name comes from
    // its strings.
    EXPECT_EQ("Probe Loopback Mail (translated)", Hosts());
    // After the call the own resources are back and the library is freed.
    EXPECT_EQ("Own Mail", mfc::LoadString(4302).substr(0, 8));
    EXPECT_EQ(mfc::AfxGetModuleState()->resourceHandle, loader::kNoModule);
    EXPECT_EQ(0, loader::LoadCountForTesting("MAILPROBELOC.so"));
    // A load that fails leaves the own instance.
    orvocmn::FailNextLoadForTesting();
    EXPECT_EQ("Own Mail", Hosts());
    // Each of the three Hosts calls loads once and frees once. The tag is "language" only for the
    // call whose load found the library. It is "instance" both when no library was installed and
    // when the load was made to fail.
    EXPECT_EQ((std::vector<std::string>{"LoadLanguageModule Mailprobeloc.DLL", "FreeLanguageModule instance",
                                        "LoadLanguageModule Mailprobeloc.DLL", "FreeLanguageModule language",
                                        "LoadLanguageModule Mailprobeloc.DLL", "FreeLanguageModule instance"}),
              orvocmn::CallLogForTesting());
}

TEST_F(CallFrame, FailingAndThrowingWorkersRestoreStateAndResources) {
    InstallProbeLanguage();
    // A separate caller state, so each case can check that Frame puts back exactly the state that
    // was current before it.
    mfc::AFX_MODULE_STATE caller;
    caller.moduleFile = caller.resourceFile = "caller";
    uistate::SetCurrentModuleState(&caller);
    struct Case {
        const char* what;
        std::function<PlugInStatus()> worker;
        PlugInStatus expected;
    };
    // A returned status passes through unchanged. A std::runtime_error becomes kMailSystemFailed
    // and std::bad_alloc becomes kOutOfMemory, so no exception leaves Frame.
    const std::vector<Case> cases = {
        {"failing", [] { return status::kLogonFailed; }, status::kLogonFailed},
        {"throwing", []() -> PlugInStatus { throw std::runtime_error("x"); }, status::kMailSystemFailed},
        {"out of memory", []() -> PlugInStatus { throw std::bad_alloc(); }, status::kOutOfMemory},
    };
    for (const Case& c : cases) {
        mfc::AFX_MODULE_STATE* inside = nullptr;
        std::string text;
        // The worker records the module state current inside the frame and string 4302 as read
        // there. The text keeps its trailing '%' because LoadString returns the raw resource.
        PlugInStatus st = app.Frame([&] {
            inside = mfc::AfxGetModuleState();
            text = mfc::LoadString(4302);
            return c.worker();
        });
        EXPECT_EQ(c.expected, st) << c.what;
        EXPECT_EQ(inside, app.state()) << c.what;
        EXPECT_EQ("Probe Loopback Mail (translated)%", text) << c.what;
        EXPECT_EQ(uistate::CurrentModuleState(), &caller) << c.what;
        // After the call the resource file points back at the module's own file, so the language
        // library no longer serves strings.
        EXPECT_EQ(app.state()->resourceFile, app.state()->moduleFile) << c.what;
        EXPECT_EQ(0, loader::LoadCountForTesting("MAILPROBELOC.so")) << c.what;
    }
    uistate::SetCurrentModuleState(nullptr);
}

TEST_F(CallFrame, TextExportsAskForTheSizeFirst) {
    // Three texts: an ordinary one, one with embedded NULs (4 bytes, so 5 needed) and an empty one
    // (1 needed). The NUL case shows that the length comes from size(), not from strlen.
    for (const std::string& text : {std::string("Not Configured"), std::string("A\0B\0", 4), std::string()}) {
        // For example, "Not Configured" has 14 characters and needs 15 bytes with its terminator.
        const std::int32_t needed = static_cast<std::int32_t>(text.size() + 1);
        // Four spare '#' bytes past the needed size catch any write beyond the reported length.
        std::vector<char> buf(needed + 4, '#');
        // One byte short. The call must report the needed size and leave every byte of buf as it
        // was.
        std::int32_t size = needed - 1;
        EXPECT_EQ(status::kBufferTooSmall, GiveHostText(text, buf.data(), &size));
        EXPECT_EQ(needed, size);
        EXPECT_EQ(std::string(buf.size(), '#'), std::string(buf.begin(), buf.end()));  // untouched
        EXPECT_EQ(status::kOk, GiveHostText(text, buf.data(), &size));
        EXPECT_EQ(needed, size);
        EXPECT_EQ(text + '\0', std::string(buf.data(), needed));
        EXPECT_EQ('#', buf[needed]);
    }
    // A negative size counts as too small and is replaced by the needed 2 for "x", so one is never
    // written.
    std::int32_t negative = -5;
    char one = 0;
    EXPECT_EQ(status::kBufferTooSmall, GiveHostText("x", &one, &negative));
    EXPECT_EQ(2, negative);
}

TEST_F(CallFrame, HeldSettingsBelongToOneUser) {
    std::uint32_t other = 0;
    ASSERT_EQ(userstore::kOk, userstore::AddUser("Other", &other));
    CMapiSettings mine, theirs;
    mine.SetMailSystem("Mail A");
    mine.SetProfile("mine");
    theirs.SetMailSystem("Mail B");
    theirs.SetProfile("theirs");
    (void)theirs.Save(other);

    // std::string(buf) stops at the first NUL, which is the end of the summary text.
    auto summary = [&](std::uint32_t user) {
        char buf[256];
        std::int32_t size = sizeof buf;
        EXPECT_EQ(status::kOk, app.Frame([&] { return app.GetHostConfigInfo(user, buf, &size); }));
        return std::string(buf);
    };
    EXPECT_EQ("Not Configured", summary(kUser));
    // Held settings are kept in the app for kUser only. They are not written until a commit.
    app.HoldSettings(kUser, mine);  // as a finished wizard leaves them
    EXPECT_EQ("System Mail A, profile mine", summary(kUser));
    // Another user's summary is that user's stored settings; the held ones stay.
    EXPECT_EQ("System Mail B, profile theirs", summary(other));
    EXPECT_EQ("mine", static_cast<CMapiSettings&>(app.Settings()).GetProfile());
    // Committing for the other user writes nothing of them there, and empties.
    EXPECT_EQ(status::kOk, app.SetHostConfigInfo(other, 1));
    EXPECT_EQ("", app.Settings().GetMailSystem());
    CMapiSettings check;
    ASSERT_TRUE(check.Load(other, ""));
    EXPECT_EQ("theirs", check.GetProfile());
    // Held for the user: a commit stores them and gives 1.
    app.HoldSettings(kUser, mine);
    // The user matches, so the commit stores the settings and reports kCommitted. The summary
    // below then reads them back from storage.
    EXPECT_EQ(status::kCommitted, app.SetHostConfigInfo(kUser, 1));
    EXPECT_EQ("System Mail A, profile mine", summary(kUser));
    // Dropping empties without writing.
    EXPECT_EQ(status::kOk, app.SetHostConfigInfo(kUser, 0));
    EXPECT_EQ("", app.Settings().GetMailSystem());
}

// ---- the libraries as the host loads them ----------------------------------------------------

std::vector<std::string> DefinedExports(const std::string& file) {
    std::string out;
    // nm lists the defined dynamic symbols and awk keeps the third column, the name. sort puts the
    // names in order, so callers compare them with a table kept in name order.
    EXPECT_EQ(0, RunCommand("nm -D --defined-only '" + file + "' | awk '{print $3}' | sort", &out));
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        // Empty lines are skipped, so a blank third column or a run of newlines adds no name.
        if (end > at) names.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

TEST(MailLibraries, ExportExactlyTheirFunctions) {
    std::vector<std::string> all;
    // Exact equality means each library exports every table name and nothing else.
    for (const HostExport& e : kHostExports) all.push_back(e.name);
    EXPECT_EQ(all, DefinedExports(VIMHAND));
    EXPECT_EQ(all, DefinedExports(SMAPIHAND));
    EXPECT_EQ(all, DefinedExports(MAIL_PROBE));  // the table is in name order
    EXPECT_EQ(all, DefinedExports(MAPIHAND));
    // Ordinals run 1, 2, 3, … in table order, with no gaps.
    for (std::size_t i = 0; i < kHostExports.size(); ++i) EXPECT_EQ(i + 1, kHostExports[i].ordinal);
}

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override { (void)install::Ensure(); }
    // Every module loaded by the test is freed here, even when an ASSERT ended the test early.
    void TearDown() override {
        for (loader::Module m : loaded_) (void)loader::FreeLibrary(m);
    }
    HostInterface Load(const char* file) {
        loader::Module m = loader::LoadLibrary(file);
        // EXPECT rather than ASSERT, so the module is still recorded and bound after a failed
        // load.
        EXPECT_NE(loader::kNoModule, m) << file;
        loaded_.push_back(m);
        return BindHostInterface(m);
    }
    std::vector<loader::Module> loaded_;
};

TEST_F(LoadedPlugin, SupportedHostsAndTheBufferProtocol) {
    HostInterface vim = Load(VIMHAND);
    // Count gives how many of the interface's entry points are bound; 15 are expected.
    EXPECT_EQ(15, vim.Count());
    // 30 bytes: the single host name, its NUL, and one more NUL closing the list.
    const std::string expected("Ambrel Tessivo 6.0 or higher\0\0", 30);
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    // One byte short of the 30 needed. The call reports 30 and buf[0] stays '#'.
    std::int32_t size = 29;
    EXPECT_EQ(status::kBufferTooSmall, vim.getSupportedHosts(buf, &size));
    EXPECT_EQ(30, size);  // the "%" counts as one byte
    EXPECT_EQ('#', buf[0]);
    EXPECT_EQ(status::kOk, vim.getSupportedHosts(buf, &size));
    EXPECT_EQ(expected, std::string(buf, 30));
    EXPECT_EQ(30, size);

    size = 1;
    // A size of 1 gets the size needed for "Not Configured": 14 characters plus a NUL makes 15.
    EXPECT_EQ(status::kBufferTooSmall, vim.getHostConfigInfo(static_cast<std::int32_t>(kUser), buf, &size));
    EXPECT_EQ(15, size);
    EXPECT_EQ(status::kOk, vim.getHostConfigInfo(static_cast<std::int32_t>(kUser), buf, &size));
    EXPECT_STREQ("Not Configured", buf);

    // Null required pointers.
    EXPECT_EQ(status::kNullArgument, vim.getSupportedHosts(nullptr, &size));
    EXPECT_EQ(status::kNullArgument, vim.getSupportedHosts(buf, nullptr));
    EXPECT_EQ(status::kNullArgument, vim.getHostConfigInfo(1, buf, nullptr));
    EXPECT_EQ(status::kNullArgument, vim.freeMailMsg(nullptr, 3));
    // A count of 0 frees the array only (asan sees the rest).
    EXPECT_EQ(status::kOk, vim.freeMailMsg(NewMailMsgArray(0), 0));

    HostInterface mapi = Load(MAPIHAND);
    size = sizeof buf;
    ASSERT_EQ(status::kOk, mapi.getSupportedHosts(buf, &size));
    // Two names, each ending in a NUL, then the NUL closing the list: 65 bytes in all.
    EXPECT_EQ(std::string("Microsoft Exchange 5.0 or higher\0Microsoft Outlook 97 or higher\0\0", 65),
              std::string(buf, 65));
    HostInterface smapi = Load(SMAPIHAND);
    // 85 is one byte short of the 86 needed. Only the first name, 23 bytes with its NUL, is
    // compared below.
    size = 85;
    EXPECT_EQ(status::kBufferTooSmall, smapi.getSupportedHosts(buf, &size));
    EXPECT_EQ(86, size);
    ASSERT_EQ(status::kOk, smapi.getSupportedHosts(buf, &size));
    EXPECT_EQ(std::string("Eudora 3.0.1 or higher\0", 23), std::string(buf, 23));
}

TEST_F(LoadedPlugin, VimhandMessageCallsBeforeALogon) {
    HostInterface vim = Load(VIMHAND);
    MailMsg** messages = nullptr;
    std::int32_t count = 0;
    // The null checks come first, so they hold even though the plug-in was never initialized.
    EXPECT_EQ(status::kNullArgument, vim.getAllMsgs(nullptr, &count, 0));
    EXPECT_EQ(status::kNullArgument, vim.getAllMsgs(&messages, nullptr, 0));
    for (auto fn : {vim.sendMsg, vim.setMsg, vim.deleteMsg}) EXPECT_EQ(status::kNullArgument, fn(nullptr));
    EXPECT_EQ(status::kNullArgument, vim.setMsgReadStatus(nullptr, 1));
    EXPECT_EQ(status::kNullArgument, vim.setMsgPriority(nullptr, 0));
    // Not started: no logon, no inbox, nothing to create a message in.
    EXPECT_EQ(status::kLogonFailed, vim.logon(1, static_cast<std::int32_t>(kUser)));
    EXPECT_EQ(status::kMailSystemFailed, vim.getAllMsgs(&messages, &count, 0));
    CMsg m;
    MailMsg* block = nullptr;
    // Flatten returns 0 on success and allocates a block that std::free releases below.
    ASSERT_EQ(0, m.Flatten(&block));
    // Without a logon, each call fails in its own way: send cannot create, delete reports a
    // mail-system failure, and read status is not supported.
    EXPECT_EQ(status::kCannotCreate, vim.sendMsg(block));
    EXPECT_EQ(status::kMailSystemFailed, vim.deleteMsg(block));
    EXPECT_EQ(status::kNotSupported, vim.setMsgReadStatus(block, 0));
    std::free(block);
    // Logoff and uninitialize succeed even though no logon or initialize happened.
    EXPECT_EQ(status::kOk, vim.logoff());
    EXPECT_EQ(status::kOk, vim.uninitialize());
}

TEST_F(LoadedPlugin, ProbeCallOrderBoxesAndMessages) {
    HostInterface p = Load(MAIL_PROBE);
    ASSERT_EQ(15, p.Count());
    // The answerer records each message box the plug-in shows and answers modal dialogs with the
    // queued callbacks in order.
    ui::ScriptedAnswerer answers;
    // Without initialize, logon fails.
    EXPECT_EQ(status::kLogonFailed, p.logon(1, static_cast<std::int32_t>(kUser)));  // before Initialize

    // A failing wizard shows its box; a cancelled one none.
    answers.modalAnswers.push_back([](ui::Form& dlg) {
        // The dialog's classes are the plug-in's copies: reached through the
        // toolkit's hooks only.
        if (ui::Component* edit = dlg.findComponent("1000")) static_cast<ui::Control*>(edit)->typeText("a/b");
        // Types "a/b" into control "1000" and confirms. The probe rejects that mailbox, so the
        // wizard fails and shows one box.
        return ui::Result::Ok;
    });
    // Starts at 7, so the test sees the call overwrite it with kWizardCancelled.
    std::int32_t outcome = 7;
    EXPECT_EQ(status::kMailSystemFailed, p.displayConfigWizardPages(0, static_cast<std::int32_t>(kUser),
                                                                    "Probe Loopback Mail", 0, 0, 0, &outcome));
    EXPECT_EQ(kWizardCancelled, outcome);
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("The probe's mailbox cannot be used.", answers.boxes[0].text);
    EXPECT_EQ("Mail Setup", answers.boxes[0].caption);
    // A null host name or a null outcome pointer is rejected before any dialog opens.
    EXPECT_EQ(status::kNullArgument, p.displayConfigWizardPages(0, 1, nullptr, 0, 0, 0, &outcome));
    EXPECT_EQ(status::kNullArgument, p.displayConfigWizardPages(0, 1, "x", 0, 0, 0, nullptr));
    EXPECT_EQ(status::kCommitted, p.setHostConfigInfo(static_cast<std::int32_t>(kUser), 1));  // nothing to write

    // Configured by hand: logon works, an empty mailbox writes null and 0.
    ASSERT_EQ(userstore::kOk, userstore::WriteValue(kUser, "ProbePlugin", "MsgHostName", "Probe Loopback Mail"));
    ASSERT_EQ(userstore::kOk, userstore::WriteValue(kUser, "ProbePlugin Probe Loopback Mail", "Mailbox", "m"));
    ASSERT_EQ(status::kOk, p.initialize());
    ASSERT_EQ(status::kOk, p.logon(1, static_cast<std::int32_t>(kUser)));
    // A non-null marker and a count of 99 prove that an empty mailbox overwrites both, with null
    // and 0.
    MailMsg** messages = reinterpret_cast<MailMsg**>(std::uintptr_t{0x1234});
    std::int32_t count = 99;
    EXPECT_EQ(status::kOk, p.getAllMsgs(&messages, &count, 0));
    EXPECT_EQ(nullptr, messages);
    EXPECT_EQ(0, count);
    EXPECT_EQ(status::kNullArgument, p.getAllMsgs(nullptr, &count, 0));
    EXPECT_EQ(status::kNullArgument, p.sendMsg(nullptr));

    // A failing message call shows no box.
    MailMsg none{};
    // A zeroed message names none in the mailbox, so delete and priority fail with
    // kMailSystemFailed.
    EXPECT_EQ(status::kMailSystemFailed, p.deleteMsg(&none));
    EXPECT_EQ(status::kMailSystemFailed, p.setMsgPriority(&none, 1));
    // blob2 is given a relative name with parent steps. Setting the read status through it fails.
    const char bad[] = "../../x.msg";
    none.blob2 = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bad));
    none.blob2Length = sizeof bad - 1;
    EXPECT_EQ(status::kMailSystemFailed, p.setMsgReadStatus(&none, 1));
    // Still only the wizard's box: failed message calls show no box.
    EXPECT_EQ(1u, answers.boxes.size());

    CMsg m;
    m.subject = "s";
    m.to = "a@b.org";
    MailMsg* block = nullptr;
    ASSERT_EQ(0, m.Flatten(&block));
    // After sendMsg and setMsg with the same block, the mailbox holds two messages, as the count
    // of 2 below shows.
    EXPECT_EQ(status::kOk, p.sendMsg(block));
    EXPECT_EQ(status::kOk, p.setMsg(block));
    std::free(block);
    // With this flag the listing has headers only: to is null and the detail bits are clear.
    ASSERT_EQ(status::kOk, p.getAllMsgs(&messages, &count, 1));
    ASSERT_EQ(2, count);
    EXPECT_STREQ("s", messages[0]->subject);
    EXPECT_EQ(nullptr, messages[0]->to);  // headers only
    EXPECT_EQ(0, messages[0]->wordFlags & wordflags::kDetailMask);
    // The listed messages and their array go back through the plug-in's own free call.
    EXPECT_EQ(status::kOk, p.freeMailMsg(messages, count));
    EXPECT_EQ(status::kOk, p.logoff());
    EXPECT_EQ(status::kOk, p.uninitialize());
}

// ---- mailhost, as a person runs it -----------------------------------------------------------

std::string Mailhost(const std::string& args, int* rc = nullptr) {
    std::string out;
    // args go into a shell command line, so callers quote values with single quotes. 2>&1 puts
    // error text in out as well.
    const int r = RunCommand(std::string(MAILHOST_PROGRAM) + " " + args + " 2>&1", &out);
    if (rc) *rc = r;
    return out;
}

bool Has(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }

// The trailing space lets each test append the subcommand and its options.
const std::string kProbe = std::string(MAIL_PROBE) + " ";

class MailhostRun : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        int rc = -1;
        // Every MailhostRun test starts with the probe set up for the default user: host "Probe
        // Loopback Mail", mailbox "box". The setup fills control 1000 and answers OK.
        const std::string out =
            Mailhost(kProbe + "setup --host 'Probe Loopback Mail' --fill 1000=box --answer OK", &rc);
        ASSERT_EQ(0, rc) << out;
        // The setup prints the outcome, status and commit result, then the stored configuration.
        ASSERT_TRUE(Has(out, "outcome=1\nstatus=0\ncommit=1\nMail System:\tProbe Loopback Mail\nMailbox:\tbox\n"))
            << out;
    }
};

TEST_F(MailhostRun, HostsAndConfigAndTheLanguageLibrary) {
    int rc = -1;
    // hosts prints each name on a line of its own. This library has one name.
    EXPECT_EQ("Ambrel Tessivo 6.0 or higher\n", Mailhost(std::string(VIMHAND) + " hosts", &rc));
    EXPECT_EQ(0, rc);
    EXPECT_EQ("Probe Loopback Mail\nProbe Second Mail\n", Mailhost(kProbe + "hosts"));
    EXPECT_EQ("Mail System:\tProbe Loopback Mail\nMailbox:\tbox\n", Mailhost(kProbe + "config"));
    std::uint32_t other = 0;
    ASSERT_EQ(userstore::kOk, userstore::AddUser("Other", &other));
    // --user picks another user, whose settings are empty.
    EXPECT_EQ("Not Configured\n", Mailhost(kProbe + "--user " + std::to_string(other) + " config"));
    InstallProbeLanguage();
    // Once the language library is installed, the names come from it.
    EXPECT_EQ("Probe Loopback Mail (translated)\n", Mailhost(kProbe + "hosts"));
}

TEST_F(MailhostRun, SetupDropAndFailingWizard) {
    int rc = -1;
    // --drop answers the wizard and then drops the held settings. It prints drop=0, and
    // "Mailbox:\tbox" below shows nothing was stored.
    std::string out = Mailhost(kProbe + "setup --host 'Probe Second Mail' --drop --fill 1000=other --answer OK", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "outcome=1\nstatus=0\ndrop=0\n")) << out;
    // The stored settings stay those of the first set-up.
    EXPECT_TRUE(Has(out, "Mailbox:\tbox")) << out;
    // A mailbox the probe rejects gives exit code 1 and prints the plug-in's message box text.
    out = Mailhost(kProbe + "setup --host 'Probe Loopback Mail' --fill 1000=a/b --answer OK", &rc);
    EXPECT_EQ(1, rc) << out;
    EXPECT_TRUE(Has(out, "outcome=0\nstatus=3\n")) << out;
    EXPECT_TRUE(Has(out, "The probe's mailbox cannot be used.")) << out;
    // Cancelling is not a failure: outcome 0, status 0, exit code 0.
    out = Mailhost(kProbe + "setup --host 'Probe Loopback Mail' --answer Cancel", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "outcome=0\nstatus=0\n")) << out;
    // An answer the wizard cannot take stops the run: the wizard is
    // cancelled, the settings stay, and the run fails as any action not done.
    out = Mailhost(kProbe + "setup --host 'Probe Loopback Mail' --fill 9999=x --answer OK", &rc);
    // Exit code 2 comes from mailhost itself, because the wizard has no control "9999" to fill.
    EXPECT_EQ(2, rc) << out;
    EXPECT_TRUE(Has(out, "error: cannot fill \"9999\" of ProbeWizard")) << out;
    EXPECT_TRUE(Has(out, "outcome=0\nstatus=0\n")) << out;
    EXPECT_TRUE(Has(out, "Mailbox:\tbox")) << out;
}

TEST_F(MailhostRun, RoundtripReceiveAndAct) {
    int rc = -1;
    std::string out = Mailhost(kProbe +
                                   "roundtrip --to 'Ann <Ann@Example.org>, bob@example.org' --cc 'c@example.org' "
                                   "--bcc d@example.org --subject Weekly --body 'first line\nsecond line' "
                                   "--priority high --receipt",
                               &rc);
    EXPECT_EQ(0, rc) << out;
    // The message read back matched what was sent. free=0 is the status of freeing the list.
    EXPECT_TRUE(Has(out, "\nequal\n")) << out;
    EXPECT_TRUE(Has(out, "free=0\n")) << out;

    out = Mailhost(kProbe + "receive --headers-only", &rc);
    EXPECT_EQ(0, rc) << out;
    // Headers only: the body, the attachments and to are empty, and detail is 0.
    EXPECT_TRUE(Has(out, "subject=Weekly\nbody=\nattachments=\npriority=high\nread=0\nreceipt=1\ndetail=0\n")) << out;
    EXPECT_TRUE(Has(out, "to=\n")) << out;
    out = Mailhost(kProbe + "receive", &rc);
    EXPECT_TRUE(Has(out, "to=Ann <Ann@Example.org>, bob@example.org\ncc=c@example.org\nbcc=d@example.org\n")) << out;
    // The body's LF came back as CR LF. receive prints the characters escaped.
    EXPECT_TRUE(Has(out, "body=first line\\r\\nsecond line\n")) << out;
    EXPECT_TRUE(Has(out, "detail=2\n")) << out;

    out = Mailhost(kProbe + "act --subject Weekly --read", &rc);
    EXPECT_EQ(0, rc) << out;
    // A status of 0 from the act. The read state itself shows in the next receive.
    EXPECT_TRUE(Has(out, "read=0\n")) << out;  // the act's status
    out = Mailhost(kProbe + "act --subject Weekly --priority low", &rc);
    EXPECT_EQ(0, rc) << out;
    out = Mailhost(kProbe + "receive", &rc);
    EXPECT_TRUE(Has(out, "priority=low\nread=1\n")) << out;
    out = Mailhost(kProbe + "act --subject Weekly --unread", &rc);
    EXPECT_EQ(0, rc) << out;
    out = Mailhost(kProbe + "receive", &rc);
    EXPECT_TRUE(Has(out, "priority=low\nread=0\n")) << out;

    // A second message of the same subject with another body: the round
    // trip finds the first and names the difference.
    out = Mailhost(kProbe + "roundtrip --to x@example.org --subject Weekly --body other", &rc);
    // The round trip finds the first "Weekly" message and names each field that differs, with exit
    // code 1.
    EXPECT_EQ(1, rc) << out;
    EXPECT_TRUE(Has(out, "differs: body")) << out;
    EXPECT_TRUE(Has(out, "differs: to")) << out;

    out = Mailhost(kProbe + "act --subject Weekly --delete", &rc);
    EXPECT_EQ(0, rc) << out;
    EXPECT_TRUE(Has(out, "delete=0\n")) << out;
    out = Mailhost(kProbe + "receive", &rc);
    // Deleting by subject removed one of the two "Weekly" messages.
    EXPECT_TRUE(Has(out, "count=1\n")) << out;
    out = Mailhost(kProbe + "act --subject Nothing --delete", &rc);
    // No message with that subject, so the act fails with exit code 1.
    EXPECT_EQ(1, rc) << out;
}

// The round trip compares the bytes that went in with those that came out
// and names each change it allows; a loss is never "equal". A CR LF body
// goes as it is (never CR CR LF), a body of LF alone gets CR LF.
TEST_F(MailhostRun, RoundtripNamesEachChangeItAllows) {
    std::string crlf;
    // Adds numbered CR LF lines until the body reaches at least 1 MiB.
    for (int i = 0; crlf.size() < 1024 * 1024; ++i) crlf += "Line " + std::to_string(i) + " of a long body.\r\n";
    const struct {
        const char* what;
        std::string body;
        const char* says;
        int rc;
    } cases[] = {
        {"a 1 MB body with CR LF", crlf, "\nequal\n", 0},
        {"LF alone", "one\ntwo\n", "\nequal\n", 0},
        {"characters Windows-1252 has no place for", "caf\xC3\xA9 \xE4\xB8\xAD", "\nequal in Windows-1252\n", 0},
        {"a NUL the message cannot carry", std::string("kept\0lost", 9), "\ndiffers: body: sent \"kept", 1},
    };
    testing::ScratchDir dir("roundtrip");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir.path() / "body").string();
        testing::WriteAll(file, c.body);
        int rc = -1;
        // Each case gets a subject of its own, since the round trip finds its message by subject.
        const std::string subject = "Case " + std::to_string(++n);
        const std::string out = Mailhost(
            kProbe + "roundtrip --to a@example.org --subject '" + subject + "' --body-file '" + file + "'", &rc);
        // The output is cut to 2000 characters so a failure does not print the whole 1 MiB body.
        EXPECT_EQ(c.rc, rc) << out.substr(0, 2000);
        EXPECT_TRUE(Has(out, c.says)) << out.substr(0, 2000);
    }
    // The body went unchanged: nothing grew.
    int rc = -1;
    const std::string out = Mailhost(kProbe + "receive", &rc);
    // receive prints CR as \r, so "\r\r" in the output would mean a CR was doubled.
    EXPECT_EQ(out.find("\\r\\r"), std::string::npos) << "CR CR LF";
}

// Vimhand joins lines a mail system wrapped: the round trip says so.
TEST(Mailhost, RoundtripThroughVimhandNamesTheReflow) {
    (void)install::Ensure();
    testing::ScratchDir dir("vimpo");
    const std::string po = (dir.path() / "po").string();
    std::string out;
    // Creates the store VIMPO_PROGRAM works on, at po, with alice as its default user.
    ASSERT_EQ(RunCommand(std::string(VIMPO_PROGRAM) + " create '" + po + "' --default-user alice 2>&1", &out), 0)
        << out;
    // The password "pw" comes in on standard input.
    ASSERT_EQ(RunCommand("echo pw | " + std::string(VIMPO_PROGRAM) + " add-user alice 2>&1", &out), 0) << out;
    const std::string v = std::string(VIMHAND) + " ";
    int rc = -1;
    // Fills alice's name and password and goes on with 'Next >'. It then fills control 2100 with
    // the store path, goes on twice more and finishes.
    out = Mailhost(v +
                       "setup --host 'Ambrel Tessivo 6.0 or higher' --fill 2102=alice --fill 2103=pw --answer 'Next >' "
                       "--fill 2100='" +
                       po + "' --answer 'Next >' --answer 'Next >' --answer Finish",
                   &rc);
    ASSERT_EQ(0, rc) << out;
    out = Mailhost(v + "roundtrip --to alice --subject Wrapped --body 'A line a mail system wrapped because it was "
                       "long\nand went on here.'",
                   &rc);
    EXPECT_EQ(0, rc) << out;
    // The message came back with the wrapped line joined, and the round trip reports that change
    // by name.
    EXPECT_TRUE(Has(out, "\nequal after reflow\n")) << out;
}

TEST(Mailhost, BadArgumentsAndMissingPlugins) {
    (void)install::Ensure();
    // Exit code 2 is for arguments mailhost rejects and for a plug-in path it cannot load. Exit
    // code 1 is for actions that run but fail.
    const struct {
        std::string args;
        int rc;
    } cases[] = {
        {"", 2},
        {kProbe, 2},
        {kProbe + "fly", 2},
        {kProbe + "--user x hosts", 2},
        {kProbe + "setup", 2},
        {kProbe + "send --priority urgent", 2},
        {kProbe + "act --subject s", 2},
        {kProbe + "send --to a --to b", 2},
        {kProbe + "send --body x --body-file y", 2},
        {"/nonexistent/plugin.so hosts", 2},
        {std::string(VIMHAND) + " receive", 1},  // not configured: no inbox to read
        {kProbe + "receive", 1},                 // not configured: the logon fails
    };
    for (const auto& c : cases) {
        int rc = -1;
        const std::string out = Mailhost(c.args, &rc);
        EXPECT_EQ(c.rc, rc) << c.args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::mail
