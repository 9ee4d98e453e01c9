/*
 * Fills and queries the category combo and holds the find helpers. ids_ runs parallel to the
 * inherited items, one category id per entry, so GetItemID maps an entry to its category and
 * FindID maps back. Because of that, SetCategoryManager must clear and refill both lists together.
 * CompareStrings searches a field either exactly or through the code page's case table, and can
 * insist on word boundaries.
 */
#include "platform/standins/orvocore/category_combo.h"

#include <cctype>

#include "platform/base/text/text.h"

namespace orvo::orvocore {

void CCategoryCombo::SetCategoryManager(rectables::CCategoryMgr* manager, int mode) {
    manager_ = manager;
    ResetContent();
    ids_.clear();
    // Every entry goes in through here, so items and ids_ always have the same length.
    auto add = [this](const std::string& text, int id) {
        items.push_back(text);
        ids_.push_back(id);
    };
    if (mode == 3) add(kAllText, kAllCategories);
    if (manager) {
        // Entries follow category index, not name or order of adding; empty slots are skipped.
        for (int i = 0; i < rectables::kCategoryCount; ++i)
            if (const rectables::CCategory* c = manager->FindIndex(i)) add(c->GetName(), i);
    }
    if (mode == 3) add(kEditText, kEditCategories);
}

bool CCategoryCombo::SelCatID(int id) {
    const int i = FindID(id);
    // A missing id gives -1, which clears any earlier selection.
    SetCurSel(i);
    return i >= 0;
}

std::string CCategoryCombo::GetSelName() const {
    std::string name;
    // With nothing selected GetCurSel gives -1, and the negative result yields "".
    return GetLBText(GetCurSel(), name) >= 0 ? name : std::string();
}

int CCategoryCombo::GetItemID(int i) const {
    return i >= 0 && i < static_cast<int>(ids_.size()) ? ids_[static_cast<std::size_t>(i)] : -1;
}

int CCategoryCombo::FindID(int id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return static_cast<int>(i);
    return -1;
}

namespace {

// Besides ASCII letters and digits, a byte whose lower and upper forms differ counts as a word
// byte; '-', '.' and space do not.
bool WordByte(char c) {
    // Letters of the code page's upper half have two cases.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || text::LowerChar(c) != text::UpperChar(c);
}

}  // namespace

int CompareStrings(std::string_view find, std::string_view field, int matchCase, int wholeWord, int reserved) {
    if (find.empty() || reserved != 0) return -1;
    // The loop stops once the rest of the field is shorter than find.
    for (std::size_t from = 0; from + find.size() <= field.size(); ++from) {
        const std::size_t at = matchCase ? field.find(find, from) : text::FindNoCase(field, find, from);
        if (at == std::string_view::npos) return -1;
        if (!wholeWord) return static_cast<int>(at);
        const bool startsWord = at == 0 || !WordByte(field[at - 1]);
        const std::size_t end = at + find.size();
        const bool endsWord = end == field.size() || !WordByte(field[end]);
        if (startsWord && endsWord) return static_cast<int>(at);
        // With ++from the next search starts one byte past the rejected hit. "deli" in "Delis,
        // deli" is rejected at 0 (an 's' follows), then found at 7.
        from = at;
    }
    return -1;
}

}  // namespace orvo::orvocore
