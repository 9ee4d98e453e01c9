/*
 * Builds the About box and the free functions it calls to fill it. The constructor lays out the
 * controls and the generated background tile; FormCreate then loads the optional picture and fills
 * each label from the version block (ReadVersionValue), the processor speed (MeasureCpuSpeed), the
 * system name (WindowsVersionText) and the system calls for names, build and memory.
 * BackgroundOver blends the tile over what lies under the box. Button2Click looks up the
 * system-information tool through FindSystemInfoTool and starts it. RegisterPictorinVersion writes
 * the version block that ReadVersionValue later reads, under the same translation.
 */
#include "album/ui/about_box.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "album/model/messages.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/sysinfo/sysinfo.h"
#include "platform/desktop/version/version.h"

namespace orvo::album {
namespace {

// Registry texts for paths are held to this many bytes, terminator included.
constexpr std::size_t kPathBuffer = 260;
constexpr std::size_t kProductTypeBuffer = 80;
// The show-normal window state passed to ShellExecute.
constexpr int kShowNormal = 1;

// A registry text read into a buffer of `buffer` bytes: one that does not
// fit with its terminator is not read (the call's "more data").
std::optional<std::string> ReadInto(registry::Hive hive, const std::string& key, const std::string& name,
                                    std::size_t buffer) {
    std::optional<std::string> v = registry::GetString(hive, key, name);
    // The terminator counts: with a buffer of 260, a 259-character value is returned, but a
    // 260-character one gives nullopt.
    if (!v || v->size() + 1 > buffer) return std::nullopt;
    return v;
}

// A name read into a 32-byte buffer with a size of 32.
std::string NameOf(bool (*get)(char*, std::uint32_t*)) {
    char buf[32] = {};
    std::uint32_t size = sizeof buf;
    // The length `get` writes back into `size` decides how much of the buffer is kept; a failed
    // call gives "".
    return get(buf, &size) ? std::string(buf, size) : std::string();
}

// Resolves the path's letter case against the file system, so a registry path in another case can
// still be found.
std::string FileExistingAs(const std::string& path) { return files::ResolveCase(text::ToNative(path)); }

// The background tile: a soft 32 x 32 blue-grey weave of our own.
graphics::Bitmap MakeBackgroundTile() {
    constexpr int kSide = 32;
    graphics::Bitmap tile(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* p = tile.row(y);
        for (int x = 0; x < kSide; ++x, p += 3) {
            // Alternates in 4 x 4 squares, a checkerboard of 8 x 8 cells over the tile.
            const bool thread = ((x / 4) + (y / 4)) % 2 == 0;
            const int shade = thread ? 232 : 218;
            // Bytes run blue, green, red: a thread pixel is 248, 232, 224 and the other is 234,
            // 218, 210.
            p[0] = static_cast<std::uint8_t>(std::min(255, shade + 16));  // blue
            p[1] = static_cast<std::uint8_t>(shade);
            p[2] = static_cast<std::uint8_t>(shade - 8);
        }
    }
    return tile;
}

}  // namespace

TfAbout::TfAbout() : Form("TfAbout") {
    caption = "About...";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::ScreenCenter;
    Panel1.bevelOuter = ui::BevelKind::Lowered;
    // The image sits 2 pixels inside the panel on each side (160 + 2 + 2 = 164), which leaves room
    // for the sunken bevel.
    Panel1.setBounds(8, 8, 164, 204);
    Image1.setBounds(2, 2, 160, 200);
    setBounds(0, 0, 420, 260);
    BackgroundTile = MakeBackgroundTile();
    Label1.fontBold = true;
    Label2.fontBold = true;
    Label2.fontSize = 12;  // the form's is 8
    Button1.isDefault = true;
    // The label texts are filled only when the form's create event runs, not here.
    onCreate = [this] { FormCreate(); };
    Button2.onClick = [this] { Button2Click(); };
}

void TfAbout::FormCreate() {
    const std::string folder = shell::ProgramFolder();
    std::string picture = text::JoinPath(folder, "Zedovuz.adi");
    // The program folder is tried first, then its Components/Resources folder.
    if (!files::FileExists(picture)) picture = text::JoinPath(folder, "Components", "Resources", "Zedovuz.adi");
    if (files::FileExists(picture)) {
        // A picture that does not read leaves the image empty.
        try {
            Image1.loadFromFile(picture);
        } catch (const std::exception&) {
            Image1.clear();
        }
    }
    const std::uint64_t memory = sysinfo::TotalPhysicalMemory();
    const std::string userName = NameOf(&sysinfo::GetUserName);
    const std::string computerName = NameOf(&sysinfo::GetComputerName);
    const instance::OsVersion os = instance::GetVersionEx();

    // Each ReadVersionValue call loads the whole version block again; a missing value leaves its
    // label empty.
    Label1.caption = ReadVersionValue("CompanyName");
    Label2.caption = ReadVersionValue("ProductName");
    Label3.caption = "Version : " + ReadVersionValue("ProductVersion") + " Build : " + ReadVersionValue("FileVersion");
    Label5.caption = WithName("Computer name : %s", computerName);
    Label6.caption = WithName("User name : %s", userName);
    Label7.caption = WithCount("CPU Speed : %dMHz", MeasureCpuSpeed());
    Label8.caption = WindowsVersionText();
    Label9.caption = "Build Number : " + std::to_string(os.build) + "(" + os.servicePack + ")";
    // The whole 64-bit total: a 32-bit signed figure turns negative above
    // 2 GiB.
    char memoryText[64];
    std::snprintf(memoryText, sizeof memoryText, "Phy Memory : %" PRIu64, memory);
    Label10.caption = memoryText;
}

graphics::Bitmap TfAbout::BackgroundOver(const graphics::Bitmap& behind) const {
    graphics::Bitmap out(behind.width(), behind.height());
    // Values outside the range are clamped, so a negative one shows only what is behind and one
    // above 255 shows only the tile.
    const int alpha = std::clamp(AlphaBlendValue, 0, 255);
    for (int y = 0; y < behind.height(); ++y) {
        const std::uint8_t* under = behind.row(y);
        std::uint8_t* p = out.row(y);
        const std::uint8_t* tileRow =
            BackgroundTile.empty() ? nullptr : BackgroundTile.row(y % BackgroundTile.height());
        for (int x = 0; x < behind.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                // A box without a tile shows the window colour, white.
                const int mine = tileRow ? tileRow[(x % BackgroundTile.width()) * 3 + c] : 255;
                const int below = under[x * 3 + c];
                // The +127 rounds to nearest: tile 255 over black at alpha 230 gives (58650 + 0 +
                // 127) / 255 = 230.
                p[x * 3 + c] = static_cast<std::uint8_t>((mine * alpha + below * (255 - alpha) + 127) / 255);
            }
        }
    }
    return out;
}

void TfAbout::Button2Click() {
    std::string path;
    if (!FindSystemInfoTool(&path)) {
        ErrorBox("MsInfo32.exe cannot be found !");
        return;
    }
    // Started directly (the shell never goes through a command interpreter).
    if (shell::ShellExecute(nullptr, "open", path, "", "", kShowNormal) <= 32)
        ErrorBox("Error Executing MsInfo32.exe !");
}

std::string ReadVersionValue(const std::string& name) {
    const std::string program = shell::ProgramPath();
    const std::uint32_t size = version::GetFileVersionInfoSize(program);
    if (size == 0) return {};
    std::vector<std::uint8_t> block(size);
    if (!version::GetFileVersionInfo(program, size, block.data())) return {};
    const void* p = nullptr;
    std::uint32_t len = 0;
    // The translation entry needs at least 4 bytes, two little-endian words for language and code
    // page.
    if (!version::VerQueryValue(block.data(), block.size(), "\\VarFileInfo\\Translation", &p, &len) || len < 4)
        return {};
    const bytes::ConstSpan translation(static_cast<const std::uint8_t*>(p), len);
    char table[16];
    // Language 0x0409 and code page 0x04E4 become "040904E4", the table RegisterPictorinVersion
    // writes.
    std::snprintf(table, sizeof table, "%04X%04X", bytes::GetLE16(translation, 0), bytes::GetLE16(translation, 2));
    if (!version::VerQueryValue(block.data(), block.size(), text::JoinSystemPath("\\StringFileInfo", table, name), &p,
                                &len))
        return {};
    // `len` counts UTF-16 units, so the span covers twice as many bytes; the value stops at the
    // first zero unit.
    const bytes::ConstSpan chars(static_cast<const std::uint8_t*>(p), std::size_t{len} * 2);
    std::u16string value;
    for (std::uint32_t i = 0; i < len; ++i) {
        const char16_t c = bytes::GetLE16(chars, std::size_t{i} * 2);
        if (c == 0) break;
        value += c;
    }
    return text::Utf16ToAnsi(value);
}

std::uint32_t MeasureCpuSpeed() {
    // The priority stays as it is: the real-time class needs privileges
    // here and would stall the machine for half a second.
    clock::Sleep(10);
    const std::uint64_t first = sysinfo::ReadTimeStampCounter();
    clock::Sleep(500);
    const std::uint64_t second = sysinfo::ReadTimeStampCounter();
    // The counter difference is cut to 32 bits before it is divided.
    const std::uint32_t ticks = static_cast<std::uint32_t>(second - first);
    // 500 ms holds 500000 µs, so ticks per µs are MHz: 1200000000 ticks give 2400.
    return ticks / 500000;
}

std::string WindowsVersionText() {
    const instance::OsVersion v = instance::GetVersionEx();
    switch (v.platformId) {
        // Platform ids 0, 1 and 2 pick the 3.1, 9x and NT lines; any other gives the default text.
        case 0: return "Microsoft Windows 3.1";
        case 1: {
            if (v.major == 4 && v.minor == 0) {
                // On 4.0, a service-pack text that starts with 'B' or 'C' marks OSR2.
                const bool osr2 = !v.servicePack.empty() && (v.servicePack[0] == 'B' || v.servicePack[0] == 'C');
                return osr2 ? "Microsoft Windows 95 OSR2" : "Microsoft Windows 95";
            }
            if (v.major == 4 && v.minor == 10) {
                // On 4.10, a second service-pack character 'A' marks the SE release.
                const bool se = v.servicePack.size() > 1 && v.servicePack[1] == 'A';
                return se ? "Microsoft Windows 98 SE" : "Microsoft Windows 98";
            }
            if (v.major == 4 && v.minor == 90) return "Microsoft Windows Millennium Edition";
            return {};
        }
        case 2: {
            std::string s;
            // Versions above 5.2 get no name here, only what the product type appends.
            if (v.major < 4)
                s = "Microsoft Windows NT ";
            else if (v.major == 5 && v.minor == 0)
                s = "Microsoft Windows 2000 ";
            else if (v.major == 5 && v.minor == 1)
                s = "Microsoft Windows XP ";
            else if (v.major == 5 && v.minor == 2)
                s = "Windows Server 2003";
            const std::optional<std::string> type =
                ReadInto(registry::Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                         "ProductType", kProductTypeBuffer);
            // A product type that is missing, too long for 80 bytes or unknown adds nothing.
            if (type) {
                if (text::EqualsNoCase(*type, "WINNT"))
                    s += "Professional";
                else if (text::EqualsNoCase(*type, "LANMANNT"))
                    s += "Server";
                else if (text::EqualsNoCase(*type, "SERVERNT"))
                    s += "Advanced Server";
            }
            return s;
        }
        default: return "UnKnown Windows Type";
    }
}

bool FindSystemInfoTool(std::string* path) {
    // The tool's own Path value comes first; the shared tools folder is used only when that value
    // cannot be read.
    std::optional<std::string> p =
        ReadInto(registry::Hive::LocalMachine, "Software\\Microsoft\\Shared Tools\\MSInfo", "Path", kPathBuffer);
    if (!p) {
        std::optional<std::string> folder =
            ReadInto(registry::Hive::LocalMachine, "Software\\Microsoft\\Shared Tools Location", "MSInfo", kPathBuffer);
        if (!folder) return false;
        // An empty folder is the drive's root.
        p = text::JoinSystemPath(folder->empty() ? "\\" : *folder, "MSInfo32.exe");
        // A joined path that would not fit the 260-byte buffer with its terminator counts as not
        // found.
        if (p->size() + 1 > kPathBuffer) return false;
    }
    *path = *p;
    return files::FileExists(FileExistingAs(*p));
}

void RegisterPictorinVersion() {
    version::VersionInfo v;
    // These language and code page values make up the translation that ReadVersionValue formats
    // into its table name.
    v.language = 0x0409;
    v.codePage = 0x04E4;
    v.fileVersion[0] = 1, v.fileVersion[1] = 0, v.fileVersion[2] = 0, v.fileVersion[3] = 1;
    v.productVersion[0] = 1;
    v.strings = {{"CompanyName", "Nuvex"},
                 {"FileVersion", "1.0.0.1"},
                 {"LegalCopyRight", "Copyright (C) 2004 Nuvex"},
                 {"ProductName", "Pictorin"},
                 {"ProductVersion", "1.0"}};
    version::RegisterVersionInfo(shell::ProgramPath(), v);
}

}  // namespace orvo::album
