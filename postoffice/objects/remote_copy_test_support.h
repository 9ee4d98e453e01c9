// The remote-copy tests' fixture: two post offices side by side in the
// test's folder, "Eastside" (Alma Reed and Nora Ives) and "Westside" (Ivo
// Berg and Alma Reed), password policy off (made by ordinary sessions, or
// by post-office sessions when a test asks), sessions logged in on either,
// messages Nora sends to Alma with one file item of a given content, and the
// stored bytes of a message as the store's crypt layer gives them back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice::testsupport {

class RemoteCopyTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        const std::string root = path_;
        east_ = root + "/east";
        west_ = root + "/west";
        ASSERT_TRUE(files::CreateDirectory(east_));
        ASSERT_TRUE(files::CreateDirectory(west_));
        path_ = west_;
        Create(100, service_, "Westside");
        ivo_ = Seed("Berg", "Ivo");
        westAlma_ = Seed("Reed", "Alma");
        Policy(-1);
        creator_.reset();
        path_ = east_;
        Create(100, service_, "Eastside");
        alma_ = Seed("Reed", "Alma");
        nora_ = Seed("Ives", "Nora");
        Policy(-1);
        creator_.reset();
    }

    // A user with the empty password, or (password given) the administrator.
    std::unique_ptr<CSession> Login(const std::string& folder, const char* name, const char* password = "") {
        std::unique_ptr<CSession> s;
        if (service_)
            s = std::make_unique<CPostOfficeSession>(folder, "Tester", 0, 0);
        else
            s = std::make_unique<CSession>(folder, "Tester", 0);
        const std::int16_t status = s->Login(name, password);
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }

    // Nora sends Alma a message with one file item holding `content`
    // (none when empty), asking for a receipt when told; 0 when it went.
    int Send(const std::string& subject, const std::vector<std::uint8_t>& content, bool askReceipt = false) {
        auto s = Login(east_, "Nora Ives");
        CMessageList m(s.get());
        if (m.SetAttribute(kFieldIdSubject, subject.c_str()) != 0) return 10;
        const std::uint16_t one = 1;
        if (askReceipt && m.SetAttribute(kFieldIdReceipt, &one) != 0) return 14;
        if (!content.empty() && !Attach(m, content)) return 11;
        if (m.Header()->AddDestination(alma_.entry, kDeliverTo) != 0) return 12;
        return m.Send() == 0 ? 0 : 13;
    }
    static bool Attach(CMessageList& m, const std::vector<std::uint8_t>& content) {
        CItemList items(&m);
        CRefString name("body.txt");
        if (items.Add(nullptr, 0, &name) != 0) return false;
        CItemStore store(&items);
        if (store.Add(nullptr, 0, nullptr) != 0) return false;
        for (std::size_t at = 0; at < content.size();) {
            const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(content.size() - at, kCopyPiece));
            if (store.WriteContent(n, content.data() + at, false) != n) return false;
            at += n;
        }
        return true;
    }
    static std::vector<std::uint8_t> Content(std::size_t n, std::uint8_t seed) {
        std::vector<std::uint8_t> c(n);
        for (std::size_t i = 0; i < n; ++i) c[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
        return c;
    }

    // The stored record of (number) in the session's post office as the
    // crypt layer gives it back (still transposed unit by unit).
    static std::vector<std::uint8_t> StoredBytes(CSession& s, std::int32_t number, std::uint32_t stamp) {
        CMessageRecord r(&s, number, stamp, -1);
        if (r.Seek(-1) == 0) return {};
        const std::uint32_t total = r.Total();
        CMessageStoreFile store(&s, s.MessageStore()->Name(), &s.DirectoryDatabase()->FileKeyRecord());
        if (!store.Open(kModeRead | kShareDenyNone)) return {};
        std::vector<std::uint8_t> out(total);
        store.Seek(r.Offset(), 0);
        std::uint32_t got = 0;
        while (got < total) {
            const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(total - got, 4096));
            const std::uint16_t read = store.Read(n, out.data() + got);
            if (read == 0) break;
            got += read;
        }
        (void)store.Close();
        out.resize(got);
        return out;
    }

    // The messages of a folder or container of the session's user, as
    // (subject, number) in order.
    static std::vector<std::string> Subjects(CContainerList& list) {
        CMessageList m(&list);
        std::vector<std::string> out;
        for (std::int32_t at = m.First(); at != 0; at = m.Next()) {
            char subject[kAttributeBufferSize] = {};
            (void)m.GetAttribute(kFieldIdSubject, subject);
            out.emplace_back(subject);
        }
        return out;
    }

    // Both post offices made by, and opened through, post-office sessions.
    bool service_ = false;
    std::string east_, west_;
    Seeded alma_, nora_, ivo_, westAlma_;
};

}  // namespace orvo::postoffice::testsupport
