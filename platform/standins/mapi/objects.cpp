// A message store's objects: the store, its folders, messages, attachments
// and property streams.
#include "platform/standins/mapi/objects.h"

#include <algorithm>
#include <cstring>

#include "platform/base/text/text.h"

namespace orvo::mapi::rt {
namespace {

using store::Folder;
using store::MessageKey;
using store::Props;

// ---- streams -------------------------------------------------------------------------

class Stream final : public Object<com::IStream> {
public:
    // The stream works on its own copy of the bytes. Reads, writes and resizes change only that
    // copy, and the copy reaches anyone else only through commit_ when Commit is called. The owner
    // gets a reference for the stream's whole life, so whatever object the stream was opened from
    // outlives it.
    Stream(std::string bytes, bool writable, IUnknown* owner, std::function<void(std::string)> commit)
        : bytes_(std::move(bytes)), writable_(writable), owner_(owner), commit_(std::move(commit)) {
        // A null owner is allowed and takes no reference; the destructor releases only what was
        // taken here.
        if (owner_) owner_->AddRef();
    }
    ~Stream() override {
        if (owner_) owner_->Release();
    }
    // Copies at most count bytes from pos_ and moves pos_ by the amount copied. For example, with
    // 10 bytes, pos_ 8 and count 5, n is 2, pos_ becomes 10 and *read is 2. At or past the end, n
    // is 0 and the call still succeeds with nothing read.
    HRESULT Read(void* into, ULONG count, ULONG* read) override {
        return Guard("IStream::Read", [&]() -> HRESULT {
            // A null buffer is refused only when bytes are asked for; a zero-count read into null
            // is a plain success.
            if (!into && count) return com::STG_E_INVALIDPOINTER;
            // The pos_ < size test must come first, because Seek or SetSize can leave pos_ beyond
            // the end, and size - pos_ would then wrap around.
            std::size_t n = pos_ < bytes_.size() ? std::min<std::size_t>(count, bytes_.size() - pos_) : 0;
            if (n) std::memcpy(into, bytes_.data() + pos_, n);
            pos_ += n;
            if (read) *read = static_cast<ULONG>(n);
            return S_OK;
        });
    }
    // Writes are refused on a read-only stream before the pointer is even looked at. A write
    // starts at pos_, so it overwrites or extends from wherever the last Seek left off.
    HRESULT Write(const void* from, ULONG count, ULONG* written) override {
        return Guard("IStream::Write", [&]() -> HRESULT {
            if (!writable_) return com::STG_E_INVALIDFUNCTION;
            if (!from && count) return com::STG_E_INVALIDPOINTER;
            // Writing past the end grows the string, and std::string::resize fills the gap with
            // zero bytes. For example, with size 4, pos_ 6 and a 3-byte write, the size becomes 9
            // and bytes 4 and 5 are zero.
            if (bytes_.size() < pos_ + count) bytes_.resize(pos_ + count);
            if (count) std::memcpy(bytes_.data() + pos_, from, count);
            pos_ += count;
            if (written) *written = count;
            return S_OK;
        });
    }
    // SET counts from 0, CUR from pos_ and END from the size. An unknown origin yields -1, which
    // the next test refuses. A negative move is fine as long as the result is not below zero: with
    // size 10, END and move -3, pos_ becomes 7. Seeking past the end is allowed.
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override {
        return Guard("IStream::Seek", [&]() -> HRESULT {
            std::int64_t base = origin == com::STREAM_SEEK_SET   ? 0
                                : origin == com::STREAM_SEEK_CUR ? static_cast<std::int64_t>(pos_)
                                : origin == com::STREAM_SEEK_END ? static_cast<std::int64_t>(bytes_.size())
                                                                 : -1;
            // base < 0 can only mean an unknown origin; base + move < 0 refuses a seek before the
            // start.
            if (base < 0 || base + move < 0) return com::STG_E_INVALIDFUNCTION;
            pos_ = static_cast<std::size_t>(base + move);
            if (position) *position = pos_;
            return S_OK;
        });
    }
    // SetSize truncates or zero-extends the copy but leaves pos_ alone, so a later Read at an old,
    // larger position returns 0 bytes.
    HRESULT SetSize(std::uint64_t size) override {
        return Guard("IStream::SetSize", [&]() -> HRESULT {
            if (!writable_) return com::STG_E_INVALIDFUNCTION;
            bytes_.resize(static_cast<std::size_t>(size));
            return S_OK;
        });
    }
    // The copy, revert, lock and clone calls are not supported and always return
    // MAPI_E_NO_SUPPORT.
    HRESULT CopyTo(com::IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
        return Guard("IStream::CopyTo", [] { return MAPI_E_NO_SUPPORT; });
    }
    // Commit hands the whole current buffer to the callback, and each call hands it again. A
    // writable stream with no callback still reports success.
    HRESULT Commit(std::uint32_t) override {
        return Guard("IStream::Commit", [&]() -> HRESULT {
            if (!writable_) return com::STG_E_INVALIDFUNCTION;
            if (commit_) commit_(bytes_);
            return S_OK;
        });
    }
    HRESULT Revert() override {
        return Guard("IStream::Revert", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override {
        return Guard("IStream::LockRegion", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override {
        return Guard("IStream::UnlockRegion", [] { return MAPI_E_NO_SUPPORT; });
    }
    // Only cbSize is filled in; every other STATSTG field stays zeroed by the reset, and the flags
    // argument is ignored.
    HRESULT Stat(com::STATSTG* stat, std::uint32_t) override {
        return Guard("IStream::Stat", [&]() -> HRESULT {
            if (!stat) return com::STG_E_INVALIDPOINTER;
            *stat = com::STATSTG{};
            stat->cbSize = bytes_.size();
            return S_OK;
        });
    }
    HRESULT Clone(com::IStream**) override {
        return Guard("IStream::Clone", [] { return MAPI_E_NO_SUPPORT; });
    }

private:
    std::string bytes_;
    // The read and write offset; it may lie beyond bytes_.size() after Seek or SetSize.
    std::size_t pos_ = 0;
    bool writable_;
    // A raw pointer, kept valid by the AddRef taken in the constructor.
    IUnknown* owner_;
    // May be empty, in which case Commit saves nothing.
    std::function<void(std::string)> commit_;
};

// ---- what objects show -----------------------------------------------------------------

std::string DisplayList(const store::Message& m, ULONG type) {
    // Joins the display names of the recipients of one type with "; ". A recipient without
    // PR_RECIPIENT_TYPE counts as MAPI_TO. For example, To rows "A" and "B" plus a Cc row "C" give
    // "A; B" for MAPI_TO.
    std::string out;
    for (const Props& r : m.recipients) {
        if (store::Number(r, PR_RECIPIENT_TYPE, MAPI_TO) != type) continue;
        if (!out.empty()) out += "; ";
        out += store::Text(r, PR_DISPLAY_NAME);
    }
    return out;
}

// A message's values with those that describe it.
Props MessageValues(std::uint32_t s, Folder f, std::optional<std::uint32_t> number, const store::Message& m) {
    // Starts from the stored properties, then overwrites the computed ones, so a stored value
    // under any of these tags is hidden by the computed value.
    Props v = m.props;
    // A message created but not yet stored has no number, and so gets no entry id, record key or
    // instance key.
    if (number) {
        std::string eid = store::MessageEntry({s, f, *number});
        store::SetBytes(v, PR_ENTRYID, eid);
        store::SetBytes(v, PR_RECORD_KEY, eid);
        store::SetBytes(v, PR_INSTANCE_KEY, eid);
    }
    store::SetNumber(v, PR_OBJECT_TYPE, MAPI_MESSAGE);
    store::SetBytes(v, PR_STORE_ENTRYID, store::StoreEntry(s));
    store::SetBytes(v, PR_PARENT_ENTRYID, store::FolderEntry(s, f));
    store::SetNumber(v, PR_MESSAGE_SIZE, store::SizeOf(m));
    // PR_HASATTACH is 1 as soon as any attachment is present, otherwise 0.
    store::SetNumber(v, PR_HASATTACH, m.attachments.empty() ? 0 : 1);
    store::SetBytes(v, PR_DISPLAY_TO, DisplayList(m, MAPI_TO));
    store::SetBytes(v, PR_DISPLAY_CC, DisplayList(m, MAPI_CC));
    store::SetBytes(v, PR_DISPLAY_BCC, DisplayList(m, MAPI_BCC));
    return v;
}

// Everything is computed at call time. PR_CONTENT_COUNT lists the folder on disk on every call,
// and PR_SUBFOLDERS is 1 exactly for folders that cannot hold messages.
Props FolderValues(std::uint32_t s, Folder f) {
    Props v;
    store::SetBytes(v, PR_ENTRYID, store::FolderEntry(s, f));
    store::SetBytes(v, PR_RECORD_KEY, store::FolderEntry(s, f));
    store::SetBytes(v, PR_DISPLAY_NAME, store::FolderName(f));
    store::SetNumber(v, PR_OBJECT_TYPE, MAPI_FOLDER);
    store::SetNumber(v, PR_FOLDER_TYPE, f == Folder::Root ? FOLDER_ROOT : FOLDER_GENERIC);
    store::SetNumber(v, PR_CONTENT_COUNT, static_cast<std::int64_t>(store::ListMessages(s, f).size()));
    store::SetNumber(v, PR_SUBFOLDERS, store::HoldsMessages(f) ? 0 : 1);
    store::SetBytes(v, PR_STORE_ENTRYID, store::StoreEntry(s));
    store::SetBytes(v, PR_PARENT_ENTRYID, store::FolderEntry(s, store::ParentOf(f)));
    return v;
}

// A null iid means no particular interface was asked for, which is always accepted.
bool Found(LPCIID asked, const IID& have) { return !asked || *asked == have; }

// Hands `obj` out as the interface asked (its own when none is asked).
template <typename I>
HRESULT HandOut(I* obj, LPCIID iid, LPUNKNOWN* out) {
    // With no iid, the object goes out with the reference it was created with. Otherwise
    // QueryInterface takes the caller's reference, and the creator's reference is dropped whether
    // or not the query succeeded.
    if (!iid) {
        *out = obj;
        return S_OK;
    }
    HRESULT hr = obj->QueryInterface(*iid, reinterpret_cast<void**>(out));
    obj->Release();
    return hr;
}

// ---- messages ------------------------------------------------------------------------

class MessageObj;

// An attachment edits its own copy of the properties. Save moves that copy into the parent
// message's in-memory data, so it reaches the disk only when the message itself is saved. The
// parent is held by a reference for as long as the attachment is open.
class AttachObj final : public PropObject<IAttach> {
public:
    AttachObj(MessageObj* parent, ULONG number, Props values, bool writable);
    ~AttachObj() override;

protected:
    const char* Iface() const override { return "IAttach"; }
    // Number, type and size are added on the fly. The size is taken from the data bytes present at
    // this moment, so an edit to the data changes it at once.
    Props Values() override {
        Props v = values_;
        store::SetNumber(v, PR_ATTACH_NUM, number_);
        store::SetNumber(v, PR_OBJECT_TYPE, MAPI_ATTACH);
        if (const store::Prop* d = store::Find(values_, PR_ATTACH_DATA_BIN))
            store::SetNumber(v, PR_ATTACH_SIZE, static_cast<std::int64_t>(d->bytes.size()));
        return v;
    }
    // Gives nothing to edit when the attachment was opened read-only.
    Props* Editable() override { return writable_ ? &values_ : nullptr; }
    HRESULT Save(ULONG) override;

private:
    MessageObj* parent_;
    ULONG number_;
    Props values_;
    bool writable_;
};

// The message works on an in-memory copy, data_. Property, recipient and attachment edits stay
// there until Save or SubmitMessage writes through Store. number_ is empty for a message created
// by a folder and not yet stored; the first Store gives it one, and later stores overwrite that
// same message.
class MessageObj final : public PropObject<IMessage> {
public:
    MessageObj(std::uint32_t s, Folder f, std::optional<std::uint32_t> number, store::Message m, bool modify)
        : store_(s), folder_(f), number_(number), data_(std::move(m)), modify_(modify) {}

    // Each row holds an attachment's properties without the data bytes, plus PR_ATTACH_SIZE
    // computed from those bytes. MAPI_UNICODE is refused.
    HRESULT GetAttachmentTable(ULONG flags, LPMAPITABLE* out) override {
        return Guard(Name("GetAttachmentTable"), [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            std::vector<Props> rows;
            for (const Props& a : data_.attachments) {
                Props r = a;
                if (const store::Prop* d = store::Find(a, PR_ATTACH_DATA_BIN))
                    store::SetNumber(r, PR_ATTACH_SIZE, static_cast<std::int64_t>(d->bytes.size()));
                store::Remove(r, PR_ATTACH_DATA_BIN);
                store::SetNumber(r, PR_OBJECT_TYPE, MAPI_ATTACH);
                rows.push_back(std::move(r));
            }
            *out = MakeTable(std::move(rows), {PR_ATTACH_NUM, PR_DISPLAY_NAME, PR_ATTACH_LONG_FILENAME,
                                               PR_ATTACH_FILENAME, PR_ATTACH_METHOD, PR_ATTACH_SIZE});
            return S_OK;
        });
    }
    // Finds the attachment by PR_ATTACH_NUM and hands out a copy of its properties. It is writable
    // only when the message was opened for modify and the flags ask for MAPI_MODIFY or
    // MAPI_BEST_ACCESS.
    HRESULT OpenAttach(ULONG number, LPCIID iid, ULONG flags, LPATTACH* out) override {
        return Guard(Name("OpenAttach"), [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            *out = nullptr;
            if (!Found(iid, IID_IAttachment)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            for (const Props& a : data_.attachments)
                if (store::Number(a, PR_ATTACH_NUM, -1) == number) {
                    *out = new AttachObj(this, number, a, modify_ && (flags & (MAPI_MODIFY | MAPI_BEST_ACCESS)));
                    return S_OK;
                }
            return MAPI_E_NOT_FOUND;
        });
    }
    // The new number is one past the highest existing one: attachments 0 and 3 give 4, and none
    // gives 0. The attachment is not added to data_ until its own Save.
    HRESULT CreateAttach(LPCIID iid, ULONG, ULONG* number, LPATTACH* out) override {
        return Guard(Name("CreateAttach"), [&]() -> HRESULT {
            if (!out || !number) return MAPI_E_INVALID_PARAMETER;
            *out = nullptr;
            if (!modify_) return MAPI_E_NO_ACCESS;
            if (!Found(iid, IID_IAttachment)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            ULONG n = 0;
            for (const Props& a : data_.attachments)
                n = std::max(n, static_cast<ULONG>(store::Number(a, PR_ATTACH_NUM)) + 1);
            *number = n;
            *out = new AttachObj(this, n, {}, true);
            return S_OK;
        });
    }
    // Removes every attachment with that number from data_ only; the result is NOT_FOUND when
    // nothing was removed.
    HRESULT DeleteAttach(ULONG number, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        return Guard(Name("DeleteAttach"), [&]() -> HRESULT {
            if (!modify_) return MAPI_E_NO_ACCESS;
            auto before = data_.attachments.size();
            std::erase_if(data_.attachments,
                          [&](const Props& a) { return store::Number(a, PR_ATTACH_NUM, -1) == number; });
            return before == data_.attachments.size() ? MAPI_E_NOT_FOUND : S_OK;
        });
    }
    // The rows are the recipients exactly as held in data_, unsaved edits included.
    HRESULT GetRecipientTable(ULONG flags, LPMAPITABLE* out) override {
        return Guard(Name("GetRecipientTable"), [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            *out = MakeTable(data_.recipients,
                             {PR_ROWID, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE, PR_RECIPIENT_TYPE, PR_ENTRYID});
            return S_OK;
        });
    }
    HRESULT ModifyRecipients(ULONG flags, LPADRLIST mods) override {
        return Guard(Name("ModifyRecipients"), [&] { return Modify(flags, mods); });
    }
    // Needs modify access and at least one recipient.
    HRESULT SubmitMessage(ULONG) override {
        return Guard(Name("SubmitMessage"), [&]() -> HRESULT {
            if (!modify_) return MAPI_E_NO_ACCESS;
            if (data_.recipients.empty()) return MAPI_E_NO_RECIPIENTS;
            // Store runs first because a new message has no number yet; Store assigns it, which
            // makes *number_ valid for Submit.
            if (HRESULT hr = Store(); hr != S_OK) return hr;
            store::Submit({store_, folder_, *number_});
            return S_OK;
        });
    }
    // The read flag is changed in data_ and, for a stored message, in a fresh read of the disk
    // copy, so the flag is kept without writing any other unsaved edits in data_. Other flag bits
    // are left untouched.
    HRESULT SetReadFlag(ULONG flags) override {
        return Guard(Name("SetReadFlag"), [&]() -> HRESULT {
            auto apply = [&](Props& p) {
                ULONG f = static_cast<ULONG>(store::Number(p, PR_MESSAGE_FLAGS));
                f = (flags & CLEAR_READ_FLAG) ? f & ~MSGFLAG_READ : f | MSGFLAG_READ;
                store::SetNumber(p, PR_MESSAGE_FLAGS, f);
            };
            apply(data_.props);
            // The flag is the reader's, not part of an edit: it is kept at once.
            if (number_) {
                MessageKey k{store_, folder_, *number_};
                auto onDisk = store::ReadMessage(k);
                // If the message is gone from disk, the error comes back even though data_ has
                // already been changed.
                if (!onDisk) return MAPI_E_OBJECT_DELETED;
                apply(onDisk->props);
                store::WriteMessage(k, *onDisk);
            }
            return S_OK;
        });
    }

    // For its attachments.
    void PutAttachment(ULONG number, Props values) {
        // The number is stamped into the properties so the attachment can be found again. An
        // attachment with the same number is replaced; otherwise the new one is appended.
        store::SetNumber(values, PR_ATTACH_NUM, number);
        for (Props& a : data_.attachments)
            if (store::Number(a, PR_ATTACH_NUM, -1) == number) {
                a = std::move(values);
                return;
            }
        data_.attachments.push_back(std::move(values));
    }

protected:
    const char* Iface() const override { return "IMessage"; }
    // Values are built from data_, so unsaved edits show at once.
    Props Values() override { return MessageValues(store_, folder_, number_, data_); }
    // Only the top-level properties are editable this way; recipients and attachments change
    // through their own calls.
    Props* Editable() override { return modify_ ? &data_.props : nullptr; }
    HRESULT Save(ULONG) override { return modify_ ? Store() : MAPI_E_NO_ACCESS; }

private:
    // Either overwrites the stored message or creates a new one and remembers its number, so a
    // second Save does not create a duplicate.
    HRESULT Store() {
        if (number_)
            store::WriteMessage({store_, folder_, *number_}, data_);
        else
            number_ = store::CreateMessage(store_, folder_, data_);
        return S_OK;
    }

    // With flags 0, the whole list is replaced: it is cleared, then each entry is added. REMOVE
    // and MODIFY match by PR_ROWID; a missing id reads as -1 in the entry and -2 in stored rows,
    // so rows without ids never match. The loop stops at the first failure, and entries already
    // applied stay applied.
    HRESULT Modify(ULONG flags, LPADRLIST mods) {
        if (!modify_) return MAPI_E_NO_ACCESS;
        if (!mods) return MAPI_E_INVALID_PARAMETER;
        if (flags == 0) data_.recipients.clear();
        for (ULONG i = 0; i < mods->cEntries; ++i) {
            const ADRENTRY& e = mods->aEntries[i];
            if (e.cValues && !e.rgPropVals) return MAPI_E_INVALID_PARAMETER;
            Props row;
            for (ULONG j = 0; j < e.cValues; ++j)
                if (auto p = TakeValue(e.rgPropVals[j])) store::Set(row, std::move(*p));
            std::int64_t rowId = store::Number(row, PR_ROWID, -1);
            auto same = [&](const Props& r) { return store::Number(r, PR_ROWID, -2) == rowId; };
            if (flags & MODRECIP_REMOVE) {
                // REMOVE is tested before MODIFY, so flags carrying both act as a remove.
                if (std::erase_if(data_.recipients, same) == 0) return MAPI_E_NOT_FOUND;
            } else if (flags & MODRECIP_MODIFY) {
                auto it = std::find_if(data_.recipients.begin(), data_.recipients.end(), same);
                if (it == data_.recipients.end()) return MAPI_E_NOT_FOUND;
                *it = std::move(row);
            } else {
                // An added row always gets a fresh id one past the highest, replacing any id the
                // caller gave. For example, ids 0, 1 and 5 give 6.
                store::SetNumber(row, PR_ROWID, NextRow());
                data_.recipients.push_back(std::move(row));
            }
        }
        return S_OK;
    }
    std::int64_t NextRow() const {
        std::int64_t n = 0;
        for (const Props& r : data_.recipients) n = std::max(n, store::Number(r, PR_ROWID) + 1);
        return n;
    }

    std::uint32_t store_;
    Folder folder_;
    // Empty until the message is first stored.
    std::optional<std::uint32_t> number_;
    store::Message data_;
    bool modify_;
};

// The parent reference keeps the message alive while an attachment is open, so Save always has a
// message to put its values into.
AttachObj::AttachObj(MessageObj* parent, ULONG number, Props values, bool writable)
    : parent_(parent), number_(number), values_(std::move(values)), writable_(writable) {
    parent_->AddRef();
}
AttachObj::~AttachObj() { parent_->Release(); }
// Copies the values into the parent's data_, replacing an attachment with the same number; nothing
// is written to disk here.
HRESULT AttachObj::Save(ULONG) {
    if (!writable_) return MAPI_E_NO_ACCESS;
    parent_->PutAttachment(number_, values_);
    return S_OK;
}

// ---- folders ---------------------------------------------------------------------------

class FolderObj final : public PropObject<IMAPIFolder> {
public:
    // A folder holds only the store number and the folder kind; every table and value is read from
    // the store when asked for.
    FolderObj(std::uint32_t s, Folder f) : store_(s), folder_(f) {}

    // MAPI_ASSOCIATED, or a folder that cannot hold messages, gives an empty table. ReadFolder
    // puts the reason for each damaged message into refused instead of failing the table.
    HRESULT GetContentsTable(ULONG flags, LPMAPITABLE* out) override {
        return Guard(Name("GetContentsTable"), [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            std::vector<Props> rows;
            std::vector<std::string> refused;
            if (!(flags & MAPI_ASSOCIATED) && store::HoldsMessages(folder_))
                for (auto& [n, m] : store::ReadFolder(store_, folder_, &refused))
                    rows.push_back(MessageValues(store_, folder_, n, m));
            // A damaged message is left out of the table: the others still come.
            for (const std::string& r : refused) Note(Name("GetContentsTable") + " refused " + r);
            *out = MakeTable(std::move(rows), {PR_ENTRYID, PR_SUBJECT, PR_MESSAGE_FLAGS, PR_MESSAGE_DELIVERY_TIME,
                                               PR_SENT_REPRESENTING_NAME});
            return S_OK;
        });
    }
    // The hierarchy is fixed: Root shows Top, Top shows each message folder, and any other folder
    // shows none.
    HRESULT GetHierarchyTable(ULONG, LPMAPITABLE* out) override {
        return Guard(Name("GetHierarchyTable"), [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            std::vector<Props> rows;
            if (folder_ == Folder::Root) rows.push_back(FolderValues(store_, Folder::Top));
            if (folder_ == Folder::Top)
                for (Folder f : store::kMessageFolders) rows.push_back(FolderValues(store_, f));
            *out = MakeTable(std::move(rows), {PR_ENTRYID, PR_DISPLAY_NAME, PR_FOLDER_TYPE, PR_CONTENT_COUNT});
            return S_OK;
        });
    }
    HRESULT OpenEntry(ULONG cb, LPENTRYID eid, LPCIID iid, ULONG flags, ULONG* type, LPUNKNOWN* out) override {
        return Guard(Name("OpenEntry"), [&] { return OpenStoreEntry(store_, cb, eid, iid, flags, type, out); });
    }
    HRESULT SetSearchCriteria(LPSRestriction, LPENTRYLIST, ULONG) override {
        return Guard(Name("SetSearchCriteria"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetSearchCriteria(ULONG, LPSRestriction*, LPENTRYLIST*, ULONG*) override {
        return Guard(Name("GetSearchCriteria"), [] { return MAPI_E_NO_SUPPORT; });
    }
    // The new message exists only in memory until it is saved; it starts flagged as unsent and
    // unmodified and is opened writable.
    HRESULT CreateMessage(LPCIID iid, ULONG, LPMESSAGE* out) override {
        return Guard(Name("CreateMessage"), [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            *out = nullptr;
            if (!store::HoldsMessages(folder_)) return MAPI_E_NO_SUPPORT;
            if (!Found(iid, IID_IMessage)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            store::Message m;
            store::SetNumber(m.props, PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_UNMODIFIED);
            *out = new MessageObj(store_, folder_, std::nullopt, std::move(m), true);
            return S_OK;
        });
    }
    HRESULT CopyMessages(LPENTRYLIST list, LPCIID, LPVOID dest, ULONG_PTR, LPMAPIPROGRESS, ULONG flags) override {
        // MESSAGE_DIALOG asks for a progress box: the library shows none.
        NoteCopyFlags(flags);
        // The flags are passed to Guard as hex, alongside the call name.
        return Guard(
            Name("CopyMessages"),
            [&]() -> HRESULT {
                // The destination must be a folder object of this library; any other object fails
                // the cast and is refused as an invalid parameter.
                auto* to = dest ? dynamic_cast<FolderObj*>(static_cast<IMAPIFolder*>(dest)) : nullptr;
                if (!list || !to) return MAPI_E_INVALID_PARAMETER;
                // Copying or moving works only within the same store and into a folder that holds
                // messages.
                if (to->store_ != store_ || !store::HoldsMessages(to->folder_)) return MAPI_E_NO_SUPPORT;
                return ForEach(list, [&](const MessageKey& k) {
                    if (flags & MESSAGE_MOVE)
                        store::MoveMessage(k, to->folder_);
                    else
                        store::CopyMessage(k, to->folder_);
                });
            },
            Hex(flags));
    }
    HRESULT DeleteMessages(LPENTRYLIST list, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        return Guard(Name("DeleteMessages"), [&]() -> HRESULT {
            if (!list) return MAPI_E_INVALID_PARAMETER;
            // Only entries naming messages of this folder are deleted; the others are skipped and
            // reported by ForEach.
            return ForEach(list, [](const MessageKey& k) { store::DeleteMessage(k); });
        });
    }
    HRESULT CreateFolder(ULONG, LPSTR, LPSTR, LPCIID, ULONG, LPMAPIFOLDER*) override {
        return Guard(Name("CreateFolder"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT CopyFolder(ULONG, LPENTRYID, LPCIID, LPVOID, LPSTR, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        return Guard(Name("CopyFolder"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT DeleteFolder(ULONG, LPENTRYID, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        return Guard(Name("DeleteFolder"), [] { return MAPI_E_NO_SUPPORT; });
    }
    // With a list, a vanished message is caught by ForEach and reported as partial. With no list,
    // every message listed in the folder is changed, and a NotFound thrown for one that vanished
    // meanwhile is not caught here.
    HRESULT SetReadFlags(LPENTRYLIST list, ULONG_PTR, LPMAPIPROGRESS, ULONG flags) override {
        return Guard(Name("SetReadFlags"), [&]() -> HRESULT {
            auto apply = [&](const MessageKey& k) {
                auto m = store::ReadMessage(k);
                if (!m) throw store::NotFound("no such message");
                ULONG f = static_cast<ULONG>(store::Number(m->props, PR_MESSAGE_FLAGS));
                f = (flags & CLEAR_READ_FLAG) ? f & ~MSGFLAG_READ : f | MSGFLAG_READ;
                store::SetNumber(m->props, PR_MESSAGE_FLAGS, f);
                store::WriteMessage(k, *m);
            };
            if (list) return ForEach(list, apply);
            for (std::uint32_t n : store::ListMessages(store_, folder_)) apply({store_, folder_, n});
            return S_OK;
        });
    }
    HRESULT GetMessageStatus(ULONG, LPENTRYID, ULONG, ULONG*) override {
        return Guard(Name("GetMessageStatus"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetMessageStatus(ULONG, LPENTRYID, ULONG, ULONG, ULONG*) override {
        return Guard(Name("SetMessageStatus"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SaveContentsSort(LPSSortOrderSet, ULONG) override {
        return Guard(Name("SaveContentsSort"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT EmptyFolder(ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
        return Guard(Name("EmptyFolder"), [&]() -> HRESULT {
            // Each message listed at the start of the call is deleted in turn.
            for (std::uint32_t n : store::ListMessages(store_, folder_)) store::DeleteMessage({store_, folder_, n});
            return S_OK;
        });
    }

protected:
    const char* Iface() const override { return "IMAPIFolder"; }
    Props Values() override { return FolderValues(store_, folder_); }

private:
    // Each listed message of this folder; entries naming anything else are
    // skipped and reported as a partial completion.
    HRESULT ForEach(LPENTRYLIST list, const std::function<void(const MessageKey&)>& act) {
        // A nonzero count with no entry array is refused before any message is touched.
        if (list->cValues && !list->lpbin) return MAPI_E_INVALID_PARAMETER;
        bool skipped = false;
        for (ULONG i = 0; i < list->cValues; ++i) {
            auto e = store::ParseEntry(list->lpbin[i].lpb, list->lpbin[i].cb);
            // Unparsable entries, and entries of another kind, store or folder, are skipped
            // instead of failing the whole call.
            if (!e || e->kind != store::EntryKind::Message || e->store != store_ || e->folder != folder_) {
                skipped = true;
                continue;
            }
            try {
                act({store_, folder_, e->number});
            } catch (const store::NotFound&) {
                skipped = true;
            }
        }
        // The other entries are still acted on. For example, a list of three with one Sent entry
        // sent to the Inbox acts on two and returns MAPI_W_PARTIAL_COMPLETION.
        return skipped ? MAPI_W_PARTIAL_COMPLETION : S_OK;
    }

    std::uint32_t store_;
    Folder folder_;
};

// ---- the store ---------------------------------------------------------------------------

class StoreObj final : public PropObject<IMsgStore> {
public:
    explicit StoreObj(std::uint32_t s) : store_(s) {}

    HRESULT Advise(ULONG, LPENTRYID, ULONG, LPMAPIADVISESINK, ULONG*) override {
        return Guard(Name("Advise"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT Unadvise(ULONG) override {
        return Guard(Name("Unadvise"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT CompareEntryIDs(ULONG cb1, LPENTRYID e1, ULONG cb2, LPENTRYID e2, ULONG, ULONG* result) override {
        return Guard(Name("CompareEntryIDs"), [&] { return CompareEntries(cb1, e1, cb2, e2, result); });
    }
    HRESULT OpenEntry(ULONG cb, LPENTRYID eid, LPCIID iid, ULONG flags, ULONG* type, LPUNKNOWN* out) override {
        return Guard(Name("OpenEntry"), [&] { return OpenStoreEntry(store_, cb, eid, iid, flags, type, out); });
    }
    HRESULT SetReceiveFolder(LPSTR, ULONG, ULONG, LPENTRYID) override {
        return Guard(Name("SetReceiveFolder"), [] { return MAPI_E_NO_SUPPORT; });
    }
    // Every class of message resolves to the Inbox. The explicit class echoes the requested class,
    // or is empty when none is given.
    HRESULT GetReceiveFolder(LPSTR cls, ULONG flags, ULONG* cb, LPENTRYID* eid, LPSTR* explicitClass) override {
        // Every class of message is received in the Inbox.
        return Guard(Name("GetReceiveFolder"), [&]() -> HRESULT {
            if (!cb || !eid) return MAPI_E_INVALID_PARAMETER;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            if (HRESULT hr = GiveEntry(store::FolderEntry(store_, Folder::Inbox), cb, eid); hr != S_OK) return hr;
            if (explicitClass) {
                LPVOID p = nullptr;
                std::string c = cls ? cls : "";
                // If the class buffer cannot be allocated, the entry id already handed out is
                // freed and cleared, so the caller has nothing left to free.
                if (Allocate(static_cast<ULONG>(c.size() + 1), &p) != S_OK) {
                    Free(*eid);
                    *eid = nullptr;
                    return MAPI_E_NOT_ENOUGH_MEMORY;
                }
                std::memcpy(p, c.c_str(), c.size() + 1);
                *explicitClass = static_cast<LPSTR>(p);
            }
            return S_OK;
        });
    }
    HRESULT GetReceiveFolderTable(ULONG, LPMAPITABLE*) override {
        return Guard(Name("GetReceiveFolderTable"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT StoreLogoff(ULONG*) override {
        // Logging off the store does nothing and always succeeds.
        return Guard(Name("StoreLogoff"), [] { return S_OK; });
    }
    HRESULT AbortSubmit(ULONG, LPENTRYID, ULONG) override {
        return Guard(Name("AbortSubmit"), [] { return MAPI_E_UNABLE_TO_ABORT; });
    }
    HRESULT GetOutgoingQueue(ULONG, LPMAPITABLE*) override {
        return Guard(Name("GetOutgoingQueue"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetLockState(LPMESSAGE, ULONG) override {
        return Guard(Name("SetLockState"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT FinishedMsg(ULONG, ULONG, LPENTRYID) override {
        return Guard(Name("FinishedMsg"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT NotifyNewMail(LPNOTIFICATION) override {
        return Guard(Name("NotifyNewMail"), [] { return MAPI_E_NO_SUPPORT; });
    }

protected:
    const char* Iface() const override { return "IMsgStore"; }
    // The store is named "Mailbox - " plus the display name of the profile that owns it, or just
    // "Mailbox - " when no profile does. Every store reports itself as the default.
    Props Values() override {
        Props v;
        std::string eid = store::StoreEntry(store_);
        store::SetBytes(v, PR_ENTRYID, eid);
        store::SetBytes(v, PR_STORE_ENTRYID, eid);
        store::SetBytes(v, PR_RECORD_KEY, eid);
        auto owner = store::ProfileOfStore(store_);
        store::SetBytes(v, PR_DISPLAY_NAME, "Mailbox - " + (owner ? owner->display : std::string()));
        store::SetNumber(v, PR_OBJECT_TYPE, MAPI_STORE);
        store::SetNumber(v, PR_DEFAULT_STORE, 1);
        store::SetBytes(v, PR_IPM_SUBTREE_ENTRYID, store::FolderEntry(store_, Folder::Top));
        store::SetBytes(v, PR_IPM_OUTBOX_ENTRYID, store::FolderEntry(store_, Folder::Outbox));
        store::SetBytes(v, PR_IPM_WASTEBASKET_ENTRYID, store::FolderEntry(store_, Folder::Deleted));
        store::SetBytes(v, PR_IPM_SENTMAIL_ENTRYID, store::FolderEntry(store_, Folder::Sent));
        return v;
    }

private:
    std::uint32_t store_;
};

}  // namespace

// These are the tags the objects compute rather than store. Tags are compared by PROP_ID, so a tag
// with the same id but any type counts.
bool Computed(ULONG tag) {
    for (ULONG t : {PR_ENTRYID, PR_OBJECT_TYPE, PR_STORE_ENTRYID, PR_PARENT_ENTRYID, PR_RECORD_KEY, PR_INSTANCE_KEY,
                    PR_MESSAGE_SIZE, PR_HASATTACH, PR_DISPLAY_TO, PR_DISPLAY_CC, PR_DISPLAY_BCC, PR_ATTACH_NUM,
                    PR_ATTACH_SIZE, PR_ROWID})
        if (PROP_ID(t) == PROP_ID(tag)) return true;
    return false;
}

// The caller gets the stream's only reference; the owner, if given, stays referenced until the
// stream is destroyed.
com::IStream* MakeStream(std::string bytes, bool writable, IUnknown* owner, std::function<void(std::string)> commit) {
    return new Stream(std::move(bytes), writable, owner, std::move(commit));
}

LPMDB NewStore(std::uint32_t s) { return new StoreObj(s); }

// An empty or null entry id opens the Root folder. A message is read from disk now, so the object
// holds a snapshot from this moment.
HRESULT OpenStoreEntry(std::uint32_t s, ULONG cb, LPENTRYID eid, LPCIID iid, ULONG flags, ULONG* type, LPUNKNOWN* out) {
    if (!out || !type) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (cb == 0 || !eid) {
        *type = MAPI_FOLDER;
        return HandOut<IMAPIFolder>(new FolderObj(s, Folder::Root), iid, out);
    }
    auto e = store::ParseEntry(eid, cb);
    if (!e) return MAPI_E_INVALID_ENTRYID;
    // Any other kind of entry, such as a store entry, is refused as invalid.
    if (e->kind != store::EntryKind::Folder && e->kind != store::EntryKind::Message) return MAPI_E_INVALID_ENTRYID;
    // An entry from another store is refused as unknown rather than invalid.
    if (e->store != s) return MAPI_E_UNKNOWN_ENTRYID;
    if (e->kind == store::EntryKind::Folder) {
        *type = MAPI_FOLDER;
        return HandOut<IMAPIFolder>(new FolderObj(s, e->folder), iid, out);
    }
    auto m = store::ReadMessage({s, e->folder, e->number});
    if (!m) return MAPI_E_NOT_FOUND;
    *type = MAPI_MESSAGE;
    // The message is writable only when MAPI_MODIFY or MAPI_BEST_ACCESS is asked for.
    bool modify = flags & (MAPI_MODIFY | MAPI_BEST_ACCESS);
    return HandOut<IMessage>(new MessageObj(s, e->folder, e->number, std::move(*m), modify), iid, out);
}

}  // namespace orvo::mapi::rt
