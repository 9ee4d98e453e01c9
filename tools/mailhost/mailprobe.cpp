// mailprobe: a mail plug-in for tests, exporting all fifteen message-host
// functions over a loopback mailbox, so the mail host's side (tools/mailhost)
// and the shared frame can be driven end to end.
//
//  - Settings under "ProbePlugin" by the plug-ins' rules: the mail-system
//    name and the mailbox (required); the summary names both.
//  - Its wizard is one dialog: edit 1000 (the mailbox), OK, Cancel. A
//    mailbox name that cannot name a folder fails the wizard (3, with the
//    error box).
//  - The mailbox is the folder "<data root>/mail/probe/<mailbox>/" holding
//    one file "<number>.msg" per message, the message in the class
//    library's archive form; a message's store identifier is its file name.
//    SendMsg files the message as new and unread, SetMsg as it is given.
//  - Language library "Mailprobeloc.DLL" from the suite's install folder.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "mail/framework/host_app.h"
#include "platform/base/archive/archive.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/dialog.h"

namespace orvo::mail {
namespace {

namespace probestr {
// Resource identifiers for the strings below; the same numbers key the language library's
// translated table, so a number changed here must change there too for the translation to apply.
inline constexpr int kNotConfigured = 4300;
inline constexpr int kSummary = 4301;
inline constexpr int kSupportedHosts = 4302;
inline constexpr int kMailSetup = 4306;
inline constexpr int kErrorMailServer = 4319;
inline constexpr int kErrorMemory = 4320;
inline constexpr int kErrorLogon = 4322;
inline constexpr int kErrorOther = 4323;
inline constexpr int kWizardCaption = 4330;
inline constexpr int kNext = 4331;
}  // namespace probestr

// Default texts keyed by those identifiers; kSummary takes two %s arguments, mail system first and
// mailbox second, the order in which Summary passes them.
const mfc::StringTable kStrings = {
    {probestr::kNotConfigured, "Not Configured"},
    {probestr::kSummary, "Mail System:\t%s\nMailbox:\t%s"},
    {probestr::kSupportedHosts, "Probe Loopback Mail%Probe Second Mail%"},
    {probestr::kMailSetup, "Mail Setup"},
    {probestr::kErrorMailServer, "The probe's mailbox cannot be used."},
    {probestr::kErrorMemory, "There is not enough memory to complete this operation."},
    {probestr::kErrorLogon, "The probe could not log on."},
    {probestr::kErrorOther, "Mail encountered an error."},
    {probestr::kWizardCaption, "Probe Mail Setup"},
    {probestr::kNext, "&Next >"},
};
// Forces registration during static initialisation: the comma expression calls
// RegisterModuleStrings and then yields true, so the constant exists only to make the call happen.
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

// Settings holding one plug-in field, the mailbox, at field index 0; the mail-system name is read
// and set through the base class.
class CProbeSettings : public CPluginSettings {
public:
    static const SettingsLayout kLayout;
    CProbeSettings() : CPluginSettings(kLayout) {}
    std::string GetMailbox() const { return Field(0); }
    void SetMailbox(const std::string& v) { SetField(0, v); }
};
// The layout lists "Mailbox" as its first field, which is why GetMailbox and SetMailbox use index
// 0.
const SettingsLayout CProbeSettings::kLayout{"ProbePlugin", "MsgHostName", {{"Mailbox", false}}, {0}, false};

// A mailbox name that names one folder inside the probe's folder.
bool ValidMailbox(const std::string& name) {
    // Rejects empty names, names over 64 characters, a leading dot, and a trailing space or dot,
    // so "inbox" passes while "..", ".hidden" and "box." fail.
    if (name.empty() || name.size() > 64 || name.front() == '.' || name.back() == ' ' || name.back() == '.')
        return false;
    // Any control character, either slash or a colon also fails the name, so "a/b" or "c:x" cannot
    // reach beyond one folder level.
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// A store identifier that names one message file of the mailbox.
bool ValidMessageName(const std::string& name) {
    // Accepts exactly eight digits followed by ".msg", the form NextName produces: "00000042.msg"
    // passes, while "42.msg" and "0000004a.msg" fail.
    if (name.size() != 12 || name.compare(8, 4, ".msg") != 0) return false;
    return std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// The wizard's single page; edit control 1000 exchanges its text with the public mailbox field,
// which the caller reads after DoModal returns.
class ProbeWizard : public mfc::CDialog {
public:
    ProbeWizard(const std::string& mailbox, bool chained)
        : CDialog("ProbeWizard", Template(chained)), mailbox(mailbox) {}
    void DoDataExchange(mfc::CDataExchange* pDX) override { mfc::DDX_Text(pDX, 1000, mailbox); }
    std::string mailbox;

private:
    // Builds the dialog template in code; when chained, the OK button carries the translated Next
    // text, and otherwise the literal "OK".
    static mfc::DialogTemplate Template(bool chained) {
        return {
            100,
            mfc::LoadString(probestr::kWizardCaption),
            200,
            80,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, mfc::ControlKind::Label, "&Mailbox:", 7, 7, 60, 8},
             {1000, mfc::ControlKind::Edit, "", 70, 7, 120, 12},
             {mfc::IDOK, mfc::ControlKind::Button, chained ? mfc::LoadString(probestr::kNext) : "OK", 80, 60, 50, 14},
             {mfc::IDCANCEL, mfc::ControlKind::Button, "Cancel", 140, 60, 50, 14}}};
    }
};

class CProbeHostApp : public CMailHostApp {
public:
    CProbeHostApp() : CMailHostApp("Mailprobeloc.DLL", std::make_unique<CProbeSettings>()) {}
    std::unique_ptr<CPluginSettings> NewSettings() const override { return std::make_unique<CProbeSettings>(); }

    // Runs the setup dialog for one user and mail system. It starts from the held settings when
    // they already belong to this user and host, and otherwise loads what is stored, keeping the
    // defaults if the load fails. Cancelling returns kOk with outcome still kWizardCancelled; only
    // a valid mailbox is held and reports kWizardFinished.
    PlugInStatus Wizard(std::uint32_t userId, const std::string& hostName, bool chained, std::int32_t* outcome) {
        *outcome = kWizardCancelled;
        CProbeSettings work;
        if (Settings().GetMailSystem() == hostName && SettingsUser() == userId)
            static_cast<CPluginSettings&>(work) = Settings();
        else
            (void)work.Load(userId, hostName);
        // The mail-system name is taken from the caller even when the loaded settings named a
        // different one.
        work.SetMailSystem(hostName);
        ProbeWizard dlg(work.GetMailbox(), chained);
        PlugInStatus result = status::kOk;
        if (dlg.DoModal() == mfc::IDOK) {
            // An unusable mailbox name fails the wizard with kMailSystemFailed and leaves the held
            // settings as they were.
            if (!ValidMailbox(dlg.mailbox)) {
                result = status::kMailSystemFailed;
            } else {
                work.SetMailbox(dlg.mailbox);
                HoldSettings(userId, work);
                *outcome = kWizardFinished;
            }
        }
        // Called for every result, including kOk after OK or Cancel; which statuses actually raise
        // a box is decided by ShowErrorBox and ErrorTable.
        ShowErrorBox(result);
        return result;
    }

    // Only sets the flag that DoLogon checks; nothing touches the disk before logon.
    PlugInStatus DoInitialize() {
        initialised = true;
        return status::kOk;
    }
    // Also drops the logged-on folder, so every message call fails until Initialize and Logon run
    // again.
    PlugInStatus DoUninitialize() {
        folder_.clear();
        initialised = false;
        return status::kOk;
    }
    // Requires Initialize first. Loads the user's settings, re-checks the stored mailbox name with
    // ValidMailbox, builds <data root>/mail/probe/<mailbox> with the name converted to UTF-8, and
    // creates the folder if it is missing.
    PlugInStatus DoLogon(std::uint32_t userId) {
        if (!initialised) return status::kLogonFailed;
        CProbeSettings s;
        if (!s.Load(userId, "") || !ValidMailbox(s.GetMailbox())) return status::kLogonFailed;
        const std::string folder = text::JoinPath(root::Sub("mail"), "probe", text::AnsiToUtf8(s.GetMailbox()));
        if (!files::CreateDirectories(folder)) return status::kMailSystemFailed;
        // folder_ is set only once the folder exists; an empty folder_ is what every message call
        // treats as logged off.
        folder_ = folder;
        return status::kOk;
    }
    PlugInStatus DoLogoff() {
        folder_.clear();
        return status::kOk;
    }

    // Files a copy as a new message. The store identifier (blob2) and the from-store flag are
    // cleared so the file never carries a stale identifier, and AllMessages sets both again from
    // the file name when reading. With send true, the copy is stamped with the current time and
    // marked unread.
    PlugInStatus Store(const MailMsg& msg, bool send) {
        if (folder_.empty()) return status::kMailSystemFailed;
        CMsg m(msg);
        m.blob2.SetData(nullptr, 0);
        m.flags &= ~msgflags::kFromStore;
        if (send) {
            m.received = static_cast<std::int32_t>(std::time(nullptr));
            m.flags &= ~msgflags::kRead;
        }
        // An empty name means numbering is exhausted at 99999999, and the message is not filed.
        const std::string name = NextName();
        if (name.empty()) return status::kMailSystemFailed;
        return Write(name, m) ? status::kOk : status::kMailSystemFailed;
    }

    // Returns every readable message in file-name order. When none is found it returns kOk without
    // touching the outputs, which GetAllMsgs has already set to null and 0.
    PlugInStatus AllMessages(MailMsg*** messages, std::int32_t* count, bool headersOnly) {
        if (folder_.empty()) return status::kMailSystemFailed;
        std::vector<std::pair<std::string, CMsg>> found;
        for (const std::string& name : Names()) {
            CMsg m;
            if (!Read(name, m)) continue;  // a damaged file is not a message
            found.emplace_back(name, std::move(m));
        }
        if (found.empty()) return status::kOk;
        // The array comes from the host's allocator so the host can free it; found.size() fits an
        // int, since there can be at most 99999999 valid names.
        MailMsg** array = NewMailMsgArray(static_cast<int>(found.size()));
        if (!array) return status::kOutOfMemory;
        for (std::size_t i = 0; i < found.size(); ++i) {
            CMsg& m = found[i].second;
            // Sets the store identifier to the file name, for example "00000003.msg", which Update
            // and Delete later read back through StoredName.
            m.blob2.SetData(found[i].first.data(), static_cast<std::uint32_t>(found[i].first.size()));
            m.flags |= msgflags::kFromStore;
            // Clears the detail bits, then sets kDetailFull only for full messages; headers-only
            // messages lose their recipients, body and attachments.
            m.wordFlags &= static_cast<std::uint16_t>(~wordflags::kDetailMask);
            if (headersOnly) {
                m.to.clear(), m.cc.clear(), m.bcc.clear(), m.body.clear(), m.attachments.clear();
            } else {
                m.wordFlags |= wordflags::kDetailFull;
            }
            // When a flatten fails, the i entries already flattened are freed along with the array
            // and kOutOfMemory is returned, leaving the outputs unset.
            if (m.Flatten(&array[i]) != status::kOk) {
                (void)FreeMailMsg(array, static_cast<int>(i));
                return status::kOutOfMemory;
            }
        }
        *messages = array;
        *count = static_cast<std::int32_t>(found.size());
        return status::kOk;
    }

    // Reads the stored message the block names, changes it, writes it back.
    template <typename Change>
    PlugInStatus Update(const MailMsg& msg, Change change) {
        std::string name;
        PlugInStatus st = StoredName(msg, name);
        if (st != status::kOk) return st;
        CMsg m;
        if (!Read(name, m)) return status::kMailSystemFailed;
        // The change applies to the stored copy, not to the block passed in, so only the fields
        // the callback touches differ from what was filed.
        change(m);
        return Write(name, m) ? status::kOk : status::kMailSystemFailed;
    }

    // Removes the file that the block's identifier names; an identifier that fails
    // ValidMessageName never reaches DeleteFile.
    PlugInStatus Delete(const MailMsg& msg) {
        std::string name;
        PlugInStatus st = StoredName(msg, name);
        if (st != status::kOk) return st;
        return files::DeleteFile(text::JoinPath(folder_, name)) ? status::kOk : status::kMailSystemFailed;
    }

protected:
    int SupportedHostsId() const override { return probestr::kSupportedHosts; }
    int NotConfiguredId() const override { return probestr::kNotConfigured; }
    int ErrorCaptionId() const override { return probestr::kMailSetup; }
    // Returns an empty summary until both the mail system and the mailbox are set, and otherwise
    // fills kSummary with them in that order.
    std::string Summary(const CPluginSettings& base) const override {
        const auto& s = static_cast<const CProbeSettings&>(base);
        if (s.GetMailSystem().empty() || s.GetMailbox().empty()) return {};
        return FormatResource(mfc::LoadString(probestr::kSummary), {s.GetMailSystem(), s.GetMailbox()});
    }
    const std::vector<StatusText>& ErrorTable() const override {
        // Maps each status to its text; the -1 row holds the general error text.
        static const std::vector<StatusText> table = {{status::kMailSystemFailed, probestr::kErrorMailServer},
                                                      {status::kOutOfMemory, probestr::kErrorMemory},
                                                      {status::kLogonFailed, probestr::kErrorLogon},
                                                      {-1, probestr::kErrorOther}};
        return table;
    }

private:
    // Lists the mailbox's .msg files, keeps only the names ValidMessageName accepts, and sorts
    // them; with fixed eight-digit names, text order equals numeric order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const files::FindData& f : files::FindAll(text::JoinPath(folder_, "*.msg"), files::kAttrNormal))
            if (ValidMessageName(f.name)) names.push_back(f.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string NextName() const {
        const std::vector<std::string> names = Names();
        // The next number is one past the highest present, not a count: with 00000001.msg and
        // 00000007.msg present, the next name is 00000008.msg, so numbers freed by Delete are
        // reused only when they were the highest.
        const unsigned long next = names.empty() ? 1 : std::stoul(names.back().substr(0, 8)) + 1;
        if (next > 99999999) return {};
        char buf[16];
        // %08lu pads the number to eight digits, keeping the name valid for ValidMessageName; buf
        // holds the twelve characters plus the terminator.
        std::snprintf(buf, sizeof buf, "%08lu.msg", next);
        return buf;
    }
    PlugInStatus StoredName(const MailMsg& msg, std::string& name) const {
        // The identifier is taken as blob2Length raw bytes, with no terminator expected.
        if (folder_.empty() || !msg.blob2 || msg.blob2Length == 0) return status::kMailSystemFailed;
        name.assign(reinterpret_cast<const char*>(msg.blob2), msg.blob2Length);
        // Since only eight digits and ".msg" pass, the identifier can name only a file directly
        // inside the mailbox folder.
        return ValidMessageName(name) ? status::kOk : status::kMailSystemFailed;
    }
    bool Read(const std::string& name, CMsg& m) const {
        std::vector<std::uint8_t> data;
        if (!files::ReadWholeFile(text::JoinPath(folder_, name), &data)) return false;
        try {
            // The archive is given the CMsg and CId classes; a file that does not decode to a
            // CMsg, or that throws archive::Error, counts as unreadable.
            archive::Archive ar(data, {&CMsg::kClass, &CId::kClass});
            auto obj = std::static_pointer_cast<CMsg>(ar.ReadObject(&CMsg::kClass));
            if (!obj) return false;
            m = *obj;
            return true;
        } catch (const archive::Error&) {
            return false;
        }
    }
    // Serialises the message and replaces the file as a whole.
    bool Write(const std::string& name, const CMsg& m) const {
        archive::Archive ar;
        ar.WriteObject(&m);
        return files::WriteWholeFile(text::JoinPath(folder_, name), ar.TakeData());
    }

    std::string folder_;  // the logged-on mailbox, "" when logged off
};

// The one instance that every export below goes through; theLifetime ties it to the module's
// lifetime.
CProbeHostApp theApp;
mfc::ModuleLifetime theLifetime(theApp);

}  // namespace
}  // namespace orvo::mail

using orvo::mail::MailMsg;
using orvo::mail::PlugInStatus;
using orvo::mail::theApp;
namespace status = orvo::mail::status;

// The macro is given the same theApp, so its entry points share state with the ones below.
ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)

extern "C" PlugInStatus DisplayConfigWizardPages(orvo::mail::HostWindow, std::int32_t userId, const char* hostName,
                                                 std::int32_t, std::int32_t, std::int32_t chained,
                                                 std::int32_t* outcome) {
    // Null arguments are rejected before the frame is entered.
    if (!hostName || !outcome) return status::kNullArgument;
    // Each export does its work inside theApp.Frame, passing the work in as a lambda.
    return theApp.Frame(
        [&] { return theApp.Wizard(static_cast<std::uint32_t>(userId), hostName, chained != 0, outcome); });
}

extern "C" PlugInStatus Initialize() {
    return theApp.Frame([&] { return theApp.DoInitialize(); });
}

extern "C" PlugInStatus Uninitialize() {
    return theApp.Frame([&] { return theApp.DoUninitialize(); });
}

extern "C" PlugInStatus Logon(std::int32_t, std::int32_t userId) {
    return theApp.Frame([&] { return theApp.DoLogon(static_cast<std::uint32_t>(userId)); });
}

extern "C" PlugInStatus Logoff() {
    return theApp.Frame([&] { return theApp.DoLogoff(); });
}

extern "C" PlugInStatus GetAllMsgs(MailMsg*** messages, std::int32_t* count, std::int32_t headersOnly) {
    if (!messages || !count) return status::kNullArgument;
    // Written first: a host frees what it is given back, found or not.
    *messages = nullptr;
    *count = 0;
    return theApp.Frame([&] { return theApp.AllMessages(messages, count, headersOnly != 0); });
}

extern "C" PlugInStatus SendMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.Store(*message, true); });
}

extern "C" PlugInStatus SetMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.Store(*message, false); });
}

extern "C" PlugInStatus DeleteMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.Delete(*message); });
}

// The read flag is changed through Update, so the change lands in the stored file that the block's
// identifier names.
extern "C" PlugInStatus SetMsgReadStatus(const MailMsg* message, std::int32_t read) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] {
        return theApp.Update(*message, [&](orvo::mail::CMsg& m) {
            if (read)
                m.flags |= orvo::mail::msgflags::kRead;
            else
                m.flags &= ~orvo::mail::msgflags::kRead;
        });
    });
}

extern "C" PlugInStatus SetMsgPriority(const MailMsg* message, std::int32_t priority) {
    if (!message) return status::kNullArgument;
    // An out-of-range priority is refused before any file is read.
    if (priority < orvo::mail::kPriorityHigh || priority > orvo::mail::kPriorityLow) return status::kMailSystemFailed;
    return theApp.Frame([&] {
        return theApp.Update(*message, [&](orvo::mail::CMsg& m) {
            using namespace orvo::mail;
            // Writes the priority into both flag words at their own shifts, clearing the previous
            // value in each first.
            m.flags = (m.flags & ~msgflags::kPriorityMask) |
                      (static_cast<std::uint32_t>(priority) << msgflags::kPriorityShift);
            m.wordFlags = static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kPriorityMask) |
                                                     (priority << wordflags::kPriorityShift));
        });
    });
}
