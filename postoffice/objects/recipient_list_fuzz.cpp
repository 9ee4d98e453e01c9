// Arbitrary fields in a message being composed, on a post office made once
// with users, an alias, a post office with a remote user and a shared list:
// the input is a run of fields (a code byte, a length byte, that many data
// bytes, cut at 127), appended as they come. Every recipient selector's list
// is walked with its attributes, finds its own texts and an over-long one,
// reads the routes' known hop, copies every addressee into a new message
// and removes addressees; the message's addressee summary and its sender
// and recipient copies run too. Only statuses come back: no crash, no read
// past the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"

namespace orvo::postoffice {
namespace {

constexpr std::int32_t kPositions = 16;
constexpr std::size_t kMaxInput = 8192;

// The post office and Sam Cole's session on it, made once.
CSession* Sender() {
    static const orvo::testing::ScratchDir dir("po-recipients", orvo::testing::ShortTempBase());
    static std::unique_ptr<CSession> sender = [] {
        const std::string path = dir.str();
        auto admin = std::make_unique<CSession>(path, "Fuzz", 0);
        if (admin->CreatePostOffice("Eastside", "secret", 0) != 0) std::abort();
        admin.reset();
        admin = std::make_unique<CSession>(path, "Fuzz", 0);
        if (admin->Login("Eastside", "secret") != 0) std::abort();
        {
            CDirectoryList list(admin.get());
            struct Entry {
                const char *name, *address;
                char letter;
            };
            for (const Entry& e :
                 {Entry{"Cole, Sam", "", 'L'}, Entry{"Reed, Alma", "", 'L'}, Entry{"Chief", "Reed, Alma", 'A'},
                  Entry{"Westside", "", 'P'}, Entry{"Ives, Nora", "Westside", 'R'}})
                (void)MeDirCreate(&list, e.name, static_cast<std::uint16_t>(e.letter), "", e.address,
                                  e.letter == 'L' ? "pw" : "");
            CSharedListContainerList lists(admin.get());
            (void)lists.Create("Team");
            CMemberList members(&lists);
            for (const char* n : {"Reed, Alma", "Ives, Nora", "Cole, Sam"})
                if (list.Match(kDirAttrName, n, kMatchExactName) != 0) (void)members.Add(&list, 0, nullptr);
        }
        admin->Logout();
        auto s = std::make_unique<CSession>(path, "Fuzz", 0);
        if (s->Login("Sam Cole", "pw") != 0) std::abort();
        CContainerList containers(s.get());
        (void)containers.Create("Projects");
        return s;
    }();
    return sender.get();
}

void Fill(CMessageList& m, const std::uint8_t* data, std::size_t size) {
    CMessageRecordParser* r = m.HeldRecord();
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::uint8_t code = data[at];
        std::uint8_t length = std::min<std::uint8_t>(data[at + 1], 127);
        at += 2;
        length = static_cast<std::uint8_t>(std::min<std::size_t>(length, size - at));
        if (code != 0 && code != 6 && code != 7 && code != 19) {
            const std::uint16_t end = r->Length();
            if (!r->InsertField(end, SelectorOfCode(code), length)) return;
            if (std::uint8_t* f = r->WritableField(end)) std::memcpy(f + 2, data + at, length);
        }
        at += length;
    }
}

void Walk(CSession* session, CMessageList& m, std::uint32_t selector) {
    CRecipientList r(&m, selector);
    const std::int32_t n = std::min(r.Count(), kPositions);
    CMessageList copy(session);
    CRecipientList to(&copy, kSelComposingRecipients);
    for (std::int32_t p = 0; p <= n + 1; ++p) {
        r.SetPosition(p);
        char text[kFullAddressSize] = {};
        const std::uint32_t ids[] = {kContentAttrText,       kContentAttrLength,   kContentAttrSelector, kRcptAttrRoute,
                                     kRcptAttrDirectoryName, kRcptAttrFullAddress, kRcptAttrLastRoute,   kAttrPosition};
        for (std::uint32_t id : ids) (void)r.GetAttribute(id, text);
        (void)r.GetAttribute(kRcptAttrFullAddress, nullptr);
        char value[kAttributeBufferSize] = {};
        if (r.GetAttribute(kContentAttrText, value)) (void)r.Match(kContentAttrText, value, 0);
        r.SetPosition(p);
        CAddressList route(&r);
        std::uint32_t entry = 0;
        (void)r.KnownHop(route, "Eastside", &entry);
        (void)to.Add(&r, 0, nullptr);
    }
    const std::string longValue(200, 'a');
    (void)r.Match(kContentAttrText, longValue.c_str(), 0);
    (void)r.Match(kContentAttrText, "Reed, Alma", 0);
    // Removal from the copy (its groups are well formed) and from the input.
    for (int i = 0; i < 3 && to.Current() != 0; ++i) (void)to.Destroy();
    for (int i = 0; i < 3 && r.Current() != 0; ++i) {
        r.Last();
        (void)r.Destroy();
    }
}

}  // namespace
}  // namespace orvo::postoffice

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::postoffice;
    if (size > kMaxInput) return 0;
    CSession* session = Sender();
    CMessageList m(session);
    Fill(m, data, size);
    char summary[kAttributeBufferSize];
    (void)m.GetAttribute(kMsgAttrAddresseeSummary, summary);
    const std::uint32_t selectors[] = {kSelComposingRecipients, kSelStoredRecipients, kSelSenderGroup, kSelCode16,
                                       0x73F18};
    for (std::uint32_t selector : selectors) Walk(session, m, selector);
    CMessageList forward(session);
    (void)forward.Add(&m, kMsgAddSender, nullptr);
    (void)forward.Add(&m, kMsgAddRecipients, nullptr);
    (void)forward.GetAttribute(kMsgAttrAddresseeSummary, summary);
    return 0;
}
