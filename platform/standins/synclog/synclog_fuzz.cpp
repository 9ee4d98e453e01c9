// Any bytes as the current user's synchronisation log. The reader either
// refuses the file or gives lines; a log that reads answers the heading
// query from its last line, and its lines written again one by one (those
// a caller can pass: no zero byte) read back the same. File flushes are off
// for the run (it rewrites the log once a line), as fuzzing allows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/syncmgr/syncmgr.h"

using namespace orvo;

namespace {

// The current user's log file in the run's scratch data root.
const std::string& LogFile() {
    static const testing::ScopedRoot root;
    static const std::string file = [] {
        install::Ensure();
        return text::JoinPath(root::Sub("synclog"), text::AnsiToUtf8(syncmgr::CurrentUserFolder()) + ".log");
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "synclog_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& file = LogFile();
    syncmgr::ResetForTesting();
    if (!files::WriteWholeFile(file, std::vector<std::uint8_t>(data, data + size))) std::abort();
    std::vector<synclog::LogLine> lines;
    if (!synclog::ReadLog(&lines)) {
        if (SyncLogWrite("x", 1, 0) == 0) std::abort();  // a log that does not read is never appended to
        return 0;
    }
    const bool heading = !lines.empty() && lines.back().activity != synclog::kActivityStart;
    if (SyncLogQuery() != (heading ? 1 : 0)) std::abort();
    for (const synclog::LogLine& l : lines) (void)synclog::PrintableLine(l);

    if (!files::DeleteFile(file)) std::abort();
    std::vector<synclog::LogLine> written;
    for (const synclog::LogLine& l : lines) {
        if (written.size() == 16) break;
        if (l.text.find('\0') != std::string::npos) continue;
        if (SyncLogWrite(l.text.c_str(), l.activity, 0) != 0) std::abort();
        written.push_back(l);
    }
    std::vector<synclog::LogLine> back;
    if (!synclog::ReadLog(&back) || back != written) std::abort();
    return 0;
}
