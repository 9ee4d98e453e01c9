// A small post office for the engine library's tests, made and used through
// the exports only, as a host would: created in a scratch folder (the
// administrator logs in as "Eastside" with "secret"), directory entries made
// with MeDirCreate, sessions logged in by name. Every handle the fixture
// hands out is closed at the end of the test, newest first, so a test
// leaves nothing open for the leak check.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/api/tessbase_host.h"

namespace orvo::postoffice::testing {

inline constexpr const char* kTestPostOffice = "Eastside";
inline constexpr const char* kTestPassword = "secret";
// Attribute ids the tests read and write.
inline constexpr std::uint32_t kTestAttrPosition = 1;
inline constexpr std::uint32_t kTestAttrName = 0x10000003;
inline constexpr std::uint32_t kTestAttrSubject = 0x10000020;
// MeMatch flags of the directory list: exact name.
inline constexpr std::uint16_t kTestMatchExact = 1;
// The recipient kind of a To addressee.
inline constexpr std::uint32_t kTestRecipientTo = 8;

// A post office `name` in `folder`, its password kTestPassword, made by a
// session opened with `sessionFlags` (1: a post-office session, whose post
// offices are the service programs').
inline void CreatePostOffice(const std::string& folder, const char* name = kTestPostOffice, std::uint32_t entries = 0,
                             std::uint16_t sessionFlags = 0) {
    MeHandle creator = TB(MeOpenServiceSession)(folder.c_str(), "test", 1, sessionFlags);
    ASSERT_NE(creator, nullptr);
    const std::int16_t status = TB(MeCreatePO)(creator, name, kTestPassword, entries);
    TB(MeCloseSession)(creator);
    ASSERT_EQ(status, 0);
}

class TessbasePostOfficeTest : public ::testing::Test {
protected:
    // `entries`: the directory size the post office is prepared for.
    void MakePostOffice(std::uint32_t entries = 0) {
        ASSERT_NO_FATAL_FAILURE(CreatePostOffice(folder_, kTestPostOffice, entries));
        admin_ = Login(kTestPostOffice, kTestPassword);
        ASSERT_NE(admin_, nullptr);
        directory_ = Open(admin_, nullptr, 128);
        ASSERT_NE(directory_, nullptr);
    }

    void TearDown() override {
        for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) {
            if (it->second)
                TB(MeCloseSession)(it->first);
            else
                TB(MeClose)(it->first);
        }
        handles_.clear();
    }

    // A session of this post office logged in as `name` (a password change
    // being due keeps the login); null when the login fails.
    MeHandle Login(const char* name, const char* password) { return LoginAt(folder_, name, password); }
    MeHandle LoginAt(const std::string& folder, const char* name, const char* password) {
        MeHandle s = TB(MeOpenSession)(folder.c_str());
        if (!s) return nullptr;
        const std::int16_t status = TB(MeLoginSession)(s, name, password);
        if (status != 0 && status != -8) {
            TB(MeCloseSession)(s);
            return nullptr;
        }
        handles_.emplace_back(s, true);
        return s;
    }

    // MeOpen's list, closed at the end of the test (null stays null).
    MeHandle Open(MeHandle session, MeHandle parent, std::uint32_t type) {
        return Keep(TB(MeOpen)(session, parent, type));
    }
    MeHandle Keep(MeHandle list) {
        if (list) handles_.emplace_back(list, false);
        return list;
    }
    // Closes a handle before the end of the test.
    void Close(MeHandle handle) {
        for (auto it = handles_.begin(); it != handles_.end(); ++it) {
            if (it->first != handle) continue;
            if (it->second)
                TB(MeCloseSession)(handle);
            else
                TB(MeClose)(handle);
            handles_.erase(it);
            return;
        }
    }

    // A directory entry made by the administrator ('L' local with its
    // password, 'R' remote, 'P' post office).
    std::int16_t CreateEntry(const char* name, char letter, const char* address = "", const char* password = "") {
        return TB(MeDirCreate)(directory_, name, static_cast<std::uint16_t>(letter), "", address, password);
    }

    // A text attribute of the object's current entry; "(none)" when it does
    // not answer.
    static std::string Text(MeHandle object, std::uint32_t id) {
        char buffer[512] = {};
        return TB(MeGetAttribute)(object, id, buffer) == 0 ? std::string(buffer) : "(none)";
    }

    // A message being composed by `from` to the directory entry `to`, with
    // a subject; null when a step failed.
    MeHandle Compose(MeHandle from, const char* to, const char* subject) {
        MeHandle m = Open(from, nullptr, 133);
        MeHandle recipients = Open(from, m, 129);
        MeHandle directory = Open(from, nullptr, 128);
        if (!m || !recipients || !directory) return nullptr;
        if (TB(MeMatch)(directory, kTestAttrName, to, kTestMatchExact) == 0) return nullptr;
        if (TB(MeAdd)(recipients, directory, kTestRecipientTo, nullptr) != 0) return nullptr;
        if (TB(MeSetAttribute)(m, kTestAttrSubject, subject) != 0) return nullptr;
        return m;
    }

    orvo::testing::ScratchDir dir_{"po"};
    const std::string folder_ = dir_.str();
    MeHandle admin_ = nullptr;
    MeHandle directory_ = nullptr;

private:
    // Handles to close, oldest first; true for sessions.
    std::vector<std::pair<MeHandle, bool>> handles_;
};

}  // namespace orvo::postoffice::testing
