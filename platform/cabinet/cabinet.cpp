/*
 * Lists the entries of a cabinet archive through libmspack, or unpacks all of them into an
 * existing folder, refusing spanned cabinets and any entry name that could land outside that
 * folder. Open fills an Opened pair, whose destructor closes the cabinet and then the decompressor
 * on every return path. ExtractAll checks every name before it writes anything, then writes each
 * entry to a temporary file beside its target and renames it into place. Both public entry points
 * first log themselves in the shared call log, which can hand back a queued failure instead of
 * doing the work.
 */
#include "platform/cabinet/cabinet.h"

#include "platform/standin/call_log.h"
#include <cerrno>
#include <cstdio>
#include <mspack.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes/bytes.h"
#include "platform/text/text.h"

namespace orvo::cabinet {
namespace {

standin::CallLog<Status> gCalls;

// Logs the call and hands back an injected failure, if one is pending.
std::optional<Status> Enter(const std::string& line) { return gCalls.Enter(line); }

// Splits a stored name at "\" and "/".
std::vector<std::string> Components(const std::string& name) {
    // "a\\b/c" gives {"a","b","c"}; a leading, doubled or trailing separator leaves an empty part,
    // and that is how SafeEntryName spots such names.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (text::IsSeparator(c)) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last part is pushed even when empty, so "sub\\" gives {"sub", ""} and ExtractAll's
    // parts.back() always exists.
    parts.push_back(cur);
    return parts;
}

// The decompressor and an opened cabinet, released together.
struct Opened {
    mscab_decompressor* cabd = nullptr;
    mscabd_cabinet* cab = nullptr;
    // The cabinet is closed through the decompressor, so it must go first; Open sets cab only
    // after cabd, so a non-null cab always has a live cabd.
    ~Opened() {
        if (cab) cabd->close(cabd, cab);
        if (cabd) mspack_destroy_cab_decompressor(cabd);
    }
};

Status Open(const std::string& path, Opened& o, std::string& detail) {
    struct stat st;
    // stat follows links, so a link to a regular file is accepted, while folders and missing paths
    // fail here with the path as detail.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        detail = path;
        return Status::kCannotOpen;
    }
    o.cabd = mspack_create_cab_decompressor(nullptr);
    if (!o.cabd) {
        detail = "libmspack self-test failed";
        return Status::kCannotOpen;
    }
    o.cab = o.cabd->open(o.cabd, path.c_str());
    if (!o.cab) {
        int err = o.cabd->last_error(o.cabd);
        detail = "libmspack error " + std::to_string(err);
        // Only open and read errors count as an unreadable file; every other libmspack code is
        // reported as a damaged cabinet.
        return err == MSPACK_ERR_OPEN || err == MSPACK_ERR_READ ? Status::kCannotOpen : Status::kBadCabinet;
    }
    // A cabinet that continues in another file is not a whole frame pack.
    if (o.cab->prevcab || o.cab->nextcab || (o.cab->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB))) {
        detail = "spanned cabinet";
        return Status::kBadCabinet;
    }
    return Status::kOk;
}

// The stored name as a UTF-8 text for the native file system.
std::string NativeName(const mscabd_file* f) {
    std::string raw = f->filename ? f->filename : "";
    // Names without the UTF flag are converted from the ANSI code page, and flagged names pass
    // through; a null name becomes empty, which SafeEntryName rejects.
    return (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? raw : text::AnsiToUtf8(raw);
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes `folder`/`part` as a real folder; false on a link or failure.
bool MakeSubfolder(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so an existing link, even to a folder, fails here and
    // extraction never descends through one.
    if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // EEXIST covers a folder created between the lstat and the mkdir.
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

const char* StatusText(Status s) {
    switch (s) {
        case Status::kOk: return "ok";
        case Status::kCannotOpen: return "the cabinet cannot be opened";
        case Status::kBadCabinet: return "not a valid cabinet";
        case Status::kUnsafeName: return "an entry name leaves the target folder";
        case Status::kNoFolder: return "the target folder does not exist";
        case Status::kWriteFailed: return "a file cannot be written";
        case Status::kDataError: return "an entry cannot be decompressed";
        case Status::kInjected: return "injected failure";
    }
    return "unknown";
}

bool SafeEntryName(const std::string& name) {
    if (name.empty()) return false;
    // "C:x" would pass the part checks below, so a drive letter is refused here.
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    if (name.find('\0') != std::string::npos) return false;
    // Empty parts reject absolute names ("\\Windows" gives {"", "Windows"}), doubled and trailing
    // separators; "." and ".." reject names such as "a\\..\\..\\b".
    for (const std::string& part : Components(name)) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

Status ListEntries(const std::string& cabinet, std::vector<EntryInfo>& out) {
    // Cleared first so every failure return leaves the list empty; Open's detail text is dropped.
    out.clear();
    if (auto f = Enter("ListEntries " + text::FileNamePart(cabinet))) return *f;
    Opened o;
    std::string detail;
    Status st = Open(cabinet, o, detail);
    if (st != Status::kOk) return st;
    for (mscabd_file* f = o.cab->files; f; f = f->next) {
        std::string name = f->filename ? f->filename : "";
        // This is the reverse of NativeName: listed names come back in the ANSI code page, while
        // extraction uses UTF-8.
        if (f->attribs & MSCAB_ATTRIB_UTF_NAME) name = text::Utf8ToAnsi(name);
        out.push_back({name, f->length});
    }
    return Status::kOk;
}

ExtractResult ExtractAll(const std::string& cabinet, const std::string& folder) {
    ExtractResult r;
    if (auto f = Enter("ExtractAll " + text::FileNamePart(cabinet))) {
        r.status = *f;
        return r;
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        r.status = Status::kNoFolder;
        r.detail = folder;
        return r;
    }
    Opened o;
    r.status = Open(cabinet, o, r.detail);
    if (r.status != Status::kOk) return r;

    // Every name is checked before the first byte is written.
    for (mscabd_file* f = o.cab->files; f; f = f->next) {
        std::string name = NativeName(f);
        if (!SafeEntryName(name)) {
            r.status = Status::kUnsafeName;
            r.detail = name;
            return r;
        }
    }
    for (mscabd_file* f = o.cab->files; f; f = f->next) {
        std::vector<std::string> parts = Components(NativeName(f));
        std::string path = folder;
        // Every part but the last is a folder, made one level at a time: "sub\\Wood.bmp" under
        // "/out" makes "/out/sub", then targets "/out/sub/Wood.bmp".
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            path += "/" + parts[i];
            if (!MakeSubfolder(path)) {
                // A link in the way is reported as an unsafe name, and any other failure as a
                // write error.
                r.status = IsLink(path) ? Status::kUnsafeName : Status::kWriteFailed;
                r.detail = path;
                return r;
            }
        }
        path += "/" + parts.back();
        struct stat tst;
        if (::lstat(path.c_str(), &tst) == 0 && S_ISDIR(tst.st_mode)) {
            r.status = Status::kWriteFailed;
            r.detail = path + " is a folder";
            return r;
        }
        // The temporary file sits in the target's own folder, so the rename stays on one file
        // system: process 1234 writes "/out/sub/.cab-part-1234-Wood.bmp".
        std::string temp = path.substr(0, path.size() - parts.back().size()) + ".cab-part-" +
                           std::to_string(::getpid()) + "-" + parts.back();
        ::unlink(temp.c_str());
        int err = o.cabd->extract(o.cabd, f, temp.c_str());
        if (err != MSPACK_ERR_OK) {
            ::unlink(temp.c_str());
            // Open and write errors concern the output file; any other code means the entry's data
            // could not be decompressed.
            r.status = err == MSPACK_ERR_OPEN || err == MSPACK_ERR_WRITE ? Status::kWriteFailed : Status::kDataError;
            r.detail = parts.back() + ": libmspack error " + std::to_string(err);
            return r;
        }
        // rename() replaces a link in the file's place instead of following it.
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            r.status = Status::kWriteFailed;
            r.detail = path;
            return r;
        }
        // Only files that reached their final name are listed; after a later failure, those
        // already written stay on disk and in written.
        r.written.push_back(path);
    }
    return r;
}

std::vector<std::string> CallLog() { return gCalls.Lines(); }

void ClearCallLog() { gCalls.Clear(); }

void FailNextCall(Status s, int skip) { gCalls.FailNext(s, skip); }

}  // namespace orvo::cabinet
