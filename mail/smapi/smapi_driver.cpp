// Smapihand's driver: the session and message workers over the simple
// messaging calls of "mapi32.dll".
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "mail/framework/mail_text.h"
#include "mail/smapi/smapi_app.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::mail {

using namespace orvo::smapi;

namespace {

// "%d" of the start of a piece: white space, a sign, digits (saturating);
// 0 when no digit follows.
int ReadNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        any = true;
        // The value stops growing at INT_MAX + 1, so a long run of digits cannot overflow:
        // "-99999999999" gives INT_MIN, "99999999999" gives INT_MAX, and "  42x" gives 42.
        v = std::min<long long>(v * 10 + (s[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (!any) return 0;
    if (negative) return static_cast<int>(-v);
    return static_cast<int>(std::min<long long>(v, INT_MAX));
}

// Copies a text into a new[] NUL-terminated buffer (null for none).
char* NewText(std::string_view s) {
    // The buffer is new[]; FreeRecipients frees these with delete[].
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

std::string TextOf(const char* p) { return p ? std::string(p) : std::string(); }

// A store identifier of a block as a NUL-terminated text; false when the
// block did not come from the store or has none.
bool StoredId(const MailMsg& m, std::string* id) {
    // The block needs the from-store flag and a non-empty second blob, which is what GetAllMsgs
    // writes for each message it reads.
    if (!(m.flags & msgflags::kFromStore) || !m.blob2 || m.blob2Length == 0) return false;
    const char* p = reinterpret_cast<const char*>(m.blob2);
    // The identifier is a text: up to its NUL, never past the blob.
    id->assign(p, strnlen(p, m.blob2Length));
    return true;
}

// Keeps the synchronisation manager responsive around a mail-system call.
void Yield() { (void)SyncYieldCycles(100); }

}  // namespace

bool IsReadTemporaryFile(const std::string& path) {
    if (path.empty()) return false;
    std::string temp;
    // If the private temporary folder cannot be resolved, no path counts as one of its files.
    try {
        temp = files::FullPath(root::PrivateTemp());
    } catch (const std::exception&) {
        return false;
    }
    const std::string full = files::FullPath(path);
    // The path must lie strictly below the folder: longer than it, starting with it and followed
    // by a "/".
    if (full.size() <= temp.size() + 1 || full.compare(0, temp.size(), temp) != 0 || full[temp.size()] != '/')
        return false;
    // Checks each prefix from the first part below the folder down to the whole path: for folder
    // "/t" and path "/t/a/b" it checks "/t/a", then "/t/a/b", since substr with npos takes the
    // whole path, and then stops.
    for (std::size_t at = full.find('/', temp.size() + 1);; at = full.find('/', at + 1)) {
        if (files::IsSymbolicLink(full.substr(0, at))) return false;
        if (at == std::string::npos) break;
    }
    return files::IsRegularFile(full);
}

std::int32_t ParseMapiDate(std::string_view text) {
    if (text.empty()) return 0;
    int field[5] = {0, 0, 0, 0, 0};
    std::string_view rest = text;
    // Each number ends at the next separator; with none left, the remainder is read into every
    // field still to go. So "x/6" gives year 0, clamped to 1970, and 6 as month, day, hour and
    // minute. A separator at the very end stops the loop, leaving the later fields at 0.
    for (int i = 0; i < 5; ++i) {
        const std::size_t sep = rest.find_first_of("/: ");
        if (sep == std::string_view::npos) {
            field[i] = ReadNumber(rest);  // the text stays as it is
            continue;
        }
        field[i] = ReadNumber(rest.substr(0, sep));
        rest.remove_prefix(sep + 1);
        if (rest.empty()) break;
    }
    clock::LocalTime t;
    t.year = std::clamp(field[0], 1970, 2038);
    t.month = std::clamp(field[1], 1, 12);
    t.day = std::clamp(field[2], 1, 31);
    t.hour = std::clamp(field[3], 0, 23);
    t.minute = std::clamp(field[4], 0, 59);
    t.second = 0;
    // The local time is converted first and then clamped into the 32-bit range.
    const std::int64_t v = clock::FromLocal(t);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string FormatRecipient(std::string_view address, std::string_view name) {
    std::string a(address), n(name);
    // Only a lone field is split into address and display name; when both are given they are used
    // as they stand.
    if (a.empty() && !n.empty()) {
        a = GetAddressPart(name);
        n = GetDisplayNamePart(name);
    } else if (n.empty() && !a.empty()) {
        n = GetDisplayNamePart(address);
        a = GetAddressPart(address);
    }
    if (!a.empty() && !n.empty()) return a == n ? n : a + " (" + n + ")";
    return n.empty() ? a : n;
}

CSmapiHostApp::~CSmapiHostApp() = default;

PlugInStatus CSmapiHostApp::Initialize() {
    // The library name comes from the string table; an empty entry fails before anything is
    // loaded.
    const std::string library = mfc::LoadString(smapistr::kLibrary);
    if (library.empty()) return status::kCannotCreate;
    if (module_ != loader::kNoModule) (void)Uninitialize();  // a second start binds afresh
    const loader::Module m = loader::LoadLibrary(library);
    if (m == loader::kNoModule) return status::kCannotLoadMapi;
    SimpleMapiCalls c;
    c.logon = loader::GetProc<LPMAPILOGON>(m, "MAPILogon");
    c.logoff = loader::GetProc<LPMAPILOGOFF>(m, "MAPILogoff");
    c.sendMail = loader::GetProc<LPMAPISENDMAIL>(m, "MAPISendMail");
    c.findNext = loader::GetProc<LPMAPIFINDNEXT>(m, "MAPIFindNext");
    c.readMail = loader::GetProc<LPMAPIREADMAIL>(m, "MAPIReadMail");
    c.saveMail = loader::GetProc<LPMAPISAVEMAIL>(m, "MAPISaveMail");
    c.deleteMail = loader::GetProc<LPMAPIDELETEMAIL>(m, "MAPIDeleteMail");
    c.freeBuffer = loader::GetProc<LPMAPIFREEBUFFER>(m, "MAPIFreeBuffer");
    c.resolveName = loader::GetProc<LPMAPIRESOLVENAME>(m, "MAPIResolveName");
    // All nine entry points must bind; if any one is missing, the library is unloaded and no state
    // changes.
    if (!c.logon || !c.logoff || !c.sendMail || !c.findNext || !c.readMail || !c.saveMail || !c.deleteMail ||
        !c.freeBuffer || !c.resolveName) {
        // Nothing is kept of a library that cannot serve.
        (void)loader::FreeLibrary(m);
        return status::kEntryPointMissing;
    }
    module_ = m;
    calls_ = c;
    // The session is cleared, so a logon is needed before any message call.
    initialised = true;
    session_ = 0;
    Yield();
    return status::kOk;
}

PlugInStatus CSmapiHostApp::Uninitialize() {
    PlugInStatus result = status::kOk;
    if (module_ != loader::kNoModule) {
        // A failed unload still clears the module and the bindings; only the status tells of it.
        if (!loader::FreeLibrary(module_)) result = status::kCannotCreate;
        module_ = loader::kNoModule;
    }
    if (initialised) {
        calls_ = {};
        initialised = false;
        session_ = 0;
    }
    return result;
}

PlugInStatus CSmapiHostApp::Logon(std::int32_t openStore, std::uint32_t userId) {
    // Without a bound library no call is made.
    if (!initialised) return status::kLogonFailed;
    Yield();
    CSmapiSettings s;
    (void)s.Load(userId, "");
    // Settings are read for the user with the load result ignored, so a failed load logs on with
    // what a fresh settings object holds.
    std::string account = s.GetUserAccount(), password = s.GetPassword();
    // A nonzero `openStore` adds MAPI_FORCE_DOWNLOAD to the new session.
    const FLAGS flags = openStore ? (MAPI_NEW_SESSION | MAPI_FORCE_DOWNLOAD) : MAPI_NEW_SESSION;
    LHANDLE session = 0;
    const ULONG r = calls_.logon(0, account.data(), password.data(), flags, 0, &session);
    Yield();
    // `session_` changes only on success; a failed logon keeps the earlier handle.
    if (r != SUCCESS_SUCCESS) return status::kLogonFailed;
    session_ = session;
    return status::kOk;
}

PlugInStatus CSmapiHostApp::Logoff() {
    if (!initialised) return status::kCannotCreate;
    Yield();
    const ULONG r = calls_.logoff(session_, 0, 0, 0);
    Yield();
    // The session is cleared even when the logoff call fails.
    session_ = 0;
    return r != SUCCESS_SUCCESS ? status::kCannotCreate : status::kOk;
}

void CSmapiHostApp::ReleaseRead(MapiMessage* message) {
    if (!message) return;
    // A null file list is skipped even when the file count is nonzero.
    for (ULONG i = 0; message->lpFiles && i < message->nFileCount; ++i) {
        const char* path = message->lpFiles[i].lpszPathName;
        // Only files the read made; whatever else a mail program names stays.
        if (path && IsReadTemporaryFile(path)) (void)files::DeleteFile(files::FullPath(path));
    }
    (void)calls_.freeBuffer(message);
}

PlugInStatus CSmapiHostApp::GetAllMsgs(MailMsg*** messages, std::int32_t* count) {
    *count = 0;
    // The count is zeroed before the state check, so it reads 0 on every failure.
    if (!initialised) return status::kMailSystemFailed;
    std::vector<CMsg> list;
    char id[kMessageIdSize] = {};
    char seed[kMessageIdSize] = {};
    Yield();
    // An empty seed starts the enumeration at the first message; each later call is seeded with
    // the id just read.
    ULONG r = calls_.findNext(session_, 0, nullptr, seed, MAPI_LONG_MSGID, 0, id);
    Yield();
    while (r == SUCCESS_SUCCESS) {
        // Forces a terminating NUL in case the library fills the whole buffer.
        id[kMessageIdSize - 1] = '\0';
        MapiMessage* read = nullptr;
        Yield();
        const ULONG rr = calls_.readMail(session_, 0, id, MAPI_PEEK, 0, &read);
        Yield();
        // One unreadable message fails the whole call: nothing is handed out, and the messages
        // already collected are dropped.
        if (rr != SUCCESS_SUCCESS || !read) {
            if (read) ReleaseRead(read);
            return status::kMessageUnreadable;  // what was made goes with `list`
        }
        // Frees this message's buffer and attachment files when the iteration ends, after its
        // fields have been copied.
        struct Release {
            CSmapiHostApp* app;
            MapiMessage* m;
            ~Release() { app->ReleaseRead(m); }
        } release{this, read};

        CMsg& m = list.emplace_back();
        // The id is stored with its NUL as the second blob, the form StoredId reads back for
        // delete and mark-read.
        m.blob2.SetData(id, static_cast<std::uint32_t>(std::strlen(id) + 1));
        if (!(read->flFlags & MAPI_UNREAD)) m.flags |= msgflags::kRead;
        if (read->lpszDateReceived && *read->lpszDateReceived)
            m.sent = m.received = ParseMapiDate(read->lpszDateReceived);
        m.subject = TextOf(read->lpszSubject);
        m.body = ReflowBody(LineEndsAsCrLf(TextOf(read->lpszNoteText)));
        m.size = static_cast<std::uint32_t>(m.body.size());
        if (read->lpOriginator)
            m.from = FormatRecipient(TextOf(read->lpOriginator->lpszAddress), TextOf(read->lpOriginator->lpszName));
        for (ULONG i = 0; read->lpRecips && i < read->nRecipCount; ++i) {
            const MapiRecipDesc& rd = read->lpRecips[i];
            // CC and BCC go to their own lists; every other recipient class goes to `to`,
            // comma-separated.
            std::string& target = rd.ulRecipClass == MAPI_CC ? m.cc : rd.ulRecipClass == MAPI_BCC ? m.bcc : m.to;
            if (!target.empty()) target += ',';
            target += FormatRecipient(TextOf(rd.lpszAddress), TextOf(rd.lpszName));
        }
        // Any attachment replaces the attachment bits with kHasFiles.
        if (read->nFileCount > 0)
            m.wordFlags =
                static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kAttachmentMask) | wordflags::kHasFiles);
        m.flags |= msgflags::kFromStore;
        m.wordFlags = static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kDetailMask) | wordflags::kDetailFull);

        char previous[kMessageIdSize];
        // The id is copied because findNext writes the next id into `id` while it reads the seed.
        std::memcpy(previous, id, sizeof previous);
        Yield();
        r = calls_.findNext(session_, 0, nullptr, previous, MAPI_LONG_MSGID, 0, id);
        Yield();
    }
    // With no messages, the call succeeds and leaves `*messages` unchanged.
    if (list.empty()) return status::kOk;
    MailMsg** array = NewMailMsgArray(static_cast<int>(list.size()));
    if (!array) return status::kOutOfMemory;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A block that cannot be made would lose a message unseen: nothing
        // is handed out then.
        if (list[i].Flatten(&array[i]) != status::kOk) {
            (void)FreeMailMsg(array, static_cast<int>(i));
            // The i blocks already flattened are freed first.
            return status::kOutOfMemory;
        }
    }
    *messages = array;
    *count = static_cast<std::int32_t>(list.size());
    return status::kOk;
}

void CSmapiHostApp::FreeRecipients(MapiRecipDesc* array, std::size_t count) {
    for (std::size_t i = 0; array && i < count; ++i) {
        delete[] array[i].lpszName;
        delete[] array[i].lpszAddress;
        delete[] static_cast<std::uint8_t*>(array[i].lpEntryID);
        // Each entry is reset after freeing, so a second FreeRecipients over the same array frees
        // nothing twice.
        array[i] = MapiRecipDesc{};
    }
}

PlugInStatus CSmapiHostApp::ResolveRecipients(MapiRecipDesc* array, std::size_t* next, std::size_t end,
                                              std::string list, ULONG recipClass) {
    PlugInStatus result = status::kOk;
    NormaliseRecipientList(list);
    list = text::Lower(list);
    while (!list.empty() && *next < end) {
        std::string entry = NextRecipient(list);
        // An empty entry takes no slot.
        if (entry.empty()) continue;
        // Everything up to the first colon is dropped, so "type:name" is resolved as "name".
        if (const std::size_t colon = entry.find(':'); colon != std::string::npos) entry.erase(0, colon + 1);
        MapiRecipDesc& e = array[*next];
        e = MapiRecipDesc{};
        MapiRecipDesc* found = nullptr;
        Yield();
        const ULONG r = calls_.resolveName(session_, 0, entry.data(), 0, 0, &found);
        Yield();
        if (r == SUCCESS_SUCCESS && found) {
            // The resolved texts and entry id are copied into new[] buffers, so the library's
            // buffer can be freed at once.
            if (found->lpszAddress) e.lpszAddress = NewText(found->lpszAddress);
            if (found->lpszName) e.lpszName = NewText(found->lpszName);
            if (found->lpEntryID && found->ulEIDSize > 0) {
                auto* eid = new std::uint8_t[found->ulEIDSize];
                std::memcpy(eid, found->lpEntryID, found->ulEIDSize);
                e.lpEntryID = eid;
                e.ulEIDSize = found->ulEIDSize;
            }
            // A failed free gives kCannotCreate but keeps the filled descriptor.
            if (calls_.freeBuffer(found) != SUCCESS_SUCCESS) result = status::kCannotCreate;
        } else {
            if (found) (void)calls_.freeBuffer(found);
            // An unresolved entry still takes a slot, with its text as the name. Each failure sets
            // the result, so the last one decides the status and a later success does not clear
            // it.
            e.lpszName = NewText(entry);
            result = status::kMailSystemFailed;
        }
        e.ulRecipClass = recipClass;
        // Slots are filled in order; entries left in the list once `end` is reached are dropped.
        ++*next;
    }
    return result;
}

PlugInStatus CSmapiHostApp::Store(const MailMsg& block, bool send) {
    if (!initialised) return status::kMailSystemFailed;
    const CMsg msg(block);
    MapiMessage m{};
    // Subject and body are copied into locals because the message takes non-const text pointers;
    // they live until the call returns.
    std::string subject = msg.subject, body = msg.body;
    m.lpszSubject = subject.data();
    m.lpszNoteText = body.data();
    // A receipt is requested only when sending, and only when a delivery report or read receipt is
    // flagged.
    if (send && (msg.wordFlags & (wordflags::kDeliveryReport | wordflags::kReadReceipt)))
        m.flFlags |= MAPI_RECEIPT_REQUESTED;

    std::string to = msg.to, cc = msg.cc, bcc = msg.bcc;
    // The three normalised counts size the array, so resolving can never write past it.
    const std::size_t total = static_cast<std::size_t>(NormaliseRecipientList(to)) +
                              static_cast<std::size_t>(NormaliseRecipientList(cc)) +
                              static_cast<std::size_t>(NormaliseRecipientList(bcc));
    std::vector<MapiRecipDesc> recips(total);
    MapiRecipDesc originator{};
    std::size_t next = 0, originatorCount = 0;
    // Frees every filled recipient and the originator on each return path.
    struct Free {
        std::vector<MapiRecipDesc>& r;
        MapiRecipDesc& o;
        ~Free() {
            FreeRecipients(r.data(), r.size());
            FreeRecipients(&o, 1);
        }
    } freeAll{recips, originator};
    // Whatever resolving gives, the message goes on: names it could not
    // resolve travel as names.
    (void)ResolveRecipients(recips.data(), &next, total, to, MAPI_TO);
    (void)ResolveRecipients(recips.data(), &next, total, cc, MAPI_CC);
    (void)ResolveRecipients(recips.data(), &next, total, bcc, MAPI_BCC);
    m.nRecipCount = static_cast<ULONG>(next);
    // No recipients passes a null list.
    m.lpRecips = next ? recips.data() : nullptr;

    Yield();
    if (send) {
        const ULONG r = calls_.sendMail(session_, 0, &m, 0, 0);
        Yield();
        // A failed send gives kMessageNotFound, whose text says the message could not be sent.
        return r != SUCCESS_SUCCESS ? status::kMessageNotFound : status::kOk;
    }
    (void)ResolveRecipients(&originator, &originatorCount, 1, msg.from, MAPI_ORIG);
    m.lpOriginator = originatorCount ? &originator : nullptr;
    char id[kMessageIdSize] = {};  // empty: a new message
    const ULONG r = calls_.saveMail(session_, 0, &m, 0, 0, id);
    Yield();
    return r != SUCCESS_SUCCESS ? status::kMailSystemFailed : status::kOk;
}

PlugInStatus CSmapiHostApp::SendMsg(const MailMsg& message) { return Store(message, true); }
PlugInStatus CSmapiHostApp::SetMsg(const MailMsg& message) { return Store(message, false); }

PlugInStatus CSmapiHostApp::DeleteMsg(const MailMsg& message) {
    std::string id;
    // Deleting needs a store id from an earlier read and a bound library.
    if (!StoredId(message, &id) || !initialised) return status::kMailSystemFailed;
    Yield();
    const ULONG r = calls_.deleteMail(session_, 0, id.data(), 0, 0);
    Yield();
    return r != SUCCESS_SUCCESS ? status::kMailSystemFailed : status::kOk;
}

PlugInStatus CSmapiHostApp::SetMsgReadStatus(const MailMsg& message, std::int32_t read) {
    // Simple MAPI cannot mark a message unread.
    if (read == 0) return status::kNotSupported;
    std::string id;
    if (!StoredId(message, &id) || !initialised) return status::kMailSystemFailed;
    // Without MAPI_PEEK, reading the envelope marks the message read; the buffer is released
    // straight away.
    MapiMessage* m = nullptr;
    Yield();
    const ULONG r = calls_.readMail(session_, 0, id.data(), MAPI_ENVELOPE_ONLY, 0, &m);
    Yield();
    ReleaseRead(m);
    return r != SUCCESS_SUCCESS ? status::kMailSystemFailed : status::kOk;
}

// Priority is accepted and ignored, always with success.
PlugInStatus CSmapiHostApp::SetMsgPriority(const MailMsg&, std::int32_t) { return status::kOk; }

}  // namespace orvo::mail
