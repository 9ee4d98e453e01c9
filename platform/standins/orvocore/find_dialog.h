// The suite's find dialog (stand-in): a modeless window of its owner with
// the text to find, Match case and Match whole word, Find Next and Cancel,
// find only and always downwards. Each of a person's Find Next and the
// dialog's closing reach the owner as one "commdlg_FindReplace" notice
// (the owner's `notify`); while it runs the owner asks what it was. The
// owner may store a message in the dialog and send it command
// kShowMessage, which shows the message in a box of the dialog.
//
// The driver reaches it as the form "FindReplaceDialog" (controls
// "FindWhat", "MatchCase", "WholeWord", "FindNext", "Cancel"). Owned by
// the window that made it; interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::orvocore {

inline constexpr const char* kFindReplaceMessage = "commdlg_FindReplace";

class COrvoFindReplaceDlg : public ui::Form {
public:
    static constexpr int kShowMessage = 999;

    // Made hidden; Create shows it with `title` and the text to find.
    COrvoFindReplaceDlg();
    void Create(const std::string& title, const std::string& findWhat, std::function<void()> notify);

    // What the notice being handled says.
    bool FindNext() const { return notice_ == Notice::FindNext; }
    bool IsTerminating() const { return notice_ == Notice::Closing; }
    bool MatchCase() const { return MatchCaseBox.checked(); }
    bool MatchWholeWord() const { return WholeWordBox.checked(); }
    std::string GetFindString() const { return FindWhat.text(); }
    bool SearchDown() const { return true; }

    // The message the dialog shows on kShowMessage.
    void SetMessage(std::string text) { message_ = std::move(text); }
    // kShowMessage shows it; 2 (Cancel) closes the dialog.
    void SendCommand(int id);

    bool close() override;

    ui::Edit FindWhat{this, "FindWhat"};
    ui::CheckBox MatchCaseBox{this, "MatchCase", "Match &case"};
    ui::CheckBox WholeWordBox{this, "WholeWord", "Match &whole word only"};
    ui::Button FindNextButton{this, "FindNext", "&Find Next"};
    ui::Button CancelButton{this, "Cancel", "Cancel", ui::Result::Cancel};

private:
    enum class Notice { None, FindNext, Closing };
    void Send(Notice n);

    std::function<void()> notify_;
    Notice notice_ = Notice::None;
    std::string message_;
};

}  // namespace orvo::orvocore
