// GetAllMsgs of 1,000 full messages (headers, bodies, recipients and an
// attachment name each) through the messaging library's stand-in, against
// the floor of plain reads of the same message files in the same run. The
// counter "ratio" is GetAllMsgs / reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mail/framework/settings.h"
#include "mail/mapi/mapi_app.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/userstore/userstore.h"

namespace {

using namespace orvo;
using namespace orvo::mapi;
namespace st = orvo::mapi::store;

// Builds message i with a 20-line body, a sender chosen by i % 17 so that seventeen senders recur
// across the thousand (i = 20 gives sender3), one recipient of each type 1, 2 and 3, and one
// attachment held by value.
st::Message Sample(int i) {
    st::Message m;
    st::SetBytes(m.props, PR_MESSAGE_CLASS, "IPM.Note");
    st::SetBytes(m.props, PR_SUBJECT, "Message " + std::to_string(i));
    std::string body;
    // Each line ends in CRLF, and twenty lines of about 30 bytes give a body of nearly 600 bytes.
    for (int line = 0; line < 20; ++line) body += "Line " + std::to_string(line) + " of a body that wraps.\r\n";
    st::SetBytes(m.props, PR_BODY, body);
    st::SetBytes(m.props, PR_SENT_REPRESENTING_ADDRTYPE, "SMTP");
    st::SetBytes(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS, "sender" + std::to_string(i % 17) + "@example.org");
    st::SetBytes(m.props, PR_SENT_REPRESENTING_NAME, "Sender " + std::to_string(i % 17));
    for (int r = 0; r < 3; ++r) {
        st::Props p;
        st::SetNumber(p, PR_RECIPIENT_TYPE, r + 1);
        st::SetBytes(p, PR_ADDRTYPE, "SMTP");
        st::SetBytes(p, PR_EMAIL_ADDRESS, "r" + std::to_string(r) + "@example.org");
        st::SetBytes(p, PR_DISPLAY_NAME, "Recipient " + std::to_string(r));
        m.recipients.push_back(p);
    }
    st::Props a;
    st::SetNumber(a, PR_ATTACH_METHOD, ATTACH_BY_VALUE);
    st::SetBytes(a, PR_ATTACH_LONG_FILENAME, "notes.txt");
    st::SetBytes(a, PR_ATTACH_DATA_BIN, "some notes");
    m.attachments.push_back(a);
    return m;
}

void BM_GetAllMsgs1000Full(benchmark::State& state) {
    testing::ScopedRoot root;
    (void)install::Ensure();
    std::string error;
    // SkipWithError does not return, so setup goes on, but a run skipped here never enters the
    // timed loop.
    if (!mapi::Install(&error)) state.SkipWithError(error.c_str());
    const st::Profile work = st::AddProfile("Work", true, "Work", "work@example.org");
    for (int i = 0; i < 1000; ++i) (void)st::DeliverTo(work, Sample(i));
    mail::CMapiSettings s;
    s.SetMailSystem("Microsoft Exchange 5.0 or higher");
    s.SetProfile("Work");
    (void)s.Save(userstore::kDefaultUserId);
    std::vector<std::string> paths;
    // The store's message files: one folder of it holds the thousand.
    const std::string store = text::JoinPath(st::DataFolder(), "stores", std::to_string(work.store));
    // Walks only the store's subdirectories, skipping "." and "..", and collects every .msg file
    // in each of them.
    for (const files::FindData& d : files::FindAll(text::JoinPath(store, "*"), files::kAttrDirectory)) {
        if (!(d.attributes & files::kAttrDirectory) || d.name == "." || d.name == "..") continue;
        const std::string folder = text::JoinPath(store, d.name);
        for (const files::FindData& f : files::FindAll(text::JoinPath(folder, "*.msg"), files::kAttrNormal))
            paths.push_back(text::JoinPath(folder, f.name));
    }
    // The floor is only comparable when it reads exactly the thousand messages that were
    // delivered.
    if (paths.size() != 1000) state.SkipWithError("the inbox does not hold 1000 message files");

    mail::CMapiHostApp app;
    // The || stops at the first nonzero status, so logon is not tried after a failed initialize.
    if (app.Frame([&] { return app.DoInitialize(); }) != 0 ||
        app.Frame([&] { return app.DoLogon(1, userstore::kDefaultUserId, nullptr); }) != 0)
        state.SkipWithError("no logon");
    // Floor and Work are timed separately in each iteration, and Report combines the two after the
    // loop.
    orvo::testing::RatioTimer timer;
    std::vector<std::uint8_t> bytes;
    std::size_t total = 0;
    for (auto _ : state) {
        timer.Floor([&] {
            for (const std::string& p : paths) {
                if (!files::ReadWholeFile(p, &bytes)) state.SkipWithError("read failed");
                total += bytes.size();
            }
        });
        // Reset in each iteration so that FreeMailMsg only gets the array and count of this call.
        mail::MailMsg** messages = nullptr;
        std::int32_t count = 0;
        timer.Work([&] {
            // A short listing also counts as a failure, so every timed call must return all 1000
            // messages.
            if (app.Frame([&] { return app.DoGetAllMsgs(&messages, &count, false); }) != 0 || count != 1000)
                state.SkipWithError("GetAllMsgs failed");
        });
        (void)mail::FreeMailMsg(messages, count);
    }
    timer.Report(state, "ratio");
    // total adds up file bytes over every iteration, so the throughput counter reflects the plain
    // reads, not GetAllMsgs.
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    (void)app.Frame([&] { return app.DoLogoff(); });
    (void)app.Frame([&] { return app.DoUninitialize(); });
}
BENCHMARK(BM_GetAllMsgs1000Full)->Unit(benchmark::kMillisecond);

}  // namespace
