/*
 * Builds CDragManager's list of Send To targets from one profile string of semicolon-separated
 * "name = kind : progId" entries, and seeds a default list. LoadAllReceptacles splits the string,
 * parses each piece with ParseReceptacle and keeps only pieces with a name. Index lookups answer
 * null, or an empty name, when out of range.
 */
#include <stdexcept>

#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::orvocore {
namespace {

// Strips only blanks and tabs from both ends; an all-blank string gives an empty one.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

CDragReceptacle ParseReceptacle(const std::string& entry) {
    CDragReceptacle r;
    const std::size_t eq = entry.find('=');
    r.name = Trimmed(entry.substr(0, eq));
    // An entry without '=' keeps its name, but no kind or ProgID is set.
    if (eq == std::string::npos) return r;
    const std::string what = Trimmed(entry.substr(eq + 1));
    const std::size_t colon = what.find(':');
    const std::string kind = Trimmed(what.substr(0, colon));
    if (colon != std::string::npos) r.progId = Trimmed(what.substr(colon + 1));
    // Word and sheet require a ProgID; clipboard takes none. For example, " Notes = word : X.Y "
    // gives name "Notes", progId "X.Y" and WordProcessor.
    if (kind == "word" && !r.progId.empty())
        r.kind = ReceptacleKind::WordProcessor;
    else if (kind == "sheet" && !r.progId.empty())
        r.kind = ReceptacleKind::Spreadsheet;
    else if (kind == "clipboard")
        r.kind = ReceptacleKind::Clipboard;
    return r;
}

}  // namespace

int CDragManager::LoadAllReceptacles(const std::string& section, const std::string& key) {
    targets_.clear();
    const std::string list = orvoui::OUIGetProfileString(section, key);
    std::size_t start = 0;
    // The <= lets an empty string or a trailing ';' still yield one empty piece, which is then
    // dropped for lacking a name.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        CDragReceptacle r = ParseReceptacle(list.substr(start, end - start));
        if (!r.name.empty()) targets_.push_back(std::move(r));
        start = end + 1;
    }
    return GetReceptacleCount();
}

std::string CDragManager::GetReceptacleName(int i) const {
    const CDragReceptacle* r = GetReceptacle(i);
    return r ? r->name : std::string();
}

const CDragReceptacle* CDragManager::GetReceptacle(int i) const {
    if (i < 0 || i >= GetReceptacleCount()) return nullptr;
    return &targets_[static_cast<std::size_t>(i)];
}

void SeedDefaults(const std::string&) {
    // Writes the defaults only while the Expense/Drag entry is empty, so an existing list is never
    // overwritten.
    if (!orvoui::OUIGetProfileString("Expense", "Drag").empty()) return;
    if (!orvoui::OUIWriteProfileString("Expense", "Drag", kDefaultExpenseTargets))
        throw std::runtime_error("cannot write the Send To targets into the suite's profile");
}

}  // namespace orvo::orvocore
