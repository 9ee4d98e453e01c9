// Any bytes as the VIM post office's files where the library finds them.
// First byte: 0 the session defaults file; 1 the directory file of a post
// office with the user "ann"; 2 a message file in ann's Inbox. Whatever the
// bytes, each reader refuses them with its reason (store::Damaged) or reads
// them, and what reads takes the readers' questions and, for a message, a
// change that reads back; a damaged file is never rewritten.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/vim/defaults.h"
#include "platform/standins/vim/post_office.h"
#include "platform/standins/vim/store.h"

using namespace orvo;
using namespace orvo::vim;

namespace {

struct Office {
    testing::ScopedRoot root;
    PostOffice po = Make();

    static PostOffice Make() {
        PostOffice p = PostOffice::Create(PostOffice::DefaultPath(), "GW");
        p.AddUser("ann", "Ann", "secret");
        p.AddEntry("Friends", "Bob", "bob at GW");
        return p;
    }
};

Office& TheOffice() {
    static Office o;
    return o;
}

void Defaults(const std::string& bytes) {
    if (!files::WriteWholeFile(SessionDefaultsFile(), bytes)) std::abort();
    SessionDefaults d;
    try {
        d = ReadSessionDefaults();
    } catch (const store::Damaged&) {
        return;
    }
    if (d.path.find('\n') != std::string::npos || d.user.find('\n') != std::string::npos) std::abort();
    // A bare CR inside a line is read as part of the value; the writer
    // refuses such a value.
    if (d.path.find('\r') != std::string::npos || d.user.find('\r') != std::string::npos) return;
    WriteSessionDefaults(d);
    const SessionDefaults again = ReadSessionDefaults();
    if (again.path != d.path || again.user != d.user) std::abort();
}

void DirectoryFile(PostOffice& po, const std::string& bytes) {
    if (!files::WriteWholeFile(po.DirectoryFile(), bytes)) std::abort();
    try {
        const store::Directory d = po.ReadDirectory();
        for (const std::string& book : po.BookNames()) (void)po.BookEntries(book);
        (void)po.FindUser("ann");
        (void)po.CheckPassword("ann", "secret");
        (void)po.RouteOf("bob at GW");
        (void)po.RouteOf("ann");
        (void)d;
    } catch (const store::Damaged&) {
        // Refused with its reason; a change is refused the same way and the
        // file stays as it was.
        try {
            po.AddEntry("Friends", "Cy", "cy at GW");
            std::abort();
        } catch (const store::Damaged&) {
        }
        std::string after;
        if (!files::ReadWholeFile(po.DirectoryFile(), &after) || after != bytes) std::abort();
    }
}

void MessageFile(PostOffice& po, const std::string& bytes) {
    const std::string file = po.MessagePath("ann", kInbox, 1);
    if (!files::WriteWholeFile(file, bytes)) std::abort();
    std::vector<std::string> refused;
    const std::vector<store::Message> listed = po.List("ann", kInbox, &refused);
    std::optional<store::Message> m;
    try {
        m = po.Read("ann", kInbox, 1);
    } catch (const store::Damaged&) {
        if (refused.empty()) std::abort();
        // A change refuses the damaged file as reading does (the library
        // turns the refusal into its damaged-store status).
        try {
            if (po.MarkRead("ann", kInbox, 1, 0)) std::abort();
        } catch (const store::Damaged&) {
        }
        std::string after;
        if (!files::ReadWholeFile(file, &after) || after != bytes) std::abort();
        return;
    }
    if (!m || listed.size() != 1) std::abort();
    // Another of the three priorities the store takes.
    const std::uint16_t priority = static_cast<std::uint16_t>((m->priority + 1) % 3);
    if (!po.SetPriority("ann", kInbox, 1, m->stamp, priority)) std::abort();
    const std::optional<store::Message> changed = po.Read("ann", kInbox, 1, m->stamp);
    if (!changed || changed->priority != priority || changed->subject != m->subject) std::abort();
}

}  // namespace

// Every change replaces a file: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "vim_post_office_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Office& office = TheOffice();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string directory = [&] {
        std::string d;
        if (!files::ReadWholeFile(office.po.DirectoryFile(), &d)) std::abort();
        return d;
    }();
    switch (data[0] % 3) {
        case 0: Defaults(bytes); break;
        case 1: DirectoryFile(office.po, bytes); break;
        case 2: MessageFile(office.po, bytes); break;
    }
    // The next input starts from the post office as it was made.
    if (!files::WriteWholeFile(office.po.DirectoryFile(), directory)) std::abort();
    (void)files::DeleteFile(office.po.MessagePath("ann", kInbox, 1));
    return 0;
}
