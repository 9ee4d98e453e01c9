/*
 * Reads and writes the directory and message byte formats. Writing starts with Start's tag and
 * version, appends little-endian numbers and length-prefixed texts through Out, then Finish
 * appends the CRC-32 of everything before it. Reading first passes the whole file through Open,
 * which checks tag, version and check value and gives the body. In then walks that body field by
 * field, and each reader ends with End, so leftover bytes are refused. Every refusal is a Damaged
 * with an empty file name and a reason that names the field being read.
 */
#include "platform/standins/vim/store.h"

#include <zlib.h>

#include "platform/base/bytes/bytes.h"

namespace orvo::vim::store {
namespace {

// Only the first four characters are used. The terminating NUL is never written or compared.
constexpr char kDirectoryTag[] = "OVPD";
constexpr char kMessageTag[] = "OVMS";

// Feeds zlib in chunks of at most 2^30 bytes so that each length fits its uInt; a 3 GiB text takes
// three calls, chained through c.
std::uint32_t Crc(std::string_view bytes) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (!bytes.empty()) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(c);
}

[[noreturn]] void Bad(const std::string& reason) { throw Damaged({}, reason); }

// A cursor whose every failure names what it was reading.
class In {
public:
    // Each read advances past what it took, so fields must be read in the format's order.
    explicit In(std::string_view b) : r_(bytes::ConstSpan(reinterpret_cast<const std::uint8_t*>(b.data()), b.size())) {}
    std::uint16_t U16(const char* what) {
        Need(2, what);
        return r_.LE16();
    }
    std::uint32_t U32(const char* what) {
        Need(4, what);
        return r_.LE32();
    }
    std::string Text(const char* what) {
        // The length is checked before the bytes are taken. A length of 5000 is refused as too
        // long even when 5000 bytes follow, since a u16 length can reach 65535.
        const std::uint16_t n = U16(what);
        if (n > kMaxText) Bad(std::string(what) + " is longer than " + std::to_string(kMaxText) + " bytes");
        return Bytes(n, what);
    }
    std::string Bytes(std::size_t n, const char* what) {
        // Need keeps Raw inside the bytes; a short file is refused naming the field.
        Need(n, what);
        auto s = r_.Raw(n);
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }
    void End() {
        if (!r_.empty()) Bad(std::to_string(r_.remaining()) + " bytes after the end");
    }

private:
    void Need(std::size_t n, const char* what) {
        if (r_.remaining() < n) Bad(std::string("cut short in ") + what);
    }
    bytes::Reader r_;
};

// The bytes go straight into a text: g++ 12 at -O3 sees a false overflow
// in a byte vector's insert of text characters here.
class Out {
public:
    void U16(std::uint16_t v) {
        std::uint8_t b[2];
        bytes::PutLE16(b, 0, v);
        out_.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    void U32(std::uint32_t v) {
        std::uint8_t b[4];
        bytes::PutLE32(b, 0, v);
        out_.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    void Text(std::string_view s, const char* what) {
        // Refusing texts over kMaxText keeps the length within a u16 and within what In::Text
        // accepts.
        if (s.size() > kMaxText) throw std::invalid_argument(std::string(what) + " is too long");
        U16(static_cast<std::uint16_t>(s.size()));
        out_.append(s);
    }
    void Raw(std::string_view s) { out_.append(s); }
    std::string Finish() {
        // The CRC covers the tag, version and body appended so far, so Finish must be the last
        // call on an Out.
        U32(Crc(out_));
        return std::move(out_);
    }

private:
    std::string out_;
};

// Checks tag, version and check value; gives the body.
std::string_view Open(std::string_view b, const char* tag) {
    // 10 bytes is 4 of tag, 2 of version and 4 of check value. This check comes before the reads
    // at offsets 4 and size − 4, so neither read runs past the end.
    if (b.size() < 4 + 2 + 4) Bad("too short for a header and a check value");
    if (b.substr(0, 4) != std::string_view(tag, 4)) Bad(std::string("not a file of kind ") + tag);
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
    const std::uint16_t version = bytes::GetLE16(bytes::ConstSpan(p, b.size()), 4);
    if (version != kFormatVersion) Bad("format version " + std::to_string(version) + " is not known");
    const std::uint32_t stored = bytes::GetLE32(bytes::ConstSpan(p, b.size()), b.size() - 4);
    // Tag and version are checked first, so a file of another kind is refused for its kind even if
    // its check value is also wrong.
    if (stored != Crc(b.substr(0, b.size() - 4))) Bad("check value does not match");
    // The body starts at 6 and is size − 10 long; a 14-byte file has a body of bytes 6 to 9.
    return b.substr(6, b.size() - 10);
}

Out Start(const char* tag) {
    Out o;
    o.Raw(std::string_view(tag, 4));
    o.U16(kFormatVersion);
    return o;
}

}  // namespace

Directory ReadDirectory(std::string_view bytes) {
    In in(Open(bytes, kDirectoryTag));
    Directory d;
    d.gateway = in.Text("gateway word");
    const std::uint32_t users = in.U32("user count");
    // Counts come from the file and nothing is reserved ahead. A count of 4 billion with few bytes
    // behind it fails on the first short read.
    for (std::uint32_t i = 0; i < users; ++i) {
        User u;
        u.name = in.Text("user name");
        u.display = in.Text("display name");
        u.passwordHash = in.Text("password hash");
        // Users are found by name, so a nameless user refuses the whole file.
        if (u.name.empty()) Bad("a user without a name");
        d.users.push_back(std::move(u));
    }
    const std::uint32_t books = in.U32("book count");
    for (std::uint32_t i = 0; i < books; ++i) {
        Book b;
        b.name = in.Text("book name");
        const std::uint32_t entries = in.U32("entry count");
        for (std::uint32_t j = 0; j < entries; ++j) {
            BookEntry e;
            e.name = in.Text("entry name");
            e.address = in.Text("entry address");
            b.entries.push_back(std::move(e));
        }
        d.books.push_back(std::move(b));
    }
    in.End();
    return d;
}

std::string WriteDirectory(const Directory& d) {
    Out o = Start(kDirectoryTag);
    o.Text(d.gateway, "gateway word");
    o.U32(static_cast<std::uint32_t>(d.users.size()));
    for (const User& u : d.users) {
        o.Text(u.name, "user name");
        o.Text(u.display, "display name");
        o.Text(u.passwordHash, "password hash");
    }
    o.U32(static_cast<std::uint32_t>(d.books.size()));
    for (const Book& b : d.books) {
        o.Text(b.name, "book name");
        o.U32(static_cast<std::uint32_t>(b.entries.size()));
        for (const BookEntry& e : b.entries) {
            o.Text(e.name, "entry name");
            o.Text(e.address, "entry address");
        }
    }
    return o.Finish();
}

Message ReadMessage(std::string_view bytes) {
    In in(Open(bytes, kMessageTag));
    Message m;
    m.number = in.U32("message number");
    m.stamp = in.U32("stamp");
    m.flags = in.U32("flags");
    // Only bits 1 and 2 are known, so flags 4 refuses the file.
    if (m.flags & ~kKnownFlags) Bad("unknown flags");
    m.priority = in.U16("priority");
    if (m.priority > 2) Bad("priority " + std::to_string(m.priority) + " out of range");
    m.date = in.U32("date");
    m.time = in.U32("time");
    m.sender.display = in.Text("sender display name");
    m.sender.address = in.Text("sender address");
    m.subject = in.Text("subject");
    const std::uint16_t recipients = in.U16("recipient count");
    for (std::uint16_t i = 0; i < recipients; ++i) {
        Recipient r;
        r.cls = in.U16("recipient class");
        if (r.cls != kClassTo && r.cls != kClassCc && r.cls != kClassBcc)
            Bad("recipient class " + std::to_string(r.cls) + " is not known");
        r.who.display = in.Text("recipient display name");
        r.who.address = in.Text("recipient address");
        m.recipients.push_back(std::move(r));
    }
    const std::uint16_t items = in.U16("item count");
    for (std::uint16_t i = 0; i < items; ++i) {
        Item it;
        it.type = in.U16("item type");
        if (it.type != kItemAttachment && it.type != kItemNote)
            Bad("item type " + std::to_string(it.type) + " is not known");
        it.name = in.Text("item name");
        const std::uint32_t n = in.U32("item length");
        // The length is checked against 64 MiB before the data is taken, so 0x7FFFFFFF is refused
        // as too large rather than as cut short.
        if (n > kMaxItemBytes) Bad("item of " + std::to_string(n) + " bytes is too large");
        it.data = in.Bytes(n, "item data");
        m.items.push_back(std::move(it));
    }
    in.End();
    return m;
}

std::string WriteMessage(const Message& m) {
    // The writer refuses the flags and priorities the reader refuses, so these fields are never
    // written in a form that cannot be read back.
    if (m.flags & ~kKnownFlags) throw std::invalid_argument("unknown message flags");
    if (m.priority > 2) throw std::invalid_argument("priority out of range");
    // Both counts are written as u16, which holds at most 65535.
    if (m.recipients.size() > 0xFFFF || m.items.size() > 0xFFFF)
        throw std::invalid_argument("too many recipients or items");
    Out o = Start(kMessageTag);
    o.U32(m.number);
    o.U32(m.stamp);
    o.U32(m.flags);
    o.U16(m.priority);
    o.U32(m.date);
    o.U32(m.time);
    o.Text(m.sender.display, "sender display name");
    o.Text(m.sender.address, "sender address");
    o.Text(m.subject, "subject");
    o.U16(static_cast<std::uint16_t>(m.recipients.size()));
    for (const Recipient& r : m.recipients) {
        o.U16(r.cls);
        o.Text(r.who.display, "recipient display name");
        o.Text(r.who.address, "recipient address");
    }
    o.U16(static_cast<std::uint16_t>(m.items.size()));
    for (const Item& it : m.items) {
        // An oversized item throws partway through, and the partly built Out is dropped with
        // nothing returned.
        if (it.data.size() > kMaxItemBytes) throw std::invalid_argument("item too large");
        o.U16(it.type);
        o.Text(it.name, "item name");
        // The length is at most 64 MiB after the check above, so the cast to u32 keeps it whole.
        o.U32(static_cast<std::uint32_t>(it.data.size()));
        o.Raw(it.data);
    }
    return o.Finish();
}

}  // namespace orvo::vim::store
