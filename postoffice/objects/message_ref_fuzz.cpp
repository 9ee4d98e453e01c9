// User files through the message-entry reader, the message reference list
// and the message list, and directories through the delivery list. A post
// office is made once: a directory database with its store bookkeeping and a
// "mlandata" holding three messages (numbers 1 to 3, stamps 1 to 3, each
// with a use count of 1). An input is a selector byte (bit 0: the file's
// protection, none or keystream; bit 1: release the first reference on its
// own before the rest; bit 2: the message list instead of the reference
// list; bit 3: a directory instead of a user file; bits 4-6: the delivery
// kinds tried) and a file as it lies on the disk, restamped so mutations
// reach its records: a user file under the directory's key, a directory
// under the built-in key.
//
// Reference list: references come from the file's Inbox chain and from words
// at the end of the input (as entry addresses, and as ordinals of a shared
// container at the folder's address). Every Add must answer -1 with no use
// count changed, or 0 with at most one count raised by one; releasing the
// list must give every count back.
// Shared sources (bit 4 with bit 2; bit 5 an administrator's login, bit 6
// moves): the posts of the directory's container "Board" (the three
// messages at ordinals 1 to 3) are copied or moved into each folder; a copy
// raises one use at most (none when refused), a move none, and a user's
// move is refused; the directory checks out afterwards.
// Message list: for each folder, a message list walks forward and back,
// steps back, jumps to the input's words, points its record at every
// message it lands on (LoadCurrent) and answers every attribute there; a
// copy into the folder's list raises the use counts by at most one and a
// removal never raises them.
// Delivery list: a directory list walks the entries and each one, and each
// position the input's words name, is added to a delivery list with a kind;
// the answer is 0 (the list then holds the destination), -1 or -14, and the
// list never grows by more than one.
// Damage may end the session through its fatal path (caught here), never
// crash or hang. The directory and the store are put back as they were
// before each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/message_ref_list.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 32 * 1024;
constexpr int kMessages = 3;
constexpr std::size_t kMaxRefs = 24;
constexpr int kFoldersRead = 4;
constexpr int kStepsRead = 32;
constexpr int kEntriesRead = 64;
constexpr const char* kBoard = "Board";

void Check(bool ok) {
    if (!ok) std::abort();
}

using testsupport::Ended;

// The directory's own key record, fixed so the seeds' user files open under it.
KeyRecord DirectoryKey() {
    KeyRecord r;
    r.mode = kCryptKeystream;
    r.keyLength = 64;
    for (std::size_t i = 0; i < r.key.size(); ++i) r.key[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return r;
}

struct PostOffice {
    orvo::testing::ScratchDir dir{"po-ref", orvo::testing::ShortTempBase()};
    std::vector<std::uint8_t> directory, store;  // as made
    std::string File(const char* name) const { return orvo::text::JoinPath(dir.str(), name); }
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
            // The post-office record (128 bytes), where the shared containers'
            // chain keeps its last link.
            db.AllocRecord(kHdrPostOfficeRecord, 128);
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
            // The post-office-wide container "Board" posting the three
            // messages at ordinals 1 to 3.
            session.loginType = kLoginAdmin;
            CSharedContainerList shared(&session);
            if (shared.Create(kBoard) != 0) std::abort();
            Filing f;
            f.mode = FilingMode::Shared;
            f.container = static_cast<std::uint32_t>(shared.FindName(kMatchPosition, kBoard));
            for (int n = 1; n <= kMessages; ++n) {
                f.number = n;
                f.stamp = static_cast<std::uint32_t>(n);
                if (FileMessageEntry(db, f) == 0) std::abort();
            }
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

// Words from the end of the input, as positions to jump to.
std::vector<std::int32_t> Words(const std::uint8_t* data, std::size_t size) {
    std::vector<std::int32_t> words;
    for (std::size_t at = size >= 17 ? size - 16 : 1; at + 4 <= size; at += 4) {
        std::int32_t v = 0;
        std::memcpy(&v, data + at, 4);
        words.push_back(v);
    }
    return words;
}

// The message the list stands on: its record pointed at it, every attribute.
void Visit(CMessageList& m) {
    m.LoadCurrent();
    char buffer[kAttributeBufferSize];
    static constexpr std::uint32_t kIds[] = {kMsgAttrRecord,
                                             kMsgAttrParentKind,
                                             kMsgAttrContentSummary,
                                             kMsgAttrAddresseeSummary,
                                             kMsgAttrFlags,
                                             kMsgAttrItemCount,
                                             kMsgAttrPartCount,
                                             kMsgAttrRefCount,
                                             kMsgAttrReceiptFlag,
                                             kMsgAttrLogFlag,
                                             kMsgAttrDate,
                                             kMsgAttrTime,
                                             kMsgAttrStamp,
                                             kMsgAttrNumber,
                                             kMsgAttrTotal,
                                             kMsgAttrContainer,
                                             kFieldIdSubject,
                                             kFieldIdSender,
                                             0x10000003,
                                             0x8000,
                                             0x20000002};
    for (std::uint32_t id : kIds) (void)m.GetAttribute(id, buffer);
    (void)m.EntryRef();
    (void)m.MayModify();
}

// Posts of "Board" copied (or moved) into the file's folders, the posts
// named by ordinals 1 to 3 and the input's words: a copy raises one use at
// most, and none when refused; a move keeps the uses; a user (not the
// poster) is refused every move. The directory is written inside its
// records only: it checks out afterwards.
void SharedSources(testsupport::FakeDirectorySession& session, const std::uint8_t* data, std::size_t size) {
    const bool move = data[0] & 0x40;
    session.loginType = (data[0] & 0x20) ? kLoginAdmin : kLoginUser;
    CSharedContainerList shared(&session);
    const std::int32_t board = shared.FindName(kMatchPosition, kBoard);
    Check(board != 0);
    shared.SetPosition(board);
    std::vector<std::int32_t> ordinals = {1, 2, 3};
    for (const std::int32_t w : Words(data, size)) ordinals.push_back(w & 0xFF);
    CFolderList folders(&session);
    int n = 0;
    for (std::int32_t f = folders.First(); f != 0 && n < kFoldersRead; f = folders.Next(), ++n) {
        CMessageList target(&folders);
        for (const std::int32_t ordinal : ordinals) {
            CContainerMessageList posts(&shared);
            if (posts.Match(kAttrPosition, &ordinal, kMatchPosition) == 0) continue;
            const int was = Sum(Uses(session));
            const std::int16_t status = target.Add(&posts, move ? kMsgAddMove : kMsgAddCopy, nullptr);
            const int now = Sum(Uses(session));
            Check(status == 0 || status == -1 || status == kNotReadable || status == kNotPermitted ||
                  status == kNoContainer);
            if (move) Check(now == was && (session.loginType == kLoginAdmin || status != 0));
            if (!move) Check(status == 0 ? now == was + 1 : now == was);
        }
    }
    session.loginType = kLoginUser;
}

void MessageList(testsupport::FakeDirectorySession& session, const std::uint8_t* data, std::size_t size) {
    const std::vector<std::int32_t> words = Words(data, size);
    CFolderList folders(&session);
    int n = 0;
    for (std::int32_t f = folders.First(); f != 0 && n < kFoldersRead; f = folders.Next(), ++n) {
        CMessageList m(&folders);
        int steps = 0;
        for (std::int32_t at = m.First(); at != 0 && steps < kStepsRead; at = m.Next(), ++steps) Visit(m);
        steps = 0;
        for (std::int32_t at = m.Last(); at != 0 && steps < kStepsRead; at = m.Prev(), ++steps) Visit(m);
        if (m.StepBack() != 0) Visit(m);
        (void)m.Count();
        for (std::int32_t w : words)
            if (m.SetPosition(w) != 0) Visit(m);
        if (m.First() == 0) continue;
        {
            // A copy into the same folder: at most one use more.
            const int was = Sum(Uses(session));
            CMessageList target(&folders);
            const std::int16_t status = target.Add(&m, kMsgAddCopy, nullptr);
            const int now = Sum(Uses(session));
            Check(now >= was && now - was <= 1 && (status == 0 || now == was));
        }
        // A removal never adds a use.
        const int was = Sum(Uses(session));
        (void)m.Destroy();
        Check(Sum(Uses(session)) <= was);
        if (m.First() != 0) Visit(m);
    }
}

// The delivery kinds bits 4-6 of the selector start from.
constexpr std::uint32_t kKinds[] = {
    kDeliverTo, 0x10, 0x800, 0x1000, 0x40000, 0x2000, kDeliverOwnContainer, kDeliverSharedContainer};

void DeliveryList(const std::string& path, const std::uint8_t* data, std::size_t size) {
    testsupport::FakeDirectorySession session;
    session.readOnly = 0;
    CNamedDbFile db(&session, &session.cache, 0, path.c_str());
    try {
        if (!db.Open(kModeRead | kShareDenyNone)) return;
        session.db = &db;
        CDirectoryList list(&session);
        CMessageHeader header(&session);
        std::size_t k = (data[0] >> 4) & 7;
        auto add = [&] {
            const std::int32_t before = header.Count();
            const std::uint32_t kind = kKinds[k++ % std::size(kKinds)];
            const std::uint32_t destination = header.DestinationOf(&list);
            const std::int16_t status = header.Add(&list, static_cast<std::int32_t>(kind), nullptr);
            const std::int32_t after = header.Count();
            Check(status == 0 || status == -1 || status == kNotFound);
            Check(after == before || (status == 0 && after == before + 1));
            if (status == 0) Check(destination != 0 && header.Find(destination) != nullptr);
        };
        int n = 0;
        for (std::int32_t at = list.First(); at != 0 && n < kEntriesRead; at = list.Next(), ++n) add();
        for (std::int32_t w : Words(data, size))
            if (list.SetPosition(w) != 0) add();
        for (std::int32_t at = header.First(); at != 0; at = header.Next()) {
            std::uint32_t v = 0;
            Check(header.GetAttribute(kHeaderAttrKind, &v) != nullptr && header.GetAttribute(kHeaderAttrUser, &v));
        }
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    session.db = nullptr;
    db.InvalidateCache();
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
        const bool messageList = data[0] & 4;
        if (user.Open((messageList ? kModeReadWrite : kModeRead) | kShareDenyNone)) {
            session.user = &user;
            const std::vector<std::int16_t> before = Uses(session);
            if (before != std::vector<std::int16_t>(kMessages, 1)) std::abort();
            if (messageList && (data[0] & 0x10)) {
                SharedSources(session, data, size);
            } else if (messageList) {
                MessageList(session, data, size);
            } else {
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
            if (!messageList && Uses(session) != before) std::abort();  // every use given back
        }
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    session.user = nullptr;
    user.InvalidateCache();
    db.InvalidateCache();
    store.Close();
    // Nothing the user file held may have written the directory outside
    // its records.
    if (data[0] & 4) {
        const CheckReport r = CheckDatabaseFile(po.File("clandata"));
        if (r.verdict == CheckVerdict::Damaged) std::fprintf(stderr, "%s", FormatCheckReport(r).c_str());
        Check(r.verdict != CheckVerdict::Damaged);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every input writes the post office's three files again.
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "message_ref_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testsupport::PrepareEngineForFuzzing();
    if (size < 2 || size > kMaxInput) return 0;
    const PostOffice& po = MakePostOffice();
    if (data[0] & 8) {
        const std::string path = po.File("dirfuzz");
        (void)testsupport::WriteRestampedDirectory(path, data, size);
        DeliveryList(path, data, size);
        return 0;
    }
    if (!orvo::files::WriteWholeFile(po.File("clandata"), po.directory) ||
        !orvo::files::WriteWholeFile(po.File(kMessageStoreName), po.store) ||
        !orvo::files::WriteWholeFile(po.File("usr00001"), std::vector<std::uint8_t>(data + 1, data + size)))
        std::abort();
    static const KeyRecord key = DirectoryKey();
    testsupport::RestampDatabaseFile(po.File("usr00001"), data[0] & 1, key);
    Run(po, data, size);
    return 0;
}
