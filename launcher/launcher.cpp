/*
 * Drives the disc's install launcher window. When the window is created, it asks the
 * installer-services COM object for the suite's location and version, and the conduit manager for
 * an address conduit; the answers decide which setup buttons are enabled. It then picks the
 * language, sets the code page and translates the captions. Each button runs or opens something on
 * the disc through OnDisc, which resolves paths against the program folder, and most minimise the
 * window while a setup runs. RunInstall allows a single instance, creates the window with the
 * agreement and notes dialogs, and hands it those dialogs through the Form1 and Form2 pointers.
 * LanguageIndex is shared state: ChooseLanguage writes it, and the dialogs and click handlers read
 * it.
 */
#include "launcher/launcher.h"

#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/report/report.h"
#include "platform/base/text/codepage.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/automation.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/instance/form_service.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/instsvc/instsvc.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::launcher {

// Written only by ChooseLanguage; FormShow of the notes dialog and the click handlers read it to
// pick texts and disc files.
int LanguageIndex = 0;

namespace {

// Primary language identifiers, compared with the low 10 bits of a Windows LANGID.
constexpr std::uint16_t kLangChinese = 0x04, kLangGerman = 0x07, kLangSpanish = 0x0A, kLangFrench = 0x0C,
                        kLangItalian = 0x10;
constexpr int kShowNormal = instance::SW_SHOWNORMAL;
// Interval for polling the system installer's window, also used as a settling pause after it
// closes.
constexpr std::uint32_t kPollMs = 500;

// A text of ours in the process's code page.
std::string Sys(const char* utf8) { return text::Utf8ToSystem(utf8); }

// Both boxes convert the message to the current code page and use the application's title.
void ErrorBox(const char* message) { ui::ShowMessage(Sys(message), ui::ApplicationTitle(), ui::Icon::Error); }
void WarningBox(const char* message) { ui::ShowMessage(Sys(message), ui::ApplicationTitle(), ui::Icon::Warning); }

// The installer-services object as the launcher meets it: every failure
// (not registered, not created, a getter failing) is raised as a ComError
// carrying the object's error information.
class InstallerServicesPtr {
public:
    // Throws ComError when the object cannot be created, so every caller wraps its construction in
    // try; the ComPtr takes over the reference that CoCreateInstance returned.
    InstallerServicesPtr() {
        instsvc::IInstallerServices* raw = nullptr;
        com::HRESULT hr = com::CoCreateInstance(instsvc::CLSID_InstallerServices, nullptr, com::CLSCTX_INPROC_SERVER,
                                                instsvc::IInstallerServices::kIid, reinterpret_cast<void**>(&raw));
        if (com::FAILED(hr)) throw com::ComError(hr);
        p_ = com::ComPtr<instsvc::IInstallerServices>::Adopt(raw);
    }
    std::string GetDesktopLocation() { return Get(&instsvc::IInstallerServices::GetDesktopLocation); }
    std::string GetDesktopVersion() { return Get(&instsvc::IInstallerServices::GetDesktopVersion); }

private:
    // The returned string is handed to `owned` before `hr` is checked, so it is released on both
    // paths. The GetErrorInfo result is ignored, so `info` may stay null and the ComError then
    // carries an empty pointer.
    std::string Get(com::HRESULT (instsvc::IInstallerServices::*getter)(com::BSTR*)) {
        com::BSTR s = nullptr;
        com::HRESULT hr = (p_.get()->*getter)(&s);
        com::Bstr owned = com::Bstr::Adopt(s);
        if (com::FAILED(hr)) {
            com::IErrorInfo* info = nullptr;
            (void)com::GetErrorInfo(0, &info);
            throw com::ComError(hr, com::ComPtr<com::IErrorInfo>::Adopt(info));
        }
        return com::AnsiOf(owned.get());
    }
    com::ComPtr<instsvc::IInstallerServices> p_;
};

bool Exists(const std::string& path) { return files::FileExists(path); }

// Returns ShellExecute's value; callers that check it, like sButton2Click, treat 32 or below as
// failure.
int Open(const std::string& file) { return shell::ShellExecute(nullptr, "open", file, "", "", kShowNormal); }

// The extraction tool is only opened; nothing waits for it or checks the result.
void StartDataExtraction() { Open(OnDisc(".\\Datalift.exe")); }

}  // namespace

// The primary language is the low 10 bits and the sublanguage the high 6. For example, 0x0404
// gives primary 4 and sub 1, which is Traditional Chinese; 0x0804 gives sub 2, Simplified Chinese.
// Chinese with another sublanguage, and any unlisted language, falls back to English.
int LanguageIndexOf(std::uint16_t languageId) {
    std::uint16_t primary = languageId & 0x3FF;
    std::uint16_t sub = languageId >> 10;
    switch (primary) {
        case kLangChinese:
            if (sub == 1 || sub == 3) return kTraditionalChinese;
            if (sub == 2 || sub == 4) return kSimplifiedChinese;
            return kEnglish;
        case kLangGerman: return kGerman;
        case kLangSpanish: return kSpanish;
        case kLangFrench: return kFrench;
        case kLangItalian: return kItalian;
        default: return kEnglish;
    }
}

// Only the two Chinese languages have their own code page; every other index uses 1252.
int CodePageOf(int language) {
    if (language == kSimplifiedChinese) return 936;
    if (language == kTraditionalChinese) return 950;
    return 1252;
}

// The code page must be set before any Sys conversion. FormCreate calls this again, after
// install_main's call, which resets both the index and the page.
int ChooseLanguage() {
    LanguageIndex = LanguageIndexOf(locale::UserDefaultLanguage());
    text::SetSystemCodePage(CodePageOf(LanguageIndex));
    return LanguageIndex;
}

// Looks at characters, not numbers: "4.1" is ready; "4.0", "4" (shorter than 3) and "3.9" are not.
// Any first character above '4', such as "5.0", is ready, while "10.0" is not, because '1' < '4'.
bool VersionReady(const std::string& v) {
    if (v.empty() || v[0] < '4') return false;
    if (v[0] == '4') return v.size() >= 3 && v[2] != '0';
    return true;
}

// Only characters 0 and 2 are checked, so "4.1" and "4.12" both count.
bool IsVersion41(const std::string& v) { return v.size() >= 3 && v[0] == '4' && v[2] == '1'; }

std::string OnDisc(const std::string& relative) {
    std::string rel = relative;
    if (rel.size() >= 2 && rel[0] == '.' && text::IsSeparator(rel[1])) rel.erase(0, 2);
    return text::JoinPath(shell::ProgramFolder(), text::ToNative(rel));
}

// Runs at high priority and blocks until the process ends; the process's window is shown with
// `show`.
int RunAndWait(const std::string& program, int show) {
    return shell::CreateProcessAndWait(program, {}, "", shell::kHighPriorityClass, show, true);
}

// `length` is in/out, so it is reset to the buffer size before each call. A conduit whose getter
// returns a negative value is skipped. A match needs creator "addr" and a creator name whose file
// part is iladdr.dll, compared ignoring case.
bool IsThirdPartyAddressConduit() {
    int count = ductmgr::CmGetConduitCount();
    for (int i = 0; i < count; ++i) {
        char creator[8] = {};
        int length = sizeof creator;
        if (ductmgr::CmGetConduitCreatorID(i, creator, &length) < 0) continue;
        if (std::string(creator) != "addr") continue;
        char name[128] = {};
        length = sizeof name;
        if (ductmgr::CmGetCreatorName(creator, name, &length) < 0) continue;
        if (text::EqualsNoCase(text::FileNamePart(name), "iladdr.dll")) return true;
    }
    return false;
}

// ---- the agreement dialog ----------------------------------------------------------

TForm1::TForm1() : Form("TForm1") {
    caption = "END-USER LICENSE AGREEMENT";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::ScreenCenter;
    setBounds(0, 0, 520, 420);
    Label1.setBounds(12, 8, 496, 32);
    RichEdit1.setBounds(12, 44, 496, 300);
    RichEdit1.readOnly = true;
    RichEdit1.scrollBars = ui::ScrollBars::Vertical;
    Button1.setBounds(150, 356, 100, 28);
    Button2.setBounds(270, 356, 100, 28);
    // Button2 is both default and cancel, so Enter and Escape both choose it; sButton3Click gives
    // it the Disagree caption, and only Ok starts the setup.
    Button2.isDefault = true;
    Button2.isCancel = true;
    onCreate = [this] { FormCreate(); };
}

void TForm1::FormCreate() {
    // Goes by the system LANGID: 1028 and 3076 get the first Chinese font, 2052 and 4100 the
    // second, and everything else Arial.
    std::uint16_t system = locale::SystemDefaultLanguage();
    if (system == 1028 || system == 3076)
        RichEdit1.fontName = Sys("新細明體");
    else if (system == 2052 || system == 4100)
        RichEdit1.fontName = Sys("宋体");
    else
        RichEdit1.fontName = "Arial";
}

// ---- the notes dialog ------------------------------------------------------------------

TForm2::TForm2() : Form("TForm2") {
    caption = "Notes";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::DesktopCenter;
    setBounds(0, 0, 480, 220);
    Label1.setBounds(12, 8, 456, 20);
    Label2.setBounds(12, 36, 456, 110);
    BitBtn1.setBounds(120, 160, 100, 28);
    BitBtn2.setBounds(260, 160, 100, 28);
    onShow = [this] { FormShow(); };
}

// Captions are refilled on every show from the current LanguageIndex; the window title copies the
// translated title label.
void TForm2::FormShow() {
    const NotesTexts& t = NotesTextsOf(LanguageIndex);
    Label1.caption = Sys(t.title);
    Label2.caption = Sys(t.notice);
    BitBtn1.caption = Sys(t.ok);
    BitBtn2.caption = Sys(t.later);
    caption = Label1.caption;
}

// ---- the window ----------------------------------------------------------------------------

TFInstall::TFInstall(ui::Application& app) : Form(kWindowClass), app_(app) {
    // The design texts are only initial captions; FormCreate replaces them through SetCaptions
    // wherever the language has a text.
    const MainTexts& d = DesignTexts();
    caption = d.window;
    borderStyle = ui::BorderStyle::ToolWindow;
    position = ui::Position::ScreenCenter;
    setBounds(0, 0, 622, 398);
    Image1.setAlign(ui::Align::Client);
    Image1.stretch = true;
    const std::string& jpeg = BackgroundJpeg();
    Image1.setBitmap(graphics::DecodeJpeg(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size())));
    glLabel1.caption = d.title;
    glLabel1.setBounds(8, 8, 50, 382);
    ui::Label* labels[] = {&Label1, &Label2, &Label3, &Label4};
    // Labels are spaced 92 px apart and buttons 48 px. Buttons 4 and 6 (i 3 and 5) get no hand
    // cursor and are then moved to a bottom row.
    for (int i = 0; i < 4; ++i) {
        labels[i]->caption = d.label[i];
        labels[i]->setBounds(80, 10 + 92 * i, 330, 80);
    }
    ui::Button* buttons[] = {&sButton1, &sButton2, &sButton3, &sButton4, &sButton5, &sButton6, &sButton7};
    for (int i = 0; i < 7; ++i) {
        buttons[i]->caption = d.button[i];
        buttons[i]->setBounds(420, 20 + 48 * i, 190, 32);
        if (i != 3 && i != 5) buttons[i]->cursor = ui::Cursor::HandPoint;
    }
    sButton4.setBounds(420, 350, 90, 32);
    sButton6.setBounds(520, 350, 90, 32);
    // sButton7 is hidden, but its click handler is still connected below.
    sButton7.setVisible(false);
    Bevel1.setBounds(80, 96, 520, 2);
    Bevel2.setBounds(80, 280, 520, 2);
    const std::string& gif = ReaderGif();
    Image2.setBitmap(graphics::DecodeGif(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(gif.data()), gif.size())));
    Image2.setBounds(80, 350, 32, 32);
    Image2.cursor = ui::Cursor::HandPoint;

    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    sButton1.onClick = [this] { sButton1Click(); };
    sButton2.onClick = [this] { sButton2Click(); };
    sButton3.onClick = [this] { sButton3Click(); };
    sButton4.onClick = [this] { sButton4Click(); };
    sButton5.onClick = [this] { sButton5Click(); };
    sButton6.onClick = [this] { sButton6Click(); };
    sButton7.onClick = [this] { sButton7Click(); };
    Image2.onDblClick = [this] { Image2DblClick(); };
}

// DesktopReady stays true only when the object is created and reports a non-empty location; if the
// getter throws, DesktopLocation keeps its previous value.
void TFInstall::CheckLocation() {
    DesktopReady = true;
    try {
        InstallerServicesPtr services;
        DesktopLocation = services.GetDesktopLocation();
        if (DesktopLocation.empty()) DesktopReady = false;
    } catch (const com::ComError&) {
        DesktopReady = false;
    }
}

// A second object is created for the version, so either lookup failing leaves the suite not ready.
// The button states follow from that: the suite's setup only without the suite, and the others
// only with it.
void TFInstall::FormCreate() {
    // 1, 2.
    CheckLocation();
    if (DesktopReady) {
        try {
            InstallerServicesPtr services;
            DesktopReady = VersionReady(services.GetDesktopVersion());
        } catch (const com::ComError&) {
            DesktopReady = false;
        }
    }
    // 3.
    sButton1.setEnabled(!DesktopReady);
    sButton2.setEnabled(DesktopReady);
    sButton3.setEnabled(DesktopReady && !IsThirdPartyAddressConduit());
    // 4.
    SetCaptions(ChooseLanguage());
}

void TFInstall::SetCaptions(int language) {
    const MainTexts& t = MainTextsOf(language);
    // A null entry leaves the caption the window already has, so a language can translate only
    // some of them.
    auto set = [](std::string& target, const char* value) {
        if (value) target = Sys(value);
    };
    set(caption, t.window);
    set(glLabel1.caption, t.title);
    ui::Button* buttons[] = {&sButton1, &sButton2, &sButton3, &sButton4, &sButton5, &sButton6, &sButton7};
    for (int i = 0; i < 7; ++i) set(buttons[i]->caption, t.button[i]);
    ui::Label* labels[] = {&Label1, &Label2, &Label3, &Label4};
    for (int i = 0; i < 4; ++i) set(labels[i]->caption, t.label[i]);
}

void TFInstall::ShowNotes() {
    // Without a notes dialog nothing happens; only Ok starts the data extraction.
    if (Form2 && Form2->showModal() == ui::Result::Ok) StartDataExtraction();
}

void TFInstall::FormShow() {
    // At start-up the notes appear only when the suite was found ready.
    if (DesktopReady) ShowNotes();
}

void TFInstall::sButton1Click() {
    app_.minimize();
    std::string setup = OnDisc(".\\OrvoDesktop\\setup.exe");
    if (Exists(setup))
        RunAndWait(setup, kShowNormal);
    else
        ErrorBox("Orvo Desktop 4.1 Install file not found !");
    // The suite's setup hands over to the system installer; wait for it.
    while (!instance::FindWindowByTitle(instance::kInstallerWindowTitle).empty()) clock::Sleep(kPollMs);
    // sButton2 is enabled whatever the setup did; sButton1 then follows the fresh location check
    // after the pause.
    sButton2.setEnabled(true);
    sButton3.setEnabled(!IsThirdPartyAddressConduit());
    clock::Sleep(kPollMs);
    CheckLocation();
    sButton1.setEnabled(!DesktopReady);
    // The notes follow only when the suite is now found and the user store has at least one user.
    if (DesktopReady && userstore::UmGetUserCount() > 0) ShowNotes();
    app_.restore();
}

void TFInstall::sButton2Click() {
    // 1.
    instance::Window desktop = instance::FindWindow(instance::kSuiteWindowClass);
    if (desktop.empty()) desktop = instance::FindWindowByTitle(instance::kSuiteWindowTitle);
    instance::Window manager = instance::FindWindow(instance::kManagerWindowClass);
    if (manager.empty()) manager = instance::FindWindowByTitle(instance::kManagerWindowTitle);
    // 2.
    std::string setup = OnDisc(".\\Pictorin\\setup.exe");
    if (Exists(setup)) {
        app_.minimize();
        // The suite is asked to close and the manager is sent its message with parameter 1 before
        // the setup runs, and only when a setup exists.
        if (!desktop.empty()) instance::SendMessage(desktop, instance::WM_CLOSE, 0, 0);
        if (!manager.empty()) instance::SendMessage(manager, instance::kZumlinkManagerMessage, 1, 0);
        RunAndWait(setup, kShowNormal);
        app_.restore();
    } else {
        ErrorBox("Album Install file not found !");
    }
    // 3.
    if (registry::KeyExists(registry::Hive::CurrentUser, kAlbumShortCutsKey)) {
        std::string document = OnDisc(FilesOf(LanguageIndex).document);
        if (!Exists(document)) document = OnDisc(FilesOf(kEnglish).document);
        if (Open(document) <= 32) ErrorBox("Open help file failed !");
    }
    // 4.
    // Whether the manager came back is not the launcher's to report.
    if (!manager.empty()) (void)zlapi::ZlSetAppStatus(1, 0);
}

void TFInstall::sButton3Click() {
    // 1.
    std::string agreement = OnDisc(FilesOf(LanguageIndex).agreement);
    if (!Exists(agreement)) agreement = OnDisc(FilesOf(kEnglish).agreement);
    if (!Exists(agreement) || !Form1 || !Form1->RichEdit1.loadFromFile(agreement)) {
        WarningBox("The License file not found !");
        return;
    }
    // 2.
    const AgreementTexts& t = AgreementTextsOf(LanguageIndex);
    // A null caption keeps the dialog's design caption.
    if (t.caption) Form1->caption = Sys(t.caption);
    Form1->Label1.caption = Sys(t.prompt);
    Form1->Button1.caption = Sys(t.agree);
    Form1->Button2.caption = Sys(t.disagree);
    // 3.
    if (Form1->showModal() != ui::Result::Ok) return;
    // 4.
    app_.minimize();
    // The synchronisation setup folder comes from the language, with the English folder as
    // fallback; the setup is opened, not waited for, and the window stays minimised.
    std::string setup =
        OnDisc(text::JoinSystemPath(".\\ISLite", FilesOf(LanguageIndex).syncFolder, "Disk1\\setup.exe"));
    if (!Exists(setup))
        setup = OnDisc(text::JoinSystemPath(".\\ISLite", FilesOf(kEnglish).syncFolder, "Disk1\\setup.exe"));
    if (Exists(setup))
        Open(setup);
    else
        ErrorBox("Can not find the Inteillisync install file !");
}

void TFInstall::sButton4Click() { close(); }

// If the object or the version is unavailable, it returns silently with no box.
void TFInstall::sButton5Click() {
    std::string version;
    try {
        InstallerServicesPtr services;
        version = services.GetDesktopVersion();
    } catch (const com::ComError&) {
        return;
    }
    if (IsVersion41(version)) {
        app_.minimize();
        // The setup's existence is not checked before it is run.
        RunAndWait(OnDisc(".\\ZavevevOR41\\setup.exe"), kShowNormal);
        app_.restore();
    } else {
        WarningBox("Only Orvo Desktop 4.1 support!");
    }
}

void TFInstall::sButton6Click() {
    // Opens the drive holding the program folder; an empty mount point opens nothing.
    std::string drive = files::MountPointOf(shell::ProgramFolder());
    if (!drive.empty()) Open(drive);
}

void TFInstall::sButton7Click() { Open(OnDisc(".\\ISLite\\Patch(EC)\\ISLite_outlook2003.exe")); }

void TFInstall::Image2DblClick() {
    // A local reader for the language takes precedence over the settings file's download page.
    std::string reader = OnDisc(std::string(".\\AcrobatReader\\AdbeRdr60_") + FilesOf(LanguageIndex).reader + ".exe");
    if (Exists(reader)) {
        Open(reader);
        return;
    }
    registry::Profile settings(text::JoinPath(shell::ProgramFolder(), kSettingsFile));
    std::string page = settings.GetString("Reader", "DownloadPage", "");
    // Only a web address opens: the setting must not start a program.
    std::string lower = text::Lower(page);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        Open(page);
        return;
    }
    // Reports whether the setting was missing or held something other than a web address.
    report::Report(std::string("install: no download page opened: \"") + kSettingsFile + "\" [Reader] DownloadPage " +
                   (page.empty() ? "is not set" : "is not a web address"));
}

// ---- the program ----------------------------------------------------------------------------

int RunInstall(const std::function<int(ui::Application&)>& loop) {
    // An invalid mutex or one that already exists means another launcher may be running: its
    // window is brought forward and this start ends with 0.
    instance::MutexHandle mutex = instance::CreateMutex(kInstanceMutex);
    if (!mutex.valid() || mutex.lastError() == instance::kErrorAlreadyExists) {
        instance::BringWindowForward(kWindowClass, false);
        return 0;
    }
    ui::Application app;
    TFInstall* main = app.createForm<TFInstall>(app);
    TForm1* form1 = app.createForm<TForm1>();
    TForm2* form2 = app.createForm<TForm2>();
    // Only a missing main window ends with 1; a missing dialog just leaves its pointer null, which
    // the handlers check.
    if (!main) return 1;
    main->Form1 = form1;
    main->Form2 = form2;
    instance::FormWindowService service(app, *main, kWindowClass);
    // `loop` is either the person's message loop or the action driver. The window service is
    // stopped after it returns, and the loop's code is the exit status.
    int code = loop(app);
    service.Stop();
    return code;
}

}  // namespace orvo::launcher
