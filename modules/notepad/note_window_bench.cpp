// Filling the note window's list and cards with the notes of a category,
// for 1,000 and 10,000 notes, against the floor of building the same
// category's notes (NoteListSelectCategory) in the same run. The counter
// "ratio" is fill / select; it should not grow with the note count. The
// fill includes what the rows show: each row's texts are drawn once
// (recorded), as the first paint does. Thread CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/notepad/note_window.h"
#include "modules/notepad/note_writer.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/install/install.h"

namespace {

using namespace orvo;
using namespace orvo::notepad;

constexpr const char* kUser = "Orvo User";

std::vector<NoteFileRecord> Notes(int count) {
    std::vector<NoteFileRecord> records;
    for (int i = 0; i < count; ++i) {
        NoteContent n;
        n.time.year = 2001 + i % 5;
        n.time.month = 1 + i % 12;
        n.time.day = 1 + i % 28;
        n.hasTitle = i % 4 != 0;
        n.title = "Note number " + std::to_string(i);
        n.hasSketch = true;
        n.picture.assign(kSketchBytes, 0);
        records.push_back({static_cast<std::uint8_t>(i % 4), false, EncodeNoteRecord(n)});
    }
    return records;
}

void BM_FillListAndCards(benchmark::State& state) {
    testing::ScopedRoot root;
    install::Ensure();
    NoteFileLocation where;
    if (CNoteStore::LocateNoteFile(kUser, &where) != 0) return state.SkipWithError("no note folder");
    const int count = static_cast<int>(state.range(0));
    if (WriteNoteFile(where.folder, where.fileName, where.remote,
                      {{0, "Unfiled"}, {1, "Personal"}, {2, "Business"}, {3, "Travel"}}, Notes(count)) != 0)
        return state.SkipWithError("cannot write the note file");
    ui::Form frame("Notes");
    frame.setBounds(0, 0, 640, 480);
    frame.showForm();
    NoteWindow* w = NoteWindow::CreateNoteWindow(&frame, 8, 8, 624, 440);
    w->SwitchNoteUser(kUser);
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        timer.Floor([&] { NoteListSelectCategory(w->model, 0, true); });
        timer.Work([&] {
            w->FillNoteList(0);
            w->cards.Fill(w->model, false);
            std::size_t shown = 0;
            for (int i = 0; i < w->list.GetCount(); ++i) shown += w->DrawRow(nullptr, w->list.ItemOf(i)).texts.size();
            benchmark::DoNotOptimize(shown);
            if (w->list.GetCount() != count || w->cards.GetCardCount() != count) state.SkipWithError("not every note");
        });
    }
    NoteWindow::DestroyNoteWindow(w);
    timer.Report(state, "ratio");
}
BENCHMARK(BM_FillListAndCards)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
