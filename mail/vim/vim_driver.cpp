/*
 * Drives the VIM mail library for Vimhand: it loads the library, binds its entry points by
 * ordinal, opens a session and the inbox, and turns the plug-in's message calls into VIM calls.
 * Initialize must succeed before Logon. Logon must open the store before the reading and
 * inbox-changing calls, which need the inbox handle. A failing Initialize or Logon ends the
 * library and clears every handle and the flag through EndLibrary. Every VIM call passes through
 * Call, where an observer can see its ordinal, and lists are read page by page with a position and
 * a "more" flag.
 */
#include "mail/vim/vim_driver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "mail/framework/mail_text.h"
#include "mail/vim/vim_app.h"
#include "mail/vim/vim_records.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::mail {

using namespace vim;

namespace {

// The number of entries one enumeration page holds. Every page buffer below is sized by it, and
// Returned caps reported counts to it.
constexpr std::int32_t kPage = vimval::kPageSize;

// Yields at the start and the end of a worker's mail-system work.
struct YieldAround {
    YieldAround() { YieldToSyncManager(); }
    ~YieldAround() { YieldToSyncManager(); }
    YieldAround(const YieldAround&) = delete;
    YieldAround& operator=(const YieldAround&) = delete;
};

// Binds every entry point by its ordinal; false when one is missing.
bool Bind(loader::Module module, VimEntryPoints& e) {
    // all turns false at the first null entry point, but binding goes on, so every entry point is
    // still looked up.
    bool all = true;
    auto bind = [&](auto& fn, std::uint16_t ordinal) {
        // decltype(fn) is a reference to the table member; removing the reference gives the
        // function-pointer type GetProc is asked for.
        fn = loader::GetProc<std::remove_reference_t<decltype(fn)>>(module, ordinal);
        all = all && fn != nullptr;
    };
    bind(e.initialize, vimord::kInitialize);
    bind(e.queryCapability, vimord::kQueryCapability);
    bind(e.defaultSessionInfo, vimord::kDefaultSessionInfo);
    bind(e.openSession, vimord::kOpenSession);
    bind(e.sessionInfo, vimord::kSessionInfo);
    bind(e.closeSession, vimord::kCloseSession);
    bind(e.terminate, vimord::kTerminate);
    bind(e.createMessage, vimord::kCreateMessage);
    bind(e.setAttribute, vimord::kSetAttribute);
    bind(e.setRecipient, vimord::kSetRecipient);
    bind(e.addItem, vimord::kAddItem);
    bind(e.sendMessage, vimord::kSendMessage);
    bind(e.closeMessage, vimord::kCloseMessage);
    bind(e.openContainer, vimord::kOpenContainer);
    bind(e.enumerateMessages, vimord::kEnumerateMessages);
    bind(e.containerNames, vimord::kContainerNames);
    bind(e.closeContainer, vimord::kCloseContainer);
    bind(e.openMessage, vimord::kOpenMessage);
    bind(e.markRead, vimord::kMarkRead);
    bind(e.enumerateItems, vimord::kEnumerateItems);
    bind(e.openItem, vimord::kOpenItem);
    bind(e.readItem, vimord::kReadItem);
    bind(e.closeItem, vimord::kCloseItem);
    bind(e.enumerateRecipients, vimord::kEnumerateRecipients);
    bind(e.enumerateBooks, vimord::kEnumerateBooks);
    bind(e.openBook, vimord::kOpenBook);
    bind(e.findEntry, vimord::kFindEntry);
    bind(e.entryAttributes, vimord::kEntryAttributes);
    bind(e.closeBook, vimord::kCloseBook);
    bind(e.moveMessage, vimord::kMoveMessage);
    return all;
}

// A page count as returned, never more than the page holds.
std::uint16_t Returned(std::uint16_t count) { return std::min<std::uint16_t>(count, kPage); }

// Maps the status of a failed session open or store read. A refused password and a missing post
// office get their own statuses. Any other VIM status, including the kFailure that Logon sets when
// the inbox will not open, becomes a failed logon.
PlugInStatus LogonStatus(VimStatus st) {
    if (st == vimstatus::kWrongPassword) return status::kPasswordRefused;
    if (st == vimstatus::kNoPostOffice) return status::kPostOfficeNotFound;
    return status::kLogonFailed;
}

// The values of one page of message enumeration.
struct MessagePage {
    // GetAllMsgs points one attribute descriptor at each array, so entry i of every array
    // describes the same message of the page.
    VimRef refs[kPage];
    std::uint16_t unread[kPage];
    VimAddress senders[kPage];
    std::uint16_t priorities[kPage];
    // The subjects are fixed-width fields of kSubjectSize bytes, read back through FieldText with
    // that width.
    char subjects[kPage][kSubjectSize];
    VimDate dates[kPage];
    std::uint32_t sizes[kPage];
};

}  // namespace

// Asks the sync manager to yield with a count of 100; the result is ignored.
void YieldToSyncManager() { (void)SyncYieldCycles(100); }

// initialised_ refers to the application's flag, so Initialize and EndLibrary change what the
// application sees. held_ refers to the application's held settings and supplies the gateway.
CVimDriver::CVimDriver(bool& initialised, const CVimSettings& held) : initialised_(initialised), held_(held) {}

// Nothing is released when the application object goes with the unloading
// plug-in (the host has ended its session before): the process's loader may
// be gone by then.
CVimDriver::~CVimDriver() = default;

template <typename F, typename... A>
VimStatus CVimDriver::Call(std::uint16_t ordinal, F fn, A... args) {
    // The observer sees the ordinal before the call is made, so a call that fails is observed too.
    if (observer_) observer_(ordinal);
    return fn(args...);
}

// ---- start and end -------------------------------------------------------------

PlugInStatus CVimDriver::Initialize() {
    // Once the library is started, further calls return kOk without loading it again.
    if (initialised_) return status::kOk;
    module_ = loader::LoadLibrary(kLibraryName);
    // Nothing has been loaded yet, so nothing needs releasing.
    if (module_ == loader::kNoModule) return status::kCannotInitialise;
    // A missing entry point frees the module and clears the partly bound table.
    if (!Bind(module_, vim_)) {
        EndLibrary();
        return status::kCannotInitialise;
    }
    // The yields surround only the library calls; load and bind failures return without yielding.
    YieldAround yields;
    if (Call(vimord::kInitialize, vim_.initialize) != vimstatus::kSuccess) {
        EndLibrary();
        return status::kCannotInitialise;
    }
    std::int32_t version = 0;
    if (Call(vimord::kQueryCapability, vim_.queryCapability, vimval::kCapabilityVersion,
             static_cast<std::int32_t>(sizeof version), static_cast<void*>(&version)) != vimstatus::kSuccess ||
        version < vimval::kVersion) {
        // Started but unusable: ended again, so nothing is left running.
        (void)Call(vimord::kTerminate, vim_.terminate);
        EndLibrary();
        return status::kCannotInitialise;
    }
    // The flag is set only after load, bind, start and version checks all pass, so every failure
    // path leaves it false.
    initialised_ = true;
    return status::kOk;
}

// Frees the module if one is loaded and resets the entry table, flag, session and inbox. Callers
// that started the library call terminate before this. Clearing initialised_ writes through to the
// application's flag, so Initialize must run again before another logon.
void CVimDriver::EndLibrary() {
    if (module_ != loader::kNoModule) (void)loader::FreeLibrary(module_);
    module_ = loader::kNoModule;
    vim_ = {};
    initialised_ = false;
    session_ = 0;
    inbox_ = 0;
}

PlugInStatus CVimDriver::Uninitialize() {
    // With no started library there is nothing to end, so a repeated call returns kOk.
    if (!initialised_) return status::kOk;
    YieldAround yields;
    (void)Call(vimord::kTerminate, vim_.terminate);
    EndLibrary();
    return status::kOk;
}

// The buffers start zeroed, and the names are read with FieldText limited to kNameSize. On failure
// *path and *user are left unchanged.
PlugInStatus CVimDriver::DefaultSessionInfo(std::string* path, std::string* user) {
    if (!initialised_) return status::kMailSystemFailed;
    char p[vimval::kNameSize] = {};
    char u[vimval::kNameSize] = {};
    if (Call(vimord::kDefaultSessionInfo, vim_.defaultSessionInfo, vimval::kNameSize, p, vimval::kNameSize, u) !=
        vimstatus::kSuccess)
        return status::kMailSystemFailed;
    *path = vimrec::FieldText(p, sizeof p);
    *user = vimrec::FieldText(u, sizeof u);
    return status::kOk;
}

// ---- logon and logoff ------------------------------------------------------------

PlugInStatus CVimDriver::Logon(std::int32_t openStore, std::uint32_t userId, const char* user, const char* password,
                               const char* postOffice) {
    // Logon before Initialize fails without touching the library.
    if (!initialised_) return status::kLogonFailed;
    std::string name, secret, office;
    // When the caller gives a user, a null password or post office becomes empty. When it gives
    // none, the values stored for userId are loaded and used instead.
    if (user) {
        name = user;
        secret = password ? password : "";
        office = postOffice ? postOffice : "";
    } else {
        CVimSettings stored;
        (void)stored.Load(userId, "");
        name = stored.GetUserAccount();
        secret = stored.GetPassword();
        office = stored.GetPostOfficePath();
    }
    YieldAround yields;
    // Without a user name there is nothing to log on to; the logon counts
    // as made and the message calls then find no inbox.
    if (name.empty()) return status::kOk;
    VimHandle session = 0;
    VimStatus st = Call(vimord::kOpenSession, vim_.openSession, office.c_str(), name.c_str(), secret.c_str(),
                        vimval::kVersion, vimval::kCharacterSet, &session);
    // session_ is set as soon as the open succeeds, so the failure path below can close it if a
    // later step fails.
    if (st == vimstatus::kSuccess) session_ = session;
    // Without openStore the open session alone counts as a successful logon, and inbox_ stays 0.
    if (st == vimstatus::kSuccess && openStore) {
        std::uint8_t info[vimval::kSessionInfoSize] = {};
        st = Call(vimord::kSessionInfo, vim_.sessionInfo, session_, static_cast<void*>(info));
        VimHandle inbox = 0;
        if (st == vimstatus::kSuccess) {
            // Any failure to open the inbox counts as VIM status 1.
            if (Call(vimord::kOpenContainer, vim_.openContainer, session_, static_cast<const char*>(nullptr), &inbox) ==
                vimstatus::kSuccess)
                inbox_ = inbox;
            else
                st = vimstatus::kFailure;
        }
        if (st == vimstatus::kSuccess) {
            // The list is rebuilt on every logon that opens the store.
            containerNames_.clear();
            VimPosition position{};
            std::vector<char> names(static_cast<std::size_t>(kPage) * vimval::kNameSize);
            for (;;) {
                // count goes in as the room on the page and comes back as the number of names
                // written. Returned caps it at kPage, so the loop never reads past names.
                std::uint16_t count = kPage, more = 0;
                // Zeroing before each page keeps a short name from carrying the tail of the
                // previous page's entry.
                std::fill(names.begin(), names.end(), '\0');
                st = Call(vimord::kContainerNames, vim_.containerNames, inbox_, vimval::kNameSize, &position,
                          vimval::kForward, vimval::kNameSize, names.data(), &count, &more);
                for (std::uint16_t i = 0; i < Returned(count); ++i)
                    containerNames_.push_back(
                        vimrec::FieldText(names.data() + std::size_t{i} * vimval::kNameSize, vimval::kNameSize));
                // A failing page leaves st failed, which makes the whole logon fail below.
                if (st != vimstatus::kSuccess || !more) break;
            }
        }
    }
    if (st == vimstatus::kSuccess) return status::kOk;
    // A failed logon leaves nothing behind: what it opened is closed and the
    // library ended, so a later Uninitialize does not end it twice.
    if (inbox_) (void)Call(vimord::kCloseContainer, vim_.closeContainer, inbox_);
    if (session_) (void)Call(vimord::kCloseSession, vim_.closeSession, session_);
    (void)Call(vimord::kTerminate, vim_.terminate);
    EndLibrary();
    // LogonStatus receives the last failing VIM status.
    return LogonStatus(st);
}

PlugInStatus CVimDriver::Logoff() {
    // With nothing open there are no calls and no yields.
    if (!inbox_ && !session_) return status::kOk;
    YieldAround yields;
    // The close results are ignored and both handles are cleared anyway, so a second Logoff does
    // nothing.
    if (inbox_) (void)Call(vimord::kCloseContainer, vim_.closeContainer, inbox_);
    if (session_) (void)Call(vimord::kCloseSession, vim_.closeSession, session_);
    inbox_ = 0;
    session_ = 0;
    return status::kOk;
}

// ---- reading ----------------------------------------------------------------------

PlugInStatus CVimDriver::GetAllMsgs(MailMsg*** messages, std::int32_t* count, bool headersOnly) {
    // With no inbox, either because Logon did not open the store or because Logoff ran, there is
    // nothing to list.
    if (!inbox_) return status::kMailSystemFailed;
    YieldAround yields;
    std::vector<CMsg> list;
    auto page = std::make_unique<MessagePage>();
    // The descriptors are built once and keep pointing into page. Resetting *page at the top of
    // each loop clears the values but leaves the pointers valid.
    const VimAttributeDesc desc[] = {
        {vimattr::kMessageRef, sizeof(VimRef), page->refs},
        {vimattr::kUnread, sizeof(std::uint16_t), page->unread},
        {vimattr::kSender, sizeof(VimAddress), page->senders},
        {vimattr::kPriority, sizeof(std::uint16_t), page->priorities},
        {vimattr::kSubject, kSubjectSize, page->subjects},
        {vimattr::kDate, sizeof(VimDate), page->dates},
        {vimattr::kSize, sizeof(std::uint32_t), page->sizes},
    };
    VimPosition position{};
    for (;;) {
        *page = MessagePage{};
        // got goes in as the room on the page and comes back as the number of messages written.
        std::uint16_t got = kPage, more = 0;
        // A failing page ends the list; what came before is kept.
        if (Call(vimord::kEnumerateMessages, vim_.enumerateMessages, inbox_, &position, vimval::kForward,
                 static_cast<std::int32_t>(std::size(desc)), desc, &got, vimval::kEnumerateFlags, 0, 0,
                 &more) != vimstatus::kSuccess)
            break;
        for (std::uint16_t i = 0; i < Returned(got); ++i) {
            // Besides the pair held by yields, there is one yield per message, before its body and
            // recipient calls.
            YieldToSyncManager();
            CMsg m;
            // blob2 keeps the raw ref bytes. DeleteMsg, SetMsgReadStatus and SetMsgPriority turn
            // them back into a ref through RefOfIdentifier.
            m.flags |= msgflags::kFromStore;
            m.blob2.SetData(page->refs[i].bytes, sizeof page->refs[i].bytes);
            if (page->unread[i] == 0) m.flags |= msgflags::kRead;
            m.from = vimrec::DisplayText(page->senders[i]);
            // The priority bits are cleared first, then the host priority is shifted into them, so
            // other flag bits are kept.
            m.flags = (m.flags & ~msgflags::kPriorityMask) |
                      static_cast<std::uint32_t>(vimrec::HostPriority(page->priorities[i])) << msgflags::kPriorityShift;
            m.subject = vimrec::FieldText(page->subjects[i], kSubjectSize);
            m.received = vimrec::DateToTime(page->dates[i]);
            m.size = page->sizes[i];
            // Body and recipients are read only for a full read. Their failures are ignored, the
            // message is still listed and it is marked as fully detailed.
            if (!headersOnly) {
                (void)ReadBody(page->refs[i], m);
                (void)ReadRecipients(page->refs[i], m);
                m.wordFlags =
                    static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kDetailMask) | wordflags::kDetailFull);
            }
            list.push_back(std::move(m));
        }
        if (!more) break;
    }
    *count = 0;
    // An empty inbox returns kOk with no array; the export has already set *messages to null.
    if (list.empty()) return status::kOk;
    MailMsg** array = NewMailMsgArray(static_cast<int>(list.size()));
    if (!array) return status::kOutOfMemory;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // All or nothing: a message that cannot be handed out must not
        // vanish from a list that looks complete.
        int st = list[i].Flatten(&array[i]);
        // A pending flattenFault_ turns this message's result into kOutOfMemory.
        if (flattenFault_.Take()) st = status::kOutOfMemory;
        if (st != status::kOk) {
            (void)FreeMailMsg(array, static_cast<int>(list.size()));
            return status::kOutOfMemory;
        }
    }
    *messages = array;
    *count = static_cast<std::int32_t>(list.size());
    return status::kOk;
}

// Opens the message again by ref. The text of every note part is appended to raw, and each
// attachment name is added to a newline-separated list with a tab before each name. raw is then
// reflowed into the body. Item failures are recorded but reading goes on, and the message is
// closed on every path past the open.
PlugInStatus CVimDriver::ReadBody(const VimRef& ref, CMsg& msg) {
    VimHandle message = 0;
    if (Call(vimord::kOpenMessage, vim_.openMessage, inbox_, ref, 0, &message) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    PlugInStatus result = status::kOk;
    msg.body.clear();
    msg.attachments.clear();
    std::string raw;
    std::vector<VimItem> items(kPage);
    std::vector<char> chunk(vimval::kTextChunk);
    VimPosition position{};
    for (;;) {
        std::fill(items.begin(), items.end(), VimItem{});
        std::uint16_t got = kPage, more = 0;
        if (Call(vimord::kEnumerateItems, vim_.enumerateItems, message, &position, vimval::kForward, &got, items.data(),
                 vimval::kEnumerateFlags, 0, &more) != vimstatus::kSuccess) {
            result = status::kMailSystemFailed;
            break;
        }
        for (std::uint16_t i = 0; i < Returned(got); ++i) {
            const VimItem& item = items[i];
            if (item.type == vimval::kItemAttachment) {
                const std::string name = vimrec::ItemName(item);
                // An attachment named rfc822.txt, in any case, is left out of the list.
                if (text::EqualsNoCase(name, "rfc822.txt")) continue;
                if (!msg.attachments.empty()) msg.attachments += '\n';
                msg.attachments += "\t" + name;
            } else if (item.type == vimval::kItemNotePart) {
                VimHandle stream = 0;
                if (Call(vimord::kOpenItem, vim_.openItem, message, item.ref, vimval::kTextFormat, 0, &stream) !=
                    vimstatus::kSuccess) {
                    result = status::kMailSystemFailed;
                    // A note part that will not open is skipped; the remaining items are still
                    // read.
                    continue;
                }
                for (;;) {
                    // The block carries the chunk's size and buffer, and block.size reports how
                    // much the library wrote.
                    VimReadBlock block{static_cast<std::uint32_t>(chunk.size()), chunk.data(), 0};
                    if (Call(vimord::kReadItem, vim_.readItem, stream, &block) != vimstatus::kSuccess) break;
                    // Capping at the chunk size keeps a larger reported size from reading past
                    // chunk. A full chunk means more may follow, and a shorter one ends the part.
                    // For example, a part of two chunks plus 3 bytes reads a full chunk twice,
                    // then 3 bytes, then stops.
                    const std::uint32_t n = std::min<std::uint32_t>(block.size, vimval::kTextChunk);
                    raw.append(chunk.data(), n);
                    if (n != static_cast<std::uint32_t>(vimval::kTextChunk)) break;
                }
                // A close failure marks the result, but the text already read is kept.
                if (Call(vimord::kCloseItem, vim_.closeItem, stream) != vimstatus::kSuccess)
                    result = status::kMailSystemFailed;
            }
        }
        if (!more) break;
    }
    msg.body = ReflowBody(raw);
    // The size becomes the reflowed body's length, replacing the size from the enumeration.
    msg.size = static_cast<std::uint32_t>(msg.body.size());
    if (Call(vimord::kCloseMessage, vim_.closeMessage, message) != vimstatus::kSuccess)
        result = status::kMailSystemFailed;
    return result;
}

// Opens the message again and lists its To, Cc and Bcc recipients. Each class has its own
// enumeration, starting from a fresh position, with one display text per line. A failing page ends
// only that class; only open and close failures are returned.
PlugInStatus CVimDriver::ReadRecipients(const VimRef& ref, CMsg& msg) {
    VimHandle message = 0;
    if (Call(vimord::kOpenMessage, vim_.openMessage, inbox_, ref, 0, &message) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    msg.to.clear();
    msg.cc.clear();
    msg.bcc.clear();
    std::vector<VimAddress> records(kPage);
    const struct {
        std::int32_t cls;
        std::string* list;
    } classes[] = {{vimval::kClassTo, &msg.to}, {vimval::kClassCc, &msg.cc}, {vimval::kClassBcc, &msg.bcc}};
    for (const auto& c : classes) {
        VimPosition position{};
        // The descriptor points at records for every class and page, and the records are zeroed
        // before each call.
        const VimAttributeDesc desc{vimattr::kRecipient, sizeof(VimAddress), records.data()};
        for (;;) {
            std::fill(records.begin(), records.end(), VimAddress{});
            std::uint16_t got = kPage, more = 0;
            if (Call(vimord::kEnumerateRecipients, vim_.enumerateRecipients, message, c.cls, &position,
                     vimval::kForward, 1, &desc, &got, &more) != vimstatus::kSuccess)
                break;
            for (std::uint16_t i = 0; i < Returned(got); ++i) {
                if (!c.list->empty()) *c.list += '\n';
                *c.list += vimrec::DisplayText(records[i]);
            }
            if (!more) break;
        }
    }
    if (Call(vimord::kCloseMessage, vim_.closeMessage, message) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    return status::kOk;
}

// ---- address books -----------------------------------------------------------------

PlugInStatus CVimDriver::LookupAddressBook(const std::string& name, std::string* result) {
    // result is cleared first, so the caller sees it empty on every failure and when nothing
    // matches.
    result->clear();
    if (!session_) return status::kMailSystemFailed;
    return ReadBooks(name, result);
}

// Walks the books page by page and searches each one until one finds the name. The first match
// stops both loops. A failing book is remembered, but later books are still searched.
PlugInStatus CVimDriver::ReadBooks(const std::string& name, std::string* result) {
    std::vector<char> books(static_cast<std::size_t>(kPage) * vimval::kNameSize);
    const VimAttributeDesc desc{vimattr::kName, static_cast<std::uint32_t>(vimval::kNameSize), books.data()};
    VimPosition position{};
    PlugInStatus st = status::kOk;
    for (;;) {
        std::fill(books.begin(), books.end(), '\0');
        std::uint16_t got = kPage, more = 0;
        if (Call(vimord::kEnumerateBooks, vim_.enumerateBooks, session_, &position, vimval::kForward, 1, &desc, &got,
                 &more) != vimstatus::kSuccess)
            return status::kMailSystemFailed;
        // The result->empty() test stops the page at the first match.
        for (std::uint16_t i = 0; i < Returned(got) && result->empty(); ++i) {
            const std::string book =
                vimrec::FieldText(books.data() + std::size_t{i} * vimval::kNameSize, vimval::kNameSize);
            // A book that fails ends its own search only.
            if (SearchBook(book, name, result) != status::kOk) st = status::kMailSystemFailed;
        }
        if (!more || !result->empty()) break;
    }
    // If book A fails and book B matches, the result is kOk. If A fails and B has no match, it is
    // kMailSystemFailed. With no failure and no match, it is kOk with an empty result.
    return result->empty() ? st : status::kOk;
}

// A not-found status is not an error and leaves result empty. The book is closed whatever the
// lookup did, and a close failure marks the status.
PlugInStatus CVimDriver::SearchBook(const std::string& book, const std::string& name, std::string* result) {
    VimHandle handle = 0;
    if (Call(vimord::kOpenBook, vim_.openBook, session_, book.c_str(), &handle) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    PlugInStatus st = status::kOk;
    VimRef entry{};
    const VimStatus found = Call(vimord::kFindEntry, vim_.findEntry, handle, 0, 0, 0, vimattr::kName, name.c_str(),
                                 vimval::kMatchFlags, &entry, 0);
    if (found == vimstatus::kSuccess) {
        char entryName[vimval::kNameSize] = {};
        std::uint8_t address[kEntryAddressSize] = {};
        char kind[vimval::kNameSize] = {};
        const VimAttributeDesc desc[] = {{vimattr::kName, sizeof entryName, entryName},
                                         {vimattr::kAddress, sizeof address, address},
                                         {vimattr::kEntryKind, sizeof kind, kind}};
        // The result is the display text built from the entry's name and address.
        if (Call(vimord::kEntryAttributes, vim_.entryAttributes, handle, entry, 0,
                 static_cast<std::int32_t>(std::size(desc)), desc) == vimstatus::kSuccess)
            *result = vimrec::EntryDisplayText(vimrec::FieldText(entryName, sizeof entryName),
                                               vimrec::EntryAddressText(address));
        else
            st = status::kMailSystemFailed;
    } else if (found != vimstatus::kNameNotFound) {
        st = status::kMailSystemFailed;
    }
    if (Call(vimord::kCloseBook, vim_.closeBook, handle) != vimstatus::kSuccess) st = status::kMailSystemFailed;
    return st;
}

// ---- composing ----------------------------------------------------------------------

std::string CVimDriver::AppendGateway(const std::string& address) const {
    return vimrec::AppendGateway(address, held_.GetGateway(), mfc::LoadString(vimstr::kAt));
}

PlugInStatus CVimDriver::SetRecipients(VimHandle message, std::string list, std::int32_t recipientClass) {
    (void)NormaliseRecipientList(list);
    list = text::Lower(list);
    const std::string at = mfc::LoadString(vimstr::kAt);
    while (!list.empty()) {
        std::string entry = NextRecipient(list);
        // Empty entries set no recipient.
        if (entry.empty()) continue;
        const std::size_t colon = entry.find(':');
        if (colon != std::string::npos) entry.erase(0, colon + 1);
        YieldToSyncManager();
        std::string found;
        (void)LookupAddressBook(entry, &found);
        const VimAddress record = vimrec::RecipientRecord(entry, found, held_.GetGateway(), at);
        const VimStatus st = Call(vimord::kSetRecipient, vim_.setRecipient, message, recipientClass, &record);
        // An undeliverable recipient is accepted and the loop goes on. Any other failure ends the
        // list with kRecipientFailed, and later entries are not set.
        if (st != vimstatus::kSuccess && st != vimstatus::kUndeliverable) return status::kRecipientFailed;
    }
    return status::kOk;
}

// The value is passed with its 2-byte size.
PlugInStatus CVimDriver::SetShortAttribute(VimHandle message, std::uint32_t attribute, std::uint16_t value) {
    return Call(vimord::kSetAttribute, vim_.setAttribute, message, attribute, static_cast<std::uint32_t>(sizeof value),
                static_cast<const void*>(&value)) == vimstatus::kSuccess
               ? status::kOk
               : status::kMailSystemFailed;
}

// The attributes, recipients and note text of a new message, in the order
// each of the two workers sets them.
PlugInStatus CVimDriver::FillMessage(VimHandle message, const CMsg& msg, bool send) {
    // A longer subject is cut to its first kSubjectSize bytes, and no terminator is counted.
    const std::uint32_t subjectSize =
        static_cast<std::uint32_t>(std::min<std::size_t>(msg.subject.size(), kSubjectSize));
    if (Call(vimord::kSetAttribute, vim_.setAttribute, message, vimattr::kSubject, subjectSize,
             static_cast<const void*>(msg.subject.c_str())) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    // The priority is taken from the host's word flags and converted with VimPriority.
    const int wordPriority = (msg.wordFlags & wordflags::kPriorityMask) >> wordflags::kPriorityShift;
    PlugInStatus st = status::kOk;
    // A send sets a receipt only when a delivery report or read receipt was asked for, then the
    // priority, then the new mark. A save sets the new mark, the draft mark and then the priority.
    // The first failure skips the rest.
    if (send) {
        if (msg.wordFlags & (wordflags::kDeliveryReport | wordflags::kReadReceipt))
            st = SetShortAttribute(message, vimattr::kReceipt, 1);
        if (st == status::kOk) st = SetShortAttribute(message, vimattr::kPriority, vimrec::VimPriority(wordPriority));
        if (st == status::kOk) st = SetShortAttribute(message, vimattr::kNewMark, 1);
    } else {
        st = SetShortAttribute(message, vimattr::kNewMark, 1);
        if (st == status::kOk) st = SetShortAttribute(message, vimattr::kDraft, 1);
        if (st == status::kOk) st = SetShortAttribute(message, vimattr::kPriority, vimrec::VimPriority(wordPriority));
    }
    if (st != status::kOk) return st;
    const struct {
        const std::string* list;
        std::int32_t cls;
    } recipients[] = {{&msg.to, vimval::kClassTo}, {&msg.cc, vimval::kClassCc}, {&msg.bcc, vimval::kClassBcc}};
    for (const auto& r : recipients) {
        st = SetRecipients(message, *r.list, r.cls);
        if (st != status::kOk) return st;
    }
    // The body becomes one unwrapped note part, and its length comes from size(), so no terminator
    // is written.
    const VimWriteBlock body{static_cast<std::uint32_t>(msg.body.size()), msg.body.c_str(), 0, 0};
    if (Call(vimord::kAddItem, vim_.addItem, message, vimval::kItemNotePart, vimval::kUnwrappedTextFormat, 0, 0,
             &body) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    return status::kOk;
}

PlugInStatus CVimDriver::Compose(const MailMsg& block, bool send) {
    const CMsg msg(block);
    // Composing before Initialize fails with kCannotCreate before any library call.
    if (!initialised_) return status::kCannotCreate;
    YieldAround yields;
    VimHandle message = 0;
    if (Call(vimord::kCreateMessage, vim_.createMessage, session_, vimval::kMailMessage, &message) !=
        vimstatus::kSuccess)
        return status::kCannotCreate;
    YieldToSyncManager();
    PlugInStatus st = FillMessage(message, msg, send);
    // A saved message that filled correctly reaches the close below with kOk. A failed send
    // becomes kCannotCreate.
    if (st == status::kOk && send) {
        if (Call(vimord::kSendMessage, vim_.sendMessage, message, 0, 0) == vimstatus::kSuccess) return status::kOk;
        st = status::kCannotCreate;
    }
    // A close failure replaces any earlier status.
    if (Call(vimord::kCloseMessage, vim_.closeMessage, message) != vimstatus::kSuccess) st = status::kMailSystemFailed;
    return st;
}

PlugInStatus CVimDriver::SendMsg(const MailMsg& message) { return Compose(message, true); }

PlugInStatus CVimDriver::SetMsg(const MailMsg& message) { return Compose(message, false); }

// ---- changing inbox messages ----------------------------------------------------------

PlugInStatus CVimDriver::DeleteMsg(const MailMsg& message) {
    VimRef ref{};
    // The ref is decoded from blob2 as GetAllMsgs stored it. A bad identifier or a missing inbox
    // fails before any call.
    if (!vimrec::RefOfIdentifier(message.blob2, message.blob2Length, &ref) || !inbox_) return status::kMailSystemFailed;
    YieldAround yields;
    // The message is moved to the folder named by the kTrash string, "Trash".
    const std::string trash = mfc::LoadString(vimstr::kTrash);
    return Call(vimord::kMoveMessage, vim_.moveMessage, inbox_, ref, trash.c_str()) == vimstatus::kSuccess
               ? status::kOk
               : status::kMailSystemFailed;
}

PlugInStatus CVimDriver::SetMsgReadStatus(const MailMsg& message, std::int32_t read) {
    // Only marking as read is supported; a read value of 0 returns kNotSupported before the ref is
    // checked.
    if (read == 0) return status::kNotSupported;
    VimRef ref{};
    if (!vimrec::RefOfIdentifier(message.blob2, message.blob2Length, &ref) || !inbox_) return status::kMailSystemFailed;
    YieldAround yields;
    return Call(vimord::kMarkRead, vim_.markRead, inbox_, ref) == vimstatus::kSuccess ? status::kOk
                                                                                      : status::kMailSystemFailed;
}

PlugInStatus CVimDriver::SetMsgPriority(const MailMsg& message, std::int32_t priority) {
    VimRef ref{};
    if (!vimrec::RefOfIdentifier(message.blob2, message.blob2Length, &ref) || !inbox_) return status::kMailSystemFailed;
    YieldAround yields;
    VimHandle handle = 0;
    if (Call(vimord::kOpenMessage, vim_.openMessage, inbox_, ref, 0, &handle) != vimstatus::kSuccess)
        return status::kMailSystemFailed;
    YieldToSyncManager();
    // The message is closed even when setting the priority fails, and a close failure replaces the
    // status.
    PlugInStatus st = SetShortAttribute(handle, vimattr::kPriority, vimrec::VimPriority(priority));
    if (Call(vimord::kCloseMessage, vim_.closeMessage, handle) != vimstatus::kSuccess) st = status::kMailSystemFailed;
    return st;
}

}  // namespace orvo::mail
