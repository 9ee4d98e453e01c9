#include "platform/standins/install/install.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/cabinet/cabinet.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/hostapps/hostapps.h"
#include "platform/standins/instsvc/instsvc.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/placer/placer.h"
#include "platform/standins/transito/templates.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/vim/seed.h"

namespace orvo::install {
namespace {

[[noreturn]] void Failed(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + files::ErrorText(files::GetLastError()));
}

// A folder of the installation with its own mode; one already there is kept
// as it is.
void MakeFolder(const std::string& path, unsigned mode) {
    if (!files::CreateDirectory(path, mode) &&
        !(files::GetLastError() == files::kErrorAlreadyExists && files::DirectoryExists(path)))
        Failed("cannot create", path);
}

void WriteIfMissing(const std::string& path, const std::string& data) {
    if (!files::Exists(path) && !files::WriteWholeFile(path, data, 0600)) Failed("cannot write", path);
}

// The desktop suite's own part: its install folder with the album program's
// prerequisites, and its registration.
void SeedDesktopSuite(const std::string& root) {
    std::string suite = text::JoinPath(root, "suite");
    MakeFolder(suite, 0700);
    std::string desktop = text::JoinPath(suite, root::kDesktopFolderName);
    MakeFolder(desktop, 0755);
    WriteIfMissing(text::JoinPath(desktop, kFramePackName), DefaultFramePack());
    WriteIfMissing(text::JoinPath(desktop, kAlbumConduitModule),
                   "Placeholder for the album conduit module of the desktop suite.\r\n");

    using registry::Hive;
    if (!registry::GetString(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue) &&
        !registry::SetString(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue,
                             text::Utf8ToAnsi(desktop)))
        throw std::runtime_error("cannot record the desktop suite's install folder in " + root);
    if (!registry::GetDword(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue) &&
        !registry::SetDword(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue,
                            pictoreg::kDesktopVersion))
        throw std::runtime_error("cannot record the desktop suite's version in " + root);
}

// The first-run seeds, in the order they run. A seed may rely on the ones
// above it (the suite's registration is there before anything asks where
// the suite is installed). To add a stand-in's defaults: give its folder a
// `void SeedDefaults(const std::string& root)` that writes only what is
// missing, list it here, add the stand-in to this library's LIBS, and add
// what it writes to the pinned picture of a fresh root (fresh_root_test.cpp).
const std::vector<Seed> kSeeds = {
    {"the desktop suite's installation", SeedDesktopSuite},
    {"the install aide", placer::SeedDefaults},
    {"the user-data store", userstore::SeedDefaults},
    {"the conduit manager's registrations", SeedConduits},
    {"the installer services", instsvc::SeedDefaults},
    {"the default exchange rates", orvoui::SeedDefaults},
    {"the VIM library", vim::SeedDefaults},
    {"the import and export templates", transito::SeedDefaults},
    {"the word processor and spreadsheet", hostapps::SeedDefaults},
    {"the Send To targets", orvocore::SeedDefaults},
};

}  // namespace

const std::vector<Seed>& Seeds() { return kSeeds; }

void SeedConduits(const std::string& root) {
    auto conduit = [](const char* creator, const char* module, const char* folder, const char* file,
                      const char* remote) {
        ductmgr::Registration r;
        r.creator = creator;
        r.type = 1;
        r.name = module;
        r.directory = folder;
        r.file = file;
        r.remote = remote;
        return r;
    };
    ductmgr::SeedRegistrations(
        root, {conduit(kNotePadCreator, "", kNotePadFolder, kNotePadFile, kNotePadRemote),
               conduit(kAddressCreator, kAddressModule, kAddressFolder, kAddressFile, kAddressRemote),
               conduit(kExpenseCreator, kExpenseModule, kExpenseFolder, kExpenseFile, kExpenseRemote)});
}

std::string Ensure() {
    std::string root = root::Path();
    if (root.empty()) throw std::runtime_error("no data root: set ORVO_ROOT, XDG_DATA_HOME or HOME");
    std::string mark = text::JoinPath(root, kMarkName);
    if (files::Exists(mark)) return root;

    root::Create();
    files::StateLock lock(root::StateLockFile(root), true);
    if (!lock.ok()) Failed("cannot lock", root);
    // The process that held the lock before us may have finished the job.
    if (files::Exists(mark)) return root;
    for (const Seed& seed : kSeeds) {
        try {
            seed.fn(root);
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot install " + std::string(seed.what) + ": " + e.what());
        }
    }
    if (!files::WriteWholeFile(mark, std::string_view("1\n"), 0600)) Failed("cannot mark", root);
    return root;
}

std::string DesktopFolder() {
    Ensure();
    return root::DesktopFolder();
}

std::string DefaultFrameBitmap() {
    constexpr int kWidth = 320, kHeight = 240, kBorder = 12;
    constexpr std::uint32_t kRowBytes = kWidth * 3;  // a multiple of 4: no padding
    constexpr std::uint32_t kPixelOffset = 54;
    bytes::Writer w(kPixelOffset + kRowBytes * kHeight);
    w.U8('B');
    w.U8('M');
    w.LE32(kPixelOffset + kRowBytes * kHeight);
    w.LE32(0);
    w.LE32(kPixelOffset);
    w.LE32(40);
    w.LE32(kWidth);
    w.LE32(kHeight);
    w.LE16(1);
    w.LE16(24);
    w.LE32(0);  // no compression
    w.LE32(kRowBytes * kHeight);
    w.LE32(2835);  // 72 dpi
    w.LE32(2835);
    w.LE32(0);
    w.LE32(0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool border = x < kBorder || y < kBorder || x >= kWidth - kBorder || y >= kHeight - kBorder;
            // Blue, green, red: a dark red border around black, the colour a
            // frame lets the photo show through.
            w.U8(border ? 0x30 : 0x00);
            w.U8(border ? 0x30 : 0x00);
            w.U8(border ? 0xA0 : 0x00);
        }
    }
    auto data = w.take();
    return std::string(data.begin(), data.end());
}

std::string DefaultFramePack() {
    std::string bmp = DefaultFrameBitmap();
    cabinet::FileToStore f;
    f.name = kDefaultFrameName;
    f.data.assign(bmp.begin(), bmp.end());
    auto cab = cabinet::WriteStored({f});
    return std::string(cab.begin(), cab.end());
}

}  // namespace orvo::install
