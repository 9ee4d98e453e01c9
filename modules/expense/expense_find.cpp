// The expense view's find and go-to: the record-matching rule, the host's
// find across the table, the go-to of a hit and the view's own find dialog,
// which walks the categories of the category combo.
#include "modules/expense/expense_find.h"

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/desktop/mfc/format.h"

namespace orvo::expense {

namespace {

// The expense type's text up to its first carriage return.
std::string TypeText(const rectables::CExpenseRecord& record) {
    // With no carriage return, find gives npos and the whole text is kept.
    std::string type = rectables::CExpenseTable::GetExpenseTypeString(record.GetExpenseType());
    return type.substr(0, type.find('\r'));
}

}  // namespace

// Find is answered as always enabled.
void ExpenseFinder::RouteCommands(mfc::CCmdTarget& target) {
    target.OnCommand(ID_EDIT_FIND, [this] { OnFind(); });
    // The host runs a command only when the module answers its update.
    target.OnUpdateCommand(ID_EDIT_FIND, [](mfc::CCmdUI* ui) { ui->Enable(true); });
}

// The texts are tried in order, and the first one whose CompareStrings result is not -1 returns 1.
// The amount is tried only when the view has a table. Without a category name, the empty text is
// compared last.
int ExpenseFinder::MatchRecord(const rectables::CExpenseRecord& record, const std::string& find, int flag1,
                               int flag2) const {
    rectables::CExpenseTable* table = view_.Table();
    auto matches = [&](const std::string& field) {
        return orvocore::CompareStrings(find, field, flag1, flag2, 0) != -1;
    };
    std::string date;
    FormatExpenseDate(record.GetDate(), date, 1);
    if (matches(date)) return 1;
    if (matches(rectables::CExpenseTable::GetExpenseTypeString(record.GetExpenseType()))) return 1;
    if (table) {
        std::string amount;
        FormatExpenseAmount(record, *table, amount);
        if (matches(amount)) return 1;
    }
    if (matches(rectables::CExpenseTable::GetPaymentTypeString(record.GetPaymentType()))) return 1;
    for (const std::string& text : {record.GetVendor(), record.GetCity(), record.GetAttendees(), record.GetNote()})
        if (matches(text)) return 1;
    std::string category;
    if (rectables::CCategoryMgr* categories = table ? table->GetCategoryManager() : nullptr)
        if (const rectables::CCategory* c = categories->FindIndex(record.GetCategoryId())) category = c->GetName();
    return matches(category) ? 1 : 0;
}

// The walk starts at findPos_ (never below 0) over table indices. It skips archived and deleted
// records, and private ones while the list hides or the view masks them. A record that cannot be
// read ends the walk with 0 and findPos_ unchanged. A hit sets findPos_ to the next index, so
// repeated calls go on from there until ResetFind.
int ExpenseFinder::FindNextRecord(orvocore::CGlobalFindInfo& info, const std::string& find, int flag1, int flag2) {
    rectables::CExpenseTable* table = view_.Table();
    if (!table) return 0;
    const bool skipPrivate = view_.List().GetHidePrivate() != 0 || view_.MaskPrivate() != 0;
    rectables::CExpenseIterator it(*table);
    rectables::CExpenseRecord record(*table, 1);
    for (int i = std::max(findPos_, 0); i < table->GetRecordCount(); ++i) {
        if (it.GetAt(record, i) != rectables::kOk) return 0;
        if ((record.IsPrivate() && skipPrivate) || record.IsArchived() || record.IsDeleted()) continue;
        if (!MatchRecord(record, find, flag1, flag2)) continue;
        std::string date, amount;
        FormatExpenseDate(record.GetDate(), date, 1);
        FormatExpenseAmount(record, *table, amount);
        info.item = i;
        // The hit's text is the date plus the type text up to its carriage return, and its place
        // is the amount.
        info.text = date + " " + TypeText(record);
        info.where = amount;
        findPos_ = i + 1;
        return 1;
    }
    return 0;
}

int ExpenseFinder::GotoRecord() {
    int shown = 0;
    rectables::CExpenseTable* table = view_.Table();
    const int item = gotoItem_;
    if (table && item >= 0) {
        rectables::CExpenseIterator it(*table);
        rectables::CExpenseRecord record(*table, 1);
        if (it.GetAt(record, item) == rectables::kOk) {
            const int category = view_.CategoryCombo().GetSelID();
            // A list filtered to another category switches to the record's category first. If the
            // combo cannot select it, the rows are still searched.
            if (category != CExpenseListCtrl::kAllCategories && record.GetCategoryId() != category &&
                view_.CategoryCombo().SelCatID(record.GetCategoryId()))
                view_.Categories().OnCategorySelected();
            for (int row = 0; row < view_.List().GetItemCount(); ++row) {
                const rectables::CExpenseRecord* r = view_.List().RecordAt(row);
                // A row matches when its record's offset equals the table index.
                if (r && r->GetOffset() == item) {
                    view_.List().DeselectAll();
                    view_.List().SelectAndScroll(row);
                    view_.UpdateCardPane(0);
                    shown = 1;
                    break;
                }
            }
        }
    }
    // Cleared whether or not the record was shown.
    gotoItem_ = -1;
    return shown;
}

void ExpenseFinder::OnFind() {
    // A dialog kept from an earlier close is freed here, outside its own notice.
    closedFindDialog_.reset();
    if (findDialog_) {
        findDialog_->bringToFront();
        return;
    }
    findDialog_ = std::make_unique<orvocore::COrvoFindReplaceDlg>();
    // A cleared text makes the next find-next a new search.
    ownFindText_.clear();
    findDialog_->Create(mfc::LoadString(IDS_FIND_TITLE), "", [this] { OnFindReplace(); });
}

void ExpenseFinder::OnFindReplace() {
    orvocore::COrvoFindReplaceDlg* dialog = findDialog_.get();
    if (!dialog) return;
    if (dialog->IsTerminating()) {
        // Freed later: the dialog is still closing.
        closedFindDialog_ = std::move(findDialog_);
        ownFindText_.clear();
        return;
    }
    const std::string text = dialog->GetFindString();
    // Only a find-next notice with text searches.
    if (!dialog->FindNext() || text.empty()) return;
    const int matchCase = dialog->MatchCase() ? 1 : 0, wholeWord = dialog->MatchWholeWord() ? 1 : 0;
    // Changed text starts a new search and records the category shown at that moment.
    const bool newSearch = text != ownFindText_;
    if (newSearch) {
        ownFindText_ = text;
        findStartCategory_ = view_.CategoryCombo().GetSelID();
    }
    if (FindInCategories(text, matchCase, wholeWord, newSearch)) return;
    // After a failure the text is cleared, so the next find-next starts anew from the first
    // category.
    dialog->SetMessage(
        mfc::AfxFormatStrings(mfc::LoadString(newSearch ? IDS_FIND_NOT_FOUND : IDS_FIND_NO_MORE), {text}));
    dialog->SendCommand(ID_FIND_SHOW_MESSAGE);
    ownFindText_.clear();
}

int ExpenseFinder::FirstMatchingRow(const std::string& find, int matchCase, int wholeWord) const {
    for (int row = 0; row < view_.List().GetItemCount(); ++row)
        if (const rectables::CExpenseRecord* r = view_.List().RecordAt(row);
            r && MatchRecord(*r, find, matchCase, wholeWord))
            return row;
    return -1;
}

bool ExpenseFinder::FindInCategories(const std::string& find, int matchCase, int wholeWord, bool newSearch) {
    rectables::CExpenseTable* table = view_.Table();
    if (!table) return false;
    const bool hidePrivate = view_.List().GetHidePrivate() != 0;
    // The whole table is scanned for a record in `category` that is not archived or hidden as
    // private and matches.
    auto holdsMatch = [&](int category) {
        rectables::CExpenseIterator it(*table);
        rectables::CExpenseRecord r(*table, 1);
        for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1))
            if (!r.IsArchived() && r.GetCategoryId() == category && !(r.IsPrivate() && hidePrivate) &&
                MatchRecord(r, find, matchCase, wholeWord))
                return true;
        return false;
    };
    auto show = [&](int category) {
        (void)view_.CategoryCombo().SelCatID(category);
        view_.Categories().OnCategorySelected();
        // The first matching row of the category is selected.
        if (const int row = FirstMatchingRow(find, matchCase, wholeWord); row >= 0) {
            view_.List().SelectAndScroll(row);
            view_.UpdateCardPane(0);
        }
    };
    const int shown = view_.CategoryCombo().GetSelID();
    // A repeat that came back to the category the find started in has
    // walked every category.
    if (!newSearch && shown == findStartCategory_) return false;
    // FindID returning -1 gives 0. Example with entries All, Food, Travel, edit, starting in Food:
    // a new search checks All, skips Food and shows Travel. The repeat starts after Travel, finds
    // no entries before the edit entry, and tries Food last. A further repeat, now shown Food,
    // returns false.
    const int start = newSearch ? 0 : view_.CategoryCombo().FindID(shown) + 1;
    // The last entry edits the categories.
    for (int entry = std::max(start, 0); entry < view_.CategoryCombo().GetCount() - 1; ++entry) {
        const int category = view_.CategoryCombo().GetItemID(entry);
        // The start category is skipped here because it is tried last.
        if (category == findStartCategory_ || !holdsMatch(category)) continue;
        show(category);
        return true;
    }
    // Last, the category the find started in (all categories hold none of
    // their own).
    if (findStartCategory_ != CExpenseListCtrl::kAllCategories && holdsMatch(findStartCategory_)) {
        show(findStartCategory_);
        return true;
    }
    return false;
}

}  // namespace orvo::expense
