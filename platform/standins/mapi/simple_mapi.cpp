// The simple messaging calls of the mapi32 stand-in over the simulated mail
// system: sessions per profile, the Inbox walked by message id, reads that
// hand out one buffer (attachments as files in the private temporary
// folder), saving, sending, deleting and resolving names.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/mapi/simple_mapi.h"
#include "platform/standins/mapi/simple_store.h"

namespace orvo::smapi {
namespace {

// A session: its profile, and the Inbox ids its last walk from the start
// found (a walk goes on from a seed through this list, as a listing per
// step would cost a folder listing per message).
struct Session {
    std::string profile;
    std::vector<std::string> walk;
};
std::mutex g_sessionsLock;
std::map<LHANDLE, Session> g_sessions;
LHANDLE g_nextSession = 0x5100;

// The profile of a session; false for one that is not open.
bool SessionProfile(LHANDLE session, std::string* profile) {
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    auto it = g_sessions.find(session);
    if (it == g_sessions.end()) return false;
    *profile = it->second.profile;
    return true;
}

// The ids of the session's walk: listed afresh when it starts (no seed) or
// when the seed is not in the last listing.
bool WalkIds(LHANDLE session, const std::string& profile, const std::string& seed, std::vector<std::string>* ids) {
    {
        std::lock_guard<std::mutex> lock(g_sessionsLock);
        auto it = g_sessions.find(session);
        if (it != g_sessions.end() && !seed.empty() &&
            std::find(it->second.walk.begin(), it->second.walk.end(), seed) != it->second.walk.end()) {
            *ids = it->second.walk;
            return true;
        }
    }
    if (!store::InboxIds(profile, ids)) return false;
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    auto it = g_sessions.find(session);
    if (it != g_sessions.end()) it->second.walk = *ids;
    return true;
}

std::string Text(const char* p) { return p ? std::string(p) : std::string(); }

// "type:address" without its type.
std::string BareAddress(const std::string& address) {
    const std::size_t colon = address.find(':');
    return colon == std::string::npos ? address : address.substr(colon + 1);
}

// An Internet address: "local@domain.tld", "@" neither first nor last, a "."
// in the domain that is not its last character.
bool LooksInternet(const std::string& text) {
    const std::string a = BareAddress(text);
    const std::size_t at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find_first_of(" <>()\",;") != std::string::npos)
        return false;
    const std::size_t dot = a.rfind('.');
    return dot != std::string::npos && dot > at + 1 && dot + 1 < a.size();
}

// The texts a name may be known by: the text, and the address inside
// "Name <addr>" or before "addr (Name)".
std::vector<std::string> NameForms(const std::string& name) {
    std::vector<std::string> forms = {name};
    const std::size_t lt = name.find('<'), gt = name.find('>', lt == std::string::npos ? 0 : lt);
    if (lt != std::string::npos && gt != std::string::npos) forms.push_back(name.substr(lt + 1, gt - lt - 1));
    const std::size_t paren = name.find('(');
    if (paren != std::string::npos && paren > 0) {
        std::string before = name.substr(0, paren);
        while (!before.empty() && before.back() == ' ') before.pop_back();
        forms.push_back(before);
    }
    return forms;
}

// One look-up result: the entries matching the first form that matches any.
std::vector<store::Entry> LookupName(const std::string& name) {
    for (const std::string& form : NameForms(name)) {
        if (form.empty()) continue;
        std::vector<store::Entry> found = store::Lookup(BareAddress(form));
        if (!found.empty()) return found;
    }
    return {};
}

// Copies texts and bytes into memory freed with the buffer `owner`.
class Chain {
public:
    explicit Chain(void* owner) : owner_(owner) {}
    char* Copy(const std::string& s) {
        auto* p = static_cast<char*>(store::AllocateMore(s.size() + 1, owner_));
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
        return p;
    }
    void* Bytes(const std::vector<std::uint8_t>& b) {
        if (b.empty()) return nullptr;
        void* p = store::AllocateMore(b.size(), owner_);
        std::memcpy(p, b.data(), b.size());
        return p;
    }
    template <typename T>
    T* Array(std::size_t n) {
        if (n == 0) return nullptr;
        auto* p = static_cast<T*>(store::AllocateMore(sizeof(T) * n, owner_));
        std::memset(static_cast<void*>(p), 0, sizeof(T) * n);
        return p;
    }

private:
    void* owner_;
};

void FillRecip(Chain& c, MapiRecipDesc* d, const store::Recipient& r) {
    d->ulRecipClass = r.recipClass;
    d->lpszName = r.name.empty() ? nullptr : c.Copy(r.name);
    d->lpszAddress = r.address.empty() ? nullptr : c.Copy(r.address);
    d->ulEIDSize = static_cast<ULONG>(r.entryId.size());
    d->lpEntryID = c.Bytes(r.entryId);
}

// "YYYY/MM/DD HH:MM" of a UTC moment in local time.
std::string DateText(std::int64_t utc) {
    const clock::LocalTime t = clock::ToLocal(utc);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return buf;
}

// A file name that stays one name inside the temporary folder.
std::string SafeFileName(const std::string& name) {
    std::string s;
    for (char ch : name) s += (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) ? '_' : ch;
    if (s.empty() || s == "." || s == "..") s = "attachment";
    return s.substr(0, 120);
}

// Writes an attachment as a new file of the private temporary folder; "" on
// failure.
std::string WriteTempFile(const store::Attachment& a) {
    static std::atomic<unsigned> serial{0};
    std::string folder;
    try {
        folder = root::PrivateTemp();
    } catch (const std::exception&) {
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = text::JoinPath(
            folder, "smapi-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + "-" + SafeFileName(a.name));
        files::File f = files::File::Open(path, files::kWrite, files::kShareNone, files::Disposition::CreateNew);
        if (!f) {
            if (files::GetLastError() == 80) continue;  // taken: another serial
            return {};
        }
        if (!a.data.empty() && !files::WriteFully(f, a.data.data(), a.data.size())) {
            (void)f.Close();
            (void)files::DeleteFile(path);
            return {};
        }
        if (!f.Close()) return {};
        return path;
    }
    return {};
}

// The message a caller passes, as a store record.
store::Message FromDescriptor(const MapiMessage& m) {
    store::Message s;
    s.subject = Text(m.lpszSubject);
    s.body = Text(m.lpszNoteText);
    s.read = !(m.flFlags & MAPI_UNREAD);
    s.receiptRequested = (m.flFlags & MAPI_RECEIPT_REQUESTED) != 0;
    if (m.lpOriginator) {
        s.sender.name = Text(m.lpOriginator->lpszName);
        s.sender.address = Text(m.lpOriginator->lpszAddress);
        s.sender.recipClass = MAPI_ORIG;
    }
    for (ULONG i = 0; m.lpRecips && i < m.nRecipCount; ++i) {
        const MapiRecipDesc& r = m.lpRecips[i];
        store::Recipient x;
        x.name = Text(r.lpszName);
        x.address = Text(r.lpszAddress);
        x.recipClass = r.ulRecipClass;
        if (r.lpEntryID && r.ulEIDSize)
            x.entryId.assign(static_cast<const std::uint8_t*>(r.lpEntryID),
                             static_cast<const std::uint8_t*>(r.lpEntryID) + r.ulEIDSize);
        s.recipients.push_back(std::move(x));
    }
    return s;
}

// Logs a call of a session and finds its first error: a fault set for this
// use of the call, then a session that is not open.
struct Call {
    Call(const char* name, const std::string& args, LHANDLE session) : error(store::Enter(name, args)) {
        if (!error && !SessionProfile(session, &profile)) error = MAPI_E_INVALID_SESSION;
    }
    // A call that takes session 0 as a logon to the default profile for
    // itself alone (none: the logon fails).
    struct Implicit {};
    Call(const char* name, const std::string& args, LHANDLE session, Implicit) : error(store::Enter(name, args)) {
        if (error) return;
        if (session != 0) {
            if (!SessionProfile(session, &profile)) error = MAPI_E_INVALID_SESSION;
        } else {
            profile = store::DefaultProfile();
            if (profile.empty()) error = MAPI_E_LOGON_FAILURE;
        }
    }
    ULONG error;
    std::string profile;
};

std::string Trimmed(const std::string& t) {
    const std::size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return t.substr(a, t.find_last_not_of(" \t") - a + 1);
}

// The recipients written in one line of the compose window, split at ";"
// or ",".
std::vector<store::Recipient> RecipientsOf(const std::string& line, ULONG recipClass) {
    std::vector<store::Recipient> out;
    std::string cur;
    auto flush = [&] {
        const std::string name = Trimmed(cur);
        cur.clear();
        if (name.empty()) return;
        store::Recipient r;
        r.name = name;
        r.recipClass = recipClass;
        out.push_back(std::move(r));
    };
    for (char c : line) {
        if (c == ';' || c == ',')
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

std::string RecipientLine(const std::vector<store::Recipient>& rs, ULONG recipClass) {
    std::string line;
    for (const store::Recipient& r : rs) {
        if (r.recipClass != recipClass) continue;
        if (!line.empty()) line += "; ";
        line += r.name.empty() ? BareAddress(r.address) : r.name;
    }
    return line;
}

// The mail client's compose window over `s` (attachment names listed):
// true when the person sends, with `s` then holding what the window holds.
bool ComposeMessage(store::Message& s, const std::vector<std::string>& attachmentNames) {
    ui::Form dialog("TNewMessage");
    dialog.caption = "New Message";
    dialog.borderStyle = ui::BorderStyle::Sizeable;
    dialog.position = ui::Position::ScreenCenter;
    ui::Label toLabel{&dialog, "ToLabel", "To:"};
    ui::Edit to{&dialog, "To", RecipientLine(s.recipients, MAPI_TO)};
    ui::Label ccLabel{&dialog, "CcLabel", "Cc:"};
    ui::Edit cc{&dialog, "Cc", RecipientLine(s.recipients, MAPI_CC)};
    ui::Label subjectLabel{&dialog, "SubjectLabel", "Subject:"};
    ui::Edit subject{&dialog, "Subject", s.subject};
    ui::Memo body{&dialog, "Text", s.body};
    ui::Label attachmentsLabel{&dialog, "AttachmentsLabel", "Attachments:"};
    ui::ListBox attachments{&dialog, "Attachments"};
    attachments.items = attachmentNames;
    ui::Button send{&dialog, "SendButton", "Send", ui::Result::Ok};
    ui::Button cancel{&dialog, "CancelButton", "Cancel", ui::Result::Cancel};
    send.isDefault = true;
    cancel.isCancel = true;
    if (dialog.showModal() != ui::Result::Ok) return false;
    // Blind copies have no line of their own: they stay as they were.
    std::vector<store::Recipient> recipients = RecipientsOf(to.text(), MAPI_TO);
    for (store::Recipient& r : RecipientsOf(cc.text(), MAPI_CC)) recipients.push_back(std::move(r));
    for (const store::Recipient& r : s.recipients)
        if (r.recipClass == MAPI_BCC) recipients.push_back(r);
    s.recipients = std::move(recipients);
    s.subject = subject.text();
    s.body = body.text();
    return true;
}

}  // namespace
}  // namespace orvo::smapi

using namespace orvo::smapi;
namespace store = orvo::smapi::store;

extern "C" ULONG MAPILogon(ULONG_PTR, LPSTR lpszProfileName, LPSTR, FLAGS flFlags, ULONG, LPLHANDLE lplhSession) {
    if (const ULONG fault =
            store::Enter("MAPILogon", "profile=" + Text(lpszProfileName) + " flags=" + std::to_string(flFlags)))
        return fault;
    if (!lplhSession) return MAPI_E_FAILURE;
    std::string profile;
    // An empty name takes the default profile; a name no profile has fails.
    if (Text(lpszProfileName).empty()) {
        profile = store::DefaultProfile();
        if (profile.empty()) return MAPI_E_LOGON_FAILURE;
    } else if (!store::FindProfile(lpszProfileName, &profile)) {
        return MAPI_E_LOGON_FAILURE;
    }
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    const LHANDLE h = ++g_nextSession;
    g_sessions[h] = Session{profile, {}};
    *lplhSession = h;
    return SUCCESS_SUCCESS;
}

extern "C" ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR, FLAGS, ULONG) {
    if (const ULONG fault = store::Enter("MAPILogoff", "session=" + std::to_string(lhSession))) return fault;
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    if (g_sessions.erase(lhSession) == 0) return MAPI_E_INVALID_SESSION;
    return SUCCESS_SUCCESS;
}

extern "C" ULONG MAPIFindNext(LHANDLE lhSession, ULONG_PTR, LPSTR lpszMessageType, LPSTR lpszSeedMessageID,
                              FLAGS flFlags, ULONG, LPSTR lpszMessageID) {
    Call call("MAPIFindNext", "seed=" + Text(lpszSeedMessageID) + " flags=" + std::to_string(flFlags), lhSession);
    if (call.error) return call.error;
    const std::string& profile = call.profile;
    if (!lpszMessageID) return MAPI_E_FAILURE;
    // Every message here is an interpersonal one: other types find none.
    const std::string type = Text(lpszMessageType);
    if (!type.empty() && type != "IPM" && type.rfind("IPM.", 0) != 0) return MAPI_E_NO_MESSAGES;
    std::vector<std::string> ids;
    const std::string seed = Text(lpszSeedMessageID);
    if (!WalkIds(lhSession, profile, seed, &ids)) return MAPI_E_FAILURE;
    std::size_t at = 0;
    if (!seed.empty()) {
        auto it = std::find(ids.begin(), ids.end(), seed);
        if (it == ids.end()) return MAPI_E_INVALID_MESSAGE;
        at = static_cast<std::size_t>(it - ids.begin()) + 1;
    }
    for (; at < ids.size(); ++at) {
        if (flFlags & MAPI_UNREAD_ONLY) {
            store::Message m;
            if (!store::ReadMessage(profile, ids[at], &m) || m.read) continue;
        }
        // Ids fit the short buffer (64) unless long ids were asked for (512).
        const std::size_t room = (flFlags & MAPI_LONG_MSGID) ? 512 : 64;
        if (ids[at].size() + 1 > room) return MAPI_E_FAILURE;
        std::memcpy(lpszMessageID, ids[at].c_str(), ids[at].size() + 1);
        return SUCCESS_SUCCESS;
    }
    return MAPI_E_NO_MESSAGES;
}

extern "C" ULONG MAPIReadMail(LHANDLE lhSession, ULONG_PTR, LPSTR lpszMessageID, FLAGS flFlags, ULONG,
                              lpMapiMessage* lppMessage) {
    Call call("MAPIReadMail", "id=" + Text(lpszMessageID) + " flags=" + std::to_string(flFlags), lhSession);
    if (call.error) return call.error;
    const std::string& profile = call.profile;
    if (!lppMessage) return MAPI_E_FAILURE;
    *lppMessage = nullptr;
    store::Message s;
    if (!lpszMessageID || !store::ReadMessage(profile, lpszMessageID, &s)) return MAPI_E_INVALID_MESSAGE;
    const bool envelope = (flFlags & MAPI_ENVELOPE_ONLY) != 0;
    const bool files = !envelope && !(flFlags & MAPI_SUPPRESS_ATTACH);

    MapiMessage* m = nullptr;
    std::vector<std::string> made;  // temporary files of this read
    // Nothing half-made is handed out: its files and its buffer go.
    auto undo = [&] {
        for (const std::string& path : made) (void)orvo::files::DeleteFile(path);
        if (m) store::Free(m);
    };
    try {
        m = static_cast<MapiMessage*>(store::Allocate(sizeof(MapiMessage)));
        *m = MapiMessage{};
        Chain c(m);
        m->lpszSubject = c.Copy(s.subject);
        if (!envelope) m->lpszNoteText = c.Copy(s.body);
        if (s.received) m->lpszDateReceived = c.Copy(DateText(s.received));
        m->flFlags = (s.read ? 0 : MAPI_UNREAD) | (s.receiptRequested ? MAPI_RECEIPT_REQUESTED : 0);
        if (!s.sender.name.empty() || !s.sender.address.empty()) {
            m->lpOriginator = c.Array<MapiRecipDesc>(1);
            FillRecip(c, m->lpOriginator, s.sender);
            m->lpOriginator->ulRecipClass = MAPI_ORIG;
        }
        m->nRecipCount = static_cast<ULONG>(s.recipients.size());
        m->lpRecips = c.Array<MapiRecipDesc>(s.recipients.size());
        for (std::size_t i = 0; i < s.recipients.size(); ++i) FillRecip(c, &m->lpRecips[i], s.recipients[i]);
        if (files && !s.files.empty()) {
            m->nFileCount = static_cast<ULONG>(s.files.size());
            m->lpFiles = c.Array<MapiFileDesc>(s.files.size());
            for (std::size_t i = 0; i < s.files.size(); ++i) {
                // A file the mail program keeps is reported where it lies.
                std::string path = s.files[i].path;
                if (path.empty()) {
                    path = WriteTempFile(s.files[i]);
                    if (path.empty()) {
                        undo();
                        return MAPI_E_ATTACHMENT_WRITE_FAILURE;
                    }
                    made.push_back(path);
                }
                MapiFileDesc& f = m->lpFiles[i];
                f.nPosition = ~0u;
                f.lpszPathName = c.Copy(path);
                f.lpszFileName = c.Copy(s.files[i].name);
            }
        }
    } catch (const std::bad_alloc&) {
        undo();
        return MAPI_E_INSUFFICIENT_MEMORY;
    }
    // A read that does not peek marks the message read.
    if (!(flFlags & MAPI_PEEK) && !s.read) (void)store::MarkRead(profile, lpszMessageID);
    *lppMessage = m;
    return SUCCESS_SUCCESS;
}

extern "C" ULONG MAPISaveMail(LHANDLE lhSession, ULONG_PTR, lpMapiMessage lpMessage, FLAGS flFlags, ULONG,
                              LPSTR lpszMessageID) {
    Call call("MAPISaveMail", "id=" + Text(lpszMessageID) + " flags=" + std::to_string(flFlags), lhSession);
    if (call.error) return call.error;
    const std::string& profile = call.profile;
    if (!lpMessage || !lpszMessageID) return MAPI_E_FAILURE;
    // Saving over a message is not offered: only new messages.
    if (*lpszMessageID) return MAPI_E_NOT_SUPPORTED;
    store::Message s = FromDescriptor(*lpMessage);
    s.received = orvo::clock::UtcNow();
    std::string id;
    if (!store::SaveInInbox(profile, s, &id)) return MAPI_E_FAILURE;
    if (id.size() + 1 > 512) return MAPI_E_FAILURE;
    std::memcpy(lpszMessageID, id.c_str(), id.size() + 1);
    return SUCCESS_SUCCESS;
}

extern "C" ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR, lpMapiMessage lpMessage, FLAGS flFlags, ULONG) {
    Call call("MAPISendMail", "session=" + std::to_string(lhSession) + " flags=" + std::to_string(flFlags), lhSession,
              Call::Implicit{});
    if (call.error) return call.error;
    const std::string& profile = call.profile;
    if (!lpMessage) return MAPI_E_FAILURE;
    store::Message s = FromDescriptor(*lpMessage);
    if (flFlags & MAPI_DIALOG) {
        std::vector<std::string> names;
        for (ULONG i = 0; lpMessage->lpFiles && i < lpMessage->nFileCount; ++i) {
            const MapiFileDesc& f = lpMessage->lpFiles[i];
            const std::string path = Text(f.lpszPathName);
            names.push_back(f.lpszFileName && *f.lpszFileName ? f.lpszFileName
                                                              : path.substr(path.find_last_of('/') + 1));
        }
        if (!ComposeMessage(s, names)) return MAPI_USER_ABORT;
    }
    if (s.recipients.empty()) return MAPI_E_INVALID_RECIPS;
    for (store::Recipient& r : s.recipients) {
        if (r.recipClass < MAPI_TO || r.recipClass > MAPI_BCC) return MAPI_E_BAD_RECIPTYPE;
        if (!r.address.empty()) {
            r.address = BareAddress(r.address);
        } else {
            // Resolve what can be resolved; an Internet address no one here
            // owns goes out; other unknown names are refused.
            const std::vector<store::Entry> found = LookupName(r.name);
            if (found.size() > 1) return MAPI_E_AMBIGUOUS_RECIPIENT;
            if (found.size() == 1) {
                r.address = found[0].address;
                if (r.name.empty() || r.name == r.address) r.name = found[0].name;
            } else if (LooksInternet(r.name)) {
                r.address = BareAddress(r.name);
            } else {
                return MAPI_E_UNKNOWN_RECIPIENT;
            }
        }
        if (r.address.empty()) return MAPI_E_UNKNOWN_RECIPIENT;
    }
    for (ULONG i = 0; lpMessage->lpFiles && i < lpMessage->nFileCount; ++i) {
        const MapiFileDesc& f = lpMessage->lpFiles[i];
        store::Attachment a;
        const std::string path = Text(f.lpszPathName);
        if (path.empty() || !orvo::files::ReadWholeFile(path, &a.data)) return MAPI_E_ATTACHMENT_NOT_FOUND;
        a.name = f.lpszFileName && *f.lpszFileName ? f.lpszFileName : path.substr(path.find_last_of('/') + 1);
        s.files.push_back(std::move(a));
    }
    s.read = true;
    s.received = orvo::clock::UtcNow();
    if (!store::Deliver(profile, s)) return MAPI_E_FAILURE;
    return SUCCESS_SUCCESS;
}

extern "C" ULONG MAPIDeleteMail(LHANDLE lhSession, ULONG_PTR, LPSTR lpszMessageID, FLAGS, ULONG) {
    Call call("MAPIDeleteMail", "id=" + Text(lpszMessageID), lhSession);
    if (call.error) return call.error;
    const std::string& profile = call.profile;
    if (!lpszMessageID || !store::MoveToDeleted(profile, lpszMessageID)) return MAPI_E_INVALID_MESSAGE;
    return SUCCESS_SUCCESS;
}

extern "C" ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR, LPSTR lpszName, FLAGS flFlags, ULONG,
                                 lpMapiRecipDesc* lppRecip) {
    Call call("MAPIResolveName", "name=" + Text(lpszName) + " flags=" + std::to_string(flFlags), lhSession);
    if (call.error) return call.error;
    if (!lppRecip || !lpszName) return MAPI_E_FAILURE;
    *lppRecip = nullptr;
    const std::vector<store::Entry> found = LookupName(lpszName);
    if (found.empty()) return MAPI_E_UNKNOWN_RECIPIENT;
    if (found.size() > 1) return MAPI_E_AMBIGUOUS_RECIPIENT;
    MapiRecipDesc* d = nullptr;
    try {
        d = static_cast<MapiRecipDesc*>(store::Allocate(sizeof(MapiRecipDesc)));
        *d = MapiRecipDesc{};
        Chain c(d);
        store::Recipient r;
        r.name = found[0].name;
        r.address = found[0].address.empty() ? std::string() : "SMTP:" + found[0].address;
        r.entryId = found[0].entryId;
        r.recipClass = MAPI_TO;
        FillRecip(c, d, r);
    } catch (const std::bad_alloc&) {
        if (d) store::Free(d);
        return MAPI_E_INSUFFICIENT_MEMORY;
    }
    *lppRecip = d;
    return SUCCESS_SUCCESS;
}
