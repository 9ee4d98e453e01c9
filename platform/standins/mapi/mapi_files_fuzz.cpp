// Any bytes as the simulated mail system's files, read by the library's
// store and its simple messaging calls. First byte: 0 the profile list, 1
// the address book, 2 a message file in the default profile's Inbox, 3 no
// file: the rest as the texts a mail program passes (a name to resolve, a
// message id to read, a seed to walk on from). A damaged file is refused
// with its reason (store::Damaged) by the store and with an error by the
// calls, which never throw; every buffer a call hands out is freed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/simple_mapi.h"
#include "platform/standins/mapi/store.h"

using namespace orvo;
namespace ms = orvo::mapi::store;
using namespace orvo::smapi;

namespace {

struct MailSystem {
    testing::ScopedRoot root;
    ms::Profile work = ms::AddProfile("Work", true, "Work", "work@example.org");
    ms::MessageKey first = [] {
        ms::AddContact("Bea One", "SMTP", "bea1@example.net");
        ms::Message m;
        ms::SetBytes(m.props, orvo::mapi::PR_SUBJECT, "Hello");
        ms::SetBytes(m.props, orvo::mapi::PR_BODY, "body");
        return ms::DeliverTo(*ms::FindProfile("Work"), m);
    }();
    std::string profiles = text::JoinPath(ms::DataFolder(), "profiles");
    std::string addrbook = text::JoinPath(ms::DataFolder(), "addrbook");
    std::string message =
        text::JoinPath(ms::FolderPath(first.store, first.folder), std::to_string(first.number) + ".msg");
    std::vector<std::pair<std::string, std::string>> kept = Keep({profiles, addrbook, message});

    static std::vector<std::pair<std::string, std::string>> Keep(const std::vector<std::string>& files) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& f : files) {
            std::string bytes;
            if (!files::ReadWholeFile(f, &bytes)) std::abort();
            out.emplace_back(f, bytes);
        }
        return out;
    }
    void Restore() {
        for (const auto& [f, bytes] : kept)
            if (!files::WriteWholeFile(f, bytes)) std::abort();
    }
};

MailSystem& System() {
    static MailSystem s;
    return s;
}

// A session on the default profile, or 0 when the profile list does not
// give one.
LHANDLE Logon() {
    LHANDLE session = 0;
    char none[] = "";
    return MAPILogon(0, none, nullptr, MAPI_NEW_SESSION, 0, &session) == SUCCESS_SUCCESS ? session : 0;
}

// Every message of the Inbox read through the calls.
void ReadInbox(LHANDLE session) {
    char id[512] = "";
    std::string seed;
    for (int n = 0; n < 8; ++n) {
        if (MAPIFindNext(session, 0, nullptr, seed.empty() ? nullptr : seed.data(), MAPI_LONG_MSGID, 0, id) !=
            SUCCESS_SUCCESS)
            break;
        seed = id;
        lpMapiMessage m = nullptr;
        if (MAPIReadMail(session, 0, id, MAPI_PEEK, 0, &m) != SUCCESS_SUCCESS) continue;
        // The attachments' files are the mail program's to delete.
        for (ULONG f = 0; f < m->nFileCount; ++f)
            if (m->lpFiles[f].lpszPathName) (void)files::DeleteFile(m->lpFiles[f].lpszPathName);
        MAPIFreeBuffer(m);
    }
}

void Texts(LHANDLE session, std::string text) {
    lpMapiRecipDesc r = nullptr;
    if (MAPIResolveName(session, 0, text.data(), 0, 0, &r) == SUCCESS_SUCCESS) MAPIFreeBuffer(r);
    lpMapiMessage m = nullptr;
    if (MAPIReadMail(session, 0, text.data(), MAPI_PEEK | MAPI_SUPPRESS_ATTACH, 0, &m) == SUCCESS_SUCCESS)
        MAPIFreeBuffer(m);
    char id[512] = "";
    (void)MAPIFindNext(session, 0, nullptr, text.data(), MAPI_LONG_MSGID, 0, id);
}

}  // namespace

// Each change replaces a file: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "mapi_files_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MailSystem& s = System();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int which = data[0] % 4;
    if (which < 3 && !files::WriteWholeFile(which == 0 ? s.profiles : which == 1 ? s.addrbook : s.message, bytes))
        std::abort();
    try {
        switch (which) {
            case 0:
                for (const ms::Profile& p : ms::Profiles()) (void)ms::FindProfile(p.name);
                (void)ms::DefaultProfile();
                break;
            case 1:
                for (const ms::Contact& c : ms::AddressBook()) (void)ms::FindContact(c.number);
                break;
            case 2: (void)ms::ReadFolder(s.first.store, s.first.folder); break;
        }
    } catch (const ms::Damaged&) {
    }
    if (const LHANDLE session = Logon()) {
        if (which == 3)
            Texts(session, bytes.substr(0, bytes.find('\0')));
        else
            ReadInbox(session);
        Texts(session, "Bea");
        if (MAPILogoff(session, 0, 0, 0) != SUCCESS_SUCCESS) std::abort();
    }
    if (orvo::mapi::LiveBuffersForTesting() != 0) std::abort();  // a buffer handed out and never freed
    s.Restore();
    return 0;
}
