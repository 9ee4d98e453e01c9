// The message exports: sending, saving a draft, storing to the Outbox,
// copying into another session's post office, and a message's recipients
// by field mask. Each forwards to the message object (message_list.h,
// remote_copy.h, recipient_list.h); a handle that is not a message gets -1
// (MeOpenRecips 0).
#include <cstdint>

#include "postoffice/api/export_frame.h"
#include "postoffice/api/session.h"
#include "postoffice/include/status.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/remote_copy.h"

using namespace orvo::postoffice;
using exports::Handle;
using exports::HandOut;
using exports::Locked;

namespace {

// The kinds MeSend sends: bit 2 (messages, receipts, message files) or bit
// 13 (a post-office-wide container's messages).
constexpr std::uint32_t kSendableKinds = kKindMessages | kKindContainerMessages;

}  // namespace

extern "C" {

int16_t MeSend(MeHandle message) {
    return Locked<int16_t>(kGeneral, [&]() -> int16_t {
        auto* m = Handle<CMessageList>(message);
        return m && (m->Kind() & kSendableKinds) ? m->Send() : kGeneral;
    });
}

int16_t MeSaveDraft(MeHandle message, MeHandle destination) {
    return Locked<int16_t>(kGeneral, [&]() -> int16_t {
        auto* to = Handle<CObjectList>(destination);
        // Null means the "Drafts" container; a made-up handle means nothing.
        if (destination && !to) return kGeneral;
        return orvo::postoffice::MeSaveDraft(Handle<CObjectList>(message), to);
    });
}

int16_t MeStoreToOutbox(MeHandle message) {
    return Locked<int16_t>(
        kGeneral, [&]() -> int16_t { return orvo::postoffice::MeStoreToOutbox(Handle<CObjectList>(message)); });
}

int16_t MeRemoteCopy(MeHandle message, MeHandle targetSession, uint32_t flags) {
    return Locked<int16_t>(kGeneral, [&]() -> int16_t {
        auto* m = Handle<CMessageList>(message);
        // A target that is not a session is no logged-in session: RemoteCopy
        // answers that.
        return m ? RemoteCopy(*m, Handle<CSession>(targetSession), flags) : kGeneral;
    });
}

MeHandle MeOpenRecips(MeHandle message, uint32_t fieldMask) {
    return Locked<MeHandle>(nullptr, [&]() -> MeHandle {
        auto* m = Handle<CMessageList>(message);
        return m ? HandOut(new CRecipientList(m, fieldMask), message) : nullptr;
    });
}

}  // extern "C"
