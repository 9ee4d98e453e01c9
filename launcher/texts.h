// The launcher's texts in its seven interface languages: the caption
// setters' texts of the main window, the notes dialog's and the agreement
// dialog's, and the language's file suffixes. Texts are UTF-8 here; the
// forms convert them to the process's code page when they set them. A null
// text is one the language's setter leaves as it is. Constant data.
#pragma once

namespace orvo::launcher {

// The interface languages by index.
enum Language : int {
    kEnglish = 0,
    kSimplifiedChinese = 1,
    kTraditionalChinese = 2,
    kFrench = 3,
    kGerman = 4,
    kSpanish = 5,
    kItalian = 6,
};
inline constexpr int kLanguageCount = 7;

struct MainTexts {
    const char* window;
    const char* title;      // glLabel1
    const char* button[7];  // sButton1 to sButton7
    const char* label[4];   // Label1 to Label4
};

struct NotesTexts {
    const char* title;   // Label1, also the dialog's caption
    const char* notice;  // Label2
    const char* ok;      // BitBtn1
    const char* later;   // BitBtn2
};

struct AgreementTexts {
    const char* caption;   // null: the form's own
    const char* prompt;    // Label1
    const char* agree;     // Button1
    const char* disagree;  // Button2
};

struct LanguageFiles {
    const char* document;    // the information document
    const char* agreement;   // the agreement text
    const char* syncFolder;  // the synchronisation application's setup folder
    const char* reader;      // the document reader installer's suffix
};

const MainTexts& MainTextsOf(int language);
const NotesTexts& NotesTextsOf(int language);
const AgreementTexts& AgreementTextsOf(int language);
const LanguageFiles& FilesOf(int language);

// The main window's texts as designed (before a setter runs).
const MainTexts& DesignTexts();

}  // namespace orvo::launcher
