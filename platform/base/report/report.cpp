#include "platform/base/report/report.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace orvo::report {
namespace {

std::mutex gMutex;
std::atomic<int> gLosses{0};
// Shared, so a line reported while another thread swaps the sink still
// goes to a whole one.
std::shared_ptr<const Sink> gSink;

}  // namespace

void Report(std::string_view line) {
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        sink = gSink;
    }
    if (sink) {
        (*sink)(line);
        return;
    }
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void ReportLoss(std::string_view line) {
    ++gLosses;
    Report(line);
}

int LossesReported() { return gLosses; }

Sink SetSink(Sink sink) {
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    std::shared_ptr<const Sink> previous = std::exchange(gSink, std::move(next));
    return previous ? *previous : Sink();
}

}  // namespace orvo::report
