// The converters' built-in text tables: a text is found by its base row and
// the interface language index (0 English, 1 German, 2 French, 3 Italian,
// 4 Spanish), row = base + index; bases run in steps of five from 102. Each
// program has its own table: the same row number means different texts in
// the two programs. Texts are Windows-1252 bytes, as the programs show them.
//
// The language index comes from the user's default language identifier
// once, when a program's main dialog is made (LanguageIndexFromLangId).
//
// Tables are constant data; lookups are thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvo::converters {

enum Language : int { kEnglish = 0, kGerman = 1, kFrench = 2, kItalian = 3, kSpanish = 4 };
constexpr int kLanguageCount = 5;

// The language index of a Windows language identifier: its primary language
// (the low ten bits) German 1, French 2, Italian 3, Spanish 4, any other 0.
int LanguageIndexFromLangId(std::uint16_t langId);

struct TextRow {
    int base;
    // One wording a language; nullptr where a translation is not in the
    // table (the English wording is used then).
    std::array<const char*, kLanguageCount> texts;
};

class TextTable {
public:
    constexpr explicit TextTable(std::span<const TextRow> rows) : rows_(rows) {}
    // The text of row base + language; an index outside 0..4 reads English;
    // a base the table does not hold gives "".
    std::string_view Get(int base, int language) const;
    // The text of an absolute row number (base + index); "" for a row the
    // table does not hold.
    std::string_view Row(int row) const;
    std::span<const TextRow> rows() const { return rows_; }

private:
    std::span<const TextRow> rows_;
};

// Base rows of the sound converter's table.
enum SoundRow : int {
    kRowAdd = 102,  // buttons
    kRowRemove = 107,
    kRowPlay = 112,
    kRowStop = 117,
    kRowConvert = 122,
    kRowResetStatus = 127,
    kRowExit = 132,
    kRowSameFolder = 137,  // radio buttons
    kRowAutomaticInstallation = 142,
    kRowActionGroup = 147,  // group boxes
    kRowSaveToGroup = 152,
    kRowUserLabel = 157,
    kRowTitle = 162,         // the window title
    kRowAboutCaption = 167,  // also the system-menu item
    kRowAboutOk = 172,
    kRowAboutVersion = 177,
    kRowAboutNotice = 182,
    kRowStartErrorCaption = 262,
    kRowStartError = 267,  // the install aide is not bound
    kRowColumnFileName = 272,
    kRowColumnFileSize = 277,
    kRowAddFilter = 282,
    kRowStatusConvert = 292,  // status lines from here on
    kRowReady = 297,
    kRowIMelodyFailure = 302,
    kRowAllocateError = 307,
    kRowCreateFileError = 312,  // "Create file error!\r\n"
    kRowOpenFileError = 317,    // "Open file error!\r\n"
    kRowStopped = 322,
    kRowPlaying = 327,
    kRowSuccess = 332,
    kRowMidiFormatError = 337,
    kRowExtensionError = 347,
    kRowRunStopped = 352,
    kRowIMelodyQuestion = 357,
    kRowIMelodyCaption = 362,
};

// Base rows of the frame-picture converter's table.
enum FrameRow : int {
    kFrameRowBmpToPdbGroup = 102,
    kFrameRowPdbToBmpGroup = 107,
    kFrameRowSaveToGroup = 112,
    kFrameRowActionGroup = 117,
    kFrameRowBmpFile = 122,  // labels and the bitmap filters
    kFrameRowPdbTitle = 127,
    kFrameRowAutomaticInstallation = 132,
    kFrameRowThisFile = 137,
    kFrameRowPdbFile = 142,  // a label and the database filters
    kFrameRowUserLabel = 147,
    kFrameRowAboutCaption = 152,  // also the system-menu item
    kFrameRowAboutOk = 157,
    kFrameRowAboutVersion = 162,
    kFrameRowAboutNotice = 167,
    kFrameRowTitle = 172,
    kFrameRowNoBmpFile = 227,
    kFrameRowSuccess = 232,
    kFrameRowNoPdbFile = 237,
    // The frame library's result r is worded by row kFrameRowResultBase + 5 * r
    // (1 to 10; 0 is "OK!").
    kFrameRowResultBase = 242,
};

const TextTable& SoundConverterTexts();
const TextTable& FrameConverterTexts();

}  // namespace orvo::converters
