/*
 * Moves a message between four forms: a CMsg value, an archive record, one malloc'd MailMsg block
 * and its 32-bit little-endian image. CId holds one blob, and CMsg holds three CIds plus numbers,
 * flag words and nine texts. Flatten packs a CMsg into a block, MailMsgImage lays a block out as
 * 32-bit bytes, and CMsg(const MailMsg&) reads a block back. The packing, the archive record and
 * the header all follow one field order: Texts, the slots in Flatten and the texts array in
 * MailMsgImage must keep it. Block arrays come from calloc and go back through FreeMailMsg.
 */
#include "mail/framework/mail_msg.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/base/bytes/bytes.h"

namespace orvo::mail {

// Each factory gives a default-constructed object for the archive to load into.
const archive::ClassInfo CId::kClass{"CId", 1, false, [] { return std::make_unique<CId>(); }};
const archive::ClassInfo CMsg::kClass{"CMsg", 1, false, [] { return std::make_unique<CMsg>(); }};

// ---- CId --------------------------------------------------------------------

CId::CId(const void* data, std::uint32_t length) { SetData(data, length); }

// The old bytes are replaced even when the copy fails, so a failed copy leaves the blob empty, not
// unchanged.
void CId::SetData(const void* data, std::uint32_t length) {
    // Copied before the old bytes go: `data` may point into them.
    std::vector<std::uint8_t> copy;
    // Null data or length 0 skips the copy, which makes an empty blob.
    if (data && length != 0) {
        try {
            const auto* p = static_cast<const std::uint8_t*>(data);
            copy.assign(p, p + length);
        } catch (const std::bad_alloc&) {
            copy.clear();
        }
    }
    // The old bytes are released only here, after the copy is taken.
    bytes_ = std::move(copy);
}

void CId::Serialize(archive::Archive& ar) {
    if (ar.IsStoring()) {
        ar.PutU32(Length());
        ar.PutBytes(bytes_);
        return;
    }
    // Emptying and releasing first means every throwing path below leaves the blob empty.
    bytes_.clear();
    bytes_.shrink_to_fit();
    const std::uint32_t length = ar.GetU32();
    // A length beyond what the archive still holds can only be damage: fail
    // before allocating anything for it.
    if (length > ar.Remaining())
        throw archive::Error("archive ends early (blob of " + std::to_string(length) + " bytes)");
    auto data = ar.GetBytes(length);
    // An allocation failure is rethrown as archive::Error, so loaders see one error type.
    try {
        bytes_.assign(data.begin(), data.end());
    } catch (const std::bad_alloc&) {
        bytes_.clear();
        throw archive::Error("blob of " + std::to_string(length) + " bytes cannot be allocated");
    }
}

// ---- CMsg -------------------------------------------------------------------

namespace {

// A null pointer and "" both become an empty string, and Flatten writes an empty text back as
// null.
std::string TextOf(const char* p) { return p ? std::string(p) : std::string(); }

// The texts in field order, for the loops below.
template <typename M>
auto Texts(M& m) {
    // The order must match MailMsg's text fields, the slots in Flatten and the texts array in
    // MailMsgImage. Being a template, it serves const and non-const messages.
    return std::array{&m.from, &m.to, &m.cc, &m.bcc, &m.text5, &m.text6, &m.subject, &m.body, &m.attachments};
}

}  // namespace

CMsg::CMsg(const MailMsg& m)
    : blob1(m.blob1, m.blob1Length),
      blob2(m.blob2, m.blob2Length),
      blob3(m.blob3, m.blob3Length),
      value(m.value),
      sent(m.sent),
      received(m.received),
      size(m.size),
      spare(m.spare),
      wordFlags(m.wordFlags),
      flags(m.flags),
      from(TextOf(m.from)),
      to(TextOf(m.to)),
      cc(TextOf(m.cc)),
      bcc(TextOf(m.bcc)),
      text5(TextOf(m.text5)),
      text6(TextOf(m.text6)),
      subject(TextOf(m.subject)),
      body(TextOf(m.body)),
      attachments(TextOf(m.attachments)) {}

// Example: a message whose only non-empty field is subject "Hi" gives 96 + 3 = 99. Blobs add their
// length with no terminator.
std::size_t CMsg::FlatSize() const {
    std::size_t n = kMailMsgHeaderSize + blob1.Length() + blob2.Length() + blob3.Length();
    for (const std::string* t : Texts(*this))
        if (!t->empty()) n += t->size() + 1;
    return n;
}

int CMsg::Flatten(MailMsg** target) const {
    if (!target) return kStatusNullArgument;
    *target = nullptr;
    // The native header replaces the 96-byte one. For subject "Hi" the total is sizeof(MailMsg) +
    // 3.
    const std::size_t total = sizeof(MailMsg) + (FlatSize() - kMailMsgHeaderSize);
    void* mem = std::malloc(total);
    if (!mem) return kStatusOutOfMemory;
    // Zeroing provides every text's NUL, the zero pads and the null pointers of empty fields.
    std::memset(mem, 0, total);
    auto* m = new (mem) MailMsg{};
    auto* base = static_cast<std::uint8_t*>(mem);
    std::size_t off = sizeof(MailMsg);

    auto putBlob = [&](const CId& id, std::uint32_t& len, std::uint8_t*& ptr) {
        if (id.IsEmpty()) return;
        len = id.Length();
        ptr = base + off;
        std::memcpy(ptr, id.Data(), id.Length());
        off += id.Length();
    };
    // The blobs are packed 1, 2, 3 before the texts, the same order MailMsgImage uses.
    putBlob(blob1, m->blob1Length, m->blob1);
    putBlob(blob2, m->blob2Length, m->blob2);
    putBlob(blob3, m->blob3Length, m->blob3);

    // The block's version is 1 whatever the message held.
    m->version = 1;
    m->value = value;
    m->sent = sent;
    m->received = received;
    m->size = size;
    m->spare = spare;
    m->wordFlags = wordFlags;
    m->flags = flags;

    char** slots[] = {&m->from, &m->to, &m->cc, &m->bcc, &m->text5, &m->text6, &m->subject, &m->body, &m->attachments};
    const auto texts = Texts(*this);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = *texts[i];
        // An empty text keeps its null pointer and takes no bytes.
        if (t.empty()) continue;
        char* p = reinterpret_cast<char*>(base + off);
        std::memcpy(p, t.data(), t.size());  // the NUL is already there
        *slots[i] = p;
        off += t.size() + 1;
    }
    *target = m;
    return kStatusOk;
}

void CMsg::Serialize(archive::Archive& ar) {
    if (ar.IsStoring()) {
        blob1.Serialize(ar);
        blob2.Serialize(ar);
        blob3.Serialize(ar);
        ar.PutI16(value);
        ar.PutI32(sent);
        ar.PutI32(received);
        ar.PutU32(size);
        ar.PutU32(spare);
        ar.PutU16(wordFlags);
        ar.PutU32(flags);
        for (const std::string* t : Texts(*this)) ar.PutString(*t);
        return;
    }
    // Schema 0 leaves this message as it was.
    if (ar.ObjectSchema() == 0) return;
    // Loading into a temporary means a throw partway through leaves this message untouched.
    CMsg m;
    m.blob1.Serialize(ar);
    m.blob2.Serialize(ar);
    m.blob3.Serialize(ar);
    m.value = ar.GetI16();
    m.sent = ar.GetI32();
    m.received = ar.GetI32();
    m.size = ar.GetU32();
    m.spare = ar.GetU32();
    m.wordFlags = ar.GetU16();
    m.flags = ar.GetU32();
    for (std::string* t : Texts(m)) *t = ar.GetString();
    *this = std::move(m);
}

// ---- the 32-bit image -------------------------------------------------------

std::vector<std::uint8_t> MailMsgImage(const MailMsg& m) {
    // The 96 zero bytes are the header, and every absent field keeps offset and length 0.
    bytes::Bytes out(kMailMsgHeaderSize, 0);
    // Each offset is checked to fit 32 bits before it is written.
    auto offsetHere = [&]() -> std::uint32_t {
        if (out.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("message block exceeds 32-bit offsets");
        return static_cast<std::uint32_t>(out.size());
    };
    // Each blob's length goes at `at` and its offset at `at + 4`: blob1 at 8/12, blob2 at 16/20,
    // blob3 at 24/28.
    auto putBlob = [&](std::size_t at, std::uint32_t len, const std::uint8_t* p) {
        if (!p || len == 0) return;
        bytes::PutLE32(out, at, len);
        bytes::PutLE32(out, at + 4, offsetHere());
        out.insert(out.end(), p, p + len);
    };
    putBlob(8, m.blob1Length, m.blob1);
    putBlob(16, m.blob2Length, m.blob2);
    putBlob(24, m.blob3Length, m.blob3);

    bytes::PutLE32(out, 0, static_cast<std::uint32_t>(m.version));
    bytes::PutLE32(out, 4, static_cast<std::uint32_t>(m.reserved));
    // The pads at 34 and 54 stay zero, since the block's pad fields are not read.
    bytes::PutLE16(out, 32, static_cast<std::uint16_t>(m.value));
    bytes::PutLE32(out, 36, static_cast<std::uint32_t>(m.sent));
    bytes::PutLE32(out, 40, static_cast<std::uint32_t>(m.received));
    bytes::PutLE32(out, 44, m.size);
    bytes::PutLE32(out, 48, m.spare);
    bytes::PutLE16(out, 52, m.wordFlags);
    bytes::PutLE32(out, 56, m.flags);

    const char* texts[] = {m.from, m.to, m.cc, m.bcc, m.text5, m.text6, m.subject, m.body, m.attachments};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const char* t = texts[i];
        // Null and "" both count as absent, as in Flatten.
        if (!t || !*t) continue;
        // Text i's offset goes at 60 + 4i, so the ninth ends the header at 96. Example: only
        // subject "Hi" puts 96 at offset 84, giving a 99-byte image.
        bytes::PutLE32(out, 60 + 4 * i, offsetHere());
        out.insert(out.end(), t, t + std::strlen(t) + 1);
    }
    // This last check also covers the final insert, so the image's whole size fits 32 bits.
    offsetHere();
    return out;
}

// ---- block arrays -----------------------------------------------------------

MailMsg** NewMailMsgArray(int count) {
    // A count of 0 or less still gets one slot, so the result is non-null whenever calloc
    // succeeds. calloc makes every entry null.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the array holds pointers to messages.
    return static_cast<MailMsg**>(std::calloc(n, sizeof(MailMsg*)));
}

int FreeMailMsg(MailMsg** messages, int count) {
    if (!messages) return kStatusNullArgument;
    // free ignores null, so unfilled entries are skipped. A count of 0 or less skips the loop
    // entirely.
    for (int i = 0; i < count; ++i) std::free(messages[i]);
    std::free(messages);
    return kStatusOk;
}

}  // namespace orvo::mail
