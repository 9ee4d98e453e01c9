// Any bytes, or a damaged valid album, through the album program. The first
// byte picks: bit 0 clear, the rest is the album; set, the rest patches a
// valid album of three pictures ((offset low, offset high, value) triples; a
// trailing byte cuts it to that fraction). Bit 1 clear: the store's rewrite
// in replace mode, then its append; a failed replace leaves the album byte
// for byte, a successful one leaves an album whose records all read. Bit 1
// set: the main window's album-list scan and load with every picture written
// out (framing, stamping and thumbnails on whatever the records hold). None
// may crash, leak or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "album/model/album_file.h"
#include "album/model/album_records.h"
#include "album/model/album_store_files.h"
#include "album/ui/main_frame.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"

namespace {

using namespace orvo;

const testing::ScopedRoot& Root() {
    static const testing::ScopedRoot root;  // every file of the run lives here
    return root;
}
std::string Folder() { return Root().tmp().string(); }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::vector<std::uint8_t> out;
    (void)files::ReadWholeFile(path, &out);  // a missing file reads empty
    return out;
}

void Put(const std::string& path, const std::string& bytes) {
    if (!files::WriteWholeFile(path, bytes)) std::abort();
}

album::AlbumStore MakeStore(const std::string& albumPath) {
    album::AlbumStore store;
    store.AlbumPath = albumPath;
    store.AlbumTempFolder = Folder();
    store.NoFrameFolder = Folder();
    store.FrameFolder = Folder();
    store.ClipboardSourceAlbum = albumPath;
    return store;
}

// An album of three small pictures made by the store itself.
const std::vector<std::uint8_t>& Valid() {
    static const std::vector<std::uint8_t> bytes = [] {
        const std::string path = Folder() + "/valid.dat";
        {
            files::File f = files::File::Open(path, files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
            album::TAlbumHeader h = album::TAlbumHeader::Template();
            h.SetAlbumName("Fuzz");
            if (!f || !album::WriteAlbumHeader(f, h) || !f.Close()) std::abort();
        }
        Put(Folder() + "/one.jpg", std::string("\xFF\xD8\xFF\xE0 one picture", 16));
        Put(Folder() + "/two.gif", "GIF89a two picture");
        Put(Folder() + "/three.bmp", "BM three picture");
        album::AlbumStore store = MakeStore(path);
        if (store.AppendPicturesToAlbum({Folder() + "/one.jpg", Folder() + "/two.gif", Folder() + "/three.bmp"}) != 0)
            std::abort();
        return ReadBytes(path);
    }();
    return bytes;
}

// The file names of the album's readable live records, and whether the walk
// reached the header's count.
bool Walk(const std::string& path, std::vector<std::string>* names) {
    files::File f = files::File::Open(path, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
    album::TAlbumHeader h;
    if (!f || !album::ReadAlbumHeader(f, h)) return false;
    album::RecordIterator it(f, h.RecordCount());
    while (it.Next())
        if (names && !it.record().IsDeleted())
            if (auto name = it.record().FileName()) names->push_back(*name);
    return it.stop() == album::RecordIterator::Stop::End;
}

// The main window as the program starts it, made once for the run.
struct Program {
    Program() {
        (void)Root();
        install::Ensure();
        frame = app.createForm<album::TMainConvFrame>(app);
        frame->showForm();
    }
    ui::ScriptedAnswerer answers;
    ui::Application app;
    album::TMainConvFrame* frame = nullptr;
};

void LoadThroughWindow(const std::vector<std::uint8_t>& bytes) {
    static Program program;
    album::TMainConvFrame& frame = *program.frame;
    const std::string album(bytes.begin(), bytes.end());
    // The shown album and a second one the list scan reads the header of.
    Put(frame.session.WorkFolder + "MyPhotos.dat", album);
    Put(frame.session.WorkFolder + "Second.dat", album);
    frame.session.ExtractPictures = true;
    try {
        frame.users.LoadAlbumList();
    } catch (const std::exception&) {
        // The program shows these in a box: an answer, not a fault.
    }
    program.answers.boxes.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        bytes = Valid();
        std::size_t i = 1;
        for (; i + 3 <= size; i += 3) bytes[(data[i] | (data[i + 1] << 8)) % bytes.size()] = data[i + 2];
        if (i < size) bytes.resize(bytes.size() * data[i] / 255);
    }
    if (data[0] & 2) {
        LoadThroughWindow(bytes);
        return 0;
    }
    const std::string path = Folder() + "/a.dat";
    Put(path, std::string(bytes.begin(), bytes.end()));

    // Replace the first live picture with an edited one.
    std::vector<std::string> names;
    const bool whole = Walk(path, &names);
    album::AlbumStore store = MakeStore(path);
    if (!names.empty()) {
        Put(orvo::text::JoinPath(Folder(), names.front()), "edited picture bytes");
        store.EditedName = "Edited";
        store.EditedTitle = "Title";
        if (store.RewriteAlbum(album::kRewriteReplace, {orvo::text::JoinPath(Folder(), names.front())}) == 0) {
            if (!whole || !Walk(path, nullptr)) std::abort();  // replaced only what read whole
        } else if (ReadBytes(path) != bytes) {
            std::abort();
        }
        for (const files::FindData& e : files::FindAll(orvo::text::JoinPath(Folder(), ".*.~*"), 0xFF))
            if (e.name != "." && e.name != "..") std::abort();  // a rewrite's temporary file
    }

    // Append to whatever is left, damaged or not.
    Put(Folder() + "/added.gif", "GIF89a added");
    (void)store.AppendPicturesToAlbum({Folder() + "/added.gif"});  // any result: the fuzzer looks for faults
    return 0;
}
