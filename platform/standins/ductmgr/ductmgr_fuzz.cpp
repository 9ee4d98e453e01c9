// Any bytes as the conduit registrations file. Registrations that read are
// reached through the C calls with buffers of every size the answers ask
// for, and take a new creator that reads back; a damaged file refuses the
// change and is never overwritten.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/ductmgr/ductmgr.h"

namespace dm = orvo::ductmgr;

namespace {

// A C call's text through a buffer as large as the call says it needs;
// the answer must fit the size it asked for, with its terminating zero.
template <typename Call>
void ReadText(Call&& call) {
    int length = 2;
    std::vector<char> buffer(static_cast<std::size_t>(length));
    int r = call(buffer.data(), &length);
    if (r == dm::kErrBufferTooSmall) {
        if (length < 0 || length > (1 << 20)) std::abort();
        buffer.assign(static_cast<std::size_t>(length) + 1, '\x7f');
        length = static_cast<int>(buffer.size());
        r = call(buffer.data(), &length);
    }
    if (r >= 0 && (length < 0 || static_cast<std::size_t>(length) >= buffer.size() ||
                   std::strlen(buffer.data()) != static_cast<std::size_t>(length)))
        std::abort();
}

}  // namespace

// Every input writes its files anew in a scratch folder that no crash needs
// to find whole: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "ductmgr_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScopedRoot root;  // every file of the run lives here
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = orvo::root::Sub("conduits") + "/registrations";
    if (!orvo::files::WriteWholeFile(file, bytes)) std::abort();
    std::vector<dm::Registration> regs;
    const int count = dm::CmGetConduitCount();
    if (!dm::ReadAll(regs)) {
        if (count >= 0 || dm::CmInstallCreator("FUZZ", 0) >= 0) std::abort();
        std::string after;
        if (!orvo::files::ReadWholeFile(file, &after) || after != bytes) std::abort();
        return 0;
    }
    if (count != static_cast<int>(regs.size())) std::abort();
    for (int i = 0; i < count; ++i) {
        ReadText([&](char* b, int* n) { return dm::CmGetConduitCreatorID(i, b, n); });
        const char* c = regs[static_cast<std::size_t>(i)].creator.c_str();
        ReadText([&](char* b, int* n) { return dm::CmGetCreatorDirectory(c, b, n); });
        ReadText([&](char* b, int* n) { return dm::CmReadCreatorFolder(c, b, n); });
        ReadText([&](char* b, int* n) { return dm::CmReadCreatorFile(c, b, n); });
        ReadText([&](char* b, int* n) { return dm::CmReadCreatorRemote(c, b, n); });
    }
    if (dm::CmInstallCreator("FUZZ", 0) == dm::kErrCreatorExists) return 0;
    std::vector<char> folder(64);
    int length = static_cast<int>(folder.size());
    if (dm::CmSetCreatorDirectory("FUZZ", "Fuzz Folder") != dm::kOk ||
        dm::CmGetCreatorDirectory("FUZZ", folder.data(), &length) < 0 || std::string(folder.data()) != "Fuzz Folder")
        std::abort();
    return 0;
}
