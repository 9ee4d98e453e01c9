// make-disc DIR: writes a simulated product disc into DIR (made when
// missing; what is there is replaced): the launcher "install" with
// "autorun.inf" naming it, the information documents, the agreement texts
// (the Chinese ones in GB2312 and Big5), "install.ini", and the stand-in
// setup program under the name of every setup and tool the launcher
// starts. Prints what it wrote.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/codepage.h"
#include "platform/base/text/text.h"
#include "tools/make-disc/disc_layout.h"

namespace {

using namespace orvo;

const cmdline::Program kProgram("make-disc",
                                "usage: make-disc DIR\n"
                                "\n"
                                "Writes a simulated product disc into DIR (made when missing; what is there\n"
                                "is replaced): the launcher \"install\" with \"autorun.inf\" naming it, the\n"
                                "information documents, the agreement texts, \"install.ini\", and the stand-in\n"
                                "setup program under the name of every setup and tool the launcher starts.\n"
                                "Exit status: 0 written; 1 a file cannot be written (named with the reason);\n"
                                "2 a wrong command line.\n");

// Failure carries a ready-made message out of the nested helpers to the catch in main. Because it
// is its own type, a UsageError or any other exception passes by that catch and reaches
// kProgram.Run.
struct Failure {
    std::string what;
};

void Fail(const std::string& what, const std::string& path) {
    // The reason comes from files::GetLastError at the time of the call, so Fail has to follow the
    // failing file call directly, before another file operation can replace that code.
    throw Failure{what + " " + path + ": " + files::ErrorText(files::GetLastError())};
}

// Layout names are relative to the disc and may contain subfolders. They go through text::ToNative
// before being joined under the disc folder.
std::string Native(const std::string& disc, const std::string& relative) {
    return text::JoinPath(disc, text::ToNative(relative));
}

// Creates every missing folder above the file, so a layout entry inside subfolders can be written
// without creating its folder first.
void MakeFolderOf(const std::string& path) {
    std::string folder = text::FolderPart(path);
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder)) Fail("cannot create", folder);
}

void Write(const std::string& path, const std::string& data) {
    MakeFolderOf(path);
    if (!files::WriteWholeFile(path, std::vector<std::uint8_t>(data.begin(), data.end()))) Fail("cannot write", path);
}

// A copy of a program, executable.
void CopyProgram(const std::string& from, const std::string& to) {
    MakeFolderOf(to);
    if (!files::CopyFile(from, to, false)) Fail("cannot copy " + from + " to", to);
    // The copy is opened again so that its permissions can be set through the handle: 0755 gives
    // the owner read, write and execute, and everyone else read and execute.
    files::File f = files::File::Open(to, files::kWrite, files::kShareRead, files::Disposition::OpenExisting);
    if (!f || !files::SetPermissions(f, 0755)) Fail("cannot make executable", to);
}

}  // namespace

int main(int argc, char** argv) {
    return kProgram.Run([&] {
        const cmdline::Args args = cmdline::Parse(cmdline::Arguments(argc, argv), {});
        if (args.help()) return kProgram.Help();
        // An empty first word is a usage error too (exit 2), so FullPath is never given an empty
        // folder name.
        if (args.words().empty() || args.words()[0].empty()) throw cmdline::UsageError("no folder given");
        args.NoWordsAfter(1);
        try {
            const std::string disc = files::FullPath(args.words()[0]);
            if (!files::DirectoryExists(disc) && !files::CreateDirectories(disc)) Fail("cannot create", disc);

            CopyProgram(INSTALL_EXE, text::JoinPath(disc, "install"));
            // Both open= and icon= name "install", the program copied just above. Lines end in
            // CRLF.
            Write(text::JoinPath(disc, disc::kAutorunFile), "[autorun]\r\nopen=install\r\nicon=install\r\n");
            for (const std::string& doc : disc::Documents())
                Write(text::JoinPath(disc, doc), "Information about the installation on this disc (" + doc + ").\r\n");
            for (const disc::AgreementText& t : disc::AgreementTexts())
                Write(text::JoinPath(disc, t.file), text::Utf8ToCodePage(t.utf8, t.codePage));
            Write(text::JoinPath(disc, disc::kSettingsFile),
                  std::string("[Reader]\r\nDownloadPage=") + disc::kDownloadPage + "\r\n");
            for (const std::string& program : disc::Programs()) CopyProgram(DISC_SETUP_EXE, Native(disc, program));
            std::cout << "Disc written to " << disc << ": install, " << disc::Programs().size() << " setups and tools, "
                      << disc::Documents().size() << " documents, " << disc::AgreementTexts().size()
                      << " agreement texts\n";
            return 0;
        } catch (const Failure& f) {
            // Only a Failure ends here, with exit status 1 and its message.
            return kProgram.Fail(f.what);
        }
    });
}
