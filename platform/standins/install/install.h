// The first-run installation of a data root: what a new root holds before
// any program uses it, as the desktop suite's installer would have left it.
// The data root itself (platform/base/root) knows only paths; this is the one
// place above the stand-ins where each of them contributes its own defaults
// through a seed function, run in the order Seeds() lists them.
//
// The default installation of a new root, in the order the seeds run:
//  1. the desktop suite's install folder "<root>/suite/Orvo Desktop" holding
//     the album program's frame pack "Kadrpack.cab" (a stored cabinet with
//     one 320 x 240 24-bit frame bitmap "Frame01.bmp": a coloured border
//     around a black inside, which lets the photo show through; a root that
//     already holds a pack keeps it) and "BXAlbum.dll", a placeholder file
//     for the outside album conduit module (the album program only tests
//     that it is there; nothing loads it); then the suite's registration in
//     the machine hive (pictoreg::kDesktopKey: the install folder as a
//     Windows-1252 text, converted from the native path, and the version 1);
//  2. the install aide's placeholder "Placer.dll" in that folder (see
//     platform/standins/placer);
//  3. the user-data store with one user: "Orvo User", id 1, folder
//     "OrvoUser" (see platform/standins/userstore);
//  4. the conduit manager's registrations (see platform/standins/ductmgr),
//     after the user-data store whose users' folders its registrations name:
//     the note pad's creator "npad" with folder "Notes", file "Notes.dat" and
//     handheld database "NoteDB"; the address conduit's creator "addr" with
//     module "Rolodyne.dll", folder "Address", file "Address.dat" and
//     handheld database "AddressDB"; the expense conduit's creator "xpns"
//     with module "Tallyduct.dll", folder "Expense", file "Expense.dat" and
//     handheld database "ExpenseDB".
//  5. the installer services of the suite (see platform/standins/instsvc): its
//     server's placeholder "InstSvc.dll" in the install folder, the class's
//     keys, and the version text "VersionText" = "4.1" of the suite's record.
//  6. the default exchange rates "Currency.ini" in the install folder (see
//     platform/standins/orvoui).
//  7. the VIM library's placeholder "Postlink32.dll" in the install folder
//     (see platform/standins/vim/seed.h).
//
// Programs call Ensure() before they use the stand-ins (the stand-ins never
// initialise a root themselves, so a seed can use any of them freely). It is
// idempotent and safe against a second process doing the same at once: the
// seeds run under an exclusive lock on "<root>/.lock" and end by
// writing the mark "<root>/.initialised"; a root with the mark is never
// initialised again, and seeds never overwrite what is already there, so a
// root that lost its mark is completed, not reset.
//
// Linking this library links every stand-in with a seed. A program that
// should not map them all at each start calls first_run::Ensure()
// (light/light.h) instead: it loads this installation as a module
// (libOrvoInstall, install_exports.cpp) only for a root without the mark.
//
// Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/standins/install/light/light.h"

namespace orvo::install {

// What the default installation puts into the suite's install folder
// (root::DesktopFolder).
inline constexpr const char* kFramePackName = "Kadrpack.cab";
inline constexpr const char* kDefaultFrameName = "Frame01.bmp";
inline constexpr const char* kAlbumConduitModule = "BXAlbum.dll";

// The conduit manager's registrations on a new root, in order. The creator,
// folder, file and handheld database of the note pad:
inline constexpr const char* kNotePadCreator = "npad";
inline constexpr const char* kNotePadFolder = "Notes";
inline constexpr const char* kNotePadFile = "Notes.dat";
inline constexpr const char* kNotePadRemote = "NoteDB";
// The address conduit's.
inline constexpr const char* kAddressCreator = "addr";
inline constexpr const char* kAddressModule = "Rolodyne.dll";
inline constexpr const char* kAddressFolder = "Address";
inline constexpr const char* kAddressFile = "Address.dat";
inline constexpr const char* kAddressRemote = "AddressDB";
// The expense conduit's: its desktop file is the expense module's.
inline constexpr const char* kExpenseCreator = "xpns";
inline constexpr const char* kExpenseModule = "Tallyduct.dll";
inline constexpr const char* kExpenseFolder = "Expense";
inline constexpr const char* kExpenseFile = "Expense.dat";
inline constexpr const char* kExpenseRemote = "ExpenseDB";
// Registers those of the three that the conduit manager of the root `root`
// lacks (the seed of step 4 above).
void SeedConduits(const std::string& root);

// A stand-in's contribution to a new root: writes what of its defaults is
// missing into the root `root` (the same as root::Path()); throws
// std::runtime_error when it cannot.
using SeedFunction = void (*)(const std::string& root);
struct Seed {
    const char* what;  // for the error message of a failed first run
    SeedFunction fn;
};
// The seeds in the order they run.
const std::vector<Seed>& Seeds();

// The data root, created and initialised when it lacks the initialisation
// mark. Throws std::runtime_error when it cannot be made or a seed fails
// (the root then stays unmarked, and the next call tries again).
std::string Ensure();
// The desktop suite's install folder (root::DesktopFolder) inside an
// ensured root.
std::string DesktopFolder();

// The default frame bitmap (a complete BMP file) and the frame pack cabinet
// holding it, as the default installation writes them.
std::string DefaultFrameBitmap();
std::string DefaultFramePack();

}  // namespace orvo::install
