// A file call that fails in the middle of a send, a copy, a move or a
// delete: the n-th write (or read) of the operation fails, for every n
// until the operation no longer reaches it. The operation either succeeds
// with everything in place or says it failed, and leaves the post office
// as it was or as it will be: every message listed reads whole, the
// checker finds no damage, and the next send works and settles what the
// failed one left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

enum class Operation { Send, Copy, Move, Delete };

const char* NameOf(Operation op) {
    switch (op) {
        case Operation::Send: return "send";
        case Operation::Copy: return "copy";
        case Operation::Move: return "move";
        case Operation::Delete: return "delete";
    }
    return "?";
}

class MessageFaultTest : public testsupport::TwoUsersTest {
protected:
    void SeedMore() override { ivo_ = Seed("Berg", "Ivo"); }

    std::unique_ptr<CSession> Login(const char* name) {
        auto s = NewSession();
        const std::int16_t status = s->Login(name, "");
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    // Nora sends `subject` to Alma and Ivo: the send's status.
    std::int16_t Send(const char* subject) {
        auto s = Login("Nora Ives");
        CMessageList m(s.get());
        if (m.SetAttribute(kFieldIdSubject, subject) != 0) return 10;
        if (m.Header()->AddDestination(alma_.entry, kDeliverTo) != 0) return 11;
        if (m.Header()->AddDestination(ivo_.entry, kDeliverTo) != 0) return 12;
        return m.Send();
    }
    // The subjects listed in a user's Inbox, or in the container "Keep";
    // a message that does not read is listed as "?".
    std::vector<std::string> Subjects(const char* user, bool keep) {
        auto s = Login(user);
        std::vector<std::string> found;
        std::unique_ptr<CObjectList> where;
        if (keep) {
            auto containers = std::make_unique<CContainerList>(s.get());
            containers->SetPosition(containers->FindName(1, "Keep"));
            where = std::move(containers);
        } else {
            where = std::make_unique<CFolderList>(s.get());
        }
        CMessageList list(where.get());
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
            char subject[kAttributeBufferSize] = {};
            found.push_back(list.GetAttribute(kFieldIdSubject, subject) ? subject : "?");
        }
        return found;
    }
    // The operation as Alma (or, for the send, Nora) does it; the fault is
    // armed once everything before the operation is done.
    std::int16_t Perform(Operation op, const std::function<void()>& arm) {
        if (op == Operation::Send) {
            auto s = Login("Nora Ives");
            CMessageList m(s.get());
            if (m.SetAttribute(kFieldIdSubject, "fresh") != 0) return 10;
            if (m.Header()->AddDestination(alma_.entry, kDeliverTo) != 0) return 11;
            if (m.Header()->AddDestination(ivo_.entry, kDeliverTo) != 0) return 12;
            arm();
            return m.Send();
        }
        auto alma = Login("Alma Reed");
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        if (inbox.First() == 0) return 20;
        CContainerList containers(alma.get());
        containers.SetPosition(containers.FindName(1, "Keep"));
        CMessageList keep(&containers);
        arm();
        if (op == Operation::Delete) return inbox.Destroy();
        return keep.Add(&inbox, op == Operation::Move ? kMsgAddMove : kMsgAddCopy, nullptr);
    }

    // Every file of the post office, as bytes, to start each run from.
    std::map<std::string, std::vector<std::uint8_t>> Snapshot() {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            if (e.is_regular_file()) files[e.path().string()] = testing::ReadAll(e.path());
        return files;
    }
    void Restore(const std::map<std::string, std::vector<std::uint8_t>>& files) {
        for (const auto& e : std::filesystem::directory_iterator(path_))
            if (e.is_regular_file() && !files.count(e.path().string())) std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : files) testing::WriteAll(name, bytes);
    }

    testsupport::Seeded ivo_;
};

TEST_F(MessageFaultTest, AFailedCallFailsTheOperationAndLeavesTheOldOrTheNewState) {
    ASSERT_EQ(Send("seed"), 0);
    {
        auto alma = Login("Alma Reed");
        CContainerList containers(alma.get());
        ASSERT_EQ(containers.Create("Keep"), 0);
    }
    const auto start = Snapshot();
    using files::fault::Op;
    for (const Operation op : {Operation::Send, Operation::Copy, Operation::Move, Operation::Delete}) {
        for (const Op call : {Op::Write, Op::Read}) {
            int reached = 0;
            for (int n = 1; n < 400; ++n) {
                Restore(start);
                const std::string where =
                    std::string(NameOf(op)) + (call == Op::Write ? " write " : " read ") + std::to_string(n);
                testsupport::ChildProcesses children(1);
                const pid_t pid = children.Spawn([&] {
                    const std::int16_t status = Perform(op, [&] {
                        files::fault::Reset();
                        files::fault::FailNth(call, n, files::kErrorWriteFault);
                    });
                    const bool hit = files::fault::Count(call) >= n;
                    files::fault::Reset();
                    return (status == 0 ? 0 : 1) + (hit ? 0 : 10);
                });
                const int result = children.Wait(pid);
                ASSERT_GE(result, 0) << where;
                if (result >= 10) break;  // the operation no longer reaches the n-th call
                ++reached;
                const bool succeeded = result == 0;
                // The next send (of another process, as a client's is)
                // works and settles what this one left.
                const pid_t next = children.Spawn([&] { return static_cast<int>(Send("after")); });
                ASSERT_EQ(children.Wait(next), 0) << where;
                std::string report;
                EXPECT_LE(Verdict(path_, &report), CheckVerdict::Leftovers) << where << "\n" << report;
                const auto inbox = Subjects("Alma Reed", false);
                const auto keep = Subjects("Alma Reed", true);
                const auto ivo = Subjects("Ivo Berg", false);
                for (const auto* list : {&inbox, &keep, &ivo})
                    for (const std::string& s : *list) EXPECT_NE(s, "?") << where;
                const auto count = [](const std::vector<std::string>& l, const char* s) {
                    return std::count(l.begin(), l.end(), std::string(s));
                };
                // Old: what the snapshot holds; new: what the operation makes.
                const bool isOld = count(inbox, "seed") == 1 && count(keep, "seed") == 0 &&
                                   count(inbox, "fresh") == 0 && count(ivo, "fresh") == 0;
                bool isNew = false;
                switch (op) {
                    case Operation::Send: isNew = count(inbox, "fresh") == 1 && count(ivo, "fresh") == 1; break;
                    case Operation::Copy: isNew = count(inbox, "seed") == 1 && count(keep, "seed") == 1; break;
                    case Operation::Move: isNew = count(inbox, "seed") == 0 && count(keep, "seed") == 1; break;
                    case Operation::Delete: isNew = count(inbox, "seed") == 0 && count(keep, "seed") == 0; break;
                }
                const auto join = [](const std::vector<std::string>& l) {
                    std::string all;
                    for (const std::string& x : l) all += x + ",";
                    return all;
                };
                EXPECT_TRUE(isOld || isNew)
                    << where << ": inbox " << join(inbox) << " keep " << join(keep) << " ivo " << join(ivo);
                // Success is only said when the operation was done whole.
                if (succeeded) {
                    EXPECT_TRUE(isNew) << where;
                }
            }
            EXPECT_GT(reached, 0) << NameOf(op);
        }
    }
}

}  // namespace
}  // namespace orvo::postoffice
