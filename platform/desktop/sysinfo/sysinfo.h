// Facts about the machine that a program's About box reports (stand-in for
// the system's information calls): the computer's name, the signed-in
// user's name, the total physical memory and the processor's time-stamp
// counter. Each comes from a replaceable source so tests pin them; the
// default one reads this machine (the host name, the effective user's login
// name, /proc/meminfo's MemTotal, the counter). The system's version
// information is platform/desktop/instance's GetVersionEx.
//
// The installed source is process-wide; install and remove it from one
// thread (tests do it in their set-up). The default source is thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::sysinfo {

class Source {
public:
    virtual ~Source() = default;
    virtual std::string HostName() = 0;          // UTF-8
    virtual std::string LoginName() = 0;         // UTF-8
    virtual std::uint64_t PhysicalMemory() = 0;  // bytes; 0 when unknown
    virtual std::uint64_t TimeStampCounter() = 0;
};

Source& Get();
// Installs a source (not owned) or, with nullptr, the machine's again.
void Install(Source* s);

// A source for tests: fixed facts, and a counter that gives `counterSteps`
// one after the other (the last one again when they run out).
class FakeSource : public Source {
public:
    std::string hostName = "ORVO-PC", loginName = "orvo";
    std::uint64_t physicalMemory = 512ull << 20;
    std::vector<std::uint64_t> counterSteps{0};
    std::string HostName() override { return hostName; }
    std::string LoginName() override { return loginName; }
    std::uint64_t PhysicalMemory() override { return physicalMemory; }
    std::uint64_t TimeStampCounter() override;

private:
    std::size_t next_ = 0;
};

// Installs a source for a scope.
class ScopedSource {
public:
    explicit ScopedSource(Source& s) { Install(&s); }
    ~ScopedSource() { Install(nullptr); }
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;
};

// The system's calls. The names come in the system code page and are cut
// to fit `size` bytes with their terminator, never inside a character;
// `*size` is then the length without it. False (last error 87) for a
// buffer of no bytes.
[[nodiscard]] bool GetComputerName(char* buffer, std::uint32_t* size);
[[nodiscard]] bool GetUserName(char* buffer, std::uint32_t* size);
std::uint64_t TotalPhysicalMemory();
std::uint64_t ReadTimeStampCounter();

}  // namespace orvo::sysinfo
