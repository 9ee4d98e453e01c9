// Tests only: one fixed run of storage work on a SendingPostOffice (sends;
// counts raised and lowered under the record lock, one to 0 so that its
// space is freed and taken again; directory entries with their name hash; a
// user file keyed from a password, with its password record), and a
// digest of every file it leaves. With the random source seeded and the
// clock pinned the files come out the same byte for byte on every run, so
// the digests pin what the engine writes: a change of its I/O or protection
// code that alters one byte of a post office shows here. No test framework
// needed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/storage/crypt_file.h"
#include "postoffice/storage/directory_entry_test_support.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/send_test_support.h"

namespace orvo::postoffice::testsupport {

// Runs the work; false when a step failed.
inline bool RunStorageScenario(SendingPostOffice& po) {
    bool ok = po.Ready();
    for (int i = 0; i < 30 && ok; ++i) ok = po.Send();
    for (std::int32_t number : {2, 9, 17}) {
        CMessageRecordParser r(&po.Session(), number, 0);
        ok = ok && r.AdjustRefCount(1) == 0;
    }
    {
        CMessageRecordParser r(&po.Session(), 5, 0);
        ok = ok && r.AdjustRefCount(-1) == 0;  // to 0: its space is freed
    }
    for (int i = 0; i < 10 && ok; ++i) ok = po.Send();
    CDbFile& directory = po.Directory();
    directory.BeginUpdate();
    for (const char* last : {"Ortega", "Stone", "Marsh", "Rowe", "Ives"}) AddEntry(directory, StoredName(last, "Lia"));
    directory.EndUpdate();
    // A user file made as creation makes one with a password: keyed from
    // the password, the password record stored.
    CBlockCache cache;
    CNamedDbFile user(&po.Session(), &cache, 4, po.Path("usr00004").c_str(), &directory.FileKeyRecord());
    ok = ok && user.Create();
    user.BeginUpdate();
    user.WriteLink(kHdrEndOfData, kNewFileEndOfData);
    user.WriteWord(kHdrFormatLevel, 7);
    ok = ok && user.SetPasswordKey("nora") == 1;
    std::uint8_t record[kPasswordRecordSize] = {'n', 'o', 'r', 'a'};
    user.PadPassword(record);
    const std::uint32_t at = user.AllocRecord(0, kPasswordRecordSize);
    user.WriteBytes(at, record, kPasswordRecordSize);
    user.WriteWord(kHdrPasswordLength, 5);
    user.WriteLink(kHdrPasswordRecord, at);
    user.EndUpdate();
    ok = user.Close() == 1 && ok;
    for (int i = 0; i < 3 && ok; ++i) ok = po.Send();
    return ok;
}

// Size and 64-bit FNV-1a of each file of the folder, by name.
inline std::map<std::string, std::string> FolderDigests(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& f : files::FindAll(folder + "/*", 0xFF)) {
        if (f.name == "." || f.name == ".." || (f.attributes & files::kAttrDirectory)) continue;
        // Read beside the engine's own handles, which share everything.
        files::File file = files::File::Open(text::JoinPath(folder, f.name), files::kRead, files::kShareAll,
                                             files::Disposition::OpenExisting);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.size));
        if (!file || !files::ReadFully(file, bytes.data(), bytes.size())) {
            out[f.name] = "unreadable";
            continue;
        }
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
        char text[40];
        std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
        out[f.name] = text;
    }
    return out;
}

}  // namespace orvo::postoffice::testsupport
