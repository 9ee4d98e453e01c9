// Fuzzed stored records through the copy store and remote copy. Two post
// offices are made once: Eastside, where Nora has sent Alma one message
// with a file item, and Westside, where Ivo receives the copies. Each input
// rewrites that stored message in place: its 32-byte head from the input's
// bytes 1..32 (byte 0 bit 0 keeps the real stamp, bit 1 a count of 1, so
// mutations get past the head check), the record's next bytes from the rest
// of the input; with bit 3 the input's bytes flip bits of the record as it
// was sent instead of replacing them. Then the message's identity is taken, a copy store reads
// its contents (never more than the head's content length, nothing past
// the record's total), and it is remote-copied to Ivo (byte 0 bit 2: with
// the duplicate check). A copy answers 0 with a whole record in Westside
// (the source's bytes but for count and stamp), or a negative status with
// nothing left there: Westside checks out consistent after every input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/filing_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/remote_copy.h"
#include "postoffice/storage/directory_entry_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 4096;

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Offices {
    std::string east, west;
    std::uint32_t almaEntry = 0;
    // Alma's message as it was stored: its place, stamp and plain bytes.
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    std::int32_t offset = 0;
    std::vector<std::uint8_t> original;
    std::uint8_t head[kRecordHeadSize] = {};  // untransposed
};

std::uint32_t Seed(CSession& creator, const char* last, const char* first) {
    CNamedDbFile& db = *creator.DirectoryDb();
    db.BeginUpdate();
    const std::uint32_t entry = testsupport::AddEntry(db, testsupport::StoredName(last, first));
    const auto number = static_cast<std::int32_t>(db.ReadLink(entry + kEntryNumber));
    db.EndUpdate();
    Check(CDirectory(&creator).CreateUserFile(number) == 0);
    return entry;
}

void PolicyOff(CSession& creator) {
    CNamedDbFile& db = *creator.DirectoryDb();
    db.BeginUpdate();
    std::uint32_t address = 0;
    std::uint32_t at = FindSetting(&db, 2, &address);
    if (at == 0) at = SettingForWrite(&db, 2, 18, 0);
    db.WriteWord(at + 4, static_cast<std::uint16_t>(-1));
    db.EndUpdate();
}

std::unique_ptr<CSession> Login(const std::string& folder, const char* name) {
    auto s = std::make_unique<CSession>(folder, "Fuzz", 0);
    const std::int16_t status = s->Login(name, "");
    Check(status == 0 || status == -8);
    return s;
}

// Reads or writes the record's plain bytes (the crypt layer's, still
// transposed unit by unit) at its place in the session's store.
bool RecordBytes(CSession& s, std::int32_t offset, std::vector<std::uint8_t>* bytes, bool write,
                 const std::uint8_t* head = nullptr) {
    CMessageStoreFile store(&s, s.MessageStore()->Name(), &s.DirectoryDatabase()->FileKeyRecord());
    if (!store.Open(write ? kModeReadWrite | kShareDenyNone : kModeRead | kShareDenyNone)) return false;
    store.Seek(offset, 0);
    bool ok = true;
    if (write) {
        // Without a head of its own the bytes go back as they were read.
        std::vector<std::uint8_t> h(bytes->begin(), bytes->begin() + kRecordHeadSize);
        if (head) {
            h.assign(head, head + kRecordHeadSize);
            ok = store.TransposeBlock(kRecordHeadSize, h.data()) == kRecordHeadSize;
        } else {
            ok = store.Write(kRecordHeadSize, h.data()) == kRecordHeadSize;
        }
        std::vector<std::uint8_t> rest(bytes->begin() + kRecordHeadSize, bytes->end());
        ok = ok && store.Write(static_cast<std::uint16_t>(rest.size()), rest.data()) == rest.size();
        ok = ok && store.FlushPadded() != 0;
    } else {
        ok = store.Read(static_cast<std::uint16_t>(bytes->size()), bytes->data()) == bytes->size();
    }
    (void)store.Close();
    return ok;
}

Offices& Made() {
    static const orvo::testing::ScratchDir dir("po-remote-copy", orvo::testing::ShortTempBase());
    static Offices offices = [] {
        Offices o;
        o.east = dir.str() + "/east";
        o.west = dir.str() + "/west";
        Check(orvo::files::CreateDirectory(o.east) && orvo::files::CreateDirectory(o.west));
        {
            CSession creator(o.west, "Fuzz", 0);
            Check(creator.CreatePostOffice("Westside", "secret", 20) == 0);
            (void)Seed(creator, "Berg", "Ivo");
            PolicyOff(creator);
        }
        {
            CSession creator(o.east, "Fuzz", 0);
            Check(creator.CreatePostOffice("Eastside", "secret", 20) == 0);
            o.almaEntry = Seed(creator, "Reed", "Alma");
            (void)Seed(creator, "Ives", "Nora");
            PolicyOff(creator);
        }
        auto nora = Login(o.east, "Nora Ives");
        CMessageList m(nora.get());
        Check(m.SetAttribute(kFieldIdSubject, "Fuzz") == 0);
        {
            CItemList items(&m);
            CRefString name("a.txt");
            Check(items.Add(nullptr, 0, &name) == 0);
            CItemStore store(&items);
            Check(store.Add(nullptr, 0, nullptr) == 0);
            std::vector<std::uint8_t> content(1500);
            for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 13);
            Check(store.WriteContent(static_cast<std::uint16_t>(content.size()), content.data(), false) ==
                  content.size());
        }
        Check(m.Header()->AddDestination(o.almaEntry, kDeliverTo) == 0);
        Check(m.Send() == 0);
        o.number = m.LastStored().number;
        o.stamp = m.LastStored().stamp;
        CMessageRecord r(nora.get(), o.number, o.stamp, -1);
        Check(r.Seek(-1) != 0);
        o.offset = r.Offset();
        std::memcpy(o.head, r.Bytes(), kRecordHeadSize);
        o.original.resize(r.Total());
        Check(RecordBytes(*nora, o.offset, &o.original, false));
        return o;
    }();
    return offices;
}

std::uint16_t WestInboxCount(CSession& ivo) {
    CFolderList folders(&ivo);
    CMessageList m(&folders);
    std::uint16_t n = 0;
    for (std::int32_t at = m.First(); at != 0; at = m.Next()) ++n;
    return n;
}

void Run(Offices& o, const std::uint8_t* data, std::size_t size) {
    auto alma = Login(o.east, "Alma Reed");
    auto ivo = Login(o.west, "Ivo Berg");
    // The record rewritten: head and leading bytes from the input.
    // Bit 3: the input's bytes flip bits of the record as sent (zeros keep it).
    const bool flip = data[0] & 8;
    std::uint8_t head[kRecordHeadSize] = {};
    if (flip) std::memcpy(head, o.head, kRecordHeadSize);
    for (std::size_t i = 0; i < kRecordHeadSize && 1 + i < size; ++i)
        head[i] = static_cast<std::uint8_t>(flip ? head[i] ^ data[1 + i] : data[1 + i]);
    const std::span<std::uint8_t> h(head, kRecordHeadSize);
    if (data[0] & 1) orvo::bytes::PutLE32(h, kHeadStamp, o.stamp);
    if (data[0] & 2) orvo::bytes::PutLE16(h, kHeadRefCount, 1);
    std::vector<std::uint8_t> record = o.original;
    for (std::size_t i = 1 + kRecordHeadSize; i < size && i - 1 < record.size(); ++i)
        record[i - 1] = static_cast<std::uint8_t>(flip ? record[i - 1] ^ data[i] : data[i]);
    Check(RecordBytes(*alma, o.offset, &record, true, head));

    CFolderList folders(alma.get());
    CMessageList inbox(&folders);
    if (inbox.First() == 0) return;
    std::uint32_t identity = 0;
    (void)inbox.GetAttribute(kMsgAttrIdentity, &identity);
    {
        CFilingList reader(&inbox);
        if (reader.Begin(0, 0, 0, 0) == 0) {
            const std::uint32_t total = orvo::bytes::GetLE32(h, kHeadTotal);
            const std::uint32_t firstEnd = orvo::bytes::GetLE16(h, kHeadFirstPartEnd);
            // Never more than the contents, never past the record.
            Check(reader.Span() <= total - firstEnd && reader.Start() + reader.Span() <= o.offset + total);
            std::uint8_t piece[512];
            while (reader.ReadContent(sizeof piece, piece) != 0) {
            }
            Check(reader.Done() <= reader.Span());
            (void)reader.End();
        }
    }
    const std::uint16_t before = WestInboxCount(*ivo);
    const std::int16_t status = RemoteCopy(inbox, ivo.get(), data[0] & 4 ? kRemoteCheckDuplicate : 0);
    const std::uint16_t after = WestInboxCount(*ivo);
    Check(status == 0 ? after == before + 1 : after == before);
    if (status == 0) {
        // A whole copy: the source's bytes but for count and stamp.
        CFolderList west(ivo.get());
        CMessageList copies(&west);
        std::int32_t at = copies.First();
        for (std::int32_t next = at; next != 0; next = copies.Next()) at = next;
        const MessageEntry e = copies.EntryRef();
        CMessageRecord copied(ivo.get(), e.number, e.stamp, -1);
        Check(copied.Seek(-1) != 0 && copied.Total() == orvo::bytes::GetLE32(h, kHeadTotal));
        // The head says how long the record is: the source is read as far.
        std::vector<std::uint8_t> bytes(copied.Total()), source(copied.Total());
        Check(RecordBytes(*ivo, copied.Offset(), &bytes, false));
        Check(RecordBytes(*alma, o.offset, &source, false));
        Check(std::equal(bytes.begin() + kRecordHeadSize, bytes.end(), source.begin() + kRecordHeadSize));
        Check(copies.Destroy() == 0);
    }
    ivo->Logout();
    alma->Logout();
    ivo.reset();
    alma.reset();
    Check(WorstVerdict(CheckPostOfficeFolder(o.west)) == CheckVerdict::Consistent);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "remote_copy_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testsupport::PrepareEngineForFuzzing();
    if (size < 2 || size > kMaxInput) return 0;
    EngineLockGuard lock(EngineLock());
    Offices& o = Made();
    try {
        Run(o, data, size);
    } catch (const testsupport::Ended&) {
        // A damaged record may end a session through the fatal path.
    }
    // The next input starts from the message as it was sent.
    auto nora = Login(o.east, "Nora Ives");
    std::vector<std::uint8_t> original = o.original;
    Check(RecordBytes(*nora, o.offset, &original, true));
    return 0;
}
