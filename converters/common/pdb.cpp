#include "converters/common/pdb.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "converters/common/texts.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::converters {

std::uint32_t PdbTypeOf(PackageKind kind) {
    switch (kind) {
        case PackageKind::MidiFormat0: return bytes::FourCC("smf0");
        case PackageKind::AdpcmFromWav:
        case PackageKind::Adpcm: return bytes::FourCC("adpm");
        case PackageKind::IMelody: return bytes::FourCC("imly");
    }
    return 0;
}

std::string PdbNameFromPath(std::string_view path) {
    std::string name = text::FileNamePart(path);
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    // Linux names are UTF-8; the stored name is in the system code page.
    return text::CutBytes(text::Utf8ToAnsi(name), kPdbNameSize - 1);
}

std::uint32_t PdbTimeOfDay() {
    const clock::LocalTime t = clock::LocalNow();
    return static_cast<std::uint32_t>(t.hour * 3600 + t.minute * 60 + t.second);
}

// ---- the sound converter's writer --------------------------------------------------

namespace {

// Large blocks: a few system calls for a whole sound.
constexpr std::size_t kCopyBlock = std::size_t{1} << 18;

}  // namespace

bool WritePdbFile(const std::string& source, const std::string& destination, PackageKind kind, int language,
                  StatusSink& status) {
    const TextTable& texts = SoundConverterTexts();
    const std::string src = text::ToNative(source);
    const std::string dst = text::ToNative(destination);
    auto fail = [&](int row, const std::string& file, const std::string& why) {
        status.AppendStatus(texts.Get(row, language));
        status.FileFailed(file, why);
        return false;
    };
    // The system's words for the call that just failed.
    auto systemWhy = [] { return files::ErrorText(files::GetLastError()); };

    files::File in = files::File::Open(src, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in) return fail(kRowOpenFileError, src, systemWhy());
    const std::int64_t size = in.Size();
    if (size < 0) return fail(kRowOpenFileError, src, systemWhy());
    // The record count is 16 bits wide: a larger source cannot be packed.
    if (static_cast<std::uint64_t>(size) > std::uint64_t{kPdbMaxRecords} * PdbRecordSize)
        return fail(kRowCreateFileError, src,
                    "more than a database's " + std::to_string(kPdbMaxRecords) + " records of " +
                        std::to_string(PdbRecordSize) + " bytes hold");
    if (files::FileExists(dst) && files::SameFile(src, dst))
        return fail(kRowCreateFileError, dst, "the database would replace its own source");

    const auto s = static_cast<std::uint64_t>(size);
    const auto n = static_cast<std::uint32_t>((s + PdbRecordSize - 1) / PdbRecordSize);
    const std::uint32_t t = PdbTimeOfDay();
    PdbHeader h;
    h.name = PdbNameFromPath(destination);
    h.created = h.modified = h.backedUp = t;
    h.type = PdbTypeOf(kind);
    h.creator = bytes::FourCC("TNLX");
    h.recordCount = static_cast<std::uint16_t>(n);
    bytes::Bytes head = EncodePdbHeader(h);
    head.reserve(kPdbHeaderSize + kPdbEntrySize * n);
    const std::uint32_t dataStart = static_cast<std::uint32_t>(kPdbHeaderSize + kPdbEntrySize * n);
    for (std::uint32_t i = 0; i < n; ++i)
        AppendPdbEntry(head, dataStart + PdbRecordSize * i, 0, SoundRecordUniqueId(i));

    // The database is written beside the destination and put in its place
    // only when complete, so a failure never leaves a partial file there.
    files::Replacement out = files::Replacement::Begin(dst);
    if (!out) return fail(kRowCreateFileError, dst, systemWhy());
    // The destination was never touched: dropping `out` deletes the
    // temporary file. The reason is taken first.
    auto abandon = [&](int row, const std::string& file) { return fail(row, file, systemWhy()); };
    if (!files::WriteFully(out.file(), head.data(), head.size())) return abandon(kRowCreateFileError, dst);
    const std::unique_ptr<std::uint8_t[]> buf = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBlock);
    for (std::uint64_t left = s; left > 0;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBlock));
        if (!files::ReadFully(in, buf.get(), chunk)) return abandon(kRowOpenFileError, src);
        if (!files::WriteFully(out.file(), buf.get(), chunk)) return abandon(kRowCreateFileError, dst);
        left -= chunk;
    }
    (void)in.Close();  // only read
    if (!out.Commit()) return abandon(kRowCreateFileError, dst);
    return true;
}

}  // namespace orvo::converters
