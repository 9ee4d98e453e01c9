// The converters' built-in text tables: a text is found by its base row and
// the interface language index (0 English, 1 German, 2 French, 3 Italian,
// 4 Spanish), row = base + index. Each program has its own table; the same
// row number means different texts in the two programs.
//
// Tables are constant data; lookups are thread-safe.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace orvo::converters {

enum Language : int { kEnglish = 0, kGerman = 1, kFrench = 2, kItalian = 3, kSpanish = 4 };
constexpr int kLanguageCount = 5;

struct TextRow {
    int base;
    // One wording a language; nullptr where a translation is not in the
    // table yet (the English wording is used then).
    std::array<const char*, kLanguageCount> texts;
};

class TextTable {
public:
    constexpr explicit TextTable(std::span<const TextRow> rows) : rows_(rows) {}
    // The text of row base + language; an index outside 0..4 reads English;
    // a base the table does not hold gives "".
    std::string_view Get(int base, int language) const;

private:
    std::span<const TextRow> rows_;
};

// Status rows of the sound converter.
enum SoundRow : int {
    kRowCreateFileError = 312,  // "Create file error!\r\n"
    kRowOpenFileError = 317,    // "Open file error!\r\n"
};

const TextTable& SoundConverterTexts();

}  // namespace orvo::converters
