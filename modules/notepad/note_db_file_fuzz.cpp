// Feeds arbitrary bytes to ReadNoteDatabase as a note file, then walks what
// was read: no input may read out of bounds, crash or hang.
#include <cstdint>
#include <cstdio>
#include <string>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/store_status.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace {
const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("notefuzz");  // every file of the run lives here
    static const std::string path = dir.str();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::notepad;
    const std::string path = orvo::text::JoinPath(Folder(), kDefaultNoteFileName);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    CNoteDbFileManager m(nullptr, 3, "MemoDB", "", Folder(), 6, false);
    if (m.OpenDatabase() == kOk) {
        (void)m.LoadCategories();  // any status: the walk must only not crash
        m.GetAppDataLength();
        std::uint32_t n = 0;
        for (CDbRecord* r = m.FirstLiveRecord(); r != nullptr; r = m.NextLiveRecord()) n += r->GetDataLength();
        (void)n;
        std::uint8_t info[256];
        AppInfoRequest request;
        request.bufferSize = sizeof info;
        request.data = info;
        (void)m.GetAppInfo(&request);
        (void)m.GetSortInfo(&request);
        if (CDbCategoryMgr* c = m.GetCategoryManager()) {
            std::uint8_t block[kCategoryBlockSize];
            std::uint32_t room = sizeof block;
            (void)c->Pack(block, &room);
        }
    }
    return 0;
}
