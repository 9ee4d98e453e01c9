// The recipient tests' fixture: the post office Eastside made through real
// sessions, its directory made through the maintenance: local users (Sam
// Cole, the sender, Alma Reed, Ivo Berg, Tom Marsh), the alias Chief for
// Alma Reed, the post offices Westside and Northside (reached through
// Westside), the remote users Nora Ives and Eva Lund at Westside and Kai
// Dunn at Northside, the shared list Team (Alma, Ivo, Tom), Sam's own list
// Friends (the same three) and his container Projects. Helpers read a
// message's addressee groups and its delivery list as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice::testsupport {

inline constexpr const char* kUserPassword = "pw";

class RecipientTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        Create();
        Policy(-1);
        creator_.reset();
        admin_ = NewSession();
        ASSERT_EQ(admin_->Login("Eastside", "secret"), 0);
        for (const char* name : {"Cole, Sam", "Reed, Alma", "Berg, Ivo", "Marsh, Tom"}) Make(name, 'L');
        Make("Chief", 'A', "Reed, Alma");
        Make("Westside", 'P');
        Make("Northside", 'P', "Westside");
        Make("Ives, Nora", 'R', "Westside");
        Make("Lund, Eva", 'R', "Westside");
        Make("Dunn, Kai", 'R', "Northside");
        {
            CSharedListContainerList lists(admin_.get());
            ASSERT_EQ(lists.Create("Team"), 0);
            AddMembers(lists, {"Reed, Alma", "Berg, Ivo", "Marsh, Tom"});
        }
        sender_ = Login("Sam Cole");
        {
            CListContainerList lists(sender_.get());
            ASSERT_EQ(lists.Create("Friends"), 0);
            AddMembers(lists, {"Reed, Alma", "Berg, Ivo", "Marsh, Tom"});
            CContainerList containers(sender_.get());
            ASSERT_EQ(containers.Create("Projects"), 0);
        }
    }
    void TearDown() override {
        if (sender_) sender_->Logout();
        sender_.reset();
        if (admin_) admin_->Logout();
        admin_.reset();
        PostOfficeTest::TearDown();
    }

    void Make(const char* name, char letter, const char* address = "") {
        CDirectoryList list(admin_.get());
        ASSERT_EQ(MeDirCreate(&list, name, static_cast<std::uint16_t>(letter), "", address,
                              letter == 'L' ? kUserPassword : ""),
                  0)
            << name;
    }
    void AddMembers(CContainerList& lists, const std::vector<const char*>& names) {
        CMemberList members(&lists);
        CDirectoryList directory(lists.Session());
        for (const char* n : names) {
            ASSERT_NE(directory.Match(kDirAttrName, n, kMatchExactName), 0) << n;
            ASSERT_EQ(members.Add(&directory, 0, nullptr), 0) << n;
        }
    }
    std::unique_ptr<CSession> Login(const char* name) {
        auto s = NewSession();
        EXPECT_EQ(s->Login(name, kUserPassword), 0) << name;
        return s;
    }

    // The directory list on `name` (the test fails when there is none).
    static std::unique_ptr<CDirectoryList> On(CDirectorySession* session, const char* name) {
        auto list = std::make_unique<CDirectoryList>(session);
        EXPECT_NE(list->Match(kDirAttrName, name, kMatchExactName), 0) << name;
        return list;
    }
    // Adds the entry `name` as an addressee of `kind` through MeAdd's path.
    static std::int16_t AddUser(CRecipientList& r, const char* name, std::uint32_t kind = kRcptTo) {
        auto d = On(r.Session(), name);
        return r.Add(d.get(), static_cast<std::int32_t>(kind), nullptr);
    }
    template <typename List>
    static std::int16_t AddContainer(CRecipientList& r, const char* name, std::uint32_t kind = kRcptTo) {
        List list(r.Session());
        const std::int32_t at = list.FindName(kMatchPosition, name);
        EXPECT_NE(at, 0) << name;
        list.SetPosition(at);
        return r.Add(&list, static_cast<std::int32_t>(kind), nullptr);
    }

    // Every field of the record from the first addressee-like field on, as
    // "CODE:TEXT" words: the groups as stored.
public:
    static std::vector<std::string> Fields(CMessageList& m, bool all = false) {
        std::vector<std::string> out;
        CMessageRecordParser* r = m.HeldRecord();
        std::uint16_t pos = 0;
        bool on = all;
        for (std::uint16_t at; (at = r->ReadField(0, &pos)) != 0;) {
            const std::uint8_t* f = r->WritableField(at);
            if (!f) break;
            const std::string text(reinterpret_cast<const char*>(f + 2),
                                   strnlen(reinterpret_cast<const char*>(f + 2), f[1]));
            on = on || f[0] == 3 || f[0] == 8 || f[0] == 9 || f[0] == 10 || f[0] == 11 || f[0] == 13 || f[0] == 17;
            if (on) out.push_back(std::to_string(f[0]) + ":" + text);
        }
        return out;
    }
    // The sender group's fields, from the sender field on.
    static std::vector<std::string> SenderGroup(CMessageList& m) {
        CRecipientList sender(&m, kSelSenderGroup);
        const CRecipientList::Group g = sender.ReadGroup(sender.CurrentField());
        std::vector<std::string> out{g.text};
        for (const std::string& r : g.routes) out.push_back(r);
        return out;
    }
    // The delivery list: "0xKIND user U uses C" per entry.
    static std::vector<std::string> Deliveries(CMessageList& m) {
        std::vector<std::string> out;
        CMessageHeader* h = m.Header();
        for (DeliveryNode* n = h ? h->Head() : nullptr; n; n = static_cast<DeliveryNode*>(n->next)) {
            char line[64];
            std::snprintf(line, sizeof line, "0x%X user %u uses %d", n->kind, n->user, n->uses);
            out.push_back(line);
        }
        return out;
    }
    std::int32_t Number(const char* name) {
        auto d = On(admin_.get(), name);
        std::int32_t n = 0;
        (void)d->GetAttribute(kDirAttrNumber, &n);
        return n;
    }
    static std::string Attr(CObjectList& list, std::uint32_t id) {
        char buffer[kFullAddressSize] = {};
        return list.GetAttribute(id, buffer) ? buffer : "(null)";
    }

    std::unique_ptr<CSession> admin_, sender_;
};

}  // namespace orvo::postoffice::testsupport
