// Internal pieces of the post-office checker shared by its database and
// message-store halves: a decoded file image whose links are checked before
// they are followed, and reading a file that a writer may hold locked. Not
// for use outside po_check*.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/text/hex.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice::check {

// Lower-case hex digits without leading zeros ("0" for zero).
inline std::string Hex(std::uint32_t v) { return text::HexNumber(v, 1, text::HexCase::kLower); }

class Image {
public:
    Image(std::vector<std::uint8_t> plain, CheckReport* report) : plain_(std::move(plain)), r_(report) {}

    // A field of n bytes at offset, inside one block of data and outside the
    // key block.
    bool Valid(std::uint32_t offset, std::uint32_t n) const {
        if (n == 0 || n > 512) return false;
        if (offset % 512 + n > 512) return false;
        if (offset >= 512 && offset < 1024) return false;
        return static_cast<std::uint64_t>(offset) + n <= plain_.size();
    }
    bool Link(std::uint32_t offset, std::uint32_t* v, const char* what) {
        if (!Valid(offset, 4)) {
            if (Room()) Error(what, ": link at ", Hex(offset), " lies outside the data");
            return false;
        }
        *v = bytes::GetLE32(plain_, offset);
        return true;
    }
    bool Word(std::uint32_t offset, std::uint16_t* v, const char* what) {
        if (!Valid(offset, 2)) {
            if (Room()) Error(what, ": field at ", Hex(offset), " lies outside the data");
            return false;
        }
        *v = bytes::GetLE16(plain_, offset);
        return true;
    }
    const std::uint8_t* At(std::uint32_t offset) const { return plain_.data() + offset; }
    void Error(const std::string& e) {
        if (Room()) r_->errors.push_back(e);
    }
    // An error given in parts is put together only while the report keeps
    // more: a damaged file can give one per slot or record, and building the
    // texts past the cap cost more than the checks themselves.
    template <class... Parts>
    requires(sizeof...(Parts) > 1) void Error(const Parts&... parts) {
        if (!Room()) return;
        std::string e;
        (e += ... += parts);
        r_->errors.push_back(std::move(e));
    }
    // Whether another error is kept: past the report's cap the hot paths
    // skip building the text (a damaged file can give one per index slot).
    bool Room() const { return r_->errors.size() < 200; }
    std::uint32_t WalkLimit() const { return static_cast<std::uint32_t>(plain_.size() / 4 + 16); }

    // Entry n (from 1) of a two-level index: a chain of blocks of 16 links
    // from the link at `root`, each link leading to a block of 16 entries of
    // entrySize bytes. Never extending; 0 when missing (or damaged,
    // reported).
    //
    // The checks look an index up entry after entry. The image never
    // changes, so each index remembers where its last lookup went: an entry
    // of the same block of entries costs no walk (the same error, if any, is
    // reported again), and a later block is walked to from the last block of
    // links reached (whose blocks passed their checks) instead of from the
    // root.
    std::uint32_t Find2(std::uint32_t root, std::uint32_t entrySize, std::uint32_t n, const char* what) {
        const std::uint32_t group = (n - 1) / 16 + 1;  // the entry's block: link `group` of the chain
        Index& index = IndexFor(root, entrySize, what);
        if (index.group != group) {
            const std::size_t before = r_->errors.size();
            index.block = EntryBlock(index, group);
            index.group = group;
            index.error = r_->errors.size() > before ? r_->errors.back() : std::string();
        } else if (!index.error.empty()) {
            Error(index.error);
        }
        return index.block ? index.block + 4 + entrySize * ((n - 1) % 16) : 0;
    }

private:
    // What is known of one index: the block of entries last looked up (group
    // 0: none; block 0: missing or damaged, with the error it gave), and how
    // far along the chain of links the walks have gone (`walked` blocks, the
    // last at `linkBlock`).
    struct Index {
        std::uint32_t root = 0, entrySize = 0;
        const char* what = nullptr;
        std::uint32_t group = 0, block = 0;
        std::string error;
        std::uint32_t walked = 0, linkBlock = 0;
        std::uint32_t used = 0;
    };

    // The block of entries that link `group` of the chain leads to; 0 when
    // missing or damaged (reported).
    std::uint32_t EntryBlock(Index& index, std::uint32_t group) {
        const std::uint32_t blocks = (group + 15) / 16;
        std::uint32_t link = index.root, block = 0, k = 0;
        if (index.walked != 0 && index.walked <= blocks) {
            k = index.walked;
            block = link = index.linkBlock;
        }
        for (; k < blocks; ++k) {
            if (!Link(link, &block, index.what)) return 0;
            if (block == 0) return 0;
            if (!Valid(block, 4 + 16 * 4)) {
                if (Room()) Error(index.what, ": index block ", Hex(block), " lies outside the data");
                return 0;
            }
            link = block;
        }
        index.walked = blocks;
        index.linkBlock = block;
        std::uint32_t entries = 0;
        if (!Link(block + 4 + 4 * ((group - 1) % 16), &entries, index.what) || entries == 0) return 0;
        if (!Valid(entries, 4 + 16 * index.entrySize)) {
            if (Room()) Error(index.what, ": index block ", Hex(entries), " lies outside the data");
            return 0;
        }
        return entries;
    }

    // The index's record, or the one used longest ago made over for it. A
    // few suffice: the checks look up at most two indexes in turn (the
    // buckets of the name hash and the slots of one bucket).
    Index& IndexFor(std::uint32_t root, std::uint32_t entrySize, const char* what) {
        Index* pick = &indexes_[0];
        for (Index& x : indexes_) {
            if (x.used != 0 && x.root == root && x.entrySize == entrySize && x.what == what) {
                pick = &x;
                break;
            }
            if (x.used < pick->used) pick = &x;
        }
        if (pick->used == 0 || pick->root != root || pick->entrySize != entrySize || pick->what != what) {
            *pick = Index{};
            pick->root = root;
            pick->entrySize = entrySize;
            pick->what = what;
        }
        pick->used = ++uses_;
        return *pick;
    }

    std::vector<std::uint8_t> plain_;
    CheckReport* r_;
    Index indexes_[4];
    std::uint32_t uses_ = 0;
};

// Files of a post office read at one moment (see ReadAtOnce), by path.
using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// The whole file: taken from `snapshot` when it holds the path, else read
// now, retried while a writer's lock refuses the read.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out, const Snapshot* snapshot = nullptr);

// Reads the files at `paths` as one moment of the post office, holding the
// locks its writers take: each database file's update lock (its first 512
// bytes) and the whole range of the message store (every record's lock),
// all at once, through read-only handles, so no writer is inside an update
// of any of them while they are read. Never waits while holding a lock
// (writers take theirs in their own order): a lock another client holds
// lets all go, and the try comes again after a short pause, for up to
// `patience`. A path the system cannot lock is read without its lock.
// False when the files could not be had at once in that time or a file
// could not be read (the last error says why); a missing file is left out.
bool ReadAtOnce(const std::vector<std::string>& paths, const std::string& storePath, Snapshot* out,
                std::chrono::milliseconds patience);

// A database file decoded whole (key block through the creator's record,
// crypt layer, transposition) with its block checks done; `fileKey` gets
// the record of its key block (mode 0 when there is none). False when the
// file cannot be read at all (the report says why).
bool DecodeDatabase(const std::string& path, const KeyRecord* creator, CheckReport& r, std::vector<std::uint8_t>* plain,
                    KeyRecord* fileKey, const Snapshot* snapshot = nullptr);

// The message-store half: the store's bookkeeping in the directory image
// against the records of the store image (crypt layer removed).
void CheckStore(Image& directory, const std::vector<std::uint8_t>& store, CheckReport& r);

// The entry chain as the chain check walked it: the entries in chain order
// and each one's number.
struct DirectoryChain {
    std::vector<std::uint32_t> entries;
    std::map<std::uint32_t, std::int32_t> numberOf;
};

// The directory half beyond the chain and the name hash: the chain's name
// order, the non-local and post-office counts against the flags, the
// last-entry link, the name-prefix index, address targets and the
// reference chain. Fills the report's directory fields.
void CheckDirectoryIndexes(Image& img, CheckReport& r, std::uint32_t eod, const DirectoryChain& chain);

// The folder's user files against the directory's entries (both checked
// already): an entry without flag 0x8000 whose user file is missing is a
// leftover of an interrupted creation; a user file of no entry is a note.
// userFiles: each user file's check with the number its name gives.
void CheckUserFilesAgainstEntries(FileCheck& directory,
                                  const std::vector<std::pair<std::int32_t, FileCheck*>>& userFiles);

// The container chains (po_check_containers.cpp): with `directory` (the
// directory's entry chain) the shared containers and shared lists, without
// it a user file's folders, containers and lists: links both ways, counts
// against walks, last links against tails, name order (made folders
// aside), names unique without case, the kind's flag; each record's member
// chain (count, back links, order, unique numbers; a number naming no entry
// is a note, for user files once the directory is known) and, in a user
// file, its message chain (count against the entries not removed, back
// links).
void CheckContainerChains(Image& img, CheckReport& r, std::uint32_t eod, const DirectoryChain* directory);
// Across the folder: the store's live messages' counts against the entries
// naming them in `holders` (the directory and the user files), and those
// entries against the numbers in use and their stamps.
void CheckMessageCounts(FileCheck* store, const std::vector<FileCheck*>& holders);
// The user files' member numbers against the directory's entries.
void CheckMembersAgainstEntries(FileCheck& directory,
                                const std::vector<std::pair<std::int32_t, FileCheck*>>& userFiles);

}  // namespace orvo::postoffice::check
