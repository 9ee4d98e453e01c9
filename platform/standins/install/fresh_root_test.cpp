// Pins what a fresh data root holds after first use: every file and folder
// (mode, size and a hash of the content with the root's own path taken out),
// and every registry value. Moving first-run code around must not change a
// byte of it.
//
// A new first-run default changes this picture on purpose: add its lines to
// kFreshRoot / kFreshRegistry. The failure message prints the actual lines
// in the table's own form, so a new seed's entries can be checked and pasted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/base/testing/testing.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/install/install.h"

namespace orvo::install {
namespace {
namespace fs = std::filesystem;
using registry::Hive;

// One line per entry below the root, in path order: "<path> <type><mode>
// <size> <hash>" (type d or f; size and hash, FNV-1a 64, of the content in
// which every occurrence of the root's path reads "<root>", so that neither
// depends on where the temporary folder lies).
const std::vector<std::string> kFreshRoot = {
    ".initialised f0600 2 07f8bc07b4ba5002",
    ".lock f0600 0 cbf29ce484222325",
    "conduits d0700",
    "conduits/.lock f0600 0 cbf29ce484222325",
    "conduits/registrations f0644 187 aa1b7ab8aacfba9f",
    "registry d0700",
    "registry/.lock f0600 0 cbf29ce484222325",
    "registry/machine.reg f0644 1673 cefa0b99c4819844",
    "suite d0700",
    "suite/Orvo Desktop d0755",
    "suite/Orvo Desktop/BXAlbum.dll f0600 64 dc366a74972c0616",
    "suite/Orvo Desktop/Currency.ini f0644 544 3553c0ae9148beff",
    "suite/Orvo Desktop/HostApps.dll f0644 53 f9dd7f8fd29be16e",
    "suite/Orvo Desktop/InstSvc.dll f0644 62 6e8de35a91bc0fe1",
    "suite/Orvo Desktop/Kadrpack.cab f0600 230590 443a2de7b6e932c4",
    "suite/Orvo Desktop/OrvoDesktop.ini f0644 110 f57d2c682d99d652",
    "suite/Orvo Desktop/Placer.dll f0644 64 ee2d457ec1e6a2e6",
    "suite/Orvo Desktop/Postlink32.dll f0644 65 bc81e785a96ac0c9",
    "suite/Orvo Desktop/Templates d0755",
    "suite/Orvo Desktop/Templates/01Comma.TPE f0644 153 6c286100c186273a",
    "suite/Orvo Desktop/Templates/02Tab.TPE f0644 149 e045b0b8527141ae",
    "suite/Orvo Desktop/Templates/03Archive.TPE f0644 70 846fcea275e61294",
    "users d0700",
    "users/.lock f0600 0 cbf29ce484222325",
    "users/.store f0600 42 e4a299707ad1ed38",
};

// One line per value: "<hive> <key> <name> <S|D> <value>", the same root
// path substitution applied to texts.
const std::vector<std::string> kFreshRegistry = {
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A001}  S Word Processor Document",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A001}\\InprocServer32  S <root>/suite/Orvo "
    "Desktop/HostApps.dll",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A001}\\InprocServer32 ThreadingModel S Apartment",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A001}\\ProgID  S Word.Basic",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A002}  S Spreadsheet Application",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A002}\\InprocServer32  S <root>/suite/Orvo "
    "Desktop/HostApps.dll",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A002}\\InprocServer32 ThreadingModel S Apartment",
    "HKLM Software\\Classes\\CLSID\\{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A002}\\ProgID  S Spreadsheet.Application",
    "HKLM Software\\Classes\\CLSID\\{7686FC59-EA6F-11D5-823E-00C04FA03755}  S InstallerServices Class",
    "HKLM Software\\Classes\\CLSID\\{7686FC59-EA6F-11D5-823E-00C04FA03755}\\InprocServer32  S <root>/suite/Orvo "
    "Desktop/InstSvc.dll",
    "HKLM Software\\Classes\\CLSID\\{7686FC59-EA6F-11D5-823E-00C04FA03755}\\InprocServer32 ThreadingModel S Apartment",
    "HKLM Software\\Classes\\CLSID\\{7686FC59-EA6F-11D5-823E-00C04FA03755}\\ProgID  S OrvoDesktop.InstallerServices",
    "HKLM Software\\Classes\\OrvoDesktop.InstallerServices  S InstallerServices Class",
    "HKLM Software\\Classes\\OrvoDesktop.InstallerServices\\CLSID  S {7686FC59-EA6F-11D5-823E-00C04FA03755}",
    "HKLM Software\\Classes\\Spreadsheet.Application  S Spreadsheet Application",
    "HKLM Software\\Classes\\Spreadsheet.Application\\CLSID  S {5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A002}",
    "HKLM Software\\Classes\\Word.Basic  S Word Processor Document",
    "HKLM Software\\Classes\\Word.Basic\\CLSID  S {5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A001}",
    "HKLM Software\\Orvo\\Desktop Path S <root>/suite/Orvo Desktop",
    "HKLM Software\\Orvo\\Desktop Version D 1",
    "HKLM Software\\Orvo\\Desktop VersionText S 4.1",
};

std::string Hex64(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::uint64_t Fnv1a(const std::string& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string WithoutRoot(std::string s, const std::string& root) {
    for (auto at = s.find(root); at != std::string::npos; at = s.find(root, at)) {
        s.replace(at, root.size(), "<root>");
        at += 6;
    }
    return s;
}

std::vector<std::string> Listing(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0) ADD_FAILURE() << e.path();
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        std::string rel = fs::relative(e.path(), root).string();
        if (S_ISDIR(st.st_mode)) {
            out.push_back(rel + " d" + mode);
        } else {
            auto bytes = testing::ReadAll(e.path());
            const std::string content = WithoutRoot(std::string(bytes.begin(), bytes.end()), root);
            out.push_back(rel + " f" + mode + " " + std::to_string(content.size()) + " " + Hex64(Fnv1a(content)));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void ListKey(Hive hive, const std::string& key, const std::string& root, std::vector<std::string>& out) {
    const char* hiveName = hive == Hive::LocalMachine ? "HKLM" : "HKCU";
    for (const auto& name : registry::ValueNames(hive, key)) {
        if (auto s = registry::GetString(hive, key, name))
            out.push_back(std::string(hiveName) + " " + key + " " + name + " S " + WithoutRoot(*s, root));
        else if (auto d = registry::GetDword(hive, key, name))
            out.push_back(std::string(hiveName) + " " + key + " " + name + " D " + std::to_string(*d));
    }
    for (const auto& sub : registry::SubKeys(hive, key)) ListKey(hive, key.empty() ? sub : key + "\\" + sub, root, out);
}

std::string AsTable(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += "    \"";
        for (char c : l) s += c == '\\' ? std::string("\\\\") : std::string(1, c);
        s += "\",\n";
    }
    return s;
}

// In process, and through the installation module as a program that does
// not link the seeds makes it: the same root comes out.
TEST(FreshRoot, HoldsExactlyTheDefaultInstallation) {
    // Files written with the default mode for new files follow the umask:
    // pin the usual one so the picture holds on any machine.
    struct UmaskPin {
        mode_t old = ::umask(022);
        ~UmaskPin() { ::umask(old); }
    } pin;
    const struct {
        const char* how;
        std::string (*ensure)();
    } kWays[] = {{"in process", Ensure}, {"through the module", first_run::Ensure}};
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.how);
        testing::ScopedRoot fresh;
        std::string root = way.ensure();
        std::vector<std::string> files = Listing(root);
        std::vector<std::string> values;
        ListKey(Hive::LocalMachine, "", root, values);
        ListKey(Hive::CurrentUser, "", root, values);

        EXPECT_EQ(files, kFreshRoot) << "actual files:\n" << AsTable(files);
        EXPECT_EQ(values, kFreshRegistry) << "actual values:\n" << AsTable(values);
    }
}

}  // namespace
}  // namespace orvo::install
