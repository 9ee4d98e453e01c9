#include "platform/base/cabinet/cabinet.h"

#include "platform/base/standin/call_log.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mspack.h>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"

namespace orvo::cabinet {
namespace {

standin::CallLog<Status> gCalls;

// Logs the call and hands back an injected failure, if one is pending.
std::optional<Status> Enter(const std::string& line) { return gCalls.Enter(line); }

// Splits a stored name at "\" and "/".
std::vector<std::string> Components(const std::string& name) {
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
    parts.push_back(cur);
    return parts;
}

// libmspack reads the cabinet and writes the extracted files through this
// system of ours, so that every byte goes through the file layer (and its
// fault injection reaches extraction).
struct LayerSystem : mspack_system {
    // Where the entry being extracted goes: the library's open for writing
    // gets this handle, which the replacement then commits.
    files::Replacement* extracting = nullptr;
    // The file layer's code for the last write that failed (a full disk),
    // which the library itself reports only as "a write failed".
    std::uint32_t writeError = 0;
};

struct LayerFile : mspack_file {
    files::File own;
    files::File* f = &own;  // `own`, or the handle of the entry being extracted
    LayerSystem* system = nullptr;
};

LayerFile* AsFile(mspack_file* file) { return static_cast<LayerFile*>(file); }

mspack_file* SysOpen(mspack_system* self, const char* name, int mode) {
    std::unique_ptr<LayerFile> h(new (std::nothrow) LayerFile);
    if (!h) return nullptr;
    h->system = static_cast<LayerSystem*>(self);
    files::Replacement* extracting = h->system->extracting;
    switch (mode) {
        case MSPACK_SYS_OPEN_READ:
            h->own = files::File::Open(name, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
            break;
        case MSPACK_SYS_OPEN_WRITE:
            // The one file the library writes is the entry it extracts.
            if (extracting == nullptr || !*extracting || !extracting->file()) return nullptr;
            h->f = &extracting->file();
            break;
        default: return nullptr;
    }
    return *h->f ? h.release() : nullptr;
}

void SysClose(mspack_file* file) {
    std::unique_ptr<LayerFile> h(AsFile(file));
    // Only read: nothing of it is lost. The entry's handle stays open for
    // its commit, which reports a failed close.
    if (h && h->own) (void)h->own.Close();
}

int SysRead(mspack_file* file, void* buffer, int bytes) {
    std::size_t done = 0;
    if (bytes < 0 || !AsFile(file)->f->Read(buffer, static_cast<std::size_t>(bytes), &done)) return -1;
    return static_cast<int>(done);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
    if (bytes < 0) return -1;
    if (!files::WriteFully(*AsFile(file)->f, buffer, static_cast<std::size_t>(bytes))) {
        if (AsFile(file)->system) AsFile(file)->system->writeError = files::GetLastError();
        return -1;
    }
    return bytes;
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
    files::Origin origin = mode == MSPACK_SYS_SEEK_CUR   ? files::Origin::Current
                           : mode == MSPACK_SYS_SEEK_END ? files::Origin::End
                                                         : files::Origin::Begin;
    return AsFile(file)->f->Seek(offset, origin) < 0 ? -1 : 0;
}

off_t SysTell(mspack_file* file) { return static_cast<off_t>(AsFile(file)->f->Tell()); }

// The library's warnings about damaged cabinets, as its own system prints them.
void SysMessage(mspack_file* file, const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    report::Report(file ? AsFile(file)->f->path() + ": " + text : std::string(text));
}

void* SysAlloc(mspack_system*, std::size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
void SysCopy(void* src, void* dest, std::size_t bytes) { std::memmove(dest, src, bytes); }

LayerSystem MakeSystem() {
    LayerSystem s;
    s.open = SysOpen;
    s.close = SysClose;
    s.read = SysRead;
    s.write = SysWrite;
    s.seek = SysSeek;
    s.tell = SysTell;
    s.message = SysMessage;
    s.alloc = SysAlloc;
    s.free = SysFree;
    s.copy = SysCopy;
    s.null_ptr = nullptr;
    return s;
}

// The decompressor and an opened cabinet, released together.
struct Opened {
    LayerSystem system = MakeSystem();
    mscab_decompressor* cabd = nullptr;
    mscabd_cabinet* cab = nullptr;
    ~Opened() {
        if (cab) cabd->close(cabd, cab);
        if (cabd) mspack_destroy_cab_decompressor(cabd);
    }
};

Status Open(const std::string& path, Opened& o, std::string& detail) {
    if (!files::IsRegularFile(path)) {
        detail = path;
        return Status::kCannotOpen;
    }
    o.cabd = mspack_create_cab_decompressor(&o.system);
    if (!o.cabd) {
        detail = "libmspack self-test failed";
        return Status::kCannotOpen;
    }
    o.cab = o.cabd->open(o.cabd, path.c_str());
    if (!o.cab) {
        int err = o.cabd->last_error(o.cabd);
        detail = "libmspack error " + std::to_string(err);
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
    return (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? raw : text::AnsiToUtf8(raw);
}

// Makes `folder`/`part` as a real folder; false on a link or failure.
bool MakeSubfolder(const std::string& path) {
    if (files::IsSymbolicLink(path)) return false;
    if (files::DirectoryExists(path)) return true;
    return files::CreateDirectory(path, 0755) || (files::GetLastError() == files::kErrorAlreadyExists &&
                                                  files::DirectoryExists(path) && !files::IsSymbolicLink(path));
}

// Extracts one entry into a temporary file beside `path` and puts it in the
// place of what is there (a link in the file's place is replaced, never
// followed); false with `r` filled in on failure, nothing left behind.
bool ExtractOne(Opened& o, mscabd_file* f, const std::string& path, ExtractResult& r) {
    files::Replacement entry = files::Replacement::Begin(path, files::LinkRule::kReplaceLink);
    if (!entry) {
        r.status = Status::kWriteFailed;
        r.detail = path + ": " + files::ErrorText(files::GetLastError());
        return false;
    }
    // The temporary file goes with `entry` unless committed.
    o.system.extracting = &entry;
    o.system.writeError = 0;
    int err = o.cabd->extract(o.cabd, f, path.c_str());
    o.system.extracting = nullptr;
    if (err != MSPACK_ERR_OK) {
        r.status = err == MSPACK_ERR_OPEN || err == MSPACK_ERR_WRITE ? Status::kWriteFailed : Status::kDataError;
        r.detail = err == MSPACK_ERR_WRITE && o.system.writeError != 0
                       ? path + ": " + files::ErrorText(o.system.writeError)
                       : text::FileNamePart(path) + ": libmspack error " + std::to_string(err);
        return false;
    }
    if (!entry.Commit()) {
        r.detail = path + ": " + files::ErrorText(files::GetLastError());
        r.status = Status::kWriteFailed;
        return false;
    }
    return true;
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
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    if (name.find('\0') != std::string::npos) return false;
    for (const std::string& part : Components(name)) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

Status ListEntries(const std::string& cabinet, std::vector<EntryInfo>& out) {
    out.clear();
    if (auto f = Enter("ListEntries " + text::FileNamePart(cabinet))) return *f;
    Opened o;
    std::string detail;
    Status st = Open(cabinet, o, detail);
    if (st != Status::kOk) return st;
    for (mscabd_file* f = o.cab->files; f; f = f->next) {
        std::string name = f->filename ? f->filename : "";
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
    if (!files::DirectoryExists(folder)) {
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
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            path = text::JoinPath(path, parts[i]);
            if (!MakeSubfolder(path)) {
                r.status = files::IsSymbolicLink(path) ? Status::kUnsafeName : Status::kWriteFailed;
                r.detail = path;
                return r;
            }
        }
        path = text::JoinPath(path, parts.back());
        if (!files::IsSymbolicLink(path) && files::DirectoryExists(path)) {
            r.status = Status::kWriteFailed;
            r.detail = path + " is a folder";
            return r;
        }
        if (!ExtractOne(o, f, path, r)) return r;
        r.written.push_back(path);
    }
    return r;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

void FailNextCallForTesting(Status s, int skip) { gCalls.FailNext(s, skip); }

}  // namespace orvo::cabinet
