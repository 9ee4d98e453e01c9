// Internal pieces of the post-office checker shared by its database and
// message-store halves: a decoded file image whose links are checked before
// they are followed, and reading a file that a writer may hold locked. Not
// for use outside po_check*.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes/bytes.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice::check {

inline std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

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
            if (Room()) Error(std::string(what) + ": link at " + Hex(offset) + " lies outside the data");
            return false;
        }
        *v = bytes::GetLE32(plain_, offset);
        return true;
    }
    bool Word(std::uint32_t offset, std::uint16_t* v, const char* what) {
        if (!Valid(offset, 2)) {
            if (Room()) Error(std::string(what) + ": field at " + Hex(offset) + " lies outside the data");
            return false;
        }
        *v = bytes::GetLE16(plain_, offset);
        return true;
    }
    const std::uint8_t* At(std::uint32_t offset) const { return plain_.data() + offset; }
    void Error(const std::string& e) {
        if (Room()) r_->errors.push_back(e);
    }
    // Whether another error is kept: past the report's cap the hot paths
    // skip building the text (a damaged file can give one per index slot).
    bool Room() const { return r_->errors.size() < 200; }
    std::uint32_t WalkLimit() const { return static_cast<std::uint32_t>(plain_.size() / 4 + 16); }

    // Index chains, never extending; 0 when missing (or damaged, reported).
    std::uint32_t Find1(std::uint32_t root, std::uint32_t entrySize, std::uint32_t n, const char* what) {
        std::uint32_t blocks = (n + 15) / 16, link = root, block = 0;
        for (std::uint32_t k = 0; k < blocks; ++k) {
            if (!Link(link, &block, what)) return 0;
            if (block == 0) return 0;
            if (!Valid(block, 4 + 16 * entrySize)) {
                if (Room()) Error(std::string(what) + ": index block " + Hex(block) + " lies outside the data");
                return 0;
            }
            link = block;
        }
        return block + 4 + entrySize * ((n - 1) % 16);
    }
    std::uint32_t Find2(std::uint32_t root, std::uint32_t entrySize, std::uint32_t n, const char* what) {
        std::uint32_t first = Find1(root, 4, (n - 1) / 16 + 1, what);
        if (!first) return 0;
        std::uint32_t block = 0;
        if (!Link(first, &block, what) || block == 0) return 0;
        if (!Valid(block, 4 + 16 * entrySize)) {
            if (Room()) Error(std::string(what) + ": index block " + Hex(block) + " lies outside the data");
            return 0;
        }
        return block + 4 + entrySize * ((n - 1) % 16);
    }

private:
    std::vector<std::uint8_t> plain_;
    CheckReport* r_;
};

// The whole file, retried while a writer's lock refuses the read.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out);

// A database file decoded whole (key block through the creator's record,
// crypt layer, transposition) with its block checks done; `fileKey` gets
// the record of its key block (mode 0 when there is none). False when the
// file cannot be read at all (the report says why).
bool DecodeDatabase(const std::string& path, const KeyRecord* creator, CheckReport& r,
                    std::vector<std::uint8_t>* plain, KeyRecord* fileKey);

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
void CheckUserFilesAgainstEntries(FileCheck& directory, const std::vector<std::pair<std::int32_t, FileCheck*>>& userFiles);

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
// The user files' member numbers against the directory's entries.
void CheckMembersAgainstEntries(FileCheck& directory,
                                const std::vector<std::pair<std::int32_t, FileCheck*>>& userFiles);

}  // namespace orvo::postoffice::check
