// For Mapihand's tests: a fresh simulated mail system with the messaging
// library installed and two profiles, Work (the default, work@example.org)
// and Home (home@example.org); messages made through the library's store;
// the library's call log, faults and counters; blocks as a host passes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mail/framework/mail_msg.h"
#include "mail/framework/settings.h"
#include "platform/standins/install/install.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail::mapitest {

namespace st = mapi::store;
using namespace orvo::mapi;

inline constexpr std::uint32_t kUser = userstore::kDefaultUserId;
inline constexpr const char* kMailSystem = "Microsoft Exchange 5.0 or higher";

// ---- the library's test side -------------------------------------------------------------------
inline void InstallMapi() {
    std::string error;
    EXPECT_TRUE(mapi::Install(&error)) << error;
}
// The file name the loader knows the library by.
inline std::string LibraryFile() { return "mapi32.dll"; }
inline void FailCall(const std::string& call, int nth, HRESULT hr) { mapi::FailCallForTesting(call, nth, hr); }
inline void ClearFaults() { mapi::ClearFaultsForTesting(); }
inline long LiveObjects() { return mapi::LiveObjectsForTesting(); }
inline long UnfreedBuffers() { return mapi::LiveBuffersForTesting(); }
inline int InitializeBalance() { return mapi::InitBalanceForTesting(); }
inline ULONG LastLogonFlags() { return mapi::LastLogonFlagsForTesting(); }
inline std::vector<std::string> CallLog() { return mapi::CallLogForTesting(); }
inline void ClearCallLog() { mapi::ClearCallLogForTesting(); }
// Lines of the call log naming `call` ("IMAPITable::QueryRows").
inline int CallCount(const std::string& call) {
    int n = 0;
    for (const std::string& line : CallLog())
        if (line.rfind(call, 0) == 0 && (line.size() == call.size() || line[call.size()] == ' ')) ++n;
    return n;
}

// The driver's answers that make a profile of that name in the library's
// profile wizard.
inline std::vector<std::string> ProfileWizardAnswers(const std::string& name) {
    return {"--fill", "ProfileName=" + name, "--fill", "Address=" + name + "@example.org", "--answer", "OK"};
}
inline int CountIn(const std::string& log, const std::string& what) {
    int n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}

// ---- the fixture -------------------------------------------------------------------------------
class MapiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        syncmgr::ResetForTesting();
        ClearFaults();
        ClearCallLog();
        InstallMapi();
        st::AddProfile("Work", true, "Work", "work@example.org");
        st::AddProfile("Home", false, "Home", "home@example.org");
    }
    void TearDown() override {
        EXPECT_EQ(0, LiveObjects());
        EXPECT_EQ(0, UnfreedBuffers());
        EXPECT_EQ(0, InitializeBalance());
        ClearFaults();
    }
    // The user's stored settings name this profile.
    static void Configure(const std::string& profile) {
        CMapiSettings s;
        s.SetMailSystem(kMailSystem);
        s.SetProfile(profile);
        (void)s.Save(kUser);
    }
};

// ---- messages -----------------------------------------------------------------------------------
inline st::Message Mail(const std::string& subject, const std::string& body) {
    st::Message m;
    st::SetBytes(m.props, PR_MESSAGE_CLASS, "IPM.Note");
    st::SetBytes(m.props, PR_SUBJECT, subject);
    st::SetBytes(m.props, PR_BODY, body);
    st::SetBytes(m.props, PR_SENT_REPRESENTING_ADDRTYPE, "SMTP");
    st::SetBytes(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS, "sender@example.org");
    st::SetBytes(m.props, PR_SENT_REPRESENTING_NAME, "Sender");
    return m;
}
// A recipient row; empty texts and type 0 are left out.
inline st::Props Recipient(int type, const std::string& addressType, const std::string& address,
                           const std::string& name) {
    st::Props p;
    if (type) st::SetNumber(p, PR_RECIPIENT_TYPE, type);
    if (!addressType.empty()) st::SetBytes(p, PR_ADDRTYPE, addressType);
    if (!address.empty()) st::SetBytes(p, PR_EMAIL_ADDRESS, address);
    if (!name.empty()) st::SetBytes(p, PR_DISPLAY_NAME, name);
    return p;
}
inline st::Props Attachment(const std::string& display, const std::string& longName) {
    st::Props p;
    st::SetNumber(p, PR_ATTACH_METHOD, ATTACH_BY_VALUE);
    st::SetBytes(p, PR_ATTACH_DATA_BIN, "data");
    if (!display.empty()) st::SetBytes(p, PR_DISPLAY_NAME, display);
    if (!longName.empty()) st::SetBytes(p, PR_ATTACH_LONG_FILENAME, longName);
    return p;
}
inline void Deliver(const std::string& profile, const st::Message& m) {
    (void)st::DeliverTo(*st::FindProfile(profile), m);
}
inline std::uint32_t Create(const std::string& profile, st::Folder f, const st::Message& m) {
    return st::CreateMessage(st::FindProfile(profile)->store, f, m);
}
inline void Change(const std::string& profile, std::uint32_t number, const std::function<void(st::Message&)>& change) {
    const st::MessageKey k{st::FindProfile(profile)->store, st::Folder::Inbox, number};
    st::Message m = *st::ReadMessage(k);
    change(m);
    st::WriteMessage(k, m);
}

// A message as a host passes it: a block of its own, freed when gone.
class Block {
public:
    explicit Block(const CMsg& m) { EXPECT_EQ(0, m.Flatten(&block_)); }
    ~Block() { std::free(block_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    const MailMsg* get() const { return block_; }
    const MailMsg& operator*() const { return *block_; }

private:
    MailMsg* block_ = nullptr;
};

}  // namespace orvo::mail::mapitest
