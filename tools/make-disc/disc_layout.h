// What a simulated product disc holds: the setups and tools the launcher
// starts (each a copy of the stand-in setup program), its documents, the
// agreement texts with their code pages, and the launcher's settings. Shared
// by make-disc, which writes a disc, and the stand-in setup program, which
// tells from its place on the disc what it installs. Constant data.
#pragma once

#include <string>
#include <vector>

namespace orvo::disc {

// The file naming the disc's program, at the disc's root.
inline constexpr const char* kAutorunFile = "autorun.inf";
// The file beside a stand-in setup holding the exit code it gives.
inline constexpr const char* kExitCodeFile = "exitcode";
// Where the stand-in setups log their starts: "<data root>/disc/setups.log".
inline constexpr const char* kLogFolder = "disc";
inline constexpr const char* kLogFile = "setups.log";

// The disc's programs, relative to its root with "/".
inline constexpr const char* kSuiteSetup = "OrvoDesktop/setup.exe";
inline constexpr const char* kAlbumSetup = "Pictorin/setup.exe";
inline constexpr const char* kChinesePackageSetup = "ZavevevOR41/setup.exe";
inline constexpr const char* kOfficePatch = "ISLite/Patch(EC)/ISLite_outlook2003.exe";
inline constexpr const char* kDataExtraction = "Datalift.exe";
std::vector<std::string> Programs();
// "ISLite/<folder>/Disk1/setup.exe" of the synchronisation application.
std::string SyncSetup(const std::string& folder);
bool IsSyncSetup(const std::string& relative);

// The version the suite's stand-in setup installs.
inline constexpr const char* kInstalledVersion = "4.1";
// The address book conduit the synchronisation application registers.
inline constexpr const char* kAddressCreator = "addr";
inline constexpr const char* kAddressConduit = "iladdr.dll";

struct AgreementText {
    const char* file;
    int codePage;      // what the file is written in
    const char* utf8;  // its text
};
const std::vector<AgreementText>& AgreementTexts();
std::vector<std::string> Documents();

// The launcher's settings file and the download page it names.
inline constexpr const char* kSettingsFile = "install.ini";
inline constexpr const char* kDownloadPage = "https://reader.example.org/download";

}  // namespace orvo::disc
