// The session exports: opening, logging in and out, closing, and making a
// post office.
#include <cstring>
#include <mutex>
#include <string>

#include "postoffice/api/export_frame.h"
#include "postoffice/api/session.h"
#include "postoffice/api/tessbase.h"

using namespace orvo::postoffice;
using exports::Handle;
using exports::HandOut;
using exports::Locked;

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
RegisteredApp& Registration() {
    static RegisteredApp app;
    return app;
}

std::string Text(const char* s, std::size_t max = std::string::npos) {
    if (!s) return {};
    return std::string(s, strnlen(s, max == std::string::npos ? std::strlen(s) : max));
}

// The session of MeOpenServiceSession and MeOpenRegisteredSession: flags bit
// 0 a post-office session (bit 1 its deferred-directory option), else an
// ordinary one.
MeHandle OpenSession(const char* path, const std::string& name, std::uint16_t id, std::uint16_t flags) {
    CSession* session = (flags & 1) ? new CPostOfficeSession(Text(path), name, id, (flags >> 1) & 1)
                                    : new CSession(Text(path), name, id);
    return HandOut(session);
}

}  // namespace

extern "C" {

void MeRegisterApp(const char* name, uint16_t id) {
    RegisteredApp& app = Registration();
    std::lock_guard<std::mutex> guard(app.lock);
    app.name = Text(name, kRegisteredNameMax);
    app.id = id;
}

MeHandle MeOpenSession(const char* path) {
    return Locked<MeHandle>(nullptr, [&] {
        RegisteredApp& app = Registration();
        std::string name;
        std::uint16_t id;
        {
            std::lock_guard<std::mutex> guard(app.lock);
            name = app.name;
            id = app.id;
        }
        return HandOut(new CSession(Text(path), name, id));
    });
}

MeHandle MeOpenServiceSession(const char* path, const char* appName, uint16_t appId, uint16_t flags) {
    return Locked<MeHandle>(nullptr, [&] { return OpenSession(path, Text(appName), appId, flags); });
}

MeHandle MeOpenRegisteredSession(const char* path, uint16_t flags, int16_t* status, const MeAttributePair* pairs,
                                 uint16_t count) {
    MeHandle session = Locked<MeHandle>(nullptr, [&] {
        std::string name;
        std::uint16_t id = 0;
        for (std::uint16_t i = 0; pairs && i < count; ++i) {
            if (pairs[i].id == kPairName)
                name = Text(reinterpret_cast<const char*>(pairs[i].value), kRegisteredNameMax);
            else if (pairs[i].id == kPairId && pairs[i].value)
                id = *reinterpret_cast<const std::uint16_t*>(pairs[i].value);
        }
        return OpenSession(path, name, id, flags);
    });
    if (status) *status = session ? 0 : -1;
    return session;
}

int16_t MeLoginSession(MeHandle session, const char* user, const char* password) {
    return Locked<int16_t>(-1, [&]() -> int16_t {
        CSession* s = Handle<CSession>(session);
        return s ? s->Login(user, password) : -1;
    });
}

int16_t MeLoginGuestSession(MeHandle session) {
    return Locked<int16_t>(-1, [&]() -> int16_t {
        CSession* s = Handle<CSession>(session);
        return s ? s->LoginGuest() : -1;
    });
}

int16_t MeLogoutSession(MeHandle session) {
    return Locked<int16_t>(0, [&]() -> int16_t {
        if (CSession* s = Handle<CSession>(session)) s->Logout();
        return 0;
    });
}

int16_t MeCloseSession(MeHandle session) {
    return Locked<int16_t>(0, [&]() -> int16_t {
        exports::Destroy(Handle<CSession>(session));
        return 0;
    });
}

int16_t MeCreatePO(MeHandle session, const char* name, const char* password, uint32_t entries) {
    return Locked<int16_t>(-1, [&]() -> int16_t {
        CSession* s = Handle<CSession>(session);
        return s ? s->CreatePostOffice(name, password, entries) : -1;
    });
}

}  // extern "C"
