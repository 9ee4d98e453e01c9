// A run over a handheld database of 20,000 records: attach (the state file
// is read), every record read by index and written back, close (the state
// file is written), detach; against the floor of a plain read of the same
// state file in the same run. The counter "ratio" is run / read.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/syncmgr/bench_sample.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace {

using namespace orvo::syncmgr;

void BM_ReadAndWriteBack20000(benchmark::State& state) {
    orvo::testing::ScopedRoot root;
    orvo::install::Ensure();  // the default desktop user and its handheld
    ResetForTesting();
    if (WriteHandheld(AddressSample(20000)) != kOk) state.SkipWithError("no handheld");
    const std::string file = orvo::text::JoinPath(HandheldFolder(), "state.txt");
    orvo::testing::RatioTimer timer;
    std::vector<std::uint8_t> bytes, buf(1024);
    for (auto _ : state) {
        timer.Floor([&] {
            if (!orvo::files::ReadWholeFile(file, &bytes)) state.SkipWithError("read failed");
        });
        timer.Work([&] {
            std::uint32_t conduit = 0;
            std::uint8_t h = 0;
            std::uint16_t count = 0;
            if (SyncAttachConduit(&conduit) != kOk || SyncOpenDatabase("AddressDB", 0, &h, 224) != kOk ||
                SyncGetDBRecordCount(h, &count) != kOk || count != 20000)
                state.SkipWithError("open failed");
            for (std::uint16_t i = 0; i < count; ++i) {
                RemoteRecordBlock r{};
                r.handle = h;
                r.index = i;
                r.bufferSize = static_cast<std::uint16_t>(buf.size());
                r.data = buf.data();
                if (SyncReadRecordAt(&r) != kOk || SyncWriteRecord(&r) != kOk) {
                    state.SkipWithError("record failed");
                    break;
                }
            }
            if (SyncCloseDatabase(h) != kOk || SyncDetachConduit(conduit) != kOk) state.SkipWithError("close failed");
        });
        ClearTrace();
    }
    timer.Report(state, "ratio");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    ResetForTesting();
}
BENCHMARK(BM_ReadAndWriteBack20000)->Unit(benchmark::kMillisecond);

}  // namespace
