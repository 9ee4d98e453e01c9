/*
 * Answers the machine questions (computer name, login name, total memory, time-stamp counter) from
 * a process-wide source pointer, falling back to a source that reads the real system when none is
 * installed. Get loads the atomic pointer on every call, so an Install takes effect from the next
 * query on. The name calls pass the source's UTF-8 name through conversion to the system code page
 * and a byte cut, then copy it into the caller's buffer and write back its length.
 */
#include "platform/desktop/sysinfo/sysinfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <x86intrin.h>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::sysinfo {
namespace {

// Last-error code set for a missing pointer or a buffer of zero bytes.
constexpr std::uint32_t kErrorInvalidParameter = 87;

class MachineSource : public Source {
public:
    std::string HostName() override {
        char buf[256] = {};
        // Passing one byte less keeps the zeroed last byte as a terminator even if the name is cut
        // without one.
        if (::gethostname(buf, sizeof buf - 1) != 0) return {};
        return buf;
    }
    std::string LoginName() override {
        struct passwd pw;
        struct passwd* found = nullptr;
        char buf[4096];
        // Reentrant lookup of the effective user; a failure or no entry gives an empty name.
        if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return {};
        return found->pw_name;
    }
    std::uint64_t PhysicalMemory() override {
        std::string meminfo;
        if (!files::ReadWholeFile("/proc/meminfo", &meminfo)) return 0;
        const std::size_t at = meminfo.find("MemTotal:");
        if (at == std::string::npos) return 0;
        std::uint64_t kib = 0;
        // 9 is the length of "MemTotal:"; spaces are skipped and digits read as kiB, so "MemTotal:
        // 8000 kB" gives 8000 * 1024 = 8192000 bytes. A missing file or key gives 0.
        std::size_t i = at + 9;
        while (i < meminfo.size() && meminfo[i] == ' ') ++i;
        for (; i < meminfo.size() && meminfo[i] >= '0' && meminfo[i] <= '9'; ++i) kib = kib * 10 + (meminfo[i] - '0');
        return kib * 1024;
    }
    std::uint64_t TimeStampCounter() override { return __rdtsc(); }
};

MachineSource gMachine;
std::atomic<Source*> gSource{nullptr};

bool CopyName(const std::string& utf8, char* buffer, std::uint32_t* size) {
    if (!buffer || !size || *size == 0) {
        files::SetLastError(kErrorInvalidParameter);
        return false;
    }
    // One byte is kept for the terminator: a 40-byte name and a 32-byte buffer give 31 bytes and
    // *size 31.
    const std::string name = text::CutBytes(text::Utf8ToAnsi(utf8), *size - 1);
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = static_cast<std::uint32_t>(name.size());
    return true;
}

}  // namespace

Source& Get() {
    Source* s = gSource.load();
    return s ? *s : gMachine;
}

void Install(Source* s) { gSource.store(s); }

std::uint64_t FakeSource::TimeStampCounter() {
    // The index is clamped to the last step while next_ keeps growing: with steps {5, 9} the calls
    // give 5, 9, 9, ...; no steps give 0.
    const std::uint64_t v = counterSteps.empty() ? 0 : counterSteps[std::min(next_, counterSteps.size() - 1)];
    ++next_;
    return v;
}

bool GetComputerName(char* buffer, std::uint32_t* size) { return CopyName(Get().HostName(), buffer, size); }
bool GetUserName(char* buffer, std::uint32_t* size) { return CopyName(Get().LoginName(), buffer, size); }
std::uint64_t TotalPhysicalMemory() { return Get().PhysicalMemory(); }
std::uint64_t ReadTimeStampCounter() { return Get().TimeStampCounter(); }

}  // namespace orvo::sysinfo
