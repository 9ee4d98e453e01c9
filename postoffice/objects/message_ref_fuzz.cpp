// User files through the message-entry reader and the message reference
// list. A post office is made once: a directory database with its store
// bookkeeping and a "mlandata" holding three messages (numbers 1 to 3,
// stamps 1 to 3, each with a use count of 1). An input is a selector byte
// (bit 0: the user file's protection, none or keystream; bit 1: release the
// first reference on its own before the rest) and a user file as it lies on
// the disk, restamped under the directory's key so mutations reach its
// records. References come from the file's Inbox chain and from words at the
// end of the input (as entry addresses, and as ordinals of a shared container
// at the folder's address). Every Add must answer -1 with no use count
// changed, or 0 with at most one count raised by one; releasing the list must
// give every count back. Damage may end the session through its fatal path
// (caught here), never crash or hang. The directory and the store are put
// back as they were before each input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_ref_list.h"
#include "postoffice/objects/object_list_test_util.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/restamp_test_util.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 32 * 1024;
constexpr int kMessages = 3;
constexpr std::size_t kMaxRefs = 24;

struct Ended {
    std::int16_t status;
};
void ThrowOnEnd(std::int16_t status) { throw Ended{status}; }

// The directory's own key record, fixed so the seeds' user files open under it.
KeyRecord DirectoryKey() {
    KeyRecord r;
    r.mode = kCryptKeystream;
    r.keyLength = 64;
    for (std::size_t i = 0; i < r.key.size(); ++i) r.key[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return r;
}

struct PostOffice {
    orvo::testing::ScratchDir dir{"po-ref"};
    std::vector<std::uint8_t> directory, store;  // as made
    std::string File(const char* name) const { return dir.str() + "/" + name; }
};

const PostOffice& MakePostOffice() {
    static PostOffice* po = [] {
        auto* p = new PostOffice;
        testsupport::FakeDirectorySession session;
        {
            CNamedDbFile db(&session, &session.cache, 0, p->File("clandata").c_str());
            if (!db.Create()) std::abort();
            db.BeginUpdate();
            db.WriteLink(kHdrEndOfData, kNewFileEndOfData);
            db.WriteWord(kHdrFormatLevel, 6);
            db.WriteWord(kHdrBucketCount, 16);
            if (db.SetUpKey(DirectoryKey()) != 1) std::abort();
            db.IndexEntry2(kHdrMessageBitmap, 4, 1);
            db.IndexEntry2(kHdrMessageIndex, 4, 1);
            db.IndexEntry2(kHdrFreeExtentIndex, 8, 1);
            db.EndUpdate();
            CDiskFile blank(&session, p->File(kMessageStoreName).c_str());
            if (!blank.Create() || blank.Close() != 1) std::abort();
            CMessageStoreFile store(&session, p->File(kMessageStoreName).c_str(), &db.FileKeyRecord());
            if (!store.Open(kModeReadWrite | kShareDenyNone)) std::abort();
            session.db = &db;
            session.store = &store;
            session.readOnly = 0;
            for (int i = 0; i < kMessages; ++i)
                if (testsupport::StoreSmallMessage(session) == 0) std::abort();
            store.Close();
            if (db.Close() == 0) std::abort();
        }
        p->directory = orvo::testing::ReadAll(p->File("clandata"));
        p->store = orvo::testing::ReadAll(p->File(kMessageStoreName));
        return p;
    }();
    return *po;
}

// The three messages' use counts (-1: the head does not read).
std::vector<std::int16_t> Uses(testsupport::FakeDirectorySession& session) {
    session.store->Flush();
    std::vector<std::int16_t> uses;
    for (int n = 1; n <= kMessages; ++n) {
        CMessageRecord r(&session, n, static_cast<std::uint32_t>(n), -1);
        uses.push_back(r.RefCount());
    }
    return uses;
}

int Sum(const std::vector<std::int16_t>& v) {
    int s = 0;
    for (std::int16_t x : v) s += x;
    return s;
}

// The references to try: the Inbox chain's entries (each link checked before
// it is followed), then words from the end of the input.
std::vector<MessageRef> References(CNamedDbFile& user, const std::uint8_t* data, std::size_t size) {
    std::vector<MessageRef> refs;
    const std::uint32_t inbox = user.ReadLink(kHdrFirstFolder);
    const bool hasInbox = RecordFits(user, inbox, kContainerRecordSize);
    if (hasInbox) {
        std::uint32_t at = user.ReadLink(inbox + kContainerMessageRoot);
        while (at != 0 && refs.size() < kMaxRefs / 2 && RecordFits(user, at, kMessageEntrySize)) {
            refs.push_back({static_cast<std::int32_t>(at), static_cast<std::int32_t>(inbox), kKindMessages});
            at = user.ReadLink(at + kMsgEntryNext);
        }
    }
    for (std::size_t at = size >= 17 ? size - 16 : 1; at + 4 <= size && refs.size() < kMaxRefs; at += 4) {
        std::int32_t v = 0;
        std::memcpy(&v, data + at, 4);
        refs.push_back({v, static_cast<std::int32_t>(inbox), kKindMessages});
        refs.push_back({v & 0xFF, static_cast<std::int32_t>(inbox), kKindContainerMessages});
    }
    return refs;
}

void Run(const PostOffice& po, const std::uint8_t* data, std::size_t size) {
    testsupport::FakeDirectorySession session;
    session.readOnly = 0;
    CNamedDbFile db(&session, &session.cache, 0, po.File("clandata").c_str());
    if (!db.Open(kModeReadWrite | kShareDenyNone)) std::abort();
    CMessageStoreFile store(&session, po.File(kMessageStoreName).c_str(), &db.FileKeyRecord());
    if (!store.Open(kModeReadWrite | kShareDenyNone)) std::abort();
    CNamedDbFile user(&session, &session.cache, 1, po.File("usr00001").c_str(), &db.FileKeyRecord());
    session.db = &db;
    session.store = &store;
    try {
        if (user.Open(kModeRead | kShareDenyNone)) {
            session.user = &user;
            const std::vector<std::int16_t> before = Uses(session);
            if (before != std::vector<std::int16_t>(kMessages, 1)) std::abort();
            {
                CMessageRefList list(&session);
                testsupport::MessageSource source(&session);
                for (const MessageRef& ref : References(user, data, size)) {
                    const std::vector<std::int16_t> was = Uses(session);
                    source.On(ref);
                    const std::int16_t status = list.Add(&source, 0, nullptr);
                    const std::vector<std::int16_t> now = Uses(session);
                    if (status == -1 ? now != was : status != 0 || Sum(now) - Sum(was) > 1 || Sum(now) < Sum(was))
                        std::abort();
                    if (status == 0 && list.Match(kAttrRecord, &ref, 0) != ref.message) std::abort();
                }
                if ((data[0] & 2) && list.First() != 0 && list.Destroy() != 0) std::abort();
                if (list.Clear() != 0 || list.Count() != 0) std::abort();
            }
            if (Uses(session) != before) std::abort();  // every use given back
        }
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    session.user = nullptr;
    user.InvalidateCache();
    db.InvalidateCache();
    store.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        SetProcessEndHook(&ThrowOnEnd);
        SetPauseHook([](std::uint32_t) {});  // retries of a bad block do not wait
        return true;
    }();
    (void)once;
    if (size < 2 || size > kMaxInput) return 0;
    const PostOffice& po = MakePostOffice();
    if (!orvo::files::WriteWholeFile(po.File("clandata"), po.directory) ||
        !orvo::files::WriteWholeFile(po.File(kMessageStoreName), po.store) ||
        !orvo::files::WriteWholeFile(po.File("usr00001"), std::vector<std::uint8_t>(data + 1, data + size)))
        std::abort();
    static const KeyRecord key = DirectoryKey();
    testsupport::RestampDatabaseFile(po.File("usr00001"), data[0] & 1, key);
    Run(po, data, size);
    return 0;
}
