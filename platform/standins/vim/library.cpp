// The call layer of the VIM library stand-in: handles, pages, records, the
// call log and faults, over the backend (backend.h).
#include "platform/standins/vim/library.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <variant>

#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/clock.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/vim/backend.h"
#include "platform/standins/vim/defaults.h"

namespace orvo::vim {
namespace {

using namespace vimstatus;

// ---- objects behind handles ------------------------------------------------------
struct SessionObj {
    // The handle owns the backend session; closing the session handle destroys it.
    std::unique_ptr<BackendSession> backend;
};
// A container opened through a session; `name` is the name the backend returned, which later
// backend calls use.
struct ContainerObj {
    VimHandle session;
    std::string name;
    // VimEnumerateMessages searches this with upper_bound, so it relies on the numbers being in
    // ascending order.
    std::vector<std::uint32_t> snapshot;  // numbers as the enumeration started
    bool haveSnapshot = false;
};
// Holds a copy of the message as read; later changes in the store do not reach it.
struct MessageObj {  // an existing message, opened
    VimHandle session, container;
    // Kept so backend calls on this message need not look the container handle up again.
    std::string containerName;
    store::Message m;
};
// A message being composed; nothing reaches the store until it is sent or, as a draft, closed.
struct NewMessageObj {
    VimHandle session;
    store::Message m;
    // Set through kDraft; a draft is stored into the user's inbox when its handle closes.
    bool draft = false;
    // Set once the caller gives a date, so send and store keep it instead of stamping the current
    // time.
    bool dated = false;
};
// A read stream over a copy of one item's bytes; `pos` is the next byte to hand out.
struct StreamObj {
    VimHandle message;
    std::string data;
    std::size_t pos = 0;
};
// An address book opened through a session; entries are copied at open, and entry references index
// this copy from 1.
struct BookObj {
    VimHandle session;
    std::string name;
    // True when the book's name matches kPostOfficeBook ignoring case; it decides the entry kind
    // VimEntryAttributes reports.
    bool postOffice = false;
    std::vector<store::BookEntry> entries;
};
using Object = std::variant<SessionObj, ContainerObj, MessageObj, NewMessageObj, StreamObj, BookObj>;

// Gives the handle an object was opened through: a stream's message, an opened message's
// container, and the session for new messages, containers and books. Sessions answer 0, which Add
// never hands out, so no object counts as a session's parent.
VimHandle ParentOf(const Object& o) {
    return std::visit(
        [](const auto& x) -> VimHandle {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, SessionObj>)
                return 0;
            else if constexpr (std::is_same_v<T, StreamObj>)
                return x.message;
            else if constexpr (std::is_same_v<T, MessageObj>)
                return x.container;
            else
                return x.session;
        },
        o);
}

// A queued forced failure: after `remaining` more calls of its ordinal, the call returns `status`.
struct Fault {
    int remaining;
    VimStatus status;
};

// The one process-wide state behind every entry point and test hook; each of them holds `mu` while
// touching it.
struct State {
    std::recursive_mutex mu;
    std::unique_ptr<Backend> backend = MakeFileBackend();
    std::map<VimHandle, Object> handles;
    VimHandle next = 1;
    // Initialize and Terminate nest: the library counts as started while more Initialize calls
    // than Terminate calls have run.
    int starts = 0, ends = 0;
    // Calls per ordinal, counted whether or not they succeed.
    std::map<std::uint16_t, int> calls;
    std::map<std::uint16_t, std::vector<Fault>> faults;
    standin::CallLines log;

    bool started() const { return starts > ends; }

    // Skips 0 and any number still in use, so a handle is never 0 and never shared by two live
    // objects.
    VimHandle Add(Object o) {
        while (next == 0 || handles.count(next)) ++next;
        const VimHandle h = next++;
        handles.emplace(h, std::move(o));
        return h;
    }
    // Closes a handle and everything opened through it.
    void Close(VimHandle h) {
        // Children are gathered first and closed depth first, because the recursive Close erases
        // from the map. Closing a session this way also closes its containers, their opened
        // messages and those messages' streams, its new messages and its books.
        std::vector<VimHandle> children;
        for (const auto& [k, o] : handles)
            if (ParentOf(o) == h) children.push_back(k);
        for (VimHandle c : children) Close(c);
        handles.erase(h);
    }
    template <typename T>
    T* Get(VimHandle h) {
        auto it = handles.find(h);
        return it == handles.end() ? nullptr : std::get_if<T>(&it->second);
    }
    // Every queued fault for the ordinal counts down on each call; the first in queue order to
    // reach zero fires, and any other reaching zero on the same call is dropped unfired. Example:
    // {2, A} and {1, B} queued: the first call returns B, the second returns A.
    std::optional<VimStatus> TakeFault(std::uint16_t ordinal) {
        auto it = faults.find(ordinal);
        if (it == faults.end()) return std::nullopt;
        std::optional<VimStatus> fired;
        for (Fault& f : it->second)
            if (--f.remaining == 0 && !fired) fired = f.status;
        std::erase_if(it->second, [](const Fault& f) { return f.remaining <= 0; });
        return fired;
    }
};

// A function-local static, built on first use.
State& TheState() {
    static State s;
    return s;
}

// A thrown status: the call ends with it.
struct Fail {
    VimStatus status;
};
// Throws so the check ends the whole call through Run; the status defaults to a bad parameter.
void Require(bool ok, VimStatus status = kBadParameter) {
    if (!ok) throw Fail{status};
}

// Formats a caller string for the log, writing null for a null pointer.
std::string Quote(const char* s) { return s ? "\"" + std::string(s) + "\"" : std::string("null"); }

// Runs one entry point: counts and logs it, answers a waiting fault, and
// turns every failure into a status. `body` appends what it hands out.
VimStatus Run(std::uint16_t ordinal, const std::string& args,
              const std::function<VimStatus(State&, std::string&)>& body) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    // Counted before faults and the started check, so refused calls still count.
    ++s.calls[ordinal];
    std::string line = std::to_string(ordinal) + " " + VimExportName(ordinal) + (args.empty() ? "" : " " + args);
    // The journal gets only the ordinal and export name, without the arguments.
    standin::Journal("Postlink32", std::to_string(ordinal) + " " + VimExportName(ordinal));
    std::string outs;
    VimStatus status = kSuccess;
    // A due fault wins over everything, even the not-started check; the body does not run, so
    // nothing is written to the caller's buffers.
    if (auto f = s.TakeFault(ordinal)) {
        status = *f;
        outs = " (fault)";
    } else if (ordinal != vimord::kInitialize && !s.started()) {
        status = kNotStarted;
    } else {
        try {
            status = body(s, outs);
        } catch (const Fail& f) {
            status = f.status;
        } catch (const store::Damaged& e) {
            status = kStoreDamaged;
            outs += " refused " + std::string(e.what());
        } catch (const std::bad_alloc&) {
            status = kOutOfMemory;
        } catch (const std::invalid_argument& e) {
            status = kBadParameter;
            outs += std::string(" (") + e.what() + ")";
        } catch (const std::exception& e) {
            status = kFailure;
            outs += std::string(" (") + e.what() + ")";
        }
    }
    // One line per call: ordinal, export name, arguments, then "= status" and whatever the body
    // appended.
    s.log.Add(line + " = " + std::to_string(status) + outs);
    return status;
}

// ---- values in caller buffers ------------------------------------------------------
bytes::MutSpan Span(void* p, std::size_t n) { return {static_cast<std::uint8_t*>(p), n}; }
bytes::ConstSpan CSpan(const void* p, std::size_t n) { return {static_cast<const std::uint8_t*>(p), n}; }

// Positions are 8 bytes read as little-endian, whatever the host's byte order.
std::uint64_t GetPosition(const VimPosition* p) { return bytes::GetLE64(CSpan(p->bytes, 8), 0); }
void SetPosition(VimPosition* p, std::uint64_t v) { bytes::PutLE64(Span(p->bytes, 8), 0, v); }

// Low word `a`, high word `b`. Messages use (number, stamp), items (item index from 1, message
// number), book entries (entry index from 1, 0).
VimRef MakeRef(std::uint32_t a, std::uint32_t b) {
    VimRef r{};
    bytes::PutLE32(Span(r.bytes, 8), 0, a);
    bytes::PutLE32(Span(r.bytes, 8), 4, b);
    return r;
}
std::uint32_t RefLow(const VimRef& r) { return bytes::GetLE32(CSpan(r.bytes, 8), 0); }
std::uint32_t RefHigh(const VimRef& r) { return bytes::GetLE32(CSpan(r.bytes, 8), 4); }

// A text into a field of `width` bytes, always with its NUL (cut to
// width - 1 bytes, never inside a character).
void PutText(void* dst, std::size_t width, std::string_view s) {
    // A zero-width field has no room even for the NUL, so nothing is written.
    if (width == 0) return;
    // Cut to width - 1 bytes so the last byte stays free for the NUL.
    bytes::PutFixedText(Span(dst, width), 0, width, text::CutBytes(s, width - 1));
}
// A caller's text of at most `width` bytes, to its NUL or the field's end.
std::string GetText(const void* src, std::size_t width) { return bytes::GetFixedText(CSpan(src, width), 0, width); }

// An address record as a reader gets it (texts 8 bytes in).
void PutReadAddress(void* dst, std::int32_t type, const store::Address& a) {
    // Cleared first so every byte the record does not set reads as zero.
    std::memset(dst, 0, sizeof(VimAddress));
    auto s = Span(dst, sizeof(VimAddress));
    bytes::PutLE32(s, offsetof(VimAddress, type), static_cast<std::uint32_t>(type));
    // The extra marker is written only for typed addresses.
    if (type == vimval::kAddressTyped)
        bytes::PutLE32(s, offsetof(VimAddress, typedMarker), static_cast<std::uint32_t>(vimval::kAddressMarker));
    bytes::PutLE32(s, offsetof(VimAddress, marker), static_cast<std::uint32_t>(vimval::kAddressMarker));
    // Both texts start kReadTextOffset bytes past their field; the name runs up to the marker
    // field and the address up to the record's end, each keeping its NUL.
    const std::size_t nameAt = offsetof(VimAddress, name) + kReadTextOffset;
    const std::size_t addressAt = offsetof(VimAddress, address) + kReadTextOffset;
    PutText(static_cast<std::uint8_t*>(dst) + nameAt, offsetof(VimAddress, marker) - nameAt, a.display);
    PutText(static_cast<std::uint8_t*>(dst) + addressAt, sizeof(VimAddress) - addressAt, a.address);
}

void Put16(void* dst, std::uint32_t size, std::uint16_t v) {
    // A slot smaller than the value fails the call as a bad parameter.
    Require(size >= 2);
    bytes::PutLE16(Span(dst, size), 0, v);
}
void Put32(void* dst, std::uint32_t size, std::uint32_t v) {
    Require(size >= 4);
    bytes::PutLE32(Span(dst, size), 0, v);
}
std::uint16_t Get16(const void* src, std::uint32_t size) {
    Require(src && size >= 2);
    return bytes::GetLE16(CSpan(src, size), 0);
}

// Sums the item bytes in 64 bits, then clamps to the largest 32-bit value so a huge message does
// not wrap. Example: items of 10 and 20 bytes give 30.
std::uint32_t MessageSize(const store::Message& m) {
    std::uint64_t n = 0;
    for (const store::Item& it : m.items) n += it.data.size();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFF));
}

// Who a stored address is: a post-office user reads as an entry, anything
// else as a typed address.
std::int32_t AddressType(BackendSession& session, const store::Address& a) {
    return session.RouteOf(a.address, nullptr) == Route::User ? vimval::kAddressEntry : vimval::kAddressTyped;
}

void CheckDescriptors(std::int32_t n, const VimAttributeDesc* d) {
    // At most 64 descriptors; the array may be null only when there are none, and each needs a
    // buffer and a positive size.
    Require(n >= 0 && n <= 64 && (n == 0 || d));
    for (std::int32_t i = 0; i < n; ++i) Require(d[i].buffer && d[i].size > 0);
}

// One message attribute into a value slot.
void PutMessageAttribute(BackendSession& session, const VimAttributeDesc& d, void* dst, const store::Message& m) {
    // The whole slot is cleared first, with the caller's size taken as the slot's size.
    std::memset(dst, 0, d.size);
    switch (d.attribute) {
        case vimattr::kMessageRef: {
            Require(d.size >= sizeof(VimRef));
            // The reference OpenMessage, MarkRead and MoveMessage take back, checked there against
            // the message's stamp.
            const VimRef r = MakeRef(m.number, m.stamp);
            std::memcpy(dst, r.bytes, sizeof r.bytes);
            break;
        }
        case vimattr::kUnread: Put16(dst, d.size, (m.flags & store::kFlagUnread) ? 1 : 0); break;
        case vimattr::kSender:
            Require(d.size >= sizeof(VimAddress));
            PutReadAddress(dst, AddressType(session, m.sender), m.sender);
            break;
        case vimattr::kPriority: Put16(dst, d.size, m.priority); break;
        case vimattr::kSubject: PutText(dst, d.size, m.subject); break;
        case vimattr::kDate: {
            Require(d.size >= sizeof(VimDate));
            auto s = Span(dst, d.size);
            bytes::PutLE32(s, offsetof(VimDate, date), m.date);
            bytes::PutLE32(s, offsetof(VimDate, time), m.time);
            break;
        }
        case vimattr::kSize: Put32(dst, d.size, MessageSize(m)); break;
        case vimattr::kReceipt: Put16(dst, d.size, (m.flags & store::kFlagReceipt) ? 1 : 0); break;
        // An unknown attribute fails the whole call; slots filled before it keep what was written.
        default: throw Fail{kBadParameter};
    }
}

BackendSession& SessionOf(State& s, VimHandle session) {
    // Any handle that is not a session fails as a bad handle.
    auto* o = s.Get<SessionObj>(session);
    Require(o != nullptr, kBadHandle);
    return *o->backend;
}

// Stamps the current local time into the store's date and time words.
void Date(store::Message& m) {
    const clock::LocalTime t = clock::LocalNow();
    m.date = store::DateWord(t.year, t.month, t.day);
    m.time = store::TimeWord(t.hour, t.minute, t.second);
}

// The log's form of a handle, such as "message=5".
std::string H(const char* name, VimHandle h) { return std::string(name) + "=" + std::to_string(h); }

// A page of `total` entries from index `*position`: fills through `put`
// and moves the position on.
VimStatus Page(VimPosition* position, std::uint16_t* count, std::uint16_t* more, std::size_t total,
               const std::function<void(std::size_t index, std::size_t slot)>& put, std::string& outs) {
    // Here the position is an index into the list, not a message number as in
    // VimEnumerateMessages.
    Require(position && count && more);
    Require(*count > 0);
    const std::uint64_t from = GetPosition(position);
    // Asks for at most kPageSize entries whatever the caller's count.
    const std::size_t want = std::min<std::size_t>(*count, vimval::kPageSize);
    std::size_t got = 0;
    // A position at or past `total` gives 0 entries and no more. Example: total 5, position 3,
    // count 10: indices 3 and 4 fill slots 0 and 1, count becomes 2, more 0, position 5.
    for (std::uint64_t i = from; i < total && got < want; ++i, ++got) put(static_cast<std::size_t>(i), got);
    *count = static_cast<std::uint16_t>(got);
    *more = from + got < total ? 1 : 0;
    SetPosition(position, from + got);
    outs += " count=" + std::to_string(got) + " more=" + std::to_string(*more);
    return kSuccess;
}

}  // namespace

// ---- entry points --------------------------------------------------------------------
extern "C" {

VimStatus VimInitialize() {
    // Only counts; a matching VimTerminate is needed for each call.
    return Run(vimord::kInitialize, {}, [](State& s, std::string&) {
        ++s.starts;
        return kSuccess;
    });
}

VimStatus VimQueryCapability(std::int32_t selector, std::int32_t size, void* value) {
    return Run(vimord::kQueryCapability, std::to_string(selector), [=](State&, std::string& outs) {
        // Only the version selector is answered, and the slot needs at least 4 bytes.
        Require(selector == vimval::kCapabilityVersion && size >= 4 && value);
        Put32(value, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(vimval::kVersion));
        outs = " version=" + std::to_string(vimval::kVersion);
        return kSuccess;
    });
}

VimStatus VimDefaultSessionInfo(std::int32_t pathSize, char* path, std::int32_t userSize, char* user) {
    return Run(
        vimord::kDefaultSessionInfo, std::to_string(pathSize) + " " + std::to_string(userSize),
        [=](State&, std::string& outs) {
            Require(pathSize > 0 && path && userSize > 0 && user);
            // The defaults are read again on every call.
            const SessionDefaults d = ReadSessionDefaults();
            const std::string p = text::Utf8ToAnsi(d.path), u = text::Utf8ToAnsi(d.user);
            // A cut path would name another folder: refused instead.
            Require(p.size() < static_cast<std::size_t>(pathSize) && u.size() < static_cast<std::size_t>(userSize));
            PutText(path, static_cast<std::size_t>(pathSize), p);
            PutText(user, static_cast<std::size_t>(userSize), u);
            outs = " " + Quote(p.c_str()) + " " + Quote(u.c_str());
            return kSuccess;
        });
}

VimStatus VimOpenSession(const char* postOffice, const char* user, const char* password, std::int32_t version,
                         std::int32_t characterSet, VimHandle* session) {
    return Run(
        vimord::kOpenSession,
        Quote(postOffice) + " " + Quote(user) + " " + std::to_string(version) + " " + std::to_string(characterSet),
        [=](State& s, std::string& outs) {
            // The requested version must be at least kVersion; the character set is only logged.
            Require(postOffice && user && password && session && version >= vimval::kVersion);
            std::unique_ptr<BackendSession> b;
            // The backend's status passes through as it is; on failure no handle is made.
            const VimStatus st = s.backend->OpenSession(postOffice, user, password, &b);
            if (st != kSuccess) return st;
            *session = s.Add(SessionObj{std::move(b)});
            outs = " " + H("session", *session);
            return kSuccess;
        });
}

VimStatus VimSessionInfo(VimHandle session, void* info) {
    return Run(vimord::kSessionInfo, H("session", session), [=](State& s, std::string&) {
        BackendSession& b = SessionOf(s, session);
        Require(info != nullptr);
        // The caller's block is taken to be kSessionInfoSize bytes.
        std::memset(info, 0, vimval::kSessionInfoSize);
        // The user's name in the first half, the post office's folder in
        // the second.
        const std::size_t half = vimval::kSessionInfoSize / 2;
        // The user's name goes out as stored, while only the post-office path is turned into ANSI.
        PutText(info, half, b.UserName());
        PutText(static_cast<std::uint8_t*>(info) + half, half, text::Utf8ToAnsi(b.PostOfficePath()));
        return kSuccess;
    });
}

VimStatus VimCloseSession(VimHandle session) {
    return Run(vimord::kCloseSession, H("session", session), [=](State& s, std::string&) {
        // Closing the session also closes everything opened through it.
        Require(s.Get<SessionObj>(session) != nullptr, kBadHandle);
        s.Close(session);
        return kSuccess;
    });
}

VimStatus VimTerminate() {
    // Terminate itself needs the library started, so `ends` can never pass `starts`.
    return Run(vimord::kTerminate, {}, [](State& s, std::string&) {
        ++s.ends;
        // Once the last Initialize is matched, every open handle is dropped at once.
        if (!s.started()) s.handles.clear();
        return kSuccess;
    });
}

VimStatus VimCreateMessage(VimHandle session, const char* kind, VimHandle* message) {
    return Run(vimord::kCreateMessage, H("session", session) + " " + Quote(kind), [=](State& s, std::string& outs) {
        // Called only to check the session handle.
        SessionOf(s, session);
        // Only kMailMessage can be created.
        Require(kind && message && std::string_view(kind) == vimval::kMailMessage);
        *message = s.Add(NewMessageObj{session, {}, false, false});
        outs = " " + H("message", *message);
        return kSuccess;
    });
}

VimStatus VimSetAttribute(VimHandle message, std::uint32_t attribute, std::uint32_t size, const void* value) {
    return Run(
        vimord::kSetAttribute, H("message", message) + " " + std::to_string(attribute) + " " + std::to_string(size),
        [=](State& s, std::string& outs) {
            Require(value != nullptr);
            // An opened message can change only its priority, and that goes to the store at once;
            // a new message keeps every attribute in memory.
            if (auto* opened = s.Get<MessageObj>(message)) {
                // A stored message takes a new priority only.
                Require(attribute == vimattr::kPriority);
                const std::uint16_t p = Get16(value, size);
                Require(p <= vimval::kPriorityHigh);
                BackendSession& b = SessionOf(s, opened->session);
                // The backend checks the stamp; a refused change gives a bad reference and leaves
                // the held priority as it was.
                Require(b.SetPriority(opened->containerName, opened->m.number, opened->m.stamp, p), kBadReference);
                opened->m.priority = p;
                outs = " value=" + std::to_string(p);
                return kSuccess;
            }
            auto* n = s.Get<NewMessageObj>(message);
            Require(n != nullptr, kBadHandle);
            switch (attribute) {
                case vimattr::kSubject:
                    // Reads at most kSubjectSize bytes of the caller's text, stopping at its NUL.
                    n->m.subject = GetText(value, std::min<std::uint32_t>(size, kSubjectSize));
                    outs = " " + Quote(n->m.subject.c_str());
                    break;
                case vimattr::kPriority: {
                    const std::uint16_t p = Get16(value, size);
                    Require(p <= vimval::kPriorityHigh);
                    n->m.priority = p;
                    outs = " value=" + std::to_string(p);
                    break;
                }
                case vimattr::kReceipt:
                    if (Get16(value, size))
                        n->m.flags |= store::kFlagReceipt;
                    else
                        n->m.flags &= ~store::kFlagReceipt;
                    outs = " value=" + std::to_string(Get16(value, size));
                    break;
                // Accepted and logged only; it changes nothing.
                case vimattr::kNewMark: outs = " value=" + std::to_string(Get16(value, size)); break;
                case vimattr::kDraft:
                    n->draft = Get16(value, size) != 0;
                    outs = " value=" + std::to_string(n->draft ? 1 : 0);
                    break;
                case vimattr::kDate: {
                    // The only attribute that logs no value.
                    Require(size >= sizeof(VimDate));
                    n->m.date = bytes::GetLE32(CSpan(value, size), offsetof(VimDate, date));
                    n->m.time = bytes::GetLE32(CSpan(value, size), offsetof(VimDate, time));
                    n->dated = true;
                    break;
                }
                default: throw Fail{kBadParameter};
            }
            return kSuccess;
        });
}

VimStatus VimSetRecipient(VimHandle message, std::int32_t recipientClass, const VimAddress* address) {
    return Run(vimord::kSetRecipient,
               H("message", message) + " " + std::to_string(recipientClass) +
                   (address ? " type=" + std::to_string(address->type) : std::string()),
               [=](State& s, std::string& outs) {
                   auto* n = s.Get<NewMessageObj>(message);
                   Require(n != nullptr, kBadHandle);
                   Require(address && (recipientClass == vimval::kClassTo || recipientClass == vimval::kClassCc ||
                                       recipientClass == vimval::kClassBcc));
                   // The type is read from the record's first 4 bytes, little-endian.
                   const auto* raw = reinterpret_cast<const std::uint8_t*>(address);
                   const std::int32_t type =
                       static_cast<std::int32_t>(bytes::GetLE32(CSpan(raw, sizeof(VimAddress)), 0));
                   Require(type == vimval::kAddressEntry || type == vimval::kAddressTyped);
                   store::Recipient r;
                   r.cls = static_cast<std::uint16_t>(recipientClass);
                   // Texts are read at the field starts themselves, without the kReadTextOffset
                   // shift PutReadAddress writes with.
                   r.who.display = GetText(raw + offsetof(VimAddress, name), sizeof address->name);
                   r.who.address = GetText(raw + offsetof(VimAddress, address), sizeof address->address);
                   // An empty address fails the call before any routing.
                   Require(!r.who.address.empty());
                   std::string display;
                   const Route route = SessionOf(s, n->session).RouteOf(r.who.address, &display);
                   // The directory's display name fills in only for a post-office user the caller
                   // left unnamed.
                   if (route == Route::User && r.who.display.empty()) r.who.display = display;
                   n->m.recipients.push_back(r);
                   outs = " " + Quote(r.who.display.c_str()) + " " + Quote(r.who.address.c_str());
                   // Kept either way: an undeliverable one goes to the
                   // undeliverable list at send.
                   return route == Route::Undeliverable ? kUndeliverable : kSuccess;
               });
}

VimStatus VimAddItem(VimHandle message, std::int32_t type, const char* format, std::int32_t flags,
                     std::int32_t reserved, const VimWriteBlock* block) {
    return Run(vimord::kAddItem, H("message", message) + " " + std::to_string(type) + " " + Quote(format),
               [=](State& s, std::string& outs) {
                   (void)flags;
                   (void)reserved;
                   auto* n = s.Get<NewMessageObj>(message);
                   Require(n != nullptr, kBadHandle);
                   Require(format && block && (block->length == 0 || block->data));
                   Require(type == vimval::kItemNotePart || type == vimval::kItemAttachment);
                   // Item bytes are capped at kMaxItemBytes and the item count stays below 0xFFFF.
                   Require(block->length <= store::kMaxItemBytes && n->m.items.size() < 0xFFFF);
                   store::Item it;
                   // The item's name is left empty; VimEnumerateItems hands it out that way.
                   it.type = static_cast<std::uint16_t>(type);
                   it.data.assign(static_cast<const char*>(block->data), block->length);
                   n->m.items.push_back(std::move(it));
                   outs = " length=" + std::to_string(block->length);
                   return kSuccess;
               });
}

VimStatus VimSendMessage(VimHandle message, std::int32_t reserved1, std::int32_t reserved2) {
    return Run(vimord::kSendMessage, H("message", message), [=](State& s, std::string& outs) {
        (void)reserved1;
        (void)reserved2;
        auto* n = s.Get<NewMessageObj>(message);
        Require(n != nullptr, kBadHandle);
        // Nobody to send to: nothing would be filed anywhere.
        Require(!n->m.recipients.empty(), kFailure);
        // The current time is stamped only when no date was set.
        if (!n->dated) Date(n->m);
        const int copies = SessionOf(s, n->session).Submit(n->m);
        // The handle closes only after Submit returns; if Submit throws, the message stays open
        // and can be sent again.
        s.Close(message);
        outs = " copies=" + std::to_string(copies);
        return kSuccess;
    });
}

VimStatus VimCloseMessage(VimHandle message) {
    return Run(vimord::kCloseMessage, H("message", message), [=](State& s, std::string& outs) {
        // A new message that is not a draft is simply discarded; a draft is dated if needed and
        // stored first.
        if (auto* n = s.Get<NewMessageObj>(message)) {
            if (n->draft) {
                if (!n->dated) Date(n->m);
                SessionOf(s, n->session).Store(n->m);
                outs = " stored";
            }
        } else {
            Require(s.Get<MessageObj>(message) != nullptr, kBadHandle);
        }
        s.Close(message);
        return kSuccess;
    });
}

VimStatus VimOpenContainer(VimHandle session, const char* name, VimHandle* container) {
    return Run(vimord::kOpenContainer, H("session", session) + " " + Quote(name), [=](State& s, std::string& outs) {
        BackendSession& b = SessionOf(s, session);
        Require(container != nullptr);
        // A null name opens kInbox.
        auto stored = b.FindContainer(name ? std::string(name) : std::string(kInbox));
        // An unknown container gives a bad reference.
        Require(stored.has_value(), kBadReference);
        *container = s.Add(ContainerObj{session, *stored, {}, false});
        outs = " " + H("container", *container);
        return kSuccess;
    });
}

// The position holds the last message number handed out, 0 to start, not an index; the attribute
// buffers are arrays of per-message slots.
VimStatus VimEnumerateMessages(VimHandle container, VimPosition* position, std::int32_t direction,
                               std::int32_t attributeCount, const VimAttributeDesc* attributes, std::uint16_t* count,
                               std::int32_t flags, std::int32_t filter1, std::int32_t filter2, std::uint16_t* more) {
    const std::string args = H("container", container) +
                             " position=" + (position ? std::to_string(GetPosition(position)) : std::string("null")) +
                             " count=" + (count ? std::to_string(*count) : std::string("null"));
    return Run(vimord::kEnumerateMessages, args, [=](State& s, std::string& outs) {
        (void)flags;
        (void)filter1;
        (void)filter2;
        auto* c = s.Get<ContainerObj>(container);
        Require(c != nullptr, kBadHandle);
        BackendSession& b = SessionOf(s, c->session);
        Require(position && count && more && *count > 0 && direction == vimval::kForward);
        CheckDescriptors(attributeCount, attributes);
        const std::uint64_t from = GetPosition(position);
        // The list as the enumeration started: pages after the first do not
        // list the whole container again.
        if (from == 0 || !c->haveSnapshot) {
            c->snapshot = b.MessageNumbers(c->name);
            c->haveSnapshot = true;
        }
        const std::size_t want = std::min<std::size_t>(*count, vimval::kPageSize);
        // Starts at the first number above the position. Example: snapshot {3, 7, 9, 12}, position
        // 7, count 2: reads 9 and 12, position becomes 12, more 0.
        auto it = std::upper_bound(c->snapshot.begin(), c->snapshot.end(), from);
        std::uint64_t last = from;
        std::vector<store::Message> page;
        for (; it != c->snapshot.end() && page.size() < want; ++it) {
            last = *it;
            try {
                // A message the backend cannot read comes back empty and is skipped quietly; the
                // position still moves past it.
                if (auto m = b.ReadMessage(c->name, *it, std::nullopt)) page.push_back(std::move(*m));
            } catch (const store::Damaged& e) {
                outs += " refused " + std::string(e.what()) + ";";  // left out: the others still come
            }
        }
        // Page entry i goes into slot i of each attribute's buffer, at buffer + i * size. A page
        // may hold fewer than asked when messages were skipped while more is still 1.
        for (std::int32_t d = 0; d < attributeCount; ++d)
            for (std::size_t i = 0; i < page.size(); ++i)
                PutMessageAttribute(b, attributes[d],
                                    static_cast<std::uint8_t*>(attributes[d].buffer) + i * attributes[d].size, page[i]);
        *count = static_cast<std::uint16_t>(page.size());
        *more = it != c->snapshot.end() ? 1 : 0;
        SetPosition(position, last);
        outs += " count=" + std::to_string(page.size()) + " more=" + std::to_string(*more);
        return kSuccess;
    });
}

VimStatus VimContainerNames(VimHandle container, std::int32_t bufferSize, VimPosition* position, std::int32_t skip,
                            std::int32_t nameSize, char* names, std::uint16_t* count, std::uint16_t* more) {
    const std::string args = H("container", container) +
                             " position=" + (position ? std::to_string(GetPosition(position)) : std::string("null"));
    return Run(vimord::kContainerNames, args, [=](State& s, std::string& outs) {
        (void)bufferSize;
        (void)skip;
        auto* c = s.Get<ContainerObj>(container);
        Require(c != nullptr, kBadHandle);
        Require(names && nameSize > 0);
        // The container handle serves only to find its session; the list is of all the user's
        // containers.
        const std::vector<std::string> all = SessionOf(s, c->session).ContainerNames();
        return Page(
            position, count, more, all.size(),
            [&](std::size_t i, std::size_t slot) {
                PutText(names + slot * static_cast<std::size_t>(nameSize), static_cast<std::size_t>(nameSize), all[i]);
            },
            outs);
    });
}

VimStatus VimCloseContainer(VimHandle container) {
    return Run(vimord::kCloseContainer, H("container", container), [=](State& s, std::string&) {
        Require(s.Get<ContainerObj>(container) != nullptr, kBadHandle);
        s.Close(container);
        return kSuccess;
    });
}

VimStatus VimOpenMessage(VimHandle container, VimRef message, std::int32_t flags, VimHandle* handle) {
    const std::string args =
        H("container", container) + " ref=" + std::to_string(RefLow(message)) + "/" + std::to_string(RefHigh(message));
    return Run(vimord::kOpenMessage, args, [=](State& s, std::string& outs) {
        (void)flags;
        auto* c = s.Get<ContainerObj>(container);
        Require(c != nullptr, kBadHandle);
        Require(handle != nullptr);
        // The reference's low word is the message number and its high word the stamp; a changed or
        // missing message gives a bad reference.
        auto m = SessionOf(s, c->session).ReadMessage(c->name, RefLow(message), RefHigh(message));
        Require(m.has_value(), kBadReference);
        *handle = s.Add(MessageObj{c->session, container, c->name, std::move(*m)});
        outs = " " + H("message", *handle);
        return kSuccess;
    });
}

VimStatus VimMarkRead(VimHandle container, VimRef message) {
    const std::string args =
        H("container", container) + " ref=" + std::to_string(RefLow(message)) + "/" + std::to_string(RefHigh(message));
    return Run(vimord::kMarkRead, args, [=](State& s, std::string&) {
        auto* c = s.Get<ContainerObj>(container);
        Require(c != nullptr, kBadHandle);
        // A stamp that no longer matches makes the backend refuse, reported as a bad reference.
        Require(SessionOf(s, c->session).MarkRead(c->name, RefLow(message), RefHigh(message)), kBadReference);
        return kSuccess;
    });
}

VimStatus VimEnumerateItems(VimHandle message, VimPosition* position, std::int32_t direction, std::uint16_t* count,
                            VimItem* items, std::int32_t flags, std::int32_t filter, std::uint16_t* more) {
    const std::string args =
        H("message", message) + " position=" + (position ? std::to_string(GetPosition(position)) : std::string("null"));
    return Run(vimord::kEnumerateItems, args, [=](State& s, std::string& outs) {
        (void)flags;
        (void)filter;
        auto* m = s.Get<MessageObj>(message);
        Require(m != nullptr, kBadHandle);
        // count and more are checked by Page.
        Require(items && direction == vimval::kForward);
        return Page(
            position, count, more, m->m.items.size(),
            [&](std::size_t i, std::size_t slot) {
                auto* raw = reinterpret_cast<std::uint8_t*>(items + slot);
                std::memset(raw, 0, sizeof(VimItem));
                const store::Item& it = m->m.items[i];
                bytes::PutLE32(Span(raw, sizeof(VimItem)), offsetof(VimItem, type), it.type);
                PutText(raw + offsetof(VimItem, name), sizeof(VimItem::name), it.name);
                // The item's reference is its index from 1 with the message number, both checked
                // by VimOpenItem.
                const VimRef r = MakeRef(static_cast<std::uint32_t>(i + 1), m->m.number);
                std::memcpy(raw + offsetof(VimItem, ref), r.bytes, sizeof r.bytes);
            },
            outs);
    });
}

VimStatus VimOpenItem(VimHandle message, VimRef item, const char* format, std::int32_t flags, VimHandle* stream) {
    const std::string args = H("message", message) + " item=" + std::to_string(RefLow(item)) + " " + Quote(format);
    return Run(vimord::kOpenItem, args, [=](State& s, std::string& outs) {
        (void)flags;
        auto* m = s.Get<MessageObj>(message);
        Require(m != nullptr, kBadHandle);
        Require(format && stream);
        // Both text formats hand out the item's bytes unchanged.
        Require(std::string_view(format) == vimval::kTextFormat ||
                std::string_view(format) == vimval::kUnwrappedTextFormat);
        const std::uint32_t index = RefLow(item);
        Require(index >= 1 && index <= m->m.items.size() && RefHigh(item) == m->m.number, kBadReference);
        *stream = s.Add(StreamObj{message, m->m.items[index - 1].data, 0});
        outs = " " + H("stream", *stream);
        return kSuccess;
    });
}

VimStatus VimReadItem(VimHandle stream, VimReadBlock* block) {
    const std::string args =
        H("stream", stream) + " size=" + (block ? std::to_string(block->size) : std::string("null"));
    return Run(vimord::kReadItem, args, [=](State& s, std::string& outs) {
        auto* st = s.Get<StreamObj>(stream);
        Require(st != nullptr, kBadHandle);
        Require(block && (block->size == 0 || block->buffer));
        // Hands out up to block->size bytes and writes back how many. Example: 10 bytes, position
        // 8, size 4: 2 bytes go out. At the end it gives 0 with success.
        const std::size_t n = std::min<std::size_t>(block->size, st->data.size() - st->pos);
        if (n) std::memcpy(block->buffer, st->data.data() + st->pos, n);
        st->pos += n;
        block->size = static_cast<std::uint32_t>(n);
        outs = " read=" + std::to_string(n);
        return kSuccess;
    });
}

VimStatus VimCloseItem(VimHandle stream) {
    return Run(vimord::kCloseItem, H("stream", stream), [=](State& s, std::string&) {
        Require(s.Get<StreamObj>(stream) != nullptr, kBadHandle);
        s.Close(stream);
        return kSuccess;
    });
}

VimStatus VimEnumerateRecipients(VimHandle message, std::int32_t recipientClass, VimPosition* position,
                                 std::int32_t direction, std::int32_t attributeCount,
                                 const VimAttributeDesc* attributes, std::uint16_t* count, std::uint16_t* more) {
    const std::string args = H("message", message) + " class=" + std::to_string(recipientClass) +
                             " position=" + (position ? std::to_string(GetPosition(position)) : std::string("null"));
    return Run(vimord::kEnumerateRecipients, args, [=](State& s, std::string& outs) {
        auto* m = s.Get<MessageObj>(message);
        Require(m != nullptr, kBadHandle);
        Require(direction == vimval::kForward);
        CheckDescriptors(attributeCount, attributes);
        // Only recipient attributes are taken, each slot holding a whole address record.
        for (std::int32_t d = 0; d < attributeCount; ++d)
            Require(attributes[d].attribute == vimattr::kRecipient && attributes[d].size >= sizeof(VimAddress));
        // The position indexes only the recipients of the asked class.
        std::vector<const store::Recipient*> of;
        for (const store::Recipient& r : m->m.recipients)
            if (r.cls == recipientClass) of.push_back(&r);
        BackendSession& b = SessionOf(s, m->session);
        return Page(
            position, count, more, of.size(),
            [&](std::size_t i, std::size_t slot) {
                // With no attributes, a page only counts.
                for (std::int32_t d = 0; d < attributeCount; ++d)
                    PutReadAddress(static_cast<std::uint8_t*>(attributes[d].buffer) + slot * attributes[d].size,
                                   AddressType(b, of[i]->who), of[i]->who);
            },
            outs);
    });
}

VimStatus VimEnumerateBooks(VimHandle session, VimPosition* position, std::int32_t direction,
                            std::int32_t attributeCount, const VimAttributeDesc* attributes, std::uint16_t* count,
                            std::uint16_t* more) {
    const std::string args =
        H("session", session) + " position=" + (position ? std::to_string(GetPosition(position)) : std::string("null"));
    return Run(vimord::kEnumerateBooks, args, [=](State& s, std::string& outs) {
        BackendSession& b = SessionOf(s, session);
        Require(direction == vimval::kForward);
        CheckDescriptors(attributeCount, attributes);
        // Only the name attribute is taken.
        for (std::int32_t d = 0; d < attributeCount; ++d) Require(attributes[d].attribute == vimattr::kName);
        const std::vector<std::string> books = b.AddressBooks();
        return Page(
            position, count, more, books.size(),
            [&](std::size_t i, std::size_t slot) {
                for (std::int32_t d = 0; d < attributeCount; ++d)
                    PutText(static_cast<std::uint8_t*>(attributes[d].buffer) + slot * attributes[d].size,
                            attributes[d].size, books[i]);
            },
            outs);
    });
}

VimStatus VimOpenBook(VimHandle session, const char* name, VimHandle* book) {
    return Run(vimord::kOpenBook, H("session", session) + " " + Quote(name), [=](State& s, std::string& outs) {
        BackendSession& b = SessionOf(s, session);
        Require(name && book);
        // The entries are copied here, and entry references index this copy.
        auto entries = b.BookEntries(name);
        Require(entries.has_value(), kBadReference);
        *book = s.Add(BookObj{session, name, text::EqualsNoCase(name, kPostOfficeBook), std::move(*entries)});
        outs = " " + H("book", *book);
        return kSuccess;
    });
}

VimStatus VimFindEntry(VimHandle book, std::int32_t reserved1, std::int32_t reserved2, std::int32_t reserved3,
                       std::uint32_t attribute, const char* name, std::int32_t flags, VimRef* entry,
                       std::int32_t reserved4) {
    return Run(vimord::kFindEntry, H("book", book) + " " + std::to_string(attribute) + " " + Quote(name),
               [=](State& s, std::string& outs) {
                   (void)reserved1;
                   (void)reserved2;
                   (void)reserved3;
                   (void)reserved4;
                   (void)flags;
                   auto* bk = s.Get<BookObj>(book);
                   Require(bk != nullptr, kBadHandle);
                   Require(name && entry && attribute == vimattr::kName);
                   // The first entry whose name matches ignoring case wins.
                   for (std::size_t i = 0; i < bk->entries.size(); ++i)
                       if (text::EqualsNoCase(bk->entries[i].name, name)) {
                           *entry = MakeRef(static_cast<std::uint32_t>(i + 1), 0);
                           outs = " entry=" + std::to_string(i + 1);
                           return kSuccess;
                       }
                   // Returned from the body, so the call is logged with this status.
                   return kNameNotFound;
               });
}

VimStatus VimEntryAttributes(VimHandle book, VimRef entry, std::int32_t flags, std::int32_t attributeCount,
                             const VimAttributeDesc* attributes) {
    return Run(vimord::kEntryAttributes, H("book", book) + " entry=" + std::to_string(RefLow(entry)),
               [=](State& s, std::string& outs) {
                   (void)flags;
                   auto* bk = s.Get<BookObj>(book);
                   Require(bk != nullptr, kBadHandle);
                   CheckDescriptors(attributeCount, attributes);
                   const std::uint32_t i = RefLow(entry);
                   // The reference must be an index from 1 with a zero high word, as VimFindEntry
                   // makes it.
                   Require(i >= 1 && i <= bk->entries.size() && RefHigh(entry) == 0, kBadReference);
                   const store::BookEntry& e = bk->entries[i - 1];
                   for (std::int32_t d = 0; d < attributeCount; ++d) {
                       const VimAttributeDesc& a = attributes[d];
                       // Each slot is cleared before it is filled.
                       std::memset(a.buffer, 0, a.size);
                       switch (a.attribute) {
                           case vimattr::kName: PutText(a.buffer, a.size, e.name); break;
                           case vimattr::kAddress: {
                               // The header holds the text's length.
                               Require(a.size > kEntryAddressHeader);
                               const std::string t = text::CutBytes(e.address, a.size - kEntryAddressHeader - 1);
                               Put32(a.buffer, a.size, static_cast<std::uint32_t>(t.size()));
                               PutText(static_cast<std::uint8_t*>(a.buffer) + kEntryAddressHeader,
                                       a.size - kEntryAddressHeader, t);
                               break;
                           }
                           case vimattr::kEntryKind:
                               // The kind depends only on which book it is, not on the entry.
                               PutText(a.buffer, a.size, bk->postOffice ? "User" : "Address");
                               break;
                           default: throw Fail{kBadParameter};
                       }
                   }
                   outs = " " + Quote(e.name.c_str()) + " " + Quote(e.address.c_str());
                   return kSuccess;
               });
}

VimStatus VimCloseBook(VimHandle book) {
    return Run(vimord::kCloseBook, H("book", book), [=](State& s, std::string&) {
        Require(s.Get<BookObj>(book) != nullptr, kBadHandle);
        s.Close(book);
        return kSuccess;
    });
}

VimStatus VimMoveMessage(VimHandle container, VimRef message, const char* folder) {
    const std::string args = H("container", container) + " ref=" + std::to_string(RefLow(message)) + "/" +
                             std::to_string(RefHigh(message)) + " " + Quote(folder);
    return Run(vimord::kMoveMessage, args, [=](State& s, std::string&) {
        auto* c = s.Get<ContainerObj>(container);
        Require(c != nullptr, kBadHandle);
        Require(folder != nullptr);
        // A refused move, such as one whose stamp no longer matches, is reported as a bad
        // reference.
        Require(SessionOf(s, c->session).Move(c->name, RefLow(message), RefHigh(message), folder), kBadReference);
        return kSuccess;
    });
}

}  // extern "C"

// ---- test side ---------------------------------------------------------------------------
std::vector<std::string> CallLogForTesting() {
    // Every test hook takes the same lock as the entry points.
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.log.Lines();
}

void ClearCallLogForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    s.log.Clear();
}

void FailCallForTesting(std::uint16_t ordinal, int n, VimStatus status) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    // A count below 1 is ignored; n = 1 makes the very next call of that ordinal fail.
    if (n >= 1) s.faults[ordinal].push_back({n, status});
}

int CallCountForTesting(std::uint16_t ordinal) {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    auto it = s.calls.find(ordinal);
    return it == s.calls.end() ? 0 : it->second;
}

int StartCountForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.starts;
}

int EndCountForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.ends;
}

int OpenHandleCountForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return static_cast<int>(s.handles.size());
}

// Dropping the handles also drops every backend session; the backend itself is kept.
void ResetForTesting() {
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    s.handles.clear();
    s.next = 1;
    s.starts = s.ends = 0;
    s.calls.clear();
    s.faults.clear();
    s.log.Clear();
}

namespace {

// Casts any entry point to the loader's plain procedure type.
loader::Proc P(auto fn) { return reinterpret_cast<loader::Proc>(fn); }

// The export table the loader binds ordinals through (ELF has none).
std::vector<loader::Export> Exports() {
    const std::map<std::string_view, loader::Proc> procs = {
        {"VimInitialize", P(&VimInitialize)},
        {"VimQueryCapability", P(&VimQueryCapability)},
        {"VimDefaultSessionInfo", P(&VimDefaultSessionInfo)},
        {"VimOpenSession", P(&VimOpenSession)},
        {"VimSessionInfo", P(&VimSessionInfo)},
        {"VimCloseSession", P(&VimCloseSession)},
        {"VimTerminate", P(&VimTerminate)},
        {"VimCreateMessage", P(&VimCreateMessage)},
        {"VimSetAttribute", P(&VimSetAttribute)},
        {"VimSetRecipient", P(&VimSetRecipient)},
        {"VimAddItem", P(&VimAddItem)},
        {"VimSendMessage", P(&VimSendMessage)},
        {"VimCloseMessage", P(&VimCloseMessage)},
        {"VimOpenContainer", P(&VimOpenContainer)},
        {"VimEnumerateMessages", P(&VimEnumerateMessages)},
        {"VimContainerNames", P(&VimContainerNames)},
        {"VimCloseContainer", P(&VimCloseContainer)},
        {"VimOpenMessage", P(&VimOpenMessage)},
        {"VimMarkRead", P(&VimMarkRead)},
        {"VimEnumerateItems", P(&VimEnumerateItems)},
        {"VimOpenItem", P(&VimOpenItem)},
        {"VimReadItem", P(&VimReadItem)},
        {"VimCloseItem", P(&VimCloseItem)},
        {"VimEnumerateRecipients", P(&VimEnumerateRecipients)},
        {"VimEnumerateBooks", P(&VimEnumerateBooks)},
        {"VimOpenBook", P(&VimOpenBook)},
        {"VimFindEntry", P(&VimFindEntry)},
        {"VimEntryAttributes", P(&VimEntryAttributes)},
        {"VimCloseBook", P(&VimCloseBook)},
        {"VimMoveMessage", P(&VimMoveMessage)},
    };
    std::vector<loader::Export> out;
    // Binds each listed export to its function by name; a name missing from the map makes at throw
    // std::out_of_range.
    for (const VimExport& e : kVimExports) out.push_back({e.name, e.ordinal, procs.at(e.name)});
    return out;
}

// Registers during static initialization; the variable only exists so that the call runs.
[[maybe_unused]] const bool kRegistered = loader::RegisterStandIn("Postlink32.dll", Exports());

}  // namespace
}  // namespace orvo::vim
