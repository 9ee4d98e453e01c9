// Fuzzing support: a database file as a fuzzer made it, made readable by the
// engine. Every whole block is read back through the file's own crypt layer,
// given a valid check value and written again under the same key; the key
// block (under the creator's key record) gets the asked-for mode byte, so the
// file is either plain or protected. Mutations then reach the records instead
// of stopping at the check values. No test framework needed; a file that
// cannot be rewritten aborts (the harness itself is broken then).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/crypt_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"

namespace orvo::postoffice::testsupport {

// A session link whose raises go straight to the process fatal path (which a
// fuzzer turns into an exception with its end hook).
class FatalPathSession : public CSessionLink {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override { ReportFatalError(status); }
};

// `creator`: the key record the file's key block lies under (the built-in
// default for a directory database, the directory's own record for a user
// file). `mode`: kCryptNone or kCryptKeystream for the file's key record.
inline void RestampDatabaseFile(const std::string& path, std::uint8_t mode, const KeyRecord& creator) {
    FatalPathSession session;
    CCryptFile f(&session, path.c_str(), &creator);
    if (!f.Open(kModeReadWrite | kShareDenyNone)) std::abort();
    const std::uint32_t blocks = f.Size() / kBlockSize;
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(blocks) * kBlockSize);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (b == 1) continue;  // the key block has its own layer, below
        f.Seek(static_cast<std::int32_t>(b * kBlockSize), 0);
        if (f.UntransposeBlock(kBlockSize, plain.data() + b * kBlockSize) != kBlockSize) std::abort();
    }
    if (blocks > 1) {
        // The key block lies under the creator's key.
        f.ApplyDefaultKey();
        std::uint8_t* key = plain.data() + kKeyBlockOffset;
        f.Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
        if (f.UntransposeBlock(kBlockSize, key) != kBlockSize) std::abort();
        const std::size_t k = key[508];
        KeyRecord record = KeyRecord::Load(std::span<const std::uint8_t>(key + k, kKeyRecordSize));
        record.mode = mode;
        record.Store(std::span<std::uint8_t>(key + k, kKeyRecordSize));
        StampBlock(key);
        f.Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
        if (f.TransposeBlock(kBlockSize, key) != kBlockSize) std::abort();
        // What the engine's open does: the file's key when its block reads.
        if (!f.ReadKeyBlock()) f.MutableState().mode = 0;
    }
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (b == 1) continue;
        std::uint8_t* block = plain.data() + b * kBlockSize;
        StampBlock(block);
        f.Seek(static_cast<std::int32_t>(b * kBlockSize), 0);
        if (f.TransposeBlock(kBlockSize, block) != kBlockSize) std::abort();
    }
    if (f.Close() == 0) std::abort();
}

// What the engine's fatal path throws in a fuzz process, so the next input
// still runs.
struct Ended {
    std::int16_t status;
};

// Once per process: the fatal path throws `Ended`, and retries of a bad
// block do not wait.
inline void PrepareEngineForFuzzing() {
    static const bool once = [] {
        SetProcessEndHook([](std::int16_t status) { throw Ended{status}; });
        SetPauseHook([](std::uint32_t) {});
        return true;
    }();
    (void)once;
}

// Writes a fuzz input's bytes after the first to `path` as a directory
// database restamped under the built-in key (bit 0 of the first byte chooses
// the key record's layer); gives that key.
inline const KeyRecord& WriteRestampedDirectory(const std::string& path, const std::uint8_t* data, std::size_t size) {
    static const KeyRecord creator = KeyRecord::Default();
    if (!files::WriteWholeFile(path, std::vector<std::uint8_t>(data + 1, data + size))) std::abort();
    RestampDatabaseFile(path, data[0] & 1, creator);
    return creator;
}

}  // namespace orvo::postoffice::testsupport
