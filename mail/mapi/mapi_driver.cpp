// Mapihand's driver: the workers of the session and message exports over
// the messaging library.
#include <algorithm>
#include <cstring>
#include <new>

#include "mail/framework/mail_text.h"
#include "mail/mapi/mapi_app.h"
#include "mail/mapi/mapi_props.h"
#include "mail/mapi/mapi_rules.h"
#include "mail/mapi/mapi_session.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::mail {
namespace {

// Called before each library call that can take long and around each worker; the result of
// SyncYieldCycles is ignored.
void Yield() { (void)SyncYieldCycles(100); }

// Yields when made and when gone: a worker's start and end.
struct YieldAround {
    // Every Do* worker declares one of these first, so a yield runs on entry and again on every
    // return path through the destructor.
    YieldAround() { Yield(); }
    ~YieldAround() { Yield(); }
    YieldAround(const YieldAround&) = delete;
    YieldAround& operator=(const YieldAround&) = delete;
};

// A new session on each logon keeps TrialLogon's session apart from the kept one, and the profile
// is named explicitly rather than taken from the library's default.
inline constexpr ULONG kLogonFlags = MAPI_NEW_SESSION | MAPI_EXPLICIT_PROFILE | MAPI_FORCE_DOWNLOAD;  // 0x1012
// Passed to CopyMessages so that DoDeleteMsg moves the message into Deleted Items instead of
// copying it.
inline constexpr ULONG kMoveToDeleted = MESSAGE_MOVE | MESSAGE_DIALOG;  // 3, as the mail systems expect it
// The number of rows each QueryRows call in DoGetAllMsgs asks for.
inline constexpr ULONG kBatchRows = 10;
inline constexpr ULONG kIncompleteCopy = 0x0035000B;  // PR_INCOMPLETE_COPY

// A block names a store message only when it is flagged as one and carries a non-empty entry id in
// blob2.
bool FromStore(const MailMsg& m) { return (m.flags & msgflags::kFromStore) && m.blob2 && m.blob2Length > 0; }

// Opens the message a block names through the store.
PlugInStatus OpenMessage(CMapiSession& session, const MailMsg& block, MapiRef<IMessage>& message) {
    // A block made by the host without an entry id fails here with kMailSystemFailed, before any
    // store call.
    if (!FromStore(block)) return status::kMailSystemFailed;
    ULONG type = 0;
    MapiRef<IUnknown> object;
    if (FAILED(session.Store()->OpenEntry(block.blob2Length, reinterpret_cast<LPENTRYID>(block.blob2), nullptr,
                                          MAPI_BEST_ACCESS, &type, object.outUnknown())) ||
        !object)
        return status::kMailSystemFailed;
    // An entry that opens but is not a message gives kCannotCreate; MapiRef releases the opened
    // object on return.
    if (type != MAPI_MESSAGE) return status::kCannotCreate;
    *message.out() = reinterpret_cast<IMessage*>(object.detach());
    return status::kOk;
}

// ---- reading a message ------------------------------------------------------------------

// The body, from PR_BODY or, when it is too large for a property, from its
// stream (at most 65535 bytes, only what was read).
PlugInStatus ReadBody(IMessage* message, CMsg& m) {
    // A one-tag array, so the reply holds PR_BODY alone.
    SizedSPropTagArray<1> tag{1, {PR_BODY}};
    ULONG count = 0;
    MapiBuffer<SPropValue> values;
    const HRESULT hr = message->GetProps(tag.get(), 0, &count, values.out());
    // A warning return still counts as success, so an error-typed PR_BODY value still reaches the
    // size test below.
    const SPropValue* value = SUCCEEDED(hr) && count == 1 ? values.get() : nullptr;
    if (value && value->ulPropTag == PR_BODY && value->Value.lpszA) {
        m.body = ReflowBody(value->Value.lpszA);
        m.size = static_cast<std::uint32_t>(m.body.size());
        return status::kOk;
    }
    // The body is too large when the whole call failed for lack of memory, or when PR_BODY came
    // back error-typed with that code. Any other failure, such as a message without a body, gives
    // kCannotCreate.
    const bool tooLarge =
        hr == MAPI_E_NOT_ENOUGH_MEMORY || (value && value->ulPropTag == PROP_TAG(PT_ERROR, PROP_ID(PR_BODY)) &&
                                           value->Value.err == MAPI_E_NOT_ENOUGH_MEMORY);
    if (!tooLarge) return status::kCannotCreate;
    // Frees the first reply before the stream is opened.
    values.reset();
    MapiRef<com::IStream> stream;
    if (FAILED(message->OpenProperty(PR_BODY, &IID_IStream, STGM_READ, 0, stream.outUnknown())) || !stream)
        return status::kCannotCreate;
    const std::string raw = mapiprops::BodyFromStream(stream.get());
    m.body = ReflowBody(raw);
    m.size = static_cast<std::uint32_t>(m.body.size());
    return status::kOk;
}

PlugInStatus ReadRecipients(IMessage* message, CMsg& m) {
    // The lists are cleared first, so a failure leaves them empty rather than holding a previous
    // message's recipients.
    m.to.clear();
    m.cc.clear();
    m.bcc.clear();
    MapiRef<IMAPITable> table;
    if (FAILED(message->GetRecipientTable(0, table.out())) || !table) return status::kMailSystemFailed;
    SizedSPropTagArray<mapiprops::kRecipientColumnCount> columns;
    std::copy_n(mapiprops::kRecipientColumns, mapiprops::kRecipientColumnCount, columns.aulPropTag);
    MapiRows rows;
    // A failed query is reported as success with empty lists; only a missing table gives
    // kMailSystemFailed.
    if (FAILED(Mapi().HrQueryAllRows(table.get(), columns.get(), nullptr, nullptr, 0, rows.out()))) return status::kOk;
    mapiprops::ReadRecipientRows(rows.get(), m);
    return status::kOk;
}

PlugInStatus ReadAttachments(IMessage* message, CMsg& m) {
    m.attachments.clear();
    MapiRef<IMAPITable> table;
    if (FAILED(message->GetAttachmentTable(0, table.out())) || !table) return status::kMailSystemFailed;
    SizedSPropTagArray<mapiprops::kAttachmentColumnCount> columns;
    std::copy_n(mapiprops::kAttachmentColumns, mapiprops::kAttachmentColumnCount, columns.aulPropTag);
    MapiRows rows;
    // Unlike recipients, a failed attachment query is an error.
    if (FAILED(Mapi().HrQueryAllRows(table.get(), columns.get(), nullptr, nullptr, 0, rows.out())))
        return status::kMailSystemFailed;
    // Hands ReadAttachmentRows the kUnknownAttachment text as a fallback name.
    mapiprops::ReadAttachmentRows(rows.get(), mfc::LoadString(mapistr::kUnknownAttachment), m);
    return status::kOk;
}

// Body (status not kept), recipients and, for a message with files,
// attachment names: the first failing kept status, else 0.
PlugInStatus ReadWholeMessage(CMapiSession& session, CMsg& m) {
    // Rebuilds just enough of a block for OpenMessage: the flags and an entry id borrowed from m.
    // The const_cast is needed only because the block's field is non-const; OpenMessage only
    // passes the id on to OpenEntry.
    MailMsg block{};
    block.flags = m.flags;
    block.blob2 = const_cast<std::uint8_t*>(m.blob2.Data());
    block.blob2Length = m.blob2.Length();
    MapiRef<IMessage> message;
    const PlugInStatus opened = OpenMessage(session, block, message);
    // Any failure to open, including kCannotCreate for a non-message entry, is reported as
    // kMailSystemFailed.
    if (opened != status::kOk) return status::kMailSystemFailed;
    (void)ReadBody(message.get(), m);
    PlugInStatus kept = ReadRecipients(message.get(), m);
    // Only the bits of kDetailMask are replaced, and they are marked full whatever ReadRecipients
    // returned.
    m.wordFlags = static_cast<std::uint16_t>((m.wordFlags & ~wordflags::kDetailMask) | wordflags::kDetailFull);
    if (m.flags & msgflags::kHasAttachments) {
        const PlugInStatus st = ReadAttachments(message.get(), m);
        // An attachment failure replaces the status returned by ReadRecipients.
        if (st != status::kOk) kept = st;
    }
    return kept;
}

// Hands the messages out as blocks: an array as long as the list, each
// message flattened in order. A block that cannot be made gives 5 and
// nothing is handed out.
PlugInStatus HandOut(const std::vector<CMsg>& list, MailMsg*** messages, std::int32_t* count) {
    *count = 0;
    // An empty list gives kOk with a count of 0, and *messages is not written.
    if (list.empty()) return status::kOk;
    MailMsg** array = NewMailMsgArray(static_cast<int>(list.size()));
    if (!array) return status::kOutOfMemory;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].Flatten(&array[i]) != kStatusOk) {
            (void)FreeMailMsg(array, static_cast<int>(i));
            return status::kOutOfMemory;
        }
    }
    *messages = array;
    *count = static_cast<std::int32_t>(list.size());
    return status::kOk;
}

// ---- writing a message ---------------------------------------------------------------------

// Property values of a new message, in one buffer of the library's
// allocator; texts and ids go into more memory of the same buffer.
class NewProps {
public:
    // One buffer holds count values and is zeroed, so unused slots carry tag 0. When the
    // allocation fails, ok() is false.
    explicit NewProps(ULONG count) : count_(count) {
        if (values_.Allocate(static_cast<ULONG>(sizeof(SPropValue) * count)))
            std::memset(values_.get(), 0, sizeof(SPropValue) * count);
    }
    // Callers make all their setter calls first and test this once: it is false after any failed
    // allocation or any call beyond count.
    bool ok() const { return values_.get() != nullptr && ok_; }
    void Long(ULONG tag, LONG v) { Next(tag).Value.l = v; }
    void Bool(ULONG tag, bool v) { Next(tag).Value.b = v ? 1 : 0; }
    // The text and its terminator are copied into memory chained to the values buffer with
    // MAPIAllocateMore, so it is freed together with that buffer. When that fails, the slot keeps
    // its tag with a null string.
    void Text(ULONG tag, const std::string& text) {
        SPropValue& p = Next(tag);
        void* room = More(static_cast<ULONG>(text.size() + 1));
        if (!room) return;
        std::memcpy(room, text.c_str(), text.size() + 1);
        p.Value.lpszA = static_cast<LPSTR>(room);
    }
    void Binary(ULONG tag, const SBinary& bin) {
        SPropValue& p = Next(tag);
        // An empty binary still asks for 1 byte, so lpb is never null on success.
        void* room = More(bin.cb == 0 ? 1 : bin.cb);
        if (!room) return;
        if (bin.cb) std::memcpy(room, bin.lpb, bin.cb);
        p.Value.bin.cb = bin.cb;
        p.Value.bin.lpb = static_cast<LPBYTE>(room);
    }
    // The number of slots filled, which is passed to SetProps.
    ULONG size() const { return used_; }
    LPSPropValue get() const { return values_.get(); }

private:
    SPropValue& Next(ULONG tag) {
        // Calls beyond count write into spare_ instead, so a setter never writes outside the
        // buffer. With NewProps(9), a tenth call lands in spare_ and makes ok() false.
        if (!values_.get() || used_ >= count_) {
            ok_ = false;
            return spare_;
        }
        SPropValue& p = values_[used_++];
        p.ulPropTag = tag;
        return p;
    }
    void* More(ULONG bytes) {
        void* p = nullptr;
        if (!values_.get() || FAILED(Mapi().MAPIAllocateMore(bytes, values_.get(), &p)) || !p) {
            ok_ = false;
            return nullptr;
        }
        return p;
    }
    MapiBuffer<SPropValue> values_;
    SPropValue spare_{};  // written instead when there is no room
    ULONG count_;
    ULONG used_ = 0;
    bool ok_ = true;
};

// An address list of one recipient type from a normalised recipient list
// of `n` entries, resolved through the address book. False when it cannot
// be made.
bool BuildAddressList(CMapiSession& session, std::string list, int n, LONG type, MapiAdrList& out) {
    LPADRLIST adr = nullptr;
    // The header up to aEntries plus n entries; for n = 3 that is offsetof(ADRLIST, aEntries) + 3
    // * sizeof(ADRENTRY).
    const ULONG bytes = static_cast<ULONG>(offsetof(ADRLIST, aEntries) + sizeof(ADRENTRY) * static_cast<ULONG>(n));
    if (FAILED(Mapi().MAPIAllocateBuffer(bytes, reinterpret_cast<void**>(&adr))) || !adr) return false;
    std::memset(adr, 0, bytes);
    *out.out() = adr;
    const std::string smtp = mfc::LoadString(mapistr::kSmtp);
    for (int i = 0; i < n; ++i) {
        // list is this function's own copy, so consuming it does not touch the caller's string.
        const std::string entry = NextRecipient(list);
        std::string address = GetAddressPart(entry);
        const std::string name = GetDisplayNamePart(entry);
        std::string addressType;
        // A prefix before the first colon becomes the address type: "fax:123" gives type "fax" and
        // address "123". Without a colon the type stays empty.
        if (const std::size_t colon = address.find(':'); colon != std::string::npos) {
            addressType = address.substr(0, colon);
            address = address.substr(colon + 1);
        }
        LPSPropValue values = nullptr;
        // Four values per entry: display name, recipient type, address type and address.
        if (FAILED(Mapi().MAPIAllocateBuffer(sizeof(SPropValue) * 4, reinterpret_cast<void**>(&values))) || !values)
            return false;
        std::memset(values, 0, sizeof(SPropValue) * 4);
        ADRENTRY& e = adr->aEntries[i];
        e.rgPropVals = values;
        e.cValues = 4;
        // The count grows only after the entry's values buffer is attached, so each counted entry
        // has one even when a later step fails.
        adr->cEntries = static_cast<ULONG>(i + 1);
        auto text = [&](SPropValue& p, ULONG tag, const std::string& t, std::size_t room) {
            p.ulPropTag = tag;
            void* buf = nullptr;
            // The address-type slot gets at least smtp.size() + 1 bytes, so it can be overwritten
            // in place later. With "smtp", an empty type still gets 5 bytes.
            if (FAILED(Mapi().MAPIAllocateMore(static_cast<ULONG>(std::max(room, t.size() + 1)), values, &buf)) || !buf)
                return false;
            std::memset(buf, 0, std::max(room, t.size() + 1));
            std::memcpy(buf, t.c_str(), t.size() + 1);
            p.Value.lpszA = static_cast<LPSTR>(buf);
            return true;
        };
        values[1].ulPropTag = PR_RECIPIENT_TYPE;
        values[1].Value.l = type;
        if (!text(values[0], PR_DISPLAY_NAME, name, 0) || !text(values[2], PR_ADDRTYPE, addressType, smtp.size() + 1) ||
            !text(values[3], PR_EMAIL_ADDRESS, address, 0))
            return false;
    }
    Yield();
    // A failed resolution does not end the call; the loop below adjusts the entries and the
    // function still returns true.
    const HRESULT resolved = session.AddressBook()->ResolveName(0, 0, nullptr, adr);
    for (ULONG i = 0; i < adr->cEntries; ++i) {
        ADRENTRY& e = adr->aEntries[i];
        for (ULONG v = 0; v < e.cValues && e.rgPropVals; ++v) {
            SPropValue& p = e.rgPropVals[v];
            // The recipient type is written again on every entry after resolution.
            if (p.ulPropTag == PR_RECIPIENT_TYPE) p.Value.l = type;
            // Unresolved entries without a type go out as Internet mail;
            // their type value has room for it.
            if (FAILED(resolved) && p.ulPropTag == PR_ADDRTYPE && p.Value.lpszA && p.Value.lpszA[0] == '\0')
                std::memcpy(p.Value.lpszA, smtp.c_str(), smtp.size() + 1);
        }
    }
    return true;
}

// To, cc and bcc onto the message (to replaces, cc and bcc add): 0, or 3
// when a list cannot be made or added.
PlugInStatus AddRecipients(CMapiSession& session, IMessage* message, const CMsg& m) {
    // to goes first with flags 0, replacing the recipients; cc and bcc use MODRECIP_ADD so they
    // add to them.
    const struct {
        const std::string* list;
        LONG type;
        ULONG flags;
    } kinds[] = {{&m.to, MAPI_TO, 0}, {&m.cc, MAPI_CC, MODRECIP_ADD}, {&m.bcc, MAPI_BCC, MODRECIP_ADD}};
    for (const auto& k : kinds) {
        // A copy, so normalising it leaves m unchanged.
        std::string list = *k.list;
        // A list of separators only names nobody.
        const int n = NormaliseRecipientList(list);
        if (n <= 0) continue;
        MapiAdrList adr;
        if (!BuildAddressList(session, list, n, k.type, adr)) return status::kMailSystemFailed;
        if (FAILED(message->ModifyRecipients(k.flags, adr.get()))) return status::kMailSystemFailed;
    }
    return status::kOk;
}

}  // namespace

// ---- the library -------------------------------------------------------------------------------

CMapiHostApp::~CMapiHostApp() { session_.reset(); }

bool CMapiHostApp::MapiInstalled() const {
    // InstalledValueSaysYes decides whether the registry text counts as installed.
    return mapirules::InstalledValueSaysYes(registry::GetString(
        registry::Hive::LocalMachine, mfc::LoadString(mapistr::kInstallKey), mfc::LoadString(mapistr::kInstallValue)));
}

PlugInStatus CMapiHostApp::DoInitialize() {
    YieldAround yields;
    // The installation check comes before any load, so a missing library gives kMapiNotInstalled
    // rather than kCannotLoadMapi.
    if (!MapiInstalled()) return status::kMapiNotInstalled;
    const loader::Module module = loader::LoadLibrary(mfc::LoadString(mapistr::kLibraryName));
    if (module == loader::kNoModule) return status::kCannotLoadMapi;
    // A second Initialize balances its load here and keeps the first.
    if (library_ != loader::kNoModule) {
        (void)loader::FreeLibrary(module);
        // When the library is already held but not initialised, for example after a failed bind,
        // the call goes on to bind and initialise it again.
        if (initialised) return status::kOk;
    } else {
        library_ = module;
    }
    // On failure the library stays loaded and initialised stays false; DoUninitialize frees it.
    if (!BindMapi(library_)) return status::kCannotInitialise;
    if (FAILED(Mapi().MAPIInitialize(nullptr))) {
        // Drops the bound entry points; library_ stays loaded for DoUninitialize.
        ForgetMapi();
        return status::kCannotInitialise;
    }
    initialised = true;
    return status::kOk;
}

PlugInStatus CMapiHostApp::DoUninitialize() {
    YieldAround yields;
    // A session left open belongs to the library that is ending.
    session_.reset();
    if (initialised) {
        // Runs only after a successful MAPIInitialize, and the flag is cleared, so each
        // initialisation is ended once.
        Mapi().MAPIUninitialize();
        ForgetMapi();
        initialised = false;
    }
    if (library_ != loader::kNoModule) {
        const bool freed = loader::FreeLibrary(std::exchange(library_, loader::kNoModule));
        // library_ is already cleared when the unload fails and kCannotCreate is returned.
        if (!freed) return status::kCannotCreate;
    }
    return status::kOk;
}

PlugInStatus CMapiHostApp::OpenSession(std::uint32_t userId, const char* profile, std::unique_ptr<CMapiSession>& out) {
    // A logon needs a successful DoInitialize first.
    if (!initialised) return status::kLogonFailed;
    std::string name;
    if (profile) {
        name = profile;
    } else {
        CMapiSettings stored;
        (void)stored.Load(userId, "");
        name = stored.GetProfile();
    }
    if (name.empty()) return status::kLogonFailed;
    LPMAPISESSION raw = nullptr;
    Yield();
    if (FAILED(Mapi().MAPILogonEx(0, name.data(), nullptr, kLogonFlags, &raw)) || !raw) return status::kLogonFailed;
    // Take consumes the test switch, so only one session creation fails.
    std::unique_ptr<CMapiSession> session(failNextSession_.Take() ? nullptr : new (std::nothrow) CMapiSession(raw));
    if (!session) {
        // Without the object nothing can hold the library: it ends here.
        raw->Release();
        Mapi().MAPIUninitialize();
        // After this the app is no longer initialised, but library_ stays loaded; further logons
        // fail until DoInitialize runs again.
        ForgetMapi();
        initialised = false;
        return status::kLogonFailed;
    }
    const PlugInStatus filled = session->Fill();
    // The new session object is destroyed on return and out is left untouched.
    if (filled != status::kOk) return filled;
    out = std::move(session);
    return status::kOk;
}

PlugInStatus CMapiHostApp::DoLogon(std::int32_t, std::uint32_t userId, const char* profile) {
    YieldAround yields;
    // The old session ends before the new logon, so a failed logon leaves no session at all.
    if (session_) session_.reset();
    return OpenSession(userId, profile, session_);
}

PlugInStatus CMapiHostApp::DoLogoff() {
    YieldAround yields;
    session_.reset();
    return status::kOk;
}

// ---- messages ------------------------------------------------------------------------------------

PlugInStatus CMapiHostApp::DoGetAllMsgs(MailMsg*** messages, std::int32_t* count, bool headersOnly) {
    YieldAround yields;
    *count = 0;
    // Without a session the result is kMailSystemFailed with a count of 0.
    if (!session_) return status::kMailSystemFailed;
    std::vector<CMsg> list;
    PlugInStatus kept = status::kOk;
    MapiRef<IMAPITable> table;
    SizedSPropTagArray<mapiprops::kListColumnCount> columns;
    std::copy_n(mapiprops::kListColumns, mapiprops::kListColumnCount, columns.aulPropTag);
    // A missing contents table or a failed SetColumns returns kOk with no messages.
    if (FAILED(session_->Inbox()->GetContentsTable(0, table.out())) || !table ||
        FAILED(table->SetColumns(columns.get(), 0)))
        return status::kOk;
    for (;;) {
        MapiRows rows;
        // Reads kBatchRows rows at a time until a batch fails or comes back empty; rows read
        // before a failure are kept.
        if (FAILED(table->QueryRows(kBatchRows, 0, rows.out())) || !rows.get() || rows->cRows == 0) break;
        for (ULONG i = 0; i < rows->cRows; ++i) {
            Yield();
            CMsg m;
            // Rows that cannot be read are skipped.
            if (!mapiprops::ReadListRow(rows->aRow[i], m)) continue;
            if (!headersOnly) {
                const PlugInStatus st = ReadWholeMessage(*session_, m);
                if (st != status::kOk) kept = st;
            }
            list.push_back(std::move(m));
        }
    }
    if (kept != status::kOk) return kept;
    return HandOut(list, messages, count);
}

PlugInStatus CMapiHostApp::DoSendMsg(const MailMsg& block) {
    YieldAround yields;
    if (!session_) return status::kMailSystemFailed;
    const CMsg m(block);
    MapiRef<IMessage> message;
    // A failure to create the message in the outbox is reported as kOutOfMemory.
    if (FAILED(session_->Outbox()->CreateMessage(nullptr, 0, message.out())) || !message) return status::kOutOfMemory;
    const SPropValue* identity = session_->Identity();
    if (!identity) return status::kMailSystemFailed;
    // Without a sender entry id, an empty binary is used, and it still fills one of the nine
    // slots.
    const SBinary* sender = mapiprops::PropBinary(mapiprops::FindProp(identity, 6, PR_ENTRYID));
    const SBinary none{};
    // Exactly nine setter calls follow, matching the count.
    NewProps props(9);
    props.Long(PR_MESSAGE_FLAGS, MSGFLAG_READ | MSGFLAG_SUBMIT | MSGFLAG_UNSENT);  // 13
    // The priority bits of wordFlags are shifted down to a number that mapirules turns into an
    // importance.
    props.Long(PR_IMPORTANCE,
               mapirules::ImportanceOfPriority((m.wordFlags & wordflags::kPriorityMask) >> wordflags::kPriorityShift));
    props.Bool(PR_READ_RECEIPT_REQUESTED, (m.wordFlags & wordflags::kReadReceipt) != 0);
    props.Bool(PR_ORIGINATOR_DELIVERY_REPORT_REQUESTED, (m.wordFlags & wordflags::kDeliveryReport) != 0);
    props.Text(PR_SUBJECT, m.subject);
    props.Text(PR_BODY, m.body);
    props.Binary(PR_SENDER_ENTRYID, sender ? *sender : none);
    props.Binary(PR_SENTMAIL_ENTRYID, session_->FolderEntryId(CMapiSession::kSentId));
    props.Text(PR_MESSAGE_CLASS, "IPM.Note");
    if (!props.ok()) return status::kOutOfMemory;
    if (FAILED(message->SetProps(props.size(), props.get(), nullptr))) return status::kMailSystemFailed;
    // Recipients are added after the properties; on failure the unsubmitted message is released on
    // return.
    if (const PlugInStatus st = AddRecipients(*session_, message.get(), m); st != status::kOk) return st;
    Yield();
    // A failed submission gives kCannotCreate.
    if (FAILED(message->SubmitMessage(0))) return status::kCannotCreate;
    return status::kOk;
}

PlugInStatus CMapiHostApp::DoSetMsg(const MailMsg& block) {
    YieldAround yields;
    if (!session_) return status::kMailSystemFailed;
    CMsg m(block);
    // An empty sender is replaced with the placeholder before it is split into name and address.
    if (m.from.empty()) m.from = mfc::LoadString(mapistr::kPlaceholderSender);
    // Only new messages are stored: storing one the store holds would make
    // a second copy.
    if (!m.blob2.IsEmpty()) return status::kMailSystemFailed;
    MapiRef<IMessage> message;
    if (FAILED(session_->Inbox()->CreateMessage(nullptr, 0, message.out())) || !message) return status::kOutOfMemory;
    // A stored message is marked read when either the word flag or the message flag asks for it.
    const bool read = (m.wordFlags & wordflags::kMarkReadOnStore) || (m.flags & msgflags::kRead);
    const bool full = (m.wordFlags & wordflags::kDetailMask) == wordflags::kDetailFull;
    // Exactly seven setter calls follow, matching the count.
    NewProps props(7);
    props.Long(PR_MESSAGE_FLAGS, read ? MSGFLAG_READ : 0);
    props.Text(PR_SUBJECT, m.subject);
    props.Text(PR_BODY, m.body);
    props.Text(PR_SENT_REPRESENTING_NAME, GetDisplayNamePart(m.from));
    props.Text(PR_SENT_REPRESENTING_EMAIL_ADDRESS, GetAddressPart(m.from));
    props.Long(PR_IMPORTANCE,
               mapirules::ImportanceOfPriority((m.flags & msgflags::kPriorityMask) >> msgflags::kPriorityShift));
    // The incomplete-copy flag is set unless the message's detail bits say it was read in full.
    props.Bool(kIncompleteCopy, !full);
    if (!props.ok()) return status::kOutOfMemory;
    if (FAILED(message->SetProps(props.size(), props.get(), nullptr))) return status::kMailSystemFailed;
    if (const PlugInStatus st = AddRecipients(*session_, message.get(), m); st != status::kOk) return st;
    // Stores the new message; without SaveChanges it would not be kept in the inbox.
    if (FAILED(message->SaveChanges(KEEP_OPEN_READWRITE))) return status::kMailSystemFailed;
    return status::kOk;
}

PlugInStatus CMapiHostApp::DoDeleteMsg(const MailMsg& block) {
    YieldAround yields;
    // The block must name a store message, and a session must be open.
    if (!FromStore(block) || !session_) return status::kMailSystemFailed;
    SBinary id{block.blob2Length, block.blob2};
    // A one-entry list that names the block's message.
    ENTRYLIST list{1, &id};
    if (FAILED(session_->Inbox()->CopyMessages(&list, nullptr, session_->DeletedItems(), 0, nullptr, kMoveToDeleted)))
        return status::kMailSystemFailed;
    return status::kOk;
}

PlugInStatus CMapiHostApp::DoSetMsgReadStatus(const MailMsg& block, std::int32_t read) {
    YieldAround yields;
    if (!session_) return status::kMailSystemFailed;
    MapiRef<IMessage> message;
    if (const PlugInStatus st = OpenMessage(*session_, block, message); st != status::kOk) return st;
    Yield();
    // A nonzero read sets the flag; zero passes CLEAR_READ_FLAG.
    if (FAILED(message->SetReadFlag(read ? 0 : CLEAR_READ_FLAG))) return status::kMailSystemFailed;
    return status::kOk;
}

PlugInStatus CMapiHostApp::DoSetMsgPriority(const MailMsg& block, std::int32_t priority) {
    YieldAround yields;
    if (!session_) return status::kMailSystemFailed;
    MapiRef<IMessage> message;
    if (const PlugInStatus st = OpenMessage(*session_, block, message); st != status::kOk) return st;
    Yield();
    SPropValue importance{};
    importance.ulPropTag = PR_IMPORTANCE;
    importance.Value.l = mapirules::ImportanceOfPriority(priority);
    // The importance is set and then saved; a failure in either step gives kMailSystemFailed.
    if (FAILED(message->SetProps(1, &importance, nullptr)) || FAILED(message->SaveChanges(KEEP_OPEN_READWRITE)))
        return status::kMailSystemFailed;
    return status::kOk;
}

// ---- profiles ----------------------------------------------------------------------------------

PlugInStatus CMapiHostApp::ReadProfileList(std::vector<std::string>& names, int& defaultIndex) {
    names.clear();
    defaultIndex = -1;
    // The library is started here only when it is not already running, and only then ended, so the
    // caller's state is left as it was.
    const bool started = !initialised;
    if (started) {
        // A failed start is undone before the status is returned.
        if (const PlugInStatus st = DoInitialize(); st != status::kOk) {
            (void)DoUninitialize();
            return st;
        }
    }
    PlugInStatus result = status::kMailSystemFailed;
    {
        MapiRef<IProfAdmin> admin;
        MapiRef<IMAPITable> table;
        MapiRows rows;
        SizedSPropTagArray<2> columns{2, {PR_DISPLAY_NAME, PR_DEFAULT_PROFILE}};
        if (SUCCEEDED(Mapi().MAPIAdminProfiles(0, admin.out())) && admin &&
            SUCCEEDED(admin->GetProfileTable(0, table.out())) && table &&
            SUCCEEDED(Mapi().HrQueryAllRows(table.get(), columns.get(), nullptr, nullptr, 0, rows.out())) &&
            rows.get()) {
            for (ULONG i = 0; i < rows->cRows; ++i) {
                names.push_back(mapiprops::PropText(mapiprops::FindProp(rows->aRow[i], PR_DISPLAY_NAME)));
                // The first row whose default flag is true is chosen; a missing flag counts as
                // false.
                if (defaultIndex < 0 &&
                    mapiprops::PropBool(mapiprops::FindProp(rows->aRow[i], PR_DEFAULT_PROFILE)).value_or(false))
                    defaultIndex = static_cast<int>(i);
            }
            result = status::kOk;
        }
    }
    // On failure, both outputs are returned empty and -1.
    if (result != status::kOk) {
        names.clear();
        defaultIndex = -1;
    }
    if (started) (void)DoUninitialize();
    return result;
}

PlugInStatus CMapiHostApp::TrialLogon(std::uint32_t userId, const std::string& profile) {
    const bool started = !initialised;
    if (started) {
        if (const PlugInStatus st = DoInitialize(); st != status::kOk) {
            (void)DoUninitialize();
            return st;
        }
    }
    PlugInStatus result = status::kOk;
    {
        // The trial session is separate from session_ and is released when the block ends, before
        // DoUninitialize runs.
        std::unique_ptr<CMapiSession> trial;
        result = OpenSession(userId, profile.c_str(), trial);
    }
    if (started) (void)DoUninitialize();
    return result;
}

}  // namespace orvo::mail
