/*
 * Turns a table core into the desktop file's bytes and back into a TableContent, and wraps both in
 * the file calls. Encoding writes the archive-form head, then the three tagged sections, each with
 * its length patched in after its body is written, then a CRC over every earlier byte. Decoding
 * checks the head, kind, version, size and CRC before parsing any section. Parse errors throw
 * Damaged, or std::out_of_range from the readers, and both become kErrDamaged. The result is moved
 * into the caller's output only after everything has parsed.
 */
#include "platform/standins/rectables/table_file.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/base/archive/archive.h"
#include "platform/base/files/files.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_core.h"

namespace orvo::rectables {

namespace {

constexpr std::string_view kStateTag = "STAT";
constexpr std::string_view kCategoriesTag = "CATS";
constexpr std::string_view kRecordsTag = "RECS";
constexpr std::uint8_t kFlagArchived = 0x01;
constexpr std::uint8_t kFlagPrivate = 0x02;

std::uint32_t Crc32(bytes::ConstSpan data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB a call; files are far smaller, but stay exact.
    std::size_t done = 0;
    while (done < data.size()) {
        // Each crc32 call takes at most 1 GiB, so the uInt cast of n never truncates, and the
        // running value equals a single pass over the span.
        const std::size_t n = std::min<std::size_t>(data.size() - done, 1u << 30);
        crc = crc32(crc, data.data() + done, static_cast<uInt>(n));
        done += n;
    }
    return static_cast<std::uint32_t>(crc);
}

// Anything malformed inside the body.
struct Damaged {};

// The length prefix takes the place of a terminator, so texts may hold any bytes; GetText reads
// back the same form.
void PutText(bytes::Writer& w, std::string_view s) {
    w.LE32(static_cast<std::uint32_t>(s.size()));
    w.Raw(s);
}

// A length reaching past the section's end makes the reader fail, and DecodeTable reports that as
// kErrDamaged.
std::string GetText(bytes::Reader& r) {
    const std::uint32_t n = r.LE32();
    const auto raw = r.Raw(n);
    return std::string(raw.begin(), raw.end());
}

// Writes tag and length around what `body` writes.
template <typename Body>
void PutSection(bytes::Writer& w, std::string_view tag, Body body) {
    // The length is written as 0 first and patched once the body's size is known; e.g. if the tag
    // ends at 14 and the body writes 20 bytes, size is 38, so the length is 38 - 14 - 4 = 20.
    w.Raw(tag);
    const std::size_t lengthAt = w.size();
    w.LE32(0);
    body();
    bytes::PutLE32(w.data(), lengthAt, static_cast<std::uint32_t>(w.size() - lengthAt - 4));
}

// The reader moves past the whole section, so the next GetSection starts at the next tag whatever
// the section's parser consumed.
bytes::ConstSpan GetSection(bytes::Reader& r, std::string_view tag) {
    const auto got = r.Raw(4);
    if (!std::equal(got.begin(), got.end(), tag.begin())) throw Damaged{};
    return r.Raw(r.LE32());
}

// Any unread bytes left in a section or the body count as damage, not as room for extensions.
void ExpectEnd(const bytes::Reader& r) {
    if (!r.empty()) throw Damaged{};
}

void PutState(bytes::Writer& w, const detail::TableCore& t) {
    w.LE32(static_cast<std::uint32_t>(t.settingNumbers.size()));
    for (std::uint32_t v : t.settingNumbers) w.LE32(v);
    w.LE32(static_cast<std::uint32_t>(t.settingTexts.size()));
    for (const auto& s : t.settingTexts) PutText(w, s);
}

// Counts must equal the kind's layout exactly, so a file with more or fewer settings is refused
// rather than misread into the wrong fields.
void GetState(bytes::ConstSpan section, const detail::KindLayout& layout, detail::TableContent* out) {
    bytes::Reader r(section);
    if (r.LE32() != layout.settingNumbers) throw Damaged{};
    for (std::size_t i = 0; i < layout.settingNumbers; ++i) out->settingNumbers.push_back(r.LE32());
    if (r.LE32() != layout.settingTexts) throw Damaged{};
    for (std::size_t i = 0; i < layout.settingTexts; ++i) out->settingTexts.push_back(GetText(r));
    ExpectEnd(r);
}

// Categories are written in index order, with only the indexes that hold a category.
void PutCategories(bytes::Writer& w, const CCategoryMgr& mgr) {
    w.LE32(static_cast<std::uint32_t>(mgr.GetCount()));
    for (int i = 0; i < kCategoryCount; ++i) {
        const CCategory* c = mgr.FindIndex(i);
        if (!c) continue;
        w.LE32(static_cast<std::uint32_t>(c->GetIndex()));
        w.LE32(static_cast<std::uint32_t>(c->GetId()));
        w.U8(c->IsNameDirty() ? 1 : 0);
        PutText(w, c->GetName());
    }
}

void GetCategories(bytes::ConstSpan section, detail::TableContent* out) {
    bytes::Reader r(section);
    const std::uint32_t n = r.LE32();
    // At most kCategoryCount entries, checked before any are read.
    if (n > kCategoryCount) throw Damaged{};
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto index = static_cast<std::int32_t>(r.LE32());
        const auto id = static_cast<std::int32_t>(r.LE32());
        const std::uint8_t dirty = r.U8();
        const std::string name = GetText(r);
        // Index -1 or an id of -1 would make the manager choose: a file says.
        if (dirty > 1 || index < 0 || id == kFreshId) throw Damaged{};
        // Any status from Add other than kOk counts as damage.
        if (out->categories.Add(index, id, name, dirty != 0) != kOk) throw Damaged{};
    }
    ExpectEnd(r);
}

bool IsStatus(std::uint8_t s) { return s <= 4 || s == 8; }

// Rows are written in the order they were added, so reading them back restores placement; the
// current sort order is not stored.
void PutRecords(bytes::Writer& w, const detail::TableCore& t) {
    const detail::KindLayout& layout = *t.layout;
    w.LE32(static_cast<std::uint32_t>(t.rows.size()));
    w.LE32(static_cast<std::uint32_t>(layout.numbers));
    w.LE32(static_cast<std::uint32_t>(layout.texts));
    for (const auto& row : t.rows) {
        w.LE32(row->recordId);
        w.U8(row->status);
        // E.g. an archived private row gets flags 0x03, a plain row 0x00.
        w.U8(static_cast<std::uint8_t>((row->archived ? kFlagArchived : 0) | (row->isPrivate ? kFlagPrivate : 0)));
        w.LE32(static_cast<std::uint32_t>(row->category));
        for (std::uint32_t v : row->numbers) w.LE32(v);
        for (const auto& s : row->texts) PutText(w, s);
    }
}

void GetRecords(bytes::ConstSpan section, const detail::KindLayout& layout, detail::TableContent* out) {
    bytes::Reader r(section);
    const std::uint32_t count = r.LE32();
    if (r.LE32() != layout.numbers || r.LE32() != layout.texts) throw Damaged{};
    // Every record takes at least this much, so a count beyond what is left
    // is refused before anything is allocated for it.
    const std::size_t least = 10 + 4 * layout.numbers + 4 * layout.texts;
    // Dividing avoids overflowing count * least. The 10 bytes are id 4 + status 1 + flags 1 +
    // category 4; an expense record takes at least 10 + 16 + 20 = 46, so with 460 bytes left any
    // count above 10 is refused.
    if (count > r.remaining() / least) throw Damaged{};
    out->rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        detail::RowData row;
        row.recordId = r.LE32();
        row.status = r.U8();
        const std::uint8_t flags = r.U8();
        // Unknown flag bits are damage, so no bit is silently dropped.
        if (!IsStatus(row.status) || (flags & ~(kFlagArchived | kFlagPrivate)) != 0) throw Damaged{};
        row.archived = (flags & kFlagArchived) != 0;
        row.isPrivate = (flags & kFlagPrivate) != 0;
        row.category = static_cast<std::int32_t>(r.LE32());
        row.numbers.reserve(layout.numbers);
        for (std::size_t k = 0; k < layout.numbers; ++k) row.numbers.push_back(r.LE32());
        row.texts.reserve(layout.texts);
        for (std::size_t k = 0; k < layout.texts; ++k) row.texts.push_back(GetText(r));
        out->rows.push_back(std::move(row));
    }
    ExpectEnd(r);
}

}  // namespace

// The head size is however many bytes the archive consumed. With one-byte lengths an expense head
// is 4 + (1+13) + (1+1) = 20 bytes. `head` is written only on kOk.
int ReadTableHead(bytes::ConstSpan data, TableHead* head) {
    try {
        archive::Archive ar(data, {});
        TableHead h;
        h.kind = ar.GetU32();
        h.kindName = ar.GetString();
        h.version = ar.GetString();
        h.size = data.size() - ar.Remaining();
        if (!detail::LayoutOfHead(h.kind)) return kErrDamaged;
        if (head) *head = std::move(h);
        return kOk;
    } catch (const archive::Error&) {
        return kErrDamaged;
    } catch (const std::out_of_range&) {
        return kErrDamaged;
    }
}

namespace detail {

bytes::Bytes EncodeTable(const TableCore& t) {
    archive::Archive head;
    head.PutU32(t.layout->headValue);
    head.PutString(t.layout->name);
    head.PutString(kFormatVersion);
    // The capacity is only a first guess; the writer still holds whatever the sections need.
    bytes::Writer w(head.Data().size() + 64 + t.rows.size() * 64);
    w.Raw(head.Data());
    PutSection(w, kStateTag, [&] { PutState(w, t); });
    PutSection(w, kCategoriesTag, [&] { PutCategories(w, t.categories); });
    PutSection(w, kRecordsTag, [&] { PutRecords(w, t); });
    // The check covers the head as well as the sections.
    w.LE32(Crc32(w.data()));
    return w.take();
}

int DecodeTable(bytes::ConstSpan data, const KindLayout& layout, TableContent* out) {
    TableHead head;
    if (ReadTableHead(data, &head) != kOk) return kErrDamaged;
    if (head.kind != layout.headValue || head.kindName != layout.name) return kErrDamaged;
    // The version is checked before the CRC, so a file of another version reports
    // kErrUnknownVersion even when its body differs.
    if (head.version != kFormatVersion) return kErrUnknownVersion;
    // Room is needed for the head plus the 4 check bytes; the CRC read below depends on it.
    if (data.size() < head.size + 4) return kErrDamaged;
    const std::size_t body = data.size() - 4;
    if (Crc32(data.first(body)) != bytes::GetLE32(data, body)) return kErrDamaged;
    TableContent content;
    try {
        bytes::Reader r(data.subspan(head.size, body - head.size));
        GetState(GetSection(r, kStateTag), layout, &content);
        GetCategories(GetSection(r, kCategoriesTag), &content);
        GetRecords(GetSection(r, kRecordsTag), layout, &content);
        ExpectEnd(r);
    } catch (const Damaged&) {
        return kErrDamaged;
    } catch (const std::out_of_range&) {
        return kErrDamaged;
    }
    *out = std::move(content);
    return kOk;
}

// The failed lambda records the system error at the moment of failure; paths that return without
// it leave *fileError at 0.
int ReadTableFile(const std::string& nativePath, const KindLayout& layout, TableContent* out,
                  std::uint32_t* fileError) {
    *fileError = 0;
    auto failed = [&](int status) {
        *fileError = files::GetLastError();
        return status;
    };
    // Sharing only reads keeps writers out while the file is read.
    files::File f = files::File::Open(nativePath, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!f) {
        const std::uint32_t e = files::GetLastError();
        if (e == files::kErrorFileNotFound || e == files::kErrorPathNotFound) return failed(kErrNoSuchFile);
        return failed(e == files::kErrorSharingViolation ? kErrFileInUse : kErrReadFailure);
    }
    const std::int64_t size = f.Size();
    if (size < 0) return failed(kErrReadFailure);
    // A too-large file is not a file-system failure, so fileError stays 0.
    if (static_cast<std::uint64_t>(size) > kMaxTableFileBytes) return kErrTooLarge;
    bytes::Bytes data(static_cast<std::size_t>(size));
    if (!files::ReadFully(f, data.data(), data.size())) return failed(kErrReadFailure);
    // A failed close counts as a read failure even though all the bytes were read.
    if (!f.Close()) return failed(kErrReadFailure);
    // Decode errors are about content, so they leave fileError at 0.
    return DecodeTable(data, layout, out);
}

// The whole file is encoded before anything is written, so the size cap refuses a table without
// touching the old file.
int WriteTableFile(const std::string& nativePath, const TableCore& table, std::uint32_t* fileError) {
    *fileError = 0;
    const bytes::Bytes data = EncodeTable(table);
    if (data.size() > kMaxTableFileBytes) return kErrTooLarge;
    if (!files::WriteWholeFile(nativePath, data)) {
        *fileError = files::GetLastError();
        switch (*fileError) {
            case files::kErrorSharingViolation: return kErrFileInUse;
            case files::kErrorAccessDenied: return kErrAccessDenied;
            default: return kErrWriteFailure;
        }
    }
    return kOk;
}

}  // namespace detail

}  // namespace orvo::rectables
