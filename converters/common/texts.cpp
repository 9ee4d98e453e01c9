#include "converters/common/texts.h"

namespace orvo::converters {

std::string_view TextTable::Get(int base, int language) const {
    if (language < 0 || language >= kLanguageCount) language = kEnglish;
    for (const TextRow& r : rows_) {
        if (r.base != base) continue;
        const char* t = r.texts[static_cast<std::size_t>(language)];
        if (!t) t = r.texts[kEnglish];
        return t ? std::string_view(t) : std::string_view();
    }
    return {};
}

namespace {
constexpr TextRow kSoundRows[] = {
    {kRowCreateFileError, {"Create file error!\r\n", nullptr, nullptr, nullptr, nullptr}},
    {kRowOpenFileError, {"Open file error!\r\n", nullptr, nullptr, nullptr, nullptr}},
};
constexpr TextTable kSoundTable{kSoundRows};
}  // namespace

const TextTable& SoundConverterTexts() { return kSoundTable; }

}  // namespace orvo::converters
