// The disc's install launcher: one window with the installation steps in
// the user's language, a check of the installed desktop suite through its
// installer-services object, and buttons that run the disc's setups (the
// suite's, the album program's with the suite and the Zumlink manager closed
// around it, the synchronisation application's after an agreement, the
// Chinese package's) and open the disc's tools and documents. It copies no
// files and writes no settings itself.
//
// Paths on the disc resolve against the launcher's own folder (the disc it
// runs from), whatever the working folder. The launcher blocks its
// interface thread, minimised, while a setup it started runs.
//
// LanguageIndex is one value for the whole program; the forms belong to the
// interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "launcher/texts.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/bevel.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/rich_edit.h"

namespace orvo::launcher {

inline constexpr const char* kInstanceMutex = "afjaieojfdkjefj32iorjdfja";
inline constexpr const char* kWindowClass = "TFInstall";
// The key the album setup leaves in the current user's hive.
inline constexpr const char* kAlbumShortCutsKey = "Software\\Tervane\\Mervi Desktop\\ShortCuts\\All Users\\Album";
// The setting of the document reader's download page: "install.ini" beside
// the launcher, section "Reader", key "DownloadPage".
inline constexpr const char* kSettingsFile = "install.ini";

// 0 until the window sets it.
extern int LanguageIndex;

// The language index of a language identifier: Chinese with sub-language 1
// or 3 is Traditional, 2 or 4 Simplified; German, Spanish, French, Italian;
// any other (other Chinese sub-languages too) English.
int LanguageIndexOf(std::uint16_t languageId);
// The code page of a language's texts: 936 Simplified, 950 Traditional,
// 1252 the others.
int CodePageOf(int language);
// Sets LanguageIndex from the user's default language and makes its code
// page the process's; gives the index.
int ChooseLanguage();

// The suite counts as ready from "4.1" on: not when the text is empty, when
// its first character is below "4", or when it begins with "4" and its third
// character is "0" (so "10.0" is too old); a text too short for the
// characters the rule looks at ("4") is not ready.
bool VersionReady(const std::string& version);
// Exactly 4.1: first character "4", third "1".
bool IsVersion41(const std::string& version);

// A path of the disc (".\Pictorin\setup.exe") in the launcher's folder, as
// a native path.
std::string OnDisc(const std::string& relative);

// Runs the program with high priority and the show command, waits until it
// is idle for input and then for its end; its exit code, or -1 when it could
// not be started or gave no code.
int RunAndWait(const std::string& program, int show);
// Whether the address book's conduit (creator "addr") is the file
// "iladdr.dll", the synchronisation application's.
bool IsThirdPartyAddressConduit();

// The launcher's background picture and the document reader's icon, as the
// program carries them.
const std::string& BackgroundJpeg();
const std::string& ReaderGif();

// The agreement dialog.
class TForm1 : public ui::Form {
public:
    TForm1();
    ui::Label Label1{this, "Label1"};
    ui::RichEdit RichEdit1{this, "RichEdit1"};
    ui::Button Button1{this, "Button1", "I Agree", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "I Disagree", ui::Result::Cancel};
    void FormCreate();
};

// The notes dialog shown when the suite is ready.
class TForm2 : public ui::Form {
public:
    TForm2();
    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2"};
    ui::Button BitBtn1{this, "BitBtn1", "OK", ui::Result::Ok};
    ui::Button BitBtn2{this, "BitBtn2", "Cancel", ui::Result::Cancel};
    void FormShow();
};

class TFInstall : public ui::Form {
public:
    explicit TFInstall(ui::Application& app);
    ui::Image Image1{this, "Image1"};
    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2"};
    ui::Label Label3{this, "Label3"};
    ui::Label Label4{this, "Label4"};
    ui::Image Image2{this, "Image2"};
    ui::Label glLabel1{this, "glLabel1"};
    ui::Bevel Bevel1{this, "Bevel1", ui::Bevel::Shape::TopLine};
    ui::Bevel Bevel2{this, "Bevel2", ui::Bevel::Shape::TopLine};
    ui::Button sButton1{this, "sButton1"};
    ui::Button sButton2{this, "sButton2"};
    ui::Button sButton3{this, "sButton3"};
    ui::Button sButton4{this, "sButton4", "", ui::Result::Cancel};
    ui::Button sButton5{this, "sButton5"};
    ui::Button sButton6{this, "sButton6"};
    ui::Button sButton7{this, "sButton7"};

    bool DesktopReady = false;
    std::string DesktopLocation;
    // The dialogs the program creates beside the window.
    TForm1* Form1 = nullptr;
    TForm2* Form2 = nullptr;

    void FormCreate();
    void FormShow();
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void sButton5Click();
    void sButton6Click();
    void sButton7Click();
    void Image2DblClick();

    // The caption setters.
    void SetEnglishCaption() { SetCaptions(kEnglish); }
    void SetSimplifiedChineseCaption() { SetCaptions(kSimplifiedChinese); }
    void SetTraditionalChineseCaption() { SetCaptions(kTraditionalChinese); }
    void SetFrenchCaption() { SetCaptions(kFrench); }
    void SetGermanCaption() { SetCaptions(kGerman); }
    void SetSpanishCaption() { SetCaptions(kSpanish); }
    void SetItalianCaption() { SetCaptions(kItalian); }

private:
    void SetCaptions(int language);
    // Step 1 of the creation: DesktopReady and DesktopLocation from the
    // installer services.
    void CheckLocation();
    // The notes dialog; OK starts the data extraction tool.
    void ShowNotes();
    ui::Application& app_;
};

// The whole program: one instance per session (a later start brings the
// first window forward and gives 0), the three forms, then `loop` (the
// application's own or the action driver's).
int RunInstall(const std::function<int(ui::Application&)>& loop);

}  // namespace orvo::launcher
