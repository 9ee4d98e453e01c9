// Vimhand's driver: the workers of the session and message exports over the
// VIM library "Postlink32", loaded through the loader and bound by ordinal
// when started (Vimhand carries no VIM code).
//
// State: the initialised flag (the application object's, or a caller's own
// for a trial logon that must stay apart from the host's), the library's
// module and entry points, the session and inbox handles (0 when closed)
// and the post office's container names read at a full logon. The gateway
// word comes from the settings the application holds in memory.
//
// Around every worker that reaches the mail system the driver yields to the
// synchronisation manager (SyncYieldCycles(100)) at the start and the end,
// and between steps of long work: before each message read, each
// address-book look-up, and after opening a message to change. A worker
// that is refused before its first library call yields nothing.
//
// One driver object per state; host's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mail/framework/host_interface.h"
#include "mail/framework/mail_msg.h"
#include "mail/framework/settings.h"
#include "platform/base/faults/faults.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/vim/vim_api.h"

namespace orvo::mail {

// The library's entry points as bound.
struct VimEntryPoints {
    vim::VimInitializeFn initialize = nullptr;
    vim::VimQueryCapabilityFn queryCapability = nullptr;
    vim::VimDefaultSessionInfoFn defaultSessionInfo = nullptr;
    vim::VimOpenSessionFn openSession = nullptr;
    vim::VimSessionInfoFn sessionInfo = nullptr;
    vim::VimCloseSessionFn closeSession = nullptr;
    vim::VimTerminateFn terminate = nullptr;
    vim::VimCreateMessageFn createMessage = nullptr;
    vim::VimSetAttributeFn setAttribute = nullptr;
    vim::VimSetRecipientFn setRecipient = nullptr;
    vim::VimAddItemFn addItem = nullptr;
    vim::VimSendMessageFn sendMessage = nullptr;
    vim::VimCloseMessageFn closeMessage = nullptr;
    vim::VimOpenContainerFn openContainer = nullptr;
    vim::VimEnumerateMessagesFn enumerateMessages = nullptr;
    vim::VimContainerNamesFn containerNames = nullptr;
    vim::VimCloseContainerFn closeContainer = nullptr;
    vim::VimOpenMessageFn openMessage = nullptr;
    vim::VimMarkReadFn markRead = nullptr;
    vim::VimEnumerateItemsFn enumerateItems = nullptr;
    vim::VimOpenItemFn openItem = nullptr;
    vim::VimReadItemFn readItem = nullptr;
    vim::VimCloseItemFn closeItem = nullptr;
    vim::VimEnumerateRecipientsFn enumerateRecipients = nullptr;
    vim::VimEnumerateBooksFn enumerateBooks = nullptr;
    vim::VimOpenBookFn openBook = nullptr;
    vim::VimFindEntryFn findEntry = nullptr;
    vim::VimEntryAttributesFn entryAttributes = nullptr;
    vim::VimCloseBookFn closeBook = nullptr;
    vim::VimMoveMessageFn moveMessage = nullptr;
};

class CVimDriver {
public:
    // `initialised`: the flag this driver keeps; `held`: the settings held
    // in memory (their gateway word). Both outlive the driver.
    CVimDriver(bool& initialised, const CVimSettings& held);
    ~CVimDriver();
    CVimDriver(const CVimDriver&) = delete;
    CVimDriver& operator=(const CVimDriver&) = delete;

    // ---- the export workers ----
    // Loads and starts the library: 100 when it is missing, an entry point
    // is missing, the start fails or the version is below 100 (a started
    // library is ended again). Already started: 0, nothing called.
    [[nodiscard]] PlugInStatus Initialize();
    // Ends the library when started; 0.
    [[nodiscard]] PlugInStatus Uninitialize();
    // Logs on with the user's stored settings, or with the overrides (all
    // three taken when `user` is not null). openStore 0: the session only.
    // 200 not started; 201 password refused; 202 no post office; 200 other
    // failures, after which the library is ended and the flag cleared.
    [[nodiscard]] PlugInStatus Logon(std::int32_t openStore, std::uint32_t userId, const char* user = nullptr,
                                     const char* password = nullptr, const char* postOffice = nullptr);
    [[nodiscard]] PlugInStatus Logoff();
    [[nodiscard]] PlugInStatus GetAllMsgs(MailMsg*** messages, std::int32_t* count, bool headersOnly);
    [[nodiscard]] PlugInStatus SetMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus SendMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus DeleteMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus SetMsgReadStatus(const MailMsg& message, std::int32_t read);
    [[nodiscard]] PlugInStatus SetMsgPriority(const MailMsg& message, std::int32_t priority);

    // ---- steps ----
    // Body, size and attachment names of an inbox message.
    [[nodiscard]] PlugInStatus ReadBody(const vim::VimRef& ref, CMsg& msg);
    // To, cc and bcc of an inbox message.
    [[nodiscard]] PlugInStatus ReadRecipients(const vim::VimRef& ref, CMsg& msg);
    // Sets every entry of `list` as a recipient of class `recipientClass`
    // of a new message: 0, or 203 for a recipient the library refuses.
    [[nodiscard]] PlugInStatus SetRecipients(vim::VimHandle message, std::string list, std::int32_t recipientClass);
    // The gateway rule with the held gateway word.
    std::string AppendGateway(const std::string& address) const;
    // How `name` reads in the first address book that has it ("" when none).
    [[nodiscard]] PlugInStatus LookupAddressBook(const std::string& name, std::string* result);
    // The library's default post-office path and user name (ordinal 3): 3
    // when not started or the call fails.
    [[nodiscard]] PlugInStatus DefaultSessionInfo(std::string* path, std::string* user);

    bool Initialised() const { return initialised_; }
    vim::VimHandle Session() const { return session_; }
    vim::VimHandle Inbox() const { return inbox_; }
    const std::vector<std::string>& ContainerNames() const { return containerNames_; }

    // Called with the ordinal before every library call.
    void SetCallObserverForTesting(std::function<void(std::uint16_t)> observer) { observer_ = std::move(observer); }
    // Makes the n-th message flattened from now fail (0: none).
    void FailFlattenForTesting(int nth) {
        if (nth > 0) {
            flattenFault_.FailNext(true, nth - 1);
        } else {
            flattenFault_.Clear();
        }
    }

private:
    template <typename F, typename... A>
    vim::VimStatus Call(std::uint16_t ordinal, F fn, A... args);
    void EndLibrary();
    [[nodiscard]] PlugInStatus Compose(const MailMsg& block, bool send);
    [[nodiscard]] PlugInStatus FillMessage(vim::VimHandle message, const CMsg& msg, bool send);
    [[nodiscard]] PlugInStatus SetShortAttribute(vim::VimHandle message, std::uint32_t attribute, std::uint16_t value);
    [[nodiscard]] PlugInStatus ReadBooks(const std::string& name, std::string* result);
    [[nodiscard]] PlugInStatus SearchBook(const std::string& book, const std::string& name, std::string* result);

    bool& initialised_;
    const CVimSettings& held_;
    loader::Module module_ = loader::kNoModule;
    VimEntryPoints vim_;
    vim::VimHandle session_ = 0;
    vim::VimHandle inbox_ = 0;
    std::vector<std::string> containerNames_;
    std::function<void(std::uint16_t)> observer_;
    faults::FailSwitch<> flattenFault_;
};

// The yield the driver makes between mail-system steps.
void YieldToSyncManager();

}  // namespace orvo::mail
