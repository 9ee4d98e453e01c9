/*
 * Splits a semicolon-separated profile string into receptacle names, trimming spaces and tabs from
 * each one and dropping pieces that are blank.
 */
#include "platform/suite/orvocore/orvocore.h"
#include "platform/suite/orvoui/orvoui.h"

namespace orvo::orvocore {

int CDragManager::LoadAllReceptacles(const std::string& section, const std::string& key) {
    names_.clear();
    const std::string list = orvoui::OUIGetProfileString(section, key);
    std::size_t start = 0;
    // The test uses <= so the piece after the last ';' is handled too. For example, " A ;;B;"
    // gives "A" and "B".
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        if (first != std::string::npos) names_.push_back(name.substr(first, last - first + 1));
        start = end + 1;
    }
    return GetReceptacleCount();
}

std::string CDragManager::GetReceptacleName(int i) const {
    // An index out of range gives an empty name.
    if (i < 0 || i >= GetReceptacleCount()) return {};
    return names_[static_cast<std::size_t>(i)];
}

}  // namespace orvo::orvocore
