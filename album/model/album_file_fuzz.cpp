// Arbitrary bytes as a backup album, as an album to walk and as an album to
// rewrite and mark: nothing may crash, hang or read out of bounds, and a
// failed rewrite must leave the bytes as they were.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "album/model/album_records.h"
#include "album/model/album_store_files.h"
#include "album/model/backup_album.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const orvo::testing::ScratchDir dir("album-fuzz");  // every file of the run lives here
    return dir.path();
}

void Write(const fs::path& p, const std::uint8_t* data, std::size_t size) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<std::uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    const fs::path dir = Folder();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());

    // As a backup album.
    Write(dir / "b.alm", data, size);
    album::ImportBackupAlbum((dir / "b.alm").string());

    // As an album: walk it, read every picture.
    const fs::path albumPath = dir / "a.dat";
    Write(albumPath, data, size);
    {
        files::File f =
            files::File::Open(albumPath.string(), files::kRead, files::kShareNone, files::Disposition::OpenExisting);
        album::TAlbumHeader h;
        if (f && album::ReadAlbumHeader(f, h)) {
            album::RecordIterator it(f, h.RecordCount());
            std::vector<std::uint8_t> buf(album::kMaxPictureBytes);
            while (it.Next()) it.ReadPicture(buf.data(), buf.size());
        }
    }

    // Rewrite and mark: a failed rewrite keeps the bytes.
    album::AlbumStore store;
    store.AlbumPath = albumPath.string();
    store.AlbumTempFolder = dir.string();
    store.NoFrameFolder = dir.string();
    store.ClipboardSourceAlbum = albumPath.string();
    const std::vector<std::uint8_t> before(data, data + size);
    if (store.RewriteAlbum(album::kRewriteDelete, {(dir / "a.jpg").string()}) != 0 && Read(albumPath) != before)
        std::abort();
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".a.dat.~")) std::abort();  // a rewrite's temporary file
    (void)store.MarkCutPicturesDeleted({(dir / "b.gif").string()});              // any status: it must only not crash
    return 0;
}
