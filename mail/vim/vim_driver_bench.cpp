// Reading a whole inbox of full messages through the driver and the VIM
// library, against plain reads of the same message files timed in the same
// iteration: the "x_file_reads" counter is the ratio. Both are timed in the
// thread's own CPU time, so other work on the machine does not count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "mail/vim/vim_app.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/vim/post_office.h"

namespace {

namespace mail = orvo::mail;
namespace vim = orvo::vim;

// Builds message i with fields that cycle with i: for i = 14, priority 2, date in month 3 day 15,
// time 14:14:00 and sender "sender14". Each message is unread and has two To recipients, one Cc, a
// thirty-line note and two attachments.
vim::store::Message FullMessage(int i) {
    vim::store::Message m;
    m.flags = vim::store::kFlagUnread;
    m.priority = static_cast<std::uint16_t>(i % 3);
    m.date = vim::store::DateWord(2003, 1 + i % 12, 1 + i % 28);
    m.time = vim::store::TimeWord(i % 24, i % 60, 0);
    m.sender = {"Sender Name", "sender" + std::to_string(i % 50)};
    m.subject = "Weekly report number " + std::to_string(i);
    m.recipients = {{vim::store::kClassTo, {"Alice Smith", "alice"}},
                    {vim::store::kClassTo, {"Bob Jones", "bob"}},
                    {vim::store::kClassCc, {"Carl Berg", "carl"}}};
    std::string body;
    for (int l = 0; l < 30; ++l)
        body += "This is line " + std::to_string(l) + " of a message body of moderate size.\r\n";
    m.items = {{vim::store::kItemNote, "", body},
               {vim::store::kItemAttachment, "report.doc", std::string(512, 'd')},
               {vim::store::kItemAttachment, "RFC822.TXT", "Received: somewhere\r\n"}};
    return m;
}

void BM_GetAllMsgs2000Full(benchmark::State& state) {
    // With ORVO_BENCH_SMOKE set to any value, 40 messages are filed instead of 2000.
    const int count = std::getenv("ORVO_BENCH_SMOKE") ? 40 : 2000;
    orvo::testing::ScopedRoot root;
    (void)orvo::install::Ensure();
    orvo::testing::ScratchDir dir("vimbench");
    const std::string path = (dir / "po").string();
    vim::PostOffice po = vim::PostOffice::Create(path, "inet");
    po.AddUser("alice", "Alice Smith", "pw");
    po.AddUser("bob", "Bob Jones", "pw");
    po.AddUser("carl", "Carl Berg", "pw");
    std::vector<vim::store::Message> messages;
    for (int i = 0; i < count; ++i) messages.push_back(FullMessage(i));
    (void)po.File("alice", vim::kInbox, messages);
    std::vector<std::string> files;
    // The paths of the filed messages feed the floor reads, so both sides cover the same messages.
    for (std::uint32_t n : po.Numbers("alice", vim::kInbox)) files.push_back(po.MessagePath("alice", vim::kInbox, n));

    mail::CVimSettings s;
    s.SetMailSystem("Ambrel Tessivo 6.0 or higher");
    s.SetUserAccount("alice");
    s.SetPassword("pw");
    s.SetPostOfficePath(path);
    (void)s.Save(orvo::userstore::kDefaultUserId);
    mail::CVimHostApp app;
    mail::CVimDriver& driver = app.Driver();
    // Both steps run inside a host frame; openStore 1 makes the logon open the store as well as
    // the session, and any nonzero status skips the benchmark.
    if (app.Frame([&] { return driver.Initialize(); }) != 0 ||
        app.Frame([&] { return driver.Logon(1, orvo::userstore::kDefaultUserId); }) != 0) {
        state.SkipWithError("no logon");
        return;
    }
    orvo::testing::RatioTimer timer(orvo::testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        const bool read = timer.Work([&] {
            mail::MailMsg** array = nullptr;
            std::int32_t got = 0;
            // A nonzero status or fewer than `count` messages stops the run; touching the last
            // pointer keeps the read from being optimised away.
            if (app.Frame([&] { return driver.GetAllMsgs(&array, &got, false); }) != 0 || got != count) return false;
            benchmark::DoNotOptimize(array[got - 1]);
            (void)mail::FreeMailMsg(array, got);
            return true;
        });
        if (!read) {
            state.SkipWithError("GetAllMsgs failed");
            break;
        }
        // The floor: each message file read whole, once.
        timer.Floor([&] {
            std::size_t bytes = 0;
            for (const std::string& f : files) {
                std::vector<std::uint8_t> data;
                // A file that cannot be read adds no bytes but does not stop the floor.
                if (orvo::files::ReadWholeFile(f, &data)) bytes += data.size();
            }
            benchmark::DoNotOptimize(bytes);
        });
    }
    (void)app.Frame([&] { return driver.Logoff(); });
    (void)app.Frame([&] { return driver.Uninitialize(); });
    // Reports the driver-to-floor time ratio as the "x_file_reads" counter.
    timer.Report(state, "x_file_reads");
    state.counters["messages"] = count;
}
BENCHMARK(BM_GetAllMsgs2000Full)->Unit(benchmark::kMillisecond);

}  // namespace
