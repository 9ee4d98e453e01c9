// Opening a user's note file through the list model and listing every note
// (title or time, date and time texts, category), for files of 1,000 and
// 10,000 notes, against the floor of reading the same file whole through the
// file layer in the same run. The counter "ratio" is list / read; it should
// not grow with the note count. Both parts are timed in the thread's own CPU
// time (user and system), so other work on the machine does not skew the
// ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <time.h>

#include <string>
#include <vector>

#include "modules/notepad/note_list.h"
#include "modules/notepad/note_writer.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"

namespace {

using namespace orvo;
using namespace orvo::notepad;

constexpr const char* kUser = "Orvo User";

// A note with a title and a sparse sketch, the usual handheld note.
std::vector<NoteFileRecord> Notes(int count) {
    std::vector<NoteFileRecord> records;
    for (int i = 0; i < count; ++i) {
        NoteContent n;
        n.time.year = 2001 + i % 5;
        n.time.month = 1 + i % 12;
        n.time.day = 1 + i % 28;
        n.time.hour = i % 24;
        n.time.minute = i % 60;
        n.hasTitle = i % 4 != 0;
        n.title = "Note number " + std::to_string(i);
        n.hasSketch = true;
        n.picture.assign(kSketchBytes, 0);
        for (int row = 0; row < 352; row += 7) n.picture[static_cast<std::size_t>(row) * 20 + row % 20] = 0x3C;
        records.push_back({static_cast<std::uint8_t>(i % 4), i % 9 == 0, EncodeNoteRecord(n)});
    }
    return records;
}

void BM_OpenAndListAllNotes(benchmark::State& state) {
    testing::ScopedRoot root;
    install::Ensure();  // the default user and the note pad's registration
    NoteFileLocation where;
    if (CNoteStore::LocateNoteFile(kUser, &where) != 0) return state.SkipWithError("no note folder");
    const int count = static_cast<int>(state.range(0));
    if (WriteNoteFile(where.folder, where.fileName, where.remote,
                      {{0, "Unfiled"}, {1, "Personal"}, {2, "Business"}, {3, "Travel"}}, Notes(count)) != 0)
        return state.SkipWithError("cannot write the note file");
    const std::string path = NativeFileName(where.Path());

    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    // The floor reads into one buffer kept across iterations, so it measures
    // the file layer's reading, not the allocator.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(files::GetFileSize(path)));
    const std::size_t bytes = data.size();
    for (auto _ : state) {
        timer.Floor([&] {
            files::File f = files::File::Open(path, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
            if (!f || !files::ReadFully(f, data.data(), data.size()) || !f.Close()) state.SkipWithError("read failed");
        });
        timer.Work([&] {
            NoteList* list = NewNoteList();
            if (NoteListOpen(list, kUser) != 0) state.SkipWithError("open failed");
            NoteListSelectCategory(list, 0, true);
            std::size_t shown = 0;
            for (int i = 0; i < NoteListCount(list); ++i) {
                shown += NoteTitleOrTime(list, i).size() + NoteDateText(list, i).size() + NoteTimeText(list, i).size() +
                         NoteCategoryName(list, i).size();
            }
            benchmark::DoNotOptimize(shown);
            if (NoteListCount(list) != count) state.SkipWithError("not every note listed");
            (void)NoteListClose(list);
            DeleteNoteList(list);
        });
    }
    timer.Report(state, "ratio");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_OpenAndListAllNotes)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
