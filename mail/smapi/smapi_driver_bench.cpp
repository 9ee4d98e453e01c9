// GetAllMsgs of 1,000 messages with a 10 KB attachment each, through the
// mapi32 stand-in, against plain reads of the same message files timed in
// the same iteration: the "x_reads" counter is the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mail/smapi/smapi_app.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"
#include "platform/standins/userstore/userstore.h"

namespace {

namespace ms = orvo::mapi::store;
using namespace orvo::mail;

// Number of messages in a full run. When ORVO_BENCH_SMOKE is set, only 20 are delivered, and the
// count check in the timed loop compares against whichever number was used.
constexpr int kMessages = 1000;

void BM_GetAllMsgs1000With10KBFiles(benchmark::State& state) {
    // The test run only proves the benchmark still works: a few messages.
    const int messages = std::getenv("ORVO_BENCH_SMOKE") ? 20 : kMessages;
    orvo::testing::ScopedRoot root;
    (void)orvo::install::Ensure();
    std::string error;
    // If installing the mapi library fails, the benchmark is marked skipped with the installer's
    // error text and nothing is timed.
    if (!orvo::mapi::Install(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const ms::Profile work = ms::AddProfile("Work", true, "Work", "work@example.org");
    const std::vector<std::uint8_t> bytes = orvo::testing::PatternBytes(10 * 1024);
    // The same 10 KB pattern, copied into a string, goes into every message, so every message file
    // carries identical attachment bytes.
    const std::string file(bytes.begin(), bytes.end());
    for (int i = 0; i < messages; ++i) {
        ms::Message m;
        ms::SetBytes(m.props, orvo::mapi::PR_SUBJECT, "Report " + std::to_string(i));
        ms::SetBytes(m.props, orvo::mapi::PR_BODY, "The figures of the week are attached.\r\nRegards\r\n");
        ms::SetBytes(m.props, orvo::mapi::PR_SENDER_NAME, "Ann");
        ms::SetBytes(m.props, orvo::mapi::PR_SENDER_EMAIL_ADDRESS, "ann@example.net");
        ms::Props row;
        ms::SetNumber(row, orvo::mapi::PR_ATTACH_NUM, 0);
        ms::SetNumber(row, orvo::mapi::PR_ATTACH_METHOD, orvo::mapi::ATTACH_BY_VALUE);
        ms::SetBytes(row, orvo::mapi::PR_ATTACH_LONG_FILENAME, "figures.bin");
        ms::SetBytes(row, orvo::mapi::PR_ATTACH_DATA_BIN, file);
        m.attachments.push_back(row);
        (void)ms::DeliverTo(work, m);
    }
    // The floor reads every message file whole, as the store keeps them.
    std::vector<std::string> paths;
    // Builds the path from the data folder, "stores", the profile's store number and "inbox".
    // Listing its *.msg files gives the exact set the floor reads, taken once before timing
    // starts.
    const std::string inbox = orvo::text::JoinPath(ms::DataFolder(), "stores", std::to_string(work.store), "inbox");
    for (const orvo::files::FindData& f :
         orvo::files::FindAll(orvo::text::JoinPath(inbox, "*.msg"), orvo::files::kAttrNormal))
        paths.push_back(orvo::text::JoinPath(inbox, f.name));

    CSmapiHostApp app;
    // Initialize and then Logon each run through Frame. If either is not kOk, the benchmark is
    // skipped before any timing.
    if (app.Frame([&] { return app.Initialize(); }) != status::kOk ||
        app.Frame([&] { return app.Logon(1, orvo::userstore::kDefaultUserId); }) != status::kOk) {
        state.SkipWithError("no session");
        return;
    }
    orvo::testing::RatioTimer timer;
    for (auto _ : state) {
        // The lambda returns false when the call fails or returns a different count than was
        // delivered. The array is freed only on success.
        const bool got = timer.Work([&] {
            MailMsg** array = nullptr;
            std::int32_t count = 0;
            if (app.Frame([&] { return app.GetAllMsgs(&array, &count); }) != status::kOk || count != messages)
                return false;
            (void)orvo::mail::FreeMailMsg(array, count);
            return true;
        });
        // Marks the skip and ends the iterations at once, so no further timed pairs are added.
        if (!got) {
            state.SkipWithError("GetAllMsgs failed");
            break;
        }
        // The floor reads every listed file in full within the same iteration. A file that fails
        // to read adds nothing to the total.
        timer.Floor([&] {
            std::size_t read = 0;
            for (const std::string& p : paths) {
                std::vector<std::uint8_t> data;
                if (orvo::files::ReadWholeFile(p, &data)) read += data.size();
            }
            // Keeps the byte total, and with it the reads, from being optimised away.
            benchmark::DoNotOptimize(read);
        });
    }
    timer.Report(state, "x_reads");
    (void)app.Frame([&] { return app.Logoff(); });
    (void)app.Frame([&] { return app.Uninitialize(); });
}
// Three fixed iterations, reported in milliseconds. Each iteration times one full GetAllMsgs and
// one full pass of file reads.
BENCHMARK(BM_GetAllMsgs1000With10KBFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
