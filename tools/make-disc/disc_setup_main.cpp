// The stand-in of every setup and tool on a simulated disc: a copy of this
// program lies under each name. It logs its name on the disc, its arguments
// and whether the suite and the Zumlink manager run to
// "<data root>/disc/setups.log", does what the named setup does to this
// machine, and ends with the code in the file "exitcode" beside it (else 0).
// Words on its command line are logged as they come; an option other than
// --help is refused.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"
#include "platform/standins/instsvc/instsvc.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/zlapi/zlapi.h"
#include "tools/make-disc/disc_layout.h"

namespace {

using namespace orvo;

constexpr char kAbout[] =
    "The stand-in of every setup and tool on a simulated disc (make-disc puts a\n"
    "copy under each name). It logs its name on the disc, its words and whether\n"
    "the suite and the Zumlink manager run to <data root>/disc/setups.log, does\n"
    "what the named setup does to this machine, and ends with the code in the\n"
    "file \"exitcode\" beside it.\n"
    "Exit status: the code in \"exitcode\" (else 0); 1 when its part cannot be\n"
    "done; 2 a wrong command line.\n";

// It speaks under the name it was started by: a copy lies under each
// setup's name.
cmdline::Program ProgramCalled(const std::string& name) {
    return cmdline::Program(name, "usage: " + name + " [WORD...]\n\n" + kAbout);
}

// The program's place relative to the disc's root (the nearest folder up
// holding "autorun.inf"), with "/"; its file name when on no disc.
std::string NameOnDisc(const std::string& self) {
    std::string folder = text::FolderPart(self);
    while (!folder.empty()) {
        if (files::FileExists(text::JoinPath(folder, disc::kAutorunFile))) {
            std::string rel = self.substr(folder.size() + (folder.back() == '/' ? 0 : 1));
            for (char& c : rel)
                if (c == '\\') c = '/';
            return rel;
        }
        std::string up = text::FolderPart(folder);
        if (up == folder) break;
        folder = up;
    }
    return text::FileNamePart(self);
}

void AppendLog(const std::string& line) {
    std::string log = text::JoinPath(root::Sub(disc::kLogFolder), disc::kLogFile);
    files::File f =
        files::File::Open(log, files::kWrite, files::kShareRead | files::kShareWrite, files::Disposition::OpenAlways);
    std::size_t done = 0;
    if (!f || f.Seek(0, files::Origin::End) < 0 || !f.Write(line.data(), line.size(), &done) || done != line.size())
        throw std::runtime_error("cannot write " + log);
}

void DoItsPart(const std::string& name) {
    if (name == disc::kSuiteSetup) {
        instsvc::RegisterSuite(root::DesktopFolder(), disc::kInstalledVersion, true);
    } else if (name == disc::kAlbumSetup) {
        if (!registry::CreateKey(registry::Hive::CurrentUser, launcher::kAlbumShortCutsKey))
            throw std::runtime_error("cannot record the album's shortcuts");
    } else if (disc::IsSyncSetup(name)) {
        int st = ductmgr::CmInstallCreator(disc::kAddressCreator, 0);
        if (st < 0 && st != ductmgr::kErrCreatorExists) throw std::runtime_error("cannot register the address conduit");
        if (ductmgr::CmSetCreatorName(disc::kAddressCreator, disc::kAddressConduit) < 0)
            throw std::runtime_error("cannot register the address conduit");
    }
}

int ExitCode(const std::string& self) {
    std::vector<std::uint8_t> bytes;
    if (!files::ReadWholeFile(text::JoinPath(text::FolderPart(self), disc::kExitCodeFile), &bytes)) return 0;
    std::string t(bytes.begin(), bytes.end());
    try {
        return std::stoi(t);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const cmdline::Program program = ProgramCalled(text::FileNamePart(argc > 0 ? argv[0] : "disc-setup"));
    return program.Run([&] {
        const cmdline::Args args = cmdline::Parse(cmdline::Arguments(argc, argv), {});
        if (args.help()) return program.Help();
        install::Ensure();
        std::string self = shell::ProgramPath();
        std::string name = NameOnDisc(self);
        std::string line = name;
        for (const std::string& word : args.words()) line += " [" + word + "]";
        line += " suite=" + std::string(pictoreg::DesktopRunning().value_or(false) ? "1" : "0");
        line += " manager=" + std::string(zlapi::ManagerRunning() ? "1" : "0") + "\n";
        AppendLog(line);
        DoItsPart(name);
        return ExitCode(self);
    });
}
