// The converters' text tables: every row the programs use is there in five
// languages as Windows-1252 bytes, and the language index follows the
// user's default language.
#include "converters/common/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/base/clock/locale.h"
#include "platform/base/text/text.h"

namespace orvo::converters {
namespace {

// Every base row each program uses.
std::set<int> SoundBases() {
    // The seventeen sound bases 102 to 182 in steps of five, then the listed ones; 287 and 342 are
    // not used, so no row between 282 and 292 or between 337 and 347 is expected.
    std::set<int> b;
    for (int r = 102; r <= 182; r += 5) b.insert(r);
    for (int r : {262, 267, 272, 277, 282, 292, 297, 302, 307, 312, 317, 322, 327, 332, 337, 347, 352, 357, 362})
        b.insert(r);
    return b;
}
std::set<int> FrameBases() {
    std::set<int> b;
    // Frame bases are 102 to 172 (fifteen rows) and 227 to 292 (fourteen rows); 292 is
    // kFrameRowResultBase + 5 * 10, the wording of the last library result.
    for (int r = 102; r <= 172; r += 5) b.insert(r);
    for (int r = 227; r <= 292; r += 5) b.insert(r);
    return b;
}

// A text that is not clean Windows-1252: bytes 1252 leaves unassigned, or a
// UTF-8 sequence that slipped in (an "Ã" before a continuation byte).
bool Clean1252(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        auto c = static_cast<unsigned char>(t[i]);
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return false;
        // A lead byte 0xC2 or 0xC3 followed by a byte of the form 10xxxxxx is how UTF-8 writes
        // U+0080 to U+00FF, so finding one means a text was stored in UTF-8 instead of single 1252
        // bytes.
        if ((c == 0xC3 || c == 0xC2) && i + 1 < t.size() && (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80)
            return false;
    }
    // Last check: going to UTF-8 and back must give the same bytes, so every byte maps to a
    // character and back.
    return text::Utf8ToAnsi(text::AnsiToUtf8(t)) == t;
}

TEST(ConverterTexts, EveryUsedRowHasAllFiveLanguagesInWindows1252) {
    // Each table is checked against its own base set, since one row number means different texts
    // in the two programs.
    for (const auto& [table, bases] :
         {std::pair{&SoundConverterTexts(), SoundBases()}, std::pair{&FrameConverterTexts(), FrameBases()}}) {
        std::set<int> held;
        for (const TextRow& r : table->rows()) {
            held.insert(r.base);
            for (int lang = 0; lang < kLanguageCount; ++lang) {
                const char* t = r.texts[static_cast<std::size_t>(lang)];
                // ASSERT rather than EXPECT: the next lines turn the pointer into a string_view,
                // which a null pointer must not reach.
                ASSERT_NE(t, nullptr) << r.base << "+" << lang;
                EXPECT_FALSE(std::string_view(t).empty()) << r.base << "+" << lang;
                EXPECT_TRUE(Clean1252(t)) << r.base << "+" << lang;
            }
        }
        // Set equality catches both a used base that is missing and a held base that no program
        // uses.
        EXPECT_EQ(held, bases);
    }
}

TEST(ConverterTexts, RowsReadByteForByteWithTheirSpelling) {
    const TextTable& s = SoundConverterTexts();
    const TextTable& f = FrameConverterTexts();
    EXPECT_EQ(s.Get(kRowAdd, kGerman), "\x5A\x75\x66\xFC\x67\x65\x6E");
    EXPECT_EQ(s.Get(kRowRunStopped, kEnglish), "Converson interrupt! File name Error(");
    EXPECT_EQ(s.Get(kRowSameFolder, kSpanish), "En la misma Carpeta como Archivo(S)  Original");
    EXPECT_EQ(s.Get(kRowSaveToGroup, kSpanish), "Guarde Archivo(s) en ");
    EXPECT_EQ(s.Get(kRowAboutOk, kSpanish), "Acepto");
    EXPECT_EQ(s.Get(kRowReady, kSpanish), "Est\xE9 listo para conversi\xF3n....\r\n");
    EXPECT_EQ(s.Get(kRowAddFilter, kEnglish), "Audio files(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|");
    EXPECT_EQ(s.Get(kRowIMelodyQuestion, kEnglish).substr(0, 41), "iMelody format file(s) is(are) found!\r\n\r\n");
    EXPECT_EQ(s.Get(kRowIMelodyQuestion, kGerman).substr(0, 51),
              "iMelodie Format Datei(ein) wird(werden) gefunden!\r\n");
    EXPECT_EQ(f.Get(kFrameRowNoBmpFile, kGerman), "Bmp Datei exisitert nicht!");
    EXPECT_EQ(f.Get(kFrameRowPdbFile, kFrench), "Titre PDB");
    // kFrameRowResultBase + 5 * 6 is base 272, the wording of result 6; Spanish is index 4.
    EXPECT_EQ(f.Get(kFrameRowResultBase + 5 * 6, kSpanish), "El tama\xF1o del Bitmap es muy grande!;");
    EXPECT_EQ(f.Get(kFrameRowAboutCaption, kEnglish), "&About Kadrix...");
    EXPECT_EQ(s.Get(kRowAboutNotice, kEnglish), "Copyright (C) 2004 Nuvex");
    EXPECT_EQ(f.Get(kFrameRowAboutNotice, kEnglish), "Copyright (C) 2004 Nuvex");
    // Absolute rows: base + index; rows the table lacks read "".
    EXPECT_EQ(f.Row(236), "Conversi\xF3n Exitosa!");
    // Row 103 is base 102 (kRowAdd) plus index 1, so it must equal the German wording.
    EXPECT_EQ(s.Row(103), s.Get(kRowAdd, kGerman));
    // 287 lies between bases 282 and 292; as 282 + 5 it would need index 5, so it reads as a row
    // the table lacks.
    EXPECT_EQ(s.Row(287), "");
    EXPECT_EQ(s.Row(12), "");
    // Index 9 is outside 0..4 and falls back to English.
    EXPECT_EQ(s.Get(kRowAdd, 9), "Add");
}

TEST(ConverterTexts, TheLanguageIndexFollowsThePrimaryLanguage) {
    const std::pair<std::uint16_t, int> cases[] = {
        {0x0407, kGerman},  {0x0807, kGerman},  {0x0C07, kGerman},  {0x040C, kFrench},  {0x080C, kFrench},
        {0x0410, kItalian}, {0x0810, kItalian}, {0x0C0A, kSpanish}, {0x040A, kSpanish}, {0x0816, kEnglish},
        {0x0409, kEnglish}, {0x0809, kEnglish}, {0x0000, kEnglish}, {0xFC07, kGerman},
    };
    // Only the low ten bits count: 0xFC07 & 0x3FF is 0x007, as for 0x0407, so it is German too;
    // the upper bits differ between 0x0407, 0x0807 and 0x0C07 without changing the index.
    for (const auto& [id, index] : cases) EXPECT_EQ(LanguageIndexFromLangId(id), index) << std::hex << id;
    // From the environment's locale name to the button's text.
    EXPECT_EQ(
        SoundConverterTexts().Get(kRowAdd, LanguageIndexFromLangId(locale::LanguageIdFromLocaleName("de_CH.UTF-8"))),
        "Zuf\xFCgen");
    EXPECT_EQ(SoundConverterTexts().Get(kRowAdd, LanguageIndexFromLangId(locale::LanguageIdFromLocaleName("pt_PT"))),
              "Add");
    // 0x0C0A has primary language 0x0A, index 4, so the frame table's Spanish success text is
    // expected.
    EXPECT_EQ(FrameConverterTexts().Get(kFrameRowSuccess, LanguageIndexFromLangId(0x0C0A)), "Conversi\xF3n Exitosa!");
}

}  // namespace
}  // namespace orvo::converters
