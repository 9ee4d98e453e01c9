// The file exports: a host's own file opened through the engine's file
// layer, on a session whose error path it shares.
#include "postoffice/api/export_frame.h"
#include "postoffice/api/session.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/storage/disk_file.h"
#include <cstdint>
#include <cstring>

namespace po = orvo::postoffice;
using po::exports::Handle;
using po::exports::HandOut;
using po::exports::Locked;
using po::exports::LockedOn;

namespace {

// The file name starts at the reference text's eighth character.
constexpr std::size_t kReferencePrefix = 7;
// Mode bit: make the file before opening it.
constexpr std::uint16_t kFileCreateFirst = 0x80;
constexpr std::uint16_t kFileOpenModeMask = 0x7F;
// MeFileRead and MeFileWrite on a handle that is not a file.
constexpr std::uint32_t kNoFileCount = 65535;

// The position a seek would reach, or -1 when the origin's base cannot be
// told. A position before the start is refused before the seek: the file
// layer retries a failed seek and then ends the process, which a host's
// plain mistake must not do.
std::int64_t SeekTarget(po::CDiskFile& file, std::int32_t offset, std::int32_t origin) {
    std::int64_t base = 0;
    if (origin == 1)
        base = file.Tell();
    else if (origin == 2)
        base = file.Size();
    if (base < 0) return -1;
    return base + offset;
}

}  // namespace

extern "C" {

MeHandle MeFileOpen(MeHandle session, const char* reference, uint16_t mode) {
    return Locked<MeHandle>(nullptr, [&]() -> MeHandle {
        po::CSession* s = Handle<po::CSession>(session);
        if (!s || !reference || strnlen(reference, kReferencePrefix + 1) <= kReferencePrefix) return nullptr;
        auto* file = new po::CDiskFile(s, reference + kReferencePrefix);
        bool opened = true;
        if (mode & kFileCreateFirst) {
            opened = file->Create();
            if (opened) (void)file->Close();
        }
        if (opened) opened = file->Open(mode & kFileOpenModeMask);
        if (!opened) {
            delete file;
            return nullptr;
        }
        return HandOut(file, session);
    });
}

int16_t MeFileClose(MeHandle file) {
    return LockedOn<po::CDiskFile, int16_t>(file, -4, [](po::CDiskFile& f) -> int16_t {
        const bool closed = f.Close() != 0;
        // The object goes whether or not the close worked.
        po::exports::Destroy(&f);
        return closed ? 0 : -4;
    });
}

uint32_t MeFileSeek(MeHandle file, int32_t offset, int32_t origin) {
    return LockedOn<po::CDiskFile, uint32_t>(file, 0, [&](po::CDiskFile& f) -> uint32_t {
        if (SeekTarget(f, offset, origin) < 0) return 0;
        (void)f.Seek(offset, origin);
        const std::int32_t at = f.Tell();
        return at < 0 ? 0 : static_cast<uint32_t>(at);
    });
}

uint32_t MeFileRead(MeHandle file, void* buffer, uint16_t length) {
    return LockedOn<po::CDiskFile, uint32_t>(file, kNoFileCount,
                                             [&](po::CDiskFile& f) { return f.Read(length, buffer); });
}

uint32_t MeFileWrite(MeHandle file, const void* buffer, uint16_t length) {
    // The file layer only reads the buffer.
    return LockedOn<po::CDiskFile, uint32_t>(
        file, kNoFileCount, [&](po::CDiskFile& f) { return f.Write(length, const_cast<void*>(buffer)); });
}

uint32_t MeFileSize(MeHandle file) {
    return LockedOn<po::CDiskFile, uint32_t>(file, 0, [](po::CDiskFile& f) { return f.Size(); });
}

uint32_t MeFileSpace(MeHandle file) {
    return LockedOn<po::CDiskFile, uint32_t>(file, 0, [](po::CDiskFile& f) { return f.FreeSpace(); });
}

}  // extern "C"
