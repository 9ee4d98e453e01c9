// Storing and delivering a message: the record is written once into the
// message store, with a reference count equal to its delivery entries, and
// one message entry is filed per destination: into the sender's own
// containers, into post-office-wide containers and into the first folder
// (the Inbox) of each addressee's user file.
//
// A store takes its space and number in one update of the directory
// database, then writes the record (head, leading fields, each part's and
// enclosure's content, trailing fields) and flushes it before the first
// filing; each filing is one update bracket of its target file, so other
// clients see an entry with its counts or nothing. The head says
// unfinished, under the record's lock, until the last entry is filed, and
// then takes the count of the entries made: a kill before the first filing
// leaves a record nothing names, which the next store frees; a kill after
// it one that the next store finishes with the count of its entries. Never
// an entry without its message, nor a count above or below the entries.
//
// Nothing here is kept between calls. Used under the engine lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "postoffice/include/status.h"
#include "postoffice/objects/directory_session.h"
#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {

class CObjectList;

// Task codes of a store.
enum : std::uint16_t { kTaskSendReceipt = 1, kTaskSendMessage = 2, kTaskStoreMessageFile = 4, kTaskSaveDraft = 10 };
// Field ids the send reads and writes.
inline constexpr std::uint32_t kFieldIdSendOptions = 0x0800001C;
inline constexpr std::uint32_t kFieldIdApplication = 0x0800001D;
inline constexpr std::uint32_t kFieldIdOriginator = 0x0800001F;
inline constexpr std::uint32_t kFieldIdSender = 0x10000002;
inline constexpr std::uint32_t kFieldIdRoute = 0x8000;
inline constexpr std::uint32_t kFieldIdDirectoryName = 0x100000;
inline constexpr std::uint32_t kFieldIdSubject = 0x10000020;
inline constexpr std::uint32_t kFieldIdReceipt = 0x20004000;
inline constexpr std::uint32_t kFieldIdPriority = 0x20400000;
// The highest ordinal a post-office-wide container hands out.
inline constexpr std::int32_t kSharedOrdinalLimit = 32767;
// The container the message log files into (string 6).
inline constexpr const char* kMessageLogName = "Message Log";

// What a store made: the message number and stamp, 0 when nothing was stored.
struct StoredMessage {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
};

// Stores `record` (a message being composed, number 0) and delivers it to
// its delivery list. `kind` is the message's kind (0x40004 receipts and
// 0x80004 message files skip the log), `logFlag` the message's log flag,
// `message` the object the item store and enclosure list are made on.
// 0; -1 (the write failed: nothing delivered, the space released); -3 (no
// store space, nothing changed); -50 (a user file could not be opened or was
// another user's: one report line each, the others served); -2 (a
// post-office-wide container had no ordinal left). *out: the stored message.
[[nodiscard]] std::int16_t StoreAndDeliver(CDirectorySession* session, CMessageRecordParser& record,
                                           CObjectList* message, std::uint32_t kind, std::uint16_t logFlag,
                                           StoredMessage* out);

// The tails of the message chains a session filed into or found the end
// of, so that the next filing into the same container (or the next look
// for its last message) need not walk the whole chain to its end.
// A tail is trusted only after a check inside the filing's update, where no
// other client writes the file: the file the same one (identity and key),
// the entry inside the data naming the message it named, and either still
// named by the link its back link gives or removed since, in which case
// the neighbour that named it is taken instead. A database file only
// grows (no record's space is given to another while the file lives), an
// entry never moves to another chain, and a removed one keeps its back
// link: so an entry that passes lies on the container's chain, and the
// filing goes on from it to the true end. Anything else, and the chain is
// walked from its root. Owned by the session; used under the engine lock.
class CFilingTails {
public:
    // The link a new entry of `container` goes into: the next link of its
    // last entry, or the container's root link.
    std::uint32_t LastLink(CDbFile& db, std::uint32_t container);
    // `entry` was just appended to `container`, or found to be its last.
    void Remember(CDbFile& db, std::uint32_t container, std::uint32_t entry);
    // A live entry of the container's chain at or before its remembered
    // tail, to go on from to the chain's end; 0 when none is remembered or
    // anything is in doubt. Outside an update it is a hint (another client
    // may be changing the chain), as every read there is.
    std::uint32_t NearEnd(CDbFile& db, std::uint32_t container);
    // Walks made and tails used since the session began (for tests).
    std::uint64_t Walks() const { return walks_; }
    std::uint64_t Shortcuts() const { return shortcuts_; }

private:
    struct Tail {
        KeyRecord key;
        std::uint32_t entry = 0;
        std::uint32_t number = 0;
        std::uint32_t stamp = 0;
    };
    // A live entry of the chain at or before the remembered tail (back over
    // entries removed since); 0 when anything is in doubt.
    std::uint32_t OnChain(CDbFile& db, std::uint32_t container, const Tail& t);
    // File identity (device, inode) and container address.
    using Place = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>;
    std::map<Place, Tail> tails_;
    std::uint64_t walks_ = 0, shortcuts_ = 0;
};

enum class FilingMode { Own, Shared };
struct Filing {
    FilingMode mode = FilingMode::Own;
    std::uint32_t container = 0;
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    std::uint16_t flags = 0;
    std::uint32_t owner = 0;    // the owner word to set first; 0: none
    std::uint32_t reader = 0;   // shared mode: the user whose read mark follows the new post
    bool keepReadMark = false;  // shared mode: login type 3 moves no mark
    // Asked inside the update, before anything is written: true refuses the
    // filing (nothing changed, 0). None: every filing goes ahead.
    std::function<bool(CDbFile&)> refuse;
    // Own mode: the session's remembered tails (none: the chain is walked).
    CFilingTails* tails = nullptr;
    // Own mode into a user file's first folder (its Inbox) for the user
    // `addressee`: the folder and the file's owner word are read inside the
    // update (the container above is not used); a file owned by another
    // user is refused, an unowned one becomes the addressee's.
    bool intoInbox = false;
    std::uint32_t addressee = 0;
    // Where the owner word read for intoInbox goes (null: nowhere).
    std::uint32_t* ownerFound = nullptr;
};
// Files one message entry, in one update of `db`: own mode appends an 18-byte
// entry after the container's last one; shared mode gives the next ordinal.
// The counts follow, and the owner's totals in a counting container. The
// new entry's address (own) or index entry's (shared); 0 when the container
// record does not lie in the file (into an Inbox: or the file is another
// user's), or (shared) when the ordinals have run out (kSharedOrdinalLimit)
// or `refuse` said no, with nothing changed.
[[nodiscard]] std::uint32_t FileMessageEntry(CDbFile& db, const Filing& filing);

// Points of a send where a test stops a client to kill it there.
enum class SendStep {
    Allocated,      // the space and number are taken
    RecordWritten,  // the record is written and flushed, its head unfinished
    FirstFiled,     // the first entry filed, the head not yet counted, the record still locked
    Filed,          // one destination filed (between two filings)
    InsideFiling,   // a filing's update is open, the entry written
};
void SetSendStepHookForTesting(std::function<void(SendStep)> hook);

}  // namespace orvo::postoffice
