// Sequences of export calls chosen by the input, on a small post office made
// once through the exports (administrator Eastside, users Alma Reed and Nora
// Ives, the post office Westside and its remote user Ray Far, a message
// Nora sent Alma), copied afresh into a scratch folder for every input so an
// input replays alone. The exports are compiled into this program: a
// libFuzzer program cannot load a sanitizer-built library of its own build.
//
// Each call is one opcode byte and its arguments. Handles come from earlier
// answers (live or already closed), or are made up: null, an integer from
// the input, an address in this program's own memory, or an address inside
// a live engine object. Every call answers a status; nothing may crash.
//
// Fatal errors end the process by design (a list opened without a login,
// damaged files). The harness keeps the host's calling order, so a fatal
// error on a sound post office is a fault: the fatal procedure reports it
// and aborts. The order kept: a list is opened only on sessions logged in
// as a user or an administrator (a guest: the directory list only); before a
// logout or a close, everything opened on that session or object is closed
// first, children before parents; a session is logged out only after a
// login; application identifiers are not below the post office's minimum; a
// remote copy goes to a logged-in session;
// files are the harness's own, never the post office's. Otherwise anything
// goes, including wrong families, closed handles and made-up addresses.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/include/tessbase.h"

namespace {

constexpr std::size_t kMaxInput = 2048;
constexpr int kMaxCalls = 160;
constexpr std::size_t kMaxObjects = 64;
constexpr std::size_t kAttributeBuffer = 64 * 1024;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "exports_fuzz: %s\n", what);
        std::abort();
    }
}

// ---- the post office, made once -----------------------------------------------

const char* g_export = "set-up";  // the export being called, for the fatal report

void FatalProc(int32_t status, int32_t, int32_t) {
    std::fprintf(stderr, "exports_fuzz: fatal %d in %s on a sound post office\n", status, g_export);
    std::abort();
}
void SessionProc(int32_t status, int32_t, int32_t) { std::fprintf(stderr, "session error %d\n", status); }

// Files of `from` (and its folders) copied into `to`.
void CopyFolder(const std::string& from, const std::string& to) {
    for (const orvo::files::FindData& f : orvo::files::FindAll(from + "/*", 0xFF)) {
        if (f.name == "." || f.name == "..") continue;
        const std::string a = orvo::text::JoinPath(from, f.name), b = orvo::text::JoinPath(to, f.name);
        if (orvo::files::DirectoryExists(a)) {
            Check(orvo::files::CreateDirectory(b), "cannot make a folder");
            CopyFolder(a, b);
        } else {
            Check(orvo::files::CopyFile(a, b, true), "cannot copy the post office");
        }
    }
}

MeHandle LoggedIn(const std::string& folder, const char* user, const char* password) {
    MeHandle s = MeOpenSession(folder.c_str());
    const int16_t status = MeLoginSession(s, user, password);
    Check(status == 0 || status == -8, "no login at set-up");
    return s;
}

// Nora's message to Alma: a subject, a file item, Alma chosen from the
// directory, sent.
void SendOneMessage(const std::string& folder) {
    MeHandle nora = LoggedIn(folder, "Ives, Nora", "pw");
    MeHandle message = MeOpen(nora, nullptr, 133);
    Check(message != nullptr, "no new message");
    Check(MeSetAttribute(message, 0x10000020, "Opening hours") == 0, "no subject");
    MeHandle items = MeOpen(nora, message, 134);
    Check(MeCreate(items, "hours.txt") == 0, "no item");
    MeHandle item = MeItemOpen(items, 1, 2);
    Check(item != nullptr, "the item does not open for writing");
    std::vector<std::uint8_t> content(1500);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 13);
    Check(MeItemWrite(item, content.data(), static_cast<uint32_t>(content.size())) == content.size(),
          "the item was not written");
    Check(MeItemClose(item) == 0, "the item was not closed");
    MeClose(items);
    MeHandle directory = MeOpen(nora, nullptr, 128);
    Check(MeMatch(directory, 0x10000003, "Reed, Alma", 1) != 0, "Alma is not in the directory");
    MeHandle recipients = MeOpen(nora, message, 129);
    Check(MeAdd(recipients, directory, 8, nullptr) == 0, "no recipient");
    MeClose(recipients);
    MeClose(directory);
    Check(MeSend(message) == 0, "the message was not sent");
    MeClose(message);
    MeLogoutSession(nora);
    MeCloseSession(nora);
}

struct PostOffice {
    orvo::testing::ScratchDir root{"xf", orvo::testing::ShortTempBase()};
    std::string pristine;
    PostOffice() {
        pristine = root.str() + "/po";
        Check(orvo::files::CreateDirectory(pristine), "no post-office folder");
        MeSetFatalErrorProc(&FatalProc);
        MeRegisterApp("Fuzz", 1);
        MeHandle creator = MeOpenServiceSession(pristine.c_str(), "Fuzz", 1, 0);
        Check(MeCreatePO(creator, "Eastside", "secret", 20) == 0, "no post office");
        MeCloseSession(creator);
        MeHandle admin = LoggedIn(pristine, "Eastside", "secret");
        MeHandle directory = MeOpen(admin, nullptr, 128);
        Check(MeDirCreate(directory, "Reed, Alma", 'L', "", "", "pw") == 0, "no Alma");
        Check(MeDirCreate(directory, "Ives, Nora", 'L', "", "", "pw") == 0, "no Nora");
        Check(MeDirCreate(directory, "Westside", 'P', "", "", "") == 0, "no Westside");
        Check(MeDirCreate(directory, "Far, Ray", 'R', "", "Westside", "") == 0, "no Ray");
        MeClose(directory);
        MeLogoutSession(admin);
        MeCloseSession(admin);
        SendOneMessage(pristine);
    }
};

PostOffice& Made() {
    static PostOffice po;
    return po;
}

// ---- the input ----------------------------------------------------------------------

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
    std::uint32_t U32() { return U16() | static_cast<std::uint32_t>(U16()) << 16; }
    std::uint64_t U64() { return U32() | static_cast<std::uint64_t>(U32()) << 32; }
    // Up to 63 bytes of the input as a text.
    std::string Bytes() {
        std::string s;
        for (std::uint8_t n = U8() & 63; n > 0 && More(); --n) s.push_back(static_cast<char>(U8()));
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// ---- the host's model of its handles ---------------------------------------------------

enum class Family { Session, List, Criteria, Item, Picture, File };
enum class Login { None, Guest, User };

struct Object {
    MeHandle handle;
    Family family;
    bool live = true;
    Login login = Login::None;    // sessions
    std::vector<std::size_t> on;  // the live objects it was opened on
};

// Memory of this program that a made-up handle may point into.
std::uint64_t g_ownMemory[16];

const char* const kNames[] = {"Eastside", "Reed, Alma", "Ives, Nora", "Westside", "Far, Ray",
                              "Nobody",   "",           "Drafts",     "Inbox"};
const char* const kPasswords[] = {"secret", "pw", "", "wrong", "a much longer password than any here"};
const std::uint32_t kAttributeIds[] = {
    1,          2,          3,          8,          9,          10,         16,         0x100,      0x200,
    0x400,      0x10000002, 0x10000003, 0x10000004, 0x10000005, 0x10000006, 0x10000007, 0x10000020, 0x10000026,
    0x10000027, 0x10000040, 0x20000001, 0x20000002, 0x20000007, 0x2000000A, 0x20000013, 0x20200000, 0x30000001,
    0x30000010, 0x40000001, 0x40000009, 0x40000022, 0x4000001f, 0x08000000, 0x0800001C, 0x00200000, 0x80000000};

class Host {
public:
    explicit Host(const std::string& folder) : folder_(folder) {}
    ~Host() {
        // Children were opened after their parents: closing from the back
        // closes them first.
        for (std::size_t i = objects_.size(); i-- > 0;)
            if (objects_[i].live) CloseWith(i, &MeClose);
    }

    void Call(Input& in);

private:
    // ---- handles ----
    MeHandle Pick(Input& in);
    // The live object at `handle`, or -1.
    int Live(MeHandle handle) const;
    void Keep(MeHandle handle, Family family, std::vector<std::size_t> on, Login login = Login::None);
    bool OnUserLogin(int object) const;
    void CloseDependents(std::size_t object);
    void CloseWith(std::size_t object, int16_t (*close)(MeHandle));
    // `close` called on `h`; the model follows when it closes a live object
    // (of `family`, or any for MeClose).
    void CloseAs(MeHandle h, int16_t (*close)(MeHandle), std::optional<Family> family);

    // ---- arguments ----
    std::string Text(Input& in);
    std::string Path(Input& in);
    std::string FileName(std::uint8_t which) const { return folder_ + "/f" + std::to_string(which & 3) + ".bin"; }
    std::uint32_t AttributeId(Input& in);
    // A buffer for attribute `id`: a text, a number, a host file name or a
    // three-part record of file names, as the id's family reads it; zeros
    // where the value would hold addresses.
    void FillAttribute(Input& in, std::uint32_t id);

    // ---- calls ----
    void OpenSessions(Input& in);
    void Logins(Input& in);
    void SessionAnswers(Input& in);
    void SessionSettings(Input& in);
    void OpenList(Input& in);
    void Close(Input& in);
    void Walk(Input& in);
    void Attributes(Input& in);
    void Changes(Input& in);
    void Messages(Input& in);
    void Items(Input& in);
    void Pictures(Input& in);
    void Files(Input& in);

    std::string folder_;
    std::vector<Object> objects_;
    std::vector<char> buffer_ = std::vector<char>(kAttributeBuffer);
    std::string names_[3];  // the texts a three-part record points at
    MeThreePartRecord record_{};
};

MeHandle Host::Pick(Input& in) {
    const std::uint8_t b = in.U8();
    if (b < 0xC0) return objects_.empty() ? nullptr : objects_[b % objects_.size()].handle;
    if (b < 0xD0) return nullptr;
    if (b < 0xE0) return reinterpret_cast<MeHandle>(static_cast<std::uintptr_t>(in.U64()));
    if (b < 0xF0) return reinterpret_cast<std::uint8_t*>(g_ownMemory) + (in.U8() % sizeof g_ownMemory);
    if (objects_.empty()) return nullptr;
    // Inside an object the engine handed out (live or closed): never the
    // address itself.
    return static_cast<std::uint8_t*>(objects_[in.U8() % objects_.size()].handle) + 1 + (b & 15);
}

int Host::Live(MeHandle handle) const {
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].live && objects_[i].handle == handle) return static_cast<int>(i);
    return -1;
}

void Host::Keep(MeHandle handle, Family family, std::vector<std::size_t> on, Login login) {
    if (!handle) return;
    // An address the engine hands out again replaces the closed object's.
    for (Object& o : objects_)
        if (o.handle == handle) o.handle = nullptr;
    if (objects_.size() >= kMaxObjects) {
        // No room to remember it: give it back at once.
        objects_.push_back({handle, family, true, login, std::move(on)});
        CloseWith(objects_.size() - 1, &MeClose);
        objects_.pop_back();
        return;
    }
    objects_.push_back({handle, family, true, login, std::move(on)});
}

// A live object whose every session is logged in as a user or an
// administrator (an object of a guest's session is the directory list).
bool Host::OnUserLogin(int object) const {
    if (object < 0) return true;
    const Object& o = objects_[static_cast<std::size_t>(object)];
    if (o.family == Family::Session) return o.login == Login::User;
    for (std::size_t parent : o.on)
        if (!OnUserLogin(static_cast<int>(parent))) return false;
    return true;
}

void Host::CloseDependents(std::size_t object) {
    for (std::size_t i = objects_.size(); i-- > object + 1;) {
        if (!objects_[i].live) continue;
        for (std::size_t parent : objects_[i].on)
            if (parent == object) {
                CloseWith(i, &MeClose);
                break;
            }
    }
}

void Host::CloseWith(std::size_t object, int16_t (*close)(MeHandle)) {
    CloseDependents(object);
    g_export = "a close";
    (void)close(objects_[object].handle);
    objects_[object].live = false;
}

std::string Host::Text(Input& in) {
    const std::uint8_t b = in.U8();
    if (b & 0x80) return in.Bytes();
    return kNames[b % std::size(kNames)];
}

std::string Host::Path(Input& in) {
    switch (in.U8() & 7) {
        case 0: return folder_ + "/none";
        case 1: return "";
        case 2: return orvo::text::JoinPath(folder_, std::string(300, 'x'));
        case 3: {
            const std::string name = in.Bytes();
            return name.find("..") == std::string::npos ? orvo::text::JoinPath(folder_, name) : folder_;
        }
        default: return folder_;
    }
}

// An application identifier at or above the post office's minimum (0): one
// that reads negative as 16 bits is below it, which ends the process at
// the login by design.
std::uint16_t AppId(Input& in) { return in.U16() & 0x7FFF; }

std::uint32_t Host::AttributeId(Input& in) {
    const std::uint8_t b = in.U8();
    if (b == 0xFF) return in.U32();
    return kAttributeIds[b % std::size(kAttributeIds)];
}

void Host::FillAttribute(Input& in, std::uint32_t id) {
    std::memset(buffer_.data(), 0, buffer_.size());
    const std::uint32_t type = id >> 28;
    if (id == 2 || id == 8 || id == 16) {
        const std::string name = FileName(in.U8());
        std::memcpy(buffer_.data(), name.c_str(), name.size());
    } else if (id == 3) {
        const std::uint8_t which = in.U8(), skipped = in.U8();
        void** parts[3] = {&record_.part0, &record_.part1, &record_.partMinus1};
        for (int i = 0; i < 3; ++i) {
            names_[i] = FileName(static_cast<std::uint8_t>(which >> (2 * i)));
            *parts[i] = skipped & (1 << i) ? nullptr : names_[i].data();
        }
        record_.value1 = in.U8();
        record_.value0 = in.U16();
        std::memcpy(buffer_.data(), &record_, sizeof record_);
    } else if (type == 1) {
        const std::string text = Text(in);
        std::memcpy(buffer_.data(), text.c_str(), text.size());
    } else if (type == 2 || type == 4) {
        const std::uint32_t v = in.U32();
        std::memcpy(buffer_.data(), &v, sizeof v);
    }
}

// ---- sessions -------------------------------------------------------------------------

// A pair of another identifier, which the engine ignores: its value is any
// number, never read as an address.
MeAttributePair OtherPair(Input& in) {
    std::uint32_t id = in.U32();
    if (id == 0x1000002C || id == 0x2000001C) id ^= 0x80000000u;
    return {id, static_cast<std::uintptr_t>(in.U64())};
}

void Host::OpenSessions(Input& in) {
    const std::string path = Path(in);
    const std::uint8_t how = in.U8();
    MeHandle s = nullptr;
    if ((how & 3) == 0) {
        g_export = "MeOpenSession";
        s = MeOpenSession(how & 4 ? nullptr : path.c_str());
    } else if ((how & 3) == 1) {
        g_export = "MeOpenServiceSession";
        const std::string app = Text(in);
        const std::uint16_t id = AppId(in), flags = in.U16();
        s = MeOpenServiceSession(path.c_str(), app.c_str(), id, flags);
    } else {
        g_export = "MeOpenRegisteredSession";
        const std::string name = Text(in);
        const std::uint16_t id = AppId(in);
        MeAttributePair pairs[4];
        const std::uint8_t count = in.U8() % 5;
        for (std::uint8_t i = 0; i < count; ++i) {
            const std::uint8_t k = in.U8();
            if (k % 3 == 0)
                pairs[i] = {0x1000002C, k & 4 ? 0 : reinterpret_cast<std::uintptr_t>(name.c_str())};
            else if (k % 3 == 1)
                pairs[i] = {0x2000001C, k & 4 ? 0 : reinterpret_cast<std::uintptr_t>(&id)};
            else
                pairs[i] = OtherPair(in);
        }
        int16_t status = 1;
        s = MeOpenRegisteredSession(path.c_str(), in.U16(), how & 4 ? &status : nullptr, how & 8 ? nullptr : pairs,
                                    count);
        Check(!(how & 4) || status == (s ? 0 : -1), "MeOpenRegisteredSession's status word disagrees");
    }
    Keep(s, Family::Session, {});
}

void Host::Logins(Input& in) {
    const MeHandle h = Pick(in);
    const int s = Live(h);
    const std::uint8_t what = in.U8() % 6;
    int16_t status = 0;
    switch (what) {
        case 0: {
            const std::string user = Text(in);
            const std::string password = in.U8() & 1 ? in.Bytes() : kPasswords[in.U8() % std::size(kPasswords)];
            g_export = "MeLoginSession";
            status = MeLoginSession(h, user.c_str(), password.c_str());
            break;
        }
        case 1:
            g_export = "MeLoginGuestSession";
            status = MeLoginGuestSession(h);
            break;
        case 2:
            // A logout follows a login (a post-office session's logout runs
            // its deferred directory work through a directory list, which
            // needs the login), and first closes what was opened on the
            // session.
            if (s >= 0 && objects_[static_cast<std::size_t>(s)].family == Family::Session &&
                objects_[static_cast<std::size_t>(s)].login == Login::None)
                return;
            if (s >= 0) CloseDependents(static_cast<std::size_t>(s));
            g_export = "MeLogoutSession";
            (void)MeLogoutSession(h);
            break;
        case 3: CloseAs(h, &MeCloseSession, Family::Session); return;
        case 4: {
            const std::string password = Text(in);
            g_export = "MeChangePassword";
            (void)MeChangePassword(h, password.c_str());
            return;
        }
        default: {
            const std::string password = Text(in);
            g_export = "MeVerifyOldPassword";
            (void)MeVerifyOldPassword(h, password.c_str());
            return;
        }
    }
    if (s < 0 || objects_[static_cast<std::size_t>(s)].family != Family::Session) return;
    Object& o = objects_[static_cast<std::size_t>(s)];
    g_export = "MeLoginType";
    if (what == 2)
        o.login = Login::None;
    else if (MeLoginType(h) != 0)
        o.login = Login::User;
    else if (what == 1 && status == 0)
        o.login = Login::Guest;
}

void Host::SessionAnswers(Input& in) {
    const MeHandle h = Pick(in);
    std::vector<char> text(in.U8());
    const auto size = static_cast<uint16_t>(text.size());
    uint32_t a = 0, b = 0;
    int32_t days = 0;
    g_export = "a session's answers";
    switch (in.U8() % 13) {
        case 0: (void)MeIsValidSession(h); break;
        case 1: (void)MeLoginType(h); break;
        case 2: (void)MeAdminLoggedIn(h); break;
        case 3: (void)MeUserID(h, in.U8() & 1 ? &a : nullptr, text.data(), size); break;
        case 4: (void)MeAdminName(h, text.data(), size); break;
        case 5: (void)MePostOfficeName(h, text.data(), size); break;
        case 6: (void)MePostOfficePath(h, text.data(), size); break;
        case 7: (void)MePostOfficeCreateDate(h, &a); break;
        case 8: (void)MePostOfficeLifetime(h, &days); break;
        case 9: (void)MeLastReclaimDateTime(h, &a, &b); break;
        case 10: (void)MePONeedsReclaim(h); break;
        case 11: (void)(MeFaxEnabled(h) + MeMsgLogEnabled(h) + MeTrashEnabled(h) + MeGetAutoReceipt(h)); break;
        default: {
            const std::uint32_t id = AttributeId(in) | (in.U8() & 1 ? 0x80000000u : 0);
            FillAttribute(in, id);
            if (in.U8() & 1)
                (void)MeSetProfile(h, id, buffer_.data());
            else
                (void)MeGetProfile(h, id, buffer_.data());
        }
    }
}

// A task procedure that calls back into the engine, as hosts may.
int16_t TaskProc(CTaskProgress* progress) {
    (void)MeVersion();
    (void)MeCount(progress->object);
    return 0;
}

void Host::SessionSettings(Input& in) {
    const MeHandle h = Pick(in);
    g_export = "a session's settings";
    switch (in.U8() % 6) {
        case 0: MeSetAutoReceipt(h, in.U16()); break;
        case 1: {
            const std::uint16_t a = in.U16(), b = in.U16();
            MeSetSender(h, a, b, in.U32());
            break;
        }
        case 2: MeSetTaskCallBack(h, in.U8() & 1 ? &TaskProc : nullptr); break;
        case 3: MeSetSessionErrorProc(h, in.U8() & 1 ? &SessionProc : nullptr); break;
        case 4: MeInit(in.U32()); break;
        default: MeTerminate(); break;
    }
}

// ---- lists ------------------------------------------------------------------------------

void Host::OpenList(Input& in) {
    const MeHandle session = Pick(in);
    const MeHandle parent = Pick(in);
    const std::uint8_t t = in.U8();
    const std::uint32_t type = t == 0xFF ? in.U32() : 127 + t % 20;
    const int s = Live(session);
    int p = Live(parent);
    const bool guestDirectory = s >= 0 && objects_[static_cast<std::size_t>(s)].family == Family::Session &&
                                objects_[static_cast<std::size_t>(s)].login == Login::Guest && type == 128;
    if (!(guestDirectory || OnUserLogin(s)) || !OnUserLogin(p)) return;
    g_export = "MeOpen";
    MeHandle list;
    if (type == 144) {
        // The parent argument is a message-store file's name: one of the
        // harness's files, never the post office's own store.
        const std::string name = FileName(in.U8());
        list = MeOpen(session, const_cast<char*>(name.c_str()), type);
        p = -1;
    } else {
        list = MeOpen(session, parent, type);
    }
    std::vector<std::size_t> on;
    for (int i : {s, p})
        if (i >= 0) on.push_back(static_cast<std::size_t>(i));
    Keep(list, Family::List, std::move(on));
}

void Host::CloseAs(MeHandle h, int16_t (*close)(MeHandle), std::optional<Family> family) {
    const int o = Live(h);
    // MeClose closes any object; the others only their own family.
    if (o >= 0 && (!family || objects_[static_cast<std::size_t>(o)].family == *family)) {
        CloseWith(static_cast<std::size_t>(o), close);
        return;
    }
    g_export = "a close";
    (void)close(h);
}

void Host::Close(Input& in) {
    const MeHandle h = Pick(in);
    switch (in.U8() % 6) {
        case 0: CloseAs(h, &MeClose, std::nullopt); break;
        case 1: CloseAs(h, &MeCloseSession, Family::Session); break;
        case 2: CloseAs(h, &DestroyCriteria, Family::Criteria); break;
        case 3: CloseAs(h, &MeItemClose, Family::Item); break;
        case 4: CloseAs(h, &MeClosePCX, Family::Picture); break;
        default: CloseAs(h, &MeFileClose, Family::File); break;
    }
}

void Host::Walk(Input& in) {
    const MeHandle h = Pick(in);
    g_export = "a walk";
    switch (in.U8() % 14) {
        case 0: (void)MeFirst(h); break;
        case 1: (void)MeLast(h); break;
        case 2: (void)MeNext(h); break;
        case 3: (void)MePrev(h); break;
        case 4: (void)MeCurrent(h); break;
        case 5: (void)MeCount(h); break;
        case 6: (void)MeCapacity(h); break;
        case 7: (void)MeLocate(h, in.U8() & 1 ? in.U8() : in.U32()); break;
        case 8: (void)MeIsValidAddr(h, in.U32()); break;
        case 9: (void)MeRefresh(h); break;
        case 10: (void)MeRefreshNow(h); break;
        case 11: (void)MeType(h); break;
        case 12: (void)MeGetLastError(h); break;
        default: {
            const std::uint32_t id = AttributeId(in);
            FillAttribute(in, id);
            (void)MeMatch(h, id, buffer_.data(), in.U16());
        }
    }
}

void Host::Attributes(Input& in) {
    const MeHandle h = Pick(in);
    const std::uint32_t id = AttributeId(in);
    FillAttribute(in, id);
    switch (in.U8() % 4) {
        case 0:
            g_export = "MeGetAttribute";
            (void)MeGetAttribute(h, id, buffer_.data());
            break;
        case 1:
            g_export = "MeSetAttribute";
            (void)MeSetAttribute(h, id, buffer_.data());
            break;
        case 2:
            g_export = "MeItemGetAttribute";
            (void)MeItemGetAttribute(h, id, buffer_.data());
            break;
        default: g_export = "MeItemSetAttribute"; (void)MeItemSetAttribute(h, id, buffer_.data());
    }
}

void Host::Changes(Input& in) {
    const MeHandle h = Pick(in);
    const std::uint8_t what = in.U8() % 6;
    if (what == 0) {
        g_export = "MeCreate";
        const std::string name = Text(in);
        (void)MeCreate(h, in.U8() & 1 ? nullptr : name.c_str());
    } else if (what <= 2) {
        const MeHandle source = Pick(in);
        const std::uint32_t value = in.U8() & 1 ? in.U32() : 0;
        const std::string name = Text(in);
        g_export = what == 1 ? "MeAdd" : "MeMove";
        (void)(what == 1 ? MeAdd : MeMove)(h, source, value, name.c_str());
    } else if (what == 3) {
        g_export = "MeDestroy";
        (void)MeDestroy(h);
    } else if (what == 4) {
        const std::string name = Text(in), comments = Text(in), address = Text(in), password = Text(in);
        g_export = "MeDirCreate";
        (void)MeDirCreate(h, name.c_str(), in.U8(), comments.c_str(), address.c_str(), password.c_str());
    } else {
        g_export = "criteria";
        if (in.U8() & 1)
            Keep(CreateCriteria(in.U32()), Family::Criteria, {});
        else
            (void)MeSetCriteria(h, Pick(in));
    }
}

void Host::Messages(Input& in) {
    const MeHandle h = Pick(in);
    switch (in.U8() % 5) {
        case 0:
            g_export = "MeSend";
            (void)MeSend(h);
            break;
        case 1:
            g_export = "MeSaveDraft";
            (void)MeSaveDraft(h, Pick(in));
            break;
        case 2:
            g_export = "MeStoreToOutbox";
            (void)MeStoreToOutbox(h);
            break;
        case 3: {
            const MeHandle target = Pick(in);
            if (!OnUserLogin(Live(target))) return;
            g_export = "MeRemoteCopy";
            (void)MeRemoteCopy(h, target, in.U32());
            break;
        }
        default: {
            const int m = Live(h);
            if (!OnUserLogin(m)) return;
            g_export = "MeOpenRecips";
            MeHandle list = MeOpenRecips(h, in.U8() & 1 ? in.U32() : 0x63C18);
            Keep(list, Family::List,
                 m >= 0 ? std::vector<std::size_t>{static_cast<std::size_t>(m)} : std::vector<std::size_t>{});
        }
    }
}

void Host::Items(Input& in) {
    const MeHandle h = Pick(in);
    std::vector<char> bytes(in.U16() % 4096);
    g_export = "an item export";
    switch (in.U8() % 5) {
        case 0: {
            const int l = Live(h);
            if (!OnUserLogin(l)) return;
            g_export = "MeItemOpen";
            // The formats that name a stream kind, and two that name none.
            const std::uint32_t formats[] = {1, 2, 0xFFFFFFFF, 4, 20, 8, 40, 24, 72, 136, 16, 0x10000, 0x40000, 0, 3};
            const std::uint32_t format = in.U8() & 1 ? in.U32() : formats[in.U8() % std::size(formats)];
            MeHandle item = MeItemOpen(h, format, in.U16());
            Keep(item, Family::Item,
                 l >= 0 ? std::vector<std::size_t>{static_cast<std::size_t>(l)} : std::vector<std::size_t>{});
            break;
        }
        case 1: (void)MeItemRead(h, bytes.data(), static_cast<uint32_t>(bytes.size())); break;
        case 2:
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
            (void)MeItemWrite(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
            break;
        case 3: {
            const auto offset = static_cast<int32_t>(in.U32());
            (void)MeItemSeek(h, offset, in.U8() % 4);
            break;
        }
        default: (void)MeItemTell(h); break;
    }
}

void Host::Pictures(Input& in) {
    const MeHandle h = Pick(in);
    g_export = "a picture export";
    switch (in.U8() % 4) {
        case 0: {
            const int l = Live(h);
            if (!OnUserLogin(l)) return;
            g_export = "MeOpenPCX";
            Keep(MeOpenPCX(h), Family::Picture,
                 l >= 0 ? std::vector<std::size_t>{static_cast<std::size_t>(l)} : std::vector<std::size_t>{});
            break;
        }
        case 1: {
            const std::uint32_t operation = in.U8() & 15;
            const std::uint16_t length = in.U16() % 4096;
            // Operations 3 and 12 write the file the target names; 11 writes
            // a 16-bit flag whatever the length.
            std::vector<char> target(std::max<std::size_t>(length, 2));
            if (operation == 3 || operation == 12) {
                const std::string name = FileName(in.U8());
                target.assign(name.begin(), name.end());
                target.push_back(0);
            }
            (void)MeReadPCX(h, operation, length, target.data());
            break;
        }
        case 2: (void)MeTellPCX(h); break;
        default: (void)MeSeekPCX(h, in.U32()); break;
    }
}

void Host::Files(Input& in) {
    const MeHandle h = Pick(in);
    std::vector<char> bytes(in.U16() % 4096);
    g_export = "a file export";
    switch (in.U8() % 6) {
        case 0: {
            // The name starts at the reference's eighth character.
            // A text from the input is cut below eight characters: too short
            // to name a file.
            const std::string reference = in.U8() & 1 ? in.Bytes().substr(0, 7) : "FILE:\\\\" + FileName(in.U8());
            const int s = Live(h);
            g_export = "MeFileOpen";
            Keep(MeFileOpen(h, reference.c_str(), in.U16()), Family::File,
                 s >= 0 ? std::vector<std::size_t>{static_cast<std::size_t>(s)} : std::vector<std::size_t>{});
            break;
        }
        case 1: {
            const auto offset = static_cast<int32_t>(in.U32());
            (void)MeFileSeek(h, offset, in.U8() % 4);
            break;
        }
        case 2: (void)MeFileRead(h, bytes.data(), static_cast<uint16_t>(bytes.size())); break;
        case 3: (void)MeFileWrite(h, bytes.data(), static_cast<uint16_t>(bytes.size())); break;
        case 4: (void)MeFileSize(h); break;
        default: (void)MeFileSpace(h); break;
    }
}

void Host::Call(Input& in) {
    switch (in.U8() % 13) {
        case 0: OpenSessions(in); break;
        case 1: Logins(in); break;
        case 2: SessionAnswers(in); break;
        case 3: SessionSettings(in); break;
        case 4: OpenList(in); break;
        case 5: Close(in); break;
        case 6: Walk(in); break;
        case 7: Attributes(in); break;
        case 8: Changes(in); break;
        case 9: Messages(in); break;
        case 10: Items(in); break;
        case 11: Pictures(in); break;
        default: Files(in); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    PostOffice& po = Made();
    orvo::testing::ScratchDir work("in", po.root.str());
    CopyFolder(po.pristine, work.str());
    {
        Host host(work.str());
        Input in(data, size);
        for (int calls = 0; calls < kMaxCalls && in.More(); ++calls) host.Call(in);
    }
    return 0;
}
