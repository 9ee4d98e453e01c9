/*
 * Keeps the process-wide record of file changes. The file layer hands each change to NoteRecorded,
 * which keeps it only while recording is on; Record starts or stops the record and Recorded reads
 * it.
 */
#include "platform/base/files/power_cut.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files/files_internal.h"

namespace orvo::files {

namespace {

std::mutex gRecordMutex;
std::vector<powercut::Event> gRecord;

}  // namespace

namespace internal {

std::atomic<bool> gRecording{false};

void NoteRecorded(powercut::Change change, const std::string& path, std::int64_t offset, const void* data,
                  std::size_t n, const std::string& to) {
    powercut::Event e;
    e.change = change;
    e.path = FullPathOf(path);
    if (!to.empty()) e.to = FullPathOf(to);
    e.offset = offset;
    if (data) e.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    std::lock_guard<std::mutex> g(gRecordMutex);
    // The flag is read under the same lock that Record takes, so an event built while
    // Record(false) runs is dropped rather than appended after recording stopped.
    if (gRecording.load()) gRecord.push_back(std::move(e));
}

}  // namespace internal

namespace powercut {

void Record(bool on) {
    std::lock_guard<std::mutex> g(gRecordMutex);
    if (on) gRecord.clear();
    internal::gRecording.store(on);
}

std::vector<Event> Recorded() {
    std::lock_guard<std::mutex> g(gRecordMutex);
    // A copy is returned, so the record can be read while recording goes on.
    return gRecord;
}

}  // namespace powercut

}  // namespace orvo::files
