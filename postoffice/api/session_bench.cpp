// A local user's login and logout, and the creation of a post office
// prepared for 100,000 entries, each against a floor measured in the same
// run and folder.
//
// Login floor: what a login cannot do without on this file layer: open the
// directory, the store and the user file, and where reads may reach a
// server (not on these rows' local file systems) the transfer check's write
// of one block, its flush and its read-back. Creation floor: as many raw
// 512-byte block writes as the creation made (counted in the first round),
// each flushed and read back, the way the block layer verifies every write.
// Rows on a memory-backed file system (/dev/shm) and on the private
// temporary folder (usually a disk).
//
// Counters: ratio_to_floor (engine time over floor time, lower is better),
// the floor's and the engine's rate, the flushes the engine asked for per
// login and logout, and per creation the block writes and flushes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/storage/directory_entry_test_support.h"

namespace orvo::postoffice {
namespace {

// A scratch folder for one post office, removed with its files.
class Folder {
public:
    explicit Folder(const std::string& base) {
        static int n = 0;
        path_ = base + "/pob" + std::to_string(getpid()) + "-" + std::to_string(++n);
        ok_ = files::CreateDirectory(path_);
    }
    ~Folder() {
        for (const files::FindData& f : files::FindAll(path_ + "/*", 0xFF))
            if (f.name != "." && f.name != "..") (void)files::DeleteFile(text::JoinPath(path_, f.name));
        (void)files::RemoveDirectory(path_);  // a scratch folder: what stays is only left over
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return text::JoinPath(path_, name); }

private:
    std::string path_;
    bool ok_ = false;
};

// One raw block written, flushed and read back at `offset`.
bool RawBlock(files::File& f, std::uint32_t offset, std::vector<std::uint8_t>& block) {
    std::size_t done = 0;
    std::uint8_t back[512];
    block[0] = static_cast<std::uint8_t>(offset >> 9);
    return f.Seek(offset, files::Origin::Begin) >= 0 && f.Write(block.data(), 512, &done) && done == 512 && f.Flush() &&
           f.Seek(offset, files::Origin::Begin) >= 0 && files::ReadFully(f, back, 512);
}

void BM_LoginLogout(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    Folder folder(base);
    {
        CSession creator(folder.path(), "Bench", 0);
        if (!folder.ok() || creator.CreatePostOffice("Eastside", "secret", 0) != 0) {
            state.SkipWithError("the post office could not be made");
            return;
        }
        CNamedDbFile& db = *creator.DirectoryDb();
        db.BeginUpdate();
        const std::uint32_t entry = testsupport::AddEntry(db, testsupport::StoredName("Ives", "Nora"));
        db.EndUpdate();
        if (CDirectory(&creator).CreateUserFile(static_cast<std::int32_t>(db.ReadLink(entry + 10))) != 0) {
            state.SkipWithError("the user file could not be made");
            return;
        }
    }
    CSession session(folder.path(), "Bench", 0);
    if (session.Login("Nora Ives", "nora") != 0) {  // stores her first password
        state.SkipWithError("the first login failed");
        return;
    }
    session.Logout();
    std::vector<std::uint8_t> block(512, 0x5A);
    testing::RatioTimer timer;
    bool ok = true;
    int flushes = 0;
    for (auto _ : state) {
        const int flushesBefore = files::fault::Count(files::fault::Op::Flush);
        timer.Work([&] {
            ok = ok && session.Login("Nora Ives", "nora") == 0;
            session.Logout();
        });
        timer.Floor([&] {
            flushes = files::fault::Count(files::fault::Op::Flush) - flushesBefore;
            bool local = true;
            for (const char* name : {"clandata", "mlandata", "usr00001"}) {
                files::File f =
                    files::File::Open(folder / name, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
                ok = ok && f.valid();
                local = local && f.ServedFromPageCache();
            }
            if (!local) {
                files::File check = files::File::Open(folder / "nftcheck", files::kReadWrite, files::kShareAll,
                                                      files::Disposition::OpenExisting);
                ok = ok && check.valid() && RawBlock(check, 0, block);
            }
        });
    }
    if (!ok) {
        state.SkipWithError("a login or the floor failed");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["logins_per_s"] = n / timer.WorkSeconds();
    state.counters["flushes"] = flushes;
    state.counters["floor_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_floor");
}

void BM_CreatePostOffice(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    testing::RatioTimer timer;
    int writes = 0, flushes = 0;
    bool ok = true;
    std::vector<std::uint8_t> block(512, 0xA5);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<Folder>(base);
        Folder scratch(base);
        files::File raw =
            files::File::Open(scratch / "raw", files::kReadWrite, files::kShareNone, files::Disposition::CreateAlways);
        ok = ok && folder->ok() && raw.valid();
        state.ResumeTiming();
        const int writesBefore = files::fault::Count(files::fault::Op::Write);
        const int flushesBefore = files::fault::Count(files::fault::Op::Flush);
        timer.Work([&] {
            CSession session(folder->path(), "Bench", 0);
            ok = ok && session.CreatePostOffice("Eastside", "secret", 100000) == 0;
        });
        timer.Floor([&] {
            writes = files::fault::Count(files::fault::Op::Write) - writesBefore;
            flushes = files::fault::Count(files::fault::Op::Flush) - flushesBefore;
            for (int i = 0; ok && i < writes; ++i) ok = RawBlock(raw, static_cast<std::uint32_t>(i) * 512, block);
        });
        state.PauseTiming();
        ok = raw.Close() && ok;
        folder.reset();
        state.ResumeTiming();
    }
    if (!ok) {
        state.SkipWithError("a creation or the floor failed");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["creations_per_s"] = n / timer.WorkSeconds();
    state.counters["block_writes"] = writes;
    state.counters["flushes"] = flushes;
    timer.Report(state, "ratio_to_floor");
}

BENCHMARK(BM_LoginLogout)->ArgNames({"tmpfolder"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreatePostOffice)->ArgNames({"tmpfolder"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
