// Smapihand's application object: the simple messaging-interface plug-in's
// state between calls (the library "mapi32.dll" loaded at run time, its nine
// entry points bound by name, the session handle, the held settings), its
// string table, its error box table and the workers of its exports. The
// wizard's worker is in smapi_wizard.h.
//
// Host's thread only; the object is the plug-in's one instance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/framework/host_app.h"
#include "platform/standins/mapi/simple_mapi.h"

namespace orvo::mail {

// String ids of Smapihand's table.
namespace smapistr {
inline constexpr int kNotConfigured = 4300;
inline constexpr int kCancelQuestion = 4304;
inline constexpr int kMailSetup = 4305;
inline constexpr int kEudora = 4306;
inline constexpr int kOutlookExpress = 4307;
inline constexpr int kNextText = 4308;
inline constexpr int kLibrary = 4312;
inline constexpr int kSummary = 4313;
inline constexpr int kSupportedHosts = 4319;
// Box texts.
inline constexpr int kErrorMailServer = 4330;
inline constexpr int kErrorGeneral = 4331;
inline constexpr int kErrorMemory = 4332;
inline constexpr int kErrorLogon = 4333;
}  // namespace smapistr

// The received-date text "year/month/day hour:minute" as a local time in
// seconds since 1970 (second 0). Up to five numbers are read, each up to the
// next "/", ":" or " "; a last number without a separator after it also
// fills the fields still missing; a number that is not there or not numeric
// is 0. Clamped: year 1970-2038, month 1-12, day 1-31, hour 0-23, minute
// 0-59; past the 32-bit range the largest 32-bit value. "" gives 0.
std::int32_t ParseMapiDate(std::string_view text);

// "address (name)" of a recipient's two fields; an empty field is taken with
// the other from the one that is given ("Name <addr>" in the name field gives
// "addr (Name)"). Equal parts give the name; one part alone gives it.
std::string FormatRecipient(std::string_view address, std::string_view name);

// True when `path` names a regular file inside the private temporary
// folder, where a read puts the attachment files it makes: the folded path
// lies below the folder and no part of it below the folder is a symbolic
// link. Only such files are deleted after a read; other paths a mail
// program reports are its own.
bool IsReadTemporaryFile(const std::string& path);

// The entry points bound from the library.
struct SimpleMapiCalls {
    smapi::LPMAPILOGON logon = nullptr;
    smapi::LPMAPILOGOFF logoff = nullptr;
    smapi::LPMAPISENDMAIL sendMail = nullptr;
    smapi::LPMAPIFINDNEXT findNext = nullptr;
    smapi::LPMAPIREADMAIL readMail = nullptr;
    smapi::LPMAPISAVEMAIL saveMail = nullptr;
    smapi::LPMAPIDELETEMAIL deleteMail = nullptr;
    smapi::LPMAPIFREEBUFFER freeBuffer = nullptr;
    smapi::LPMAPIRESOLVENAME resolveName = nullptr;
};

class CSmapiHostApp : public CMailHostApp {
public:
    static constexpr const char* kLanguageFile = "Smapihandloc.DLL";
    CSmapiHostApp();
    ~CSmapiHostApp() override;
    std::unique_ptr<CPluginSettings> NewSettings() const override;

    // ---- workers of the exports ----
    [[nodiscard]] PlugInStatus Initialize();
    [[nodiscard]] PlugInStatus Uninitialize();
    [[nodiscard]] PlugInStatus Logon(std::int32_t openStore, std::uint32_t userId);
    [[nodiscard]] PlugInStatus Logoff();
    [[nodiscard]] PlugInStatus GetAllMsgs(MailMsg*** messages, std::int32_t* count);
    [[nodiscard]] PlugInStatus SendMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus SetMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus DeleteMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus SetMsgReadStatus(const MailMsg& message, std::int32_t read);
    [[nodiscard]] PlugInStatus SetMsgPriority(const MailMsg& message, std::int32_t priority);
    [[nodiscard]] PlugInStatus DisplayConfigWizardPages(std::uint32_t userId, const char* hostName,
                                                        std::int32_t chained, std::int32_t* outcome);

    // Fills descriptors from `list` (normalised, lower-cased, a "type:"
    // prefix dropped), starting at `*next` and never past `end`: a name the
    // mail system resolves gives its address, name and identifier, another
    // gives the entry text as the name (3). 4 when a resolved descriptor
    // cannot be freed. The texts filled are the caller's to free
    // (FreeRecipients).
    [[nodiscard]] PlugInStatus ResolveRecipients(smapi::MapiRecipDesc* array, std::size_t* next, std::size_t end,
                                                 std::string list, smapi::ULONG recipClass);
    static void FreeRecipients(smapi::MapiRecipDesc* array, std::size_t count);

    bool Loaded() const { return module_ != loader::kNoModule; }
    smapi::LHANDLE Session() const { return session_; }

protected:
    int SupportedHostsId() const override { return smapistr::kSupportedHosts; }
    int NotConfiguredId() const override { return smapistr::kNotConfigured; }
    int ErrorCaptionId() const override { return smapistr::kMailSetup; }
    // Mail system set: its name in the summary text.
    std::string Summary(const CPluginSettings& settings) const override;
    const std::vector<StatusText>& ErrorTable() const override;

private:
    // Releases what MAPIReadMail handed out: the attachment files it made
    // in the private temporary folder, then the buffer.
    void ReleaseRead(smapi::MapiMessage* message);
    // Makes the message of a block as MAPI wants it; the recipients
    // through ResolveRecipients.
    [[nodiscard]] PlugInStatus Store(const MailMsg& message, bool send);

    loader::Module module_ = loader::kNoModule;
    SimpleMapiCalls calls_;
    smapi::LHANDLE session_ = 0;
};

}  // namespace orvo::mail
