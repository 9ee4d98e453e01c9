// The session exports: opening, logging in and out, closing, passwords, the
// post office's facts, making and removing it, profiles and the per-session
// settings and procedures.
#include "postoffice/api/export_frame.h"
#include "postoffice/api/session.h"
#include "postoffice/include/tessbase.h"
#include <cstring>
#include <mutex>
#include <string>

using namespace orvo::postoffice;
using exports::Handle;
using exports::HandOut;
using exports::Locked;
using exports::LockedOn;

namespace {

// Attribute pairs of MeOpenRegisteredSession.
constexpr std::uint32_t kPairName = 0x1000002C;
constexpr std::uint32_t kPairId = 0x2000001C;
// A registered name is cut to this many characters.
constexpr std::size_t kRegisteredNameMax = 127;

// The application MeRegisterApp named. It takes no engine lock, so the pair
// has a lock of its own.
struct RegisteredApp {
    std::mutex lock;
    std::string name;
    std::uint16_t id = 0;
};
// A function-local static, made on the first call, so registering works before or after any
// session exists; until MeRegisterApp runs, the name is empty and the id is 0.
RegisteredApp& Registration() {
    static RegisteredApp app;
    return app;
}

// A host's text (null: empty), cut to `max` characters when given.
std::string Text(const char* s, std::size_t max = std::string::npos) {
    // strnlen stops at `max` characters or at the first null, whichever comes first, so a host
    // buffer is read at most `max` bytes; a 200-character name with max 127 keeps its first 127.
    if (!s) return {};
    return max == std::string::npos ? std::string(s) : std::string(s, strnlen(s, max));
}

// The session of MeOpenServiceSession and MeOpenRegisteredSession: flags bit
// 0 a post-office session (bit 1 its deferred-directory option), else an
// ordinary one.
MeHandle OpenSession(const char* path, const std::string& name, std::uint16_t id, std::uint16_t flags) {
    // (flags >> 1) & 1 picks bit 1: flags 1 gives a post-office session with deferred directory 0,
    // flags 3 one with 1, and flags 2 an ordinary session for which bit 1 means nothing.
    CSession* session = (flags & 1) ? new CPostOfficeSession(Text(path), name, id, (flags >> 1) & 1)
                                    : new CSession(Text(path), name, id);
    // The new session becomes the handle's object; MeCloseSession deletes it through
    // exports::Destroy.
    return HandOut(session);
}

}  // namespace

extern "C" {

void MeRegisterApp(const char* name, uint16_t id) {
    RegisteredApp& app = Registration();
    std::lock_guard<std::mutex> guard(app.lock);
    // Each call replaces the previous registration; sessions already open keep the name and id
    // they copied when they were made.
    app.name = Text(name, kRegisteredNameMax);
    app.id = id;
}

MeHandle MeOpenSession(const char* path) {
    return Locked<MeHandle>(nullptr, [&] {
        // The pair is copied under its own lock and released before the session is built;
        // MeRegisterApp takes only this lock and never the engine lock, so the two locks are never
        // taken in opposite orders.
        RegisteredApp& app = Registration();
        std::string name;
        std::uint16_t id;
        {
            std::lock_guard<std::mutex> guard(app.lock);
            name = app.name;
            id = app.id;
        }
        // With no registration, the session gets an empty name and id 0.
        return HandOut(new CSession(Text(path), name, id));
    });
}

MeHandle MeOpenServiceSession(const char* path, const char* appName, uint16_t appId, uint16_t flags) {
    // A null appName becomes an empty name; the handling of bits 0 and 1 of flags is the same as
    // for MeOpenRegisteredSession.
    return Locked<MeHandle>(nullptr, [&] { return OpenSession(path, Text(appName), appId, flags); });
}

MeHandle MeOpenRegisteredSession(const char* path, uint16_t flags, int16_t* status, const MeAttributePair* pairs,
                                 uint16_t count) {
    MeHandle session = Locked<MeHandle>(nullptr, [&] {
        std::string name;
        std::uint16_t id = 0;
        // A null pairs array or a count of 0 leaves the name empty and the id 0; the pairs are
        // read in order, so when an id repeats, the last pair wins, and unknown ids are skipped.
        for (std::uint16_t i = 0; pairs && i < count; ++i) {
            // A name pair with a null value gives an empty name through Text.
            if (pairs[i].id == kPairName)
                name = Text(reinterpret_cast<const char*>(pairs[i].value), kRegisteredNameMax);
            else if (pairs[i].id == kPairId && pairs[i].value)
                id = *reinterpret_cast<const std::uint16_t*>(pairs[i].value);
        }
        return OpenSession(path, name, id, flags);
    });
    // The status only tells whether a handle came back: -1 when Locked gave its nullptr result,
    // else 0; a null status pointer is allowed and skipped.
    if (status) *status = session ? 0 : -1;
    return session;
}

// The -1 passed to LockedOn is this export's result when the lambda does not run; otherwise
// Login's own status is returned.
int16_t MeLoginSession(MeHandle session, const char* user, const char* password) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.Login(user, password); });
}

int16_t MeLoginGuestSession(MeHandle session) {
    return LockedOn<CSession, int16_t>(session, -1, [](CSession& s) { return s.LoginGuest(); });
}

// Always returns 0, whether or not the handle named a session.
int16_t MeLogoutSession(MeHandle session) {
    LockedOn<CSession>(session, [](CSession& s) { s.Logout(); });
    return 0;
}

int16_t MeCloseSession(MeHandle session) {
    // Destroy runs inside Locked, so no other export can be using the session while it is deleted;
    // the result is 0 in every case.
    return Locked<int16_t>(0, [&]() -> int16_t {
        exports::Destroy(Handle<CSession>(session));
        return 0;
    });
}

int16_t MeCreatePO(MeHandle session, const char* name, const char* password, uint32_t entries) {
    return LockedOn<CSession, int16_t>(session, -1,
                                       [&](CSession& s) { return s.CreatePostOffice(name, password, entries); });
}

int16_t MeDestroyPO(MeHandle session) {
    return LockedOn<CSession, int16_t>(session, -1, [](CSession& s) { return s.DestroyPostOffice(); });
}

int16_t MeChangePassword(MeHandle session, const char* password) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.ChangePassword(password); });
}

int16_t MeVerifyOldPassword(MeHandle session, const char* password) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.VerifyOldPassword(password); });
}

uint16_t MeIsValidSession(MeHandle session) {
    // Taking the lock waits out an export running on another thread; the
    // flag is read once it is left.
    const CSession* s = Locked<const CSession*>(nullptr, [&] { return Handle<CSession>(session); });
    // A null or unknown handle reads as 0, the same answer as a session whose valid flag was
    // dropped by RaiseError.
    return s ? s->Valid() : 0;
}

uint16_t MeLoginType(MeHandle session) {
    // Only the three login kinds pass through as their own values; any other login type reads as
    // 0, so this answer does not tell a guest apart from no login.
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession& s) -> uint16_t {
        switch (s.LoginType()) {
            case kLoginUser:
            case kLoginAdmin:
            case kLoginPostOfficeName: return static_cast<uint16_t>(s.LoginType());
            default: return 0;  // none, or a guest
        }
    });
}

uint16_t MeAdminLoggedIn(MeHandle session) {
    // IsAdmin counts both an administrator login and a login by the post office's name.
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession& s) { return s.IsAdmin(); });
}

int16_t MeUserID(MeHandle session, uint32_t* number, char* name, uint16_t size) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.UserId(number, name, size); });
}

int16_t MeAdminName(MeHandle session, char* buffer, uint16_t size) {
    // Under AdminNameInto's rules, an admin name of "Admin" gives 6, its length plus 1; with size
    // 5, 6 is greater than 5, so the result is 0 and the buffer is left alone, while size 6 copies
    // the name and returns 6.
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return AdminNameInto(&s, buffer, size); });
}

int16_t MePostOfficeName(MeHandle session, char* buffer, uint16_t size) {
    // PostOfficeName is virtual: for a post-office session it gives the first post office on the
    // login entry's route, not the name stored in the directory header.
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return PostOfficeNameInto(&s, buffer, size); });
}

int16_t MePostOfficePath(MeHandle session, char* buffer, uint16_t size) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.PostOfficePath(buffer, size); });
}

// The answers written through a host's pointer: a null one is refused (-1)
// rather than written through.
int16_t MePostOfficeCreateDate(MeHandle session, uint32_t* packedDate) {
    return LockedOn<CSession, int16_t>(
        session, -1, [&](CSession& s) -> int16_t { return packedDate ? s.CreateDate(packedDate) : -1; });
}

int16_t MePostOfficeLifetime(MeHandle session, int32_t* days) {
    return LockedOn<CSession, int16_t>(session, -1,
                                       [&](CSession& s) -> int16_t { return days ? s.Lifetime(days) : -1; });
}

int16_t MeLastReclaimDateTime(MeHandle session, uint32_t* packedDate, uint32_t* packedTime) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) -> int16_t {
        // Both pointers must be non-null; if either one is null, the result is -1 and neither is
        // written.
        return packedDate && packedTime ? s.LastReclaim(packedDate, packedTime) : -1;
    });
}

uint16_t MePONeedsReclaim(MeHandle session) {
    // 0 is both "no reclaim needed" and the answer for a handle that LockedOn does not run the
    // lambda on.
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession& s) { return s.NeedsReclaim(); });
}

int16_t MeGetProfile(MeHandle session, uint32_t id, void* buffer) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.GetProfile(id, buffer); });
}

int16_t MeSetProfile(MeHandle session, uint32_t id, const void* value) {
    return LockedOn<CSession, int16_t>(session, -1, [&](CSession& s) { return s.SetProfile(id, value); });
}

// Fax and the message log are always there.
uint16_t MeFaxEnabled(MeHandle session) {
    // The session itself is never consulted; the only way to get 0 is a handle on which LockedOn
    // does not run the lambda.
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession&) { return 1; });
}

uint16_t MeMsgLogEnabled(MeHandle session) {
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession&) { return 1; });
}

uint16_t MeTrashEnabled(MeHandle session) {
    // TrashEnabled gives 0 while no login is in force, whatever the post office's trash option
    // says.
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession& s) { return s.TrashEnabled(); });
}

void MeSetAutoReceipt(MeHandle session, uint16_t flag) {
    LockedOn<CSession>(session, [&](CSession& s) { s.SetAutoReceipt(flag); });
}

uint16_t MeGetAutoReceipt(MeHandle session) {
    return LockedOn<CSession, uint16_t>(session, 0, [](CSession& s) { return s.AutoReceipt(); });
}

void MeSetSender(MeHandle session, uint16_t a, uint16_t b, uint32_t c) {
    // The version word comes from MeVersion rather than from SetSender's default, and SetSender
    // always sets the record's tag to 3.
    LockedOn<CSession>(session, [&](CSession& s) { s.SetSender(a, b, c, MeVersion()); });
}

void MeSetTaskCallBack(MeHandle session, MeTaskProc proc) {
    // Only stored here; the message side reaches it through the session's TaskProc().
    LockedOn<CSession>(session, [&](CSession& s) { s.SetTaskProc(proc); });
}

void MeSetSessionErrorProc(MeHandle session, MeErrorProc proc) {
    // RaiseError calls this procedure with the status and two zeros, before ReportFatalError; a
    // null procedure is skipped.
    LockedOn<CSession>(session, [&](CSession& s) { s.SetSessionErrorProc(proc); });
}

}  // extern "C"
