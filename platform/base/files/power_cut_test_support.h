// Tests only: the disk images a power cut could leave of the files below one
// folder. A PowerCut records what the file layer changes there
// (files::powercut) from its start; the files found there at the start count
// as on the disk. Cut point k lies just before the k-th change recorded
// (counted from 0; the last point, Cuts() - 1, after every change).
//
// At a cut, per file: every change up to the file's last flush before the
// cut is on the disk; of its later changes (writes, resizes) any subset is,
// and the last of them may be torn: only its part up to a 512-byte boundary
// of the file arrived. Names (files made, deleted, renamed) are as they were
// at the cut: the file system's journal keeps them in their order. A file's
// choices multiply with the other files'; Images enumerates them when they
// are few and otherwise samples them (always with the two extremes: nothing
// after the last flushes kept, and everything kept).
//
// Used from one thread; one PowerCut records at a time.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/power_cut.h"
#include "platform/base/text/text.h"

namespace orvo::files::powercut {

struct DiskImage {
    std::map<std::string, std::vector<std::uint8_t>> files;  // name in the folder -> bytes
    std::string kept;  // per file with choices: which later changes it keeps ("usr00001 1.0t1024")
};

class PowerCut {
public:
    // The most torn forms of one write: its boundaries are taken evenly.
    static constexpr std::size_t kMostTears = 8;

    explicit PowerCut(std::string folder) : folder_(FullPath(folder)) {
        for (const FindData& f : FindAll(folder_ + "/*", 0xFF)) {
            if (f.attributes & kAttrDirectory) continue;
            std::vector<std::uint8_t> bytes;
            if (ReadWholeFile(text::JoinPath(folder_, f.name), &bytes)) start_[f.name] = std::move(bytes);
        }
        Record(true);
    }
    ~PowerCut() { Stop(); }
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;

    // Ends the recording: the changes below the folder are kept.
    void Stop() {
        if (stopped_) return;
        stopped_ = true;
        Record(false);
        for (Event& e : Recorded()) {
            const bool here = Inside(e.path), there = e.change == Change::Rename && Inside(e.to);
            if (!here && !there) continue;
            if (e.change == Change::Rename && !(here && there)) {
                // Out of the folder: gone from it; into it: bytes unknown, left out.
                if (!here) continue;
                e.change = Change::Delete;
            }
            e.path = e.path.substr(folder_.size() + 1);
            if (e.change == Change::Rename) e.to = e.to.substr(folder_.size() + 1);
            changes_.push_back(std::move(e));
        }
    }
    const std::vector<Event>& Changes() const { return changes_; }
    std::size_t Cuts() const { return changes_.size() + 1; }

    // "before the write of 512 bytes at 1024 of usr00001" or "after the last change".
    std::string Describe(std::size_t cut) const {
        if (cut >= changes_.size()) return "after the last change";
        const Event& e = changes_[cut];
        static const char* const kNames[] = {"the making", "the write",    "the resize",
                                             "the flush",  "the deletion", "the renaming"};
        std::string s =
            std::string("before ") + kNames[static_cast<int>(e.change)] + " (change " + std::to_string(cut) + ")";
        if (e.change == Change::Write)
            s += " of " + std::to_string(e.bytes.size()) + " bytes at " + std::to_string(e.offset);
        return s + " of " + e.path;
    }

    // How many images the cut allows (saturating at 2^62).
    std::uint64_t ImageCount(std::size_t cut) const {
        std::uint64_t n = 1;
        for (const FileAt& f : At(cut)) n = Times(n, f.Choices());
        return n;
    }

    // Every image of the cut when there are at most `most`, else `most` of
    // them: the two extremes and the rest drawn with `seed`.
    std::vector<DiskImage> Images(std::size_t cut, std::size_t most, std::uint32_t seed) const {
        const std::vector<FileAt> files = At(cut);
        std::vector<DiskImage> images;
        const std::uint64_t count = ImageCount(cut);
        if (count <= most) {
            for (std::uint64_t i = 0; i < count; ++i) {
                std::vector<Choice> picks;
                std::uint64_t rest = i;
                for (const FileAt& f : files) {
                    const std::uint64_t c = f.Choices();
                    picks.push_back(f.Decode(rest % c));
                    rest /= c;
                }
                images.push_back(Build(files, picks));
            }
            return images;
        }
        std::mt19937 random(seed);
        std::set<std::string> seen;
        for (std::size_t i = 0; images.size() < most && i < most * 4; ++i) {
            std::vector<Choice> picks;
            for (const FileAt& f : files) picks.push_back(i < 2 ? f.Extreme(i == 1) : f.Draw(random));
            DiskImage image = Build(files, picks);
            if (seen.insert(image.kept).second) images.push_back(std::move(image));
        }
        return images;
    }

    // Puts an image in `folder` (made when missing): its files, and no other.
    static bool Materialize(const DiskImage& image, const std::string& folder) {
        if (!DirectoryExists(folder) && !CreateDirectories(folder)) return false;
        for (const FindData& f : FindAll(folder + "/*", 0xFF))
            if (!(f.attributes & kAttrDirectory) && !image.files.count(f.name) &&
                !DeleteFile(text::JoinPath(folder, f.name)))
                return false;
        for (const auto& [name, bytes] : image.files) {
            File out = File::Open(text::JoinPath(folder, name), kReadWrite, kShareAll, Disposition::CreateAlways);
            if (!out || !WriteFully(out, bytes.data(), bytes.size()) || !out.Close()) return false;
        }
        return true;
    }

private:
    // What the image keeps of one file's changes after its last flush: the
    // first ones by `keep`, the last one lost (0), whole (1) or torn at
    // tear `last - 2`.
    struct Choice {
        std::vector<bool> keep;
        std::size_t last = 1;
    };
    struct FileAt {
        std::string name;
        const std::vector<std::uint8_t>* start = nullptr;  // null: made after the start
        std::vector<const Event*> durable, later;
        std::vector<std::int64_t> tears;  // byte counts of the last change's torn forms

        std::uint64_t LastForms() const { return later.empty() ? 1 : 2 + tears.size(); }
        std::uint64_t Choices() const {
            if (later.empty()) return 1;
            std::uint64_t n = LastForms();
            for (std::size_t i = 1; i < later.size(); ++i) n = Times(n, 2);
            return n;
        }
        Choice Decode(std::uint64_t c) const {
            Choice pick;
            if (later.empty()) return pick;
            pick.last = static_cast<std::size_t>(c % LastForms());
            c /= LastForms();
            for (std::size_t i = 0; i + 1 < later.size(); ++i, c >>= 1) pick.keep.push_back(c & 1);
            return pick;
        }
        Choice Extreme(bool all) const {
            Choice pick;
            pick.keep.assign(later.empty() ? 0 : later.size() - 1, all);
            pick.last = all ? 1 : 0;
            return pick;
        }
        Choice Draw(std::mt19937& random) const {
            Choice pick;
            if (later.empty()) return pick;
            for (std::size_t i = 0; i + 1 < later.size(); ++i) pick.keep.push_back(random() & 1);
            pick.last = static_cast<std::size_t>(random() % LastForms());
            return pick;
        }
    };

    static std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
        constexpr std::uint64_t kMost = std::uint64_t{1} << 62;
        return a > kMost / b ? kMost : a * b;
    }
    bool Inside(const std::string& path) const {
        return path.size() > folder_.size() + 1 && path.compare(0, folder_.size(), folder_) == 0 &&
               path[folder_.size()] == '/' && path.find('/', folder_.size() + 1) == std::string::npos;
    }

    // The files that exist at the cut, with their changes split at their
    // last flush.
    std::vector<FileAt> At(std::size_t cut) const {
        struct Log {
            const std::vector<std::uint8_t>* start = nullptr;
            std::vector<const Event*> changes;
            std::size_t flushed = 0;
        };
        std::vector<Log> logs;
        std::map<std::string, std::size_t> names;
        for (const auto& [name, bytes] : start_) {
            names[name] = logs.size();
            logs.push_back(Log{&bytes, {}, 0});
        }
        auto logOf = [&](const std::string& name) -> Log& {
            auto it = names.find(name);
            if (it == names.end()) {
                it = names.emplace(name, logs.size()).first;
                logs.emplace_back();
            }
            return logs[it->second];
        };
        for (std::size_t i = 0; i < cut && i < changes_.size(); ++i) {
            const Event& e = changes_[i];
            switch (e.change) {
                case Change::Create:
                    names[e.path] = logs.size();
                    logs.emplace_back();
                    break;
                case Change::Write:
                case Change::Resize: logOf(e.path).changes.push_back(&e); break;
                case Change::Flush: {
                    Log& log = logOf(e.path);
                    log.flushed = log.changes.size();
                    break;
                }
                case Change::Delete: names.erase(e.path); break;
                case Change::Rename: {
                    const auto from = names.find(e.path);
                    if (from == names.end()) break;
                    const std::size_t id = from->second;
                    names.erase(from);
                    names[e.to] = id;
                    break;
                }
            }
        }
        std::vector<FileAt> files;
        for (const auto& [name, id] : names) {
            const Log& log = logs[id];
            FileAt f;
            f.name = name;
            f.start = log.start;
            f.durable.assign(log.changes.begin(), log.changes.begin() + static_cast<std::ptrdiff_t>(log.flushed));
            f.later.assign(log.changes.begin() + static_cast<std::ptrdiff_t>(log.flushed), log.changes.end());
            if (!f.later.empty() && f.later.back()->change == Change::Write) {
                const Event& w = *f.later.back();
                const auto end = w.offset + static_cast<std::int64_t>(w.bytes.size());
                std::vector<std::int64_t> all;
                for (std::int64_t b = (w.offset / 512 + 1) * 512; b < end; b += 512) all.push_back(b - w.offset);
                const std::size_t take = std::min(all.size(), kMostTears);
                for (std::size_t j = 0; j < take; ++j) f.tears.push_back(all[j * all.size() / take]);
            }
            files.push_back(std::move(f));
        }
        return files;
    }

    static void Apply(const Event& e, std::vector<std::uint8_t>& bytes, std::int64_t count) {
        if (e.change == Change::Resize) {
            bytes.resize(static_cast<std::size_t>(e.offset));
            return;
        }
        const auto end = static_cast<std::size_t>(e.offset + count);
        if (bytes.size() < end) bytes.resize(end);
        std::copy(e.bytes.begin(), e.bytes.begin() + count, bytes.begin() + e.offset);
    }

    static DiskImage Build(const std::vector<FileAt>& files, const std::vector<Choice>& picks) {
        DiskImage image;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileAt& f = files[i];
            const Choice& pick = picks[i];
            std::vector<std::uint8_t> bytes = f.start ? *f.start : std::vector<std::uint8_t>{};
            for (const Event* e : f.durable) Apply(*e, bytes, static_cast<std::int64_t>(e->bytes.size()));
            std::string kept;
            for (std::size_t j = 0; j < f.later.size(); ++j) {
                const Event& e = *f.later[j];
                const auto whole = static_cast<std::int64_t>(e.bytes.size());
                if (j + 1 < f.later.size()) {
                    kept += pick.keep[j] ? '1' : '0';
                    if (pick.keep[j]) Apply(e, bytes, whole);
                } else if (pick.last == 0) {
                    kept += '0';
                } else if (pick.last == 1) {
                    kept += '1';
                    Apply(e, bytes, whole);
                } else {
                    const std::int64_t part = f.tears[pick.last - 2];
                    kept += "t" + std::to_string(part);
                    Apply(e, bytes, part);
                }
            }
            if (!kept.empty()) image.kept += (image.kept.empty() ? "" : " ") + f.name + " " + kept;
            image.files[f.name] = std::move(bytes);
        }
        return image;
    }

    std::string folder_;
    std::map<std::string, std::vector<std::uint8_t>> start_;
    std::vector<Event> changes_;
    bool stopped_ = false;
};

}  // namespace orvo::files::powercut
