// A comma-separated file of 50,000 expenses imported through the document's
// Import command into the view on an empty data file (the file chosen, the
// field dialog confirmed, the records read, added to the table and listed),
// against Python reading the same file with its csv module and SQLite
// inserting the rows into a table in memory in one transaction, in the same
// run. The peer is one Python process that reads a file's path a line and
// answers the CPU time (time.process_time) its reading and inserting took,
// so its start-up is not counted. The counter "ratio" is the import's time,
// in the thread's own CPU time, over the peer's; "rows" the rows imported.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "modules/expense/expense_bench_view.h"
#include "modules/expense/expense_ids.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/expense_text.h"
#include "platform/standins/transito/templates.h"

namespace {

using namespace orvo;

constexpr const char* kPeer =
    "import csv, sqlite3, sys, time\n"
    "for path in sys.stdin:\n"
    "    t0 = time.process_time()\n"
    "    with open(path.rstrip('\\n'), newline='', encoding='cp1252') as f:\n"
    "        rows = list(csv.reader(f))\n"
    "    db = sqlite3.connect(':memory:')\n"
    "    db.execute('create table expense (date, type, amount, currency, payment, vendor, city, attendees, note, '\n"
    "               'category, private)')\n"
    "    with db:\n"
    "        db.executemany('insert into expense values (?,?,?,?,?,?,?,?,?,?,?)', rows[1:])\n"
    "    n = db.execute('select count(*) from expense').fetchone()[0]\n"
    "    db.close()\n"
    "    print(int((time.process_time() - t0) * 1e9), n, flush=True)\n";

// The view on an empty data file, as the control shows it.
struct Importer {
    Importer() { transito::SeedDefaults(bench.Root().root().string()); }
    // A new view on an empty table (untimed between runs).
    void Fresh() {
        document = &bench.Document();
        view = &bench.View();
    }
    // Imports `csv` as a person does; the table's records after.
    int Import(const std::string& csv) {
        bench.Answers().fileAnswers.push_back({text::Utf8ToAnsi(csv)});
        bench.Answers().modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
        (void)view->OnCmdMsg(expense::ID_IMPORT, mfc::CN_COMMAND, nullptr, nullptr);
        return document->GetTable()->GetRecordCount();
    }

    expense::benchutil::BenchView bench{"import-bench"};
    expense::CExpenseDoc* document = nullptr;
    expense::CExpenseView* view = nullptr;
};

// The file of `count` expenses.
std::string WriteCsv(const std::string& path, int count) {
    rectables::CExpenseTable table;
    expense::benchutil::AppendExpenses(table, count, 86400, 700);  // a day apart, over 700 days
    if (!files::WriteWholeFile(path, transito::FormatExpenseText(table, transito::kTypeCommaSeparated))) std::abort();
    return path;
}

void BM_ImportCsv50000(benchmark::State& state) {
    const int count = std::getenv("ORVO_BENCH_SMOKE") ? 500 : 50000;
    Importer importer;
    const std::string csv = WriteCsv((importer.bench.Folder() / "expenses.csv").string(), count);
    // The peer's script reaches its shell through the environment, whole.
    if (setenv("ORVO_IMPORT_PEER", kPeer, 1) != 0) return state.SkipWithError("no environment");
    testing::LineChild peer("python3 -c \"$ORVO_IMPORT_PEER\"");
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        state.PauseTiming();
        importer.Fresh();
        state.ResumeTiming();
        const int imported = timer.Work([&] { return importer.Import(csv); });
        if (imported != count) return state.SkipWithError("not every row imported");
        std::string answer;
        if (!peer.WriteLine(csv) || !peer.ReadLine(&answer)) return state.SkipWithError("the peer does not answer");
        if (answer.substr(answer.find(' ') + 1) != std::to_string(count))
            return state.SkipWithError("the peer read less");
        // The peer answers its own processor time, in nanoseconds.
        timer.AddFloor(static_cast<double>(std::stoll(answer)) * 1e-9);
    }
    state.counters["rows"] = count;
    timer.Report(state, "ratio");
    state.counters["import_ms"] = timer.WorkSeconds() * 1e3 / static_cast<double>(state.iterations());
    state.counters["peer_ms"] = timer.FloorSeconds() * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportCsv50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
