// The album program's message boxes and message texts: a box with an error,
// warning, confirmation or information icon and one OK button (or Yes and
// No), texts with their one "%s" or "%d" filled in, and the folder helpers
// its handlers share.
//
// The model knows no window: a box goes to the handler the program installs
// (the window's, album/ui/toolkit_boxes.h, which the toolkit's answerer
// answers); without one every box is answered with its first button, OK or
// Yes, unseen. The handler is process-wide and belongs to the interface
// thread, as every box does.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::album {

enum class BoxIcon { Error, Warning, Confirmation, Information };

// One box as the album asks it.
struct BoxRequest {
    std::string text;
    std::string caption;  // empty: the application's title
    BoxIcon icon = BoxIcon::Information;
    bool yesNo = false;  // Yes and No; else OK alone
};

// Shows a box to a person; true for OK or Yes.
using BoxHandler = std::function<bool(const BoxRequest&)>;
// Installs `handler` (an empty one: every box is answered with its first
// button, unseen) and gives the one it replaces.
BoxHandler SetBoxHandler(BoxHandler handler);
// Shows a box through the installed handler; true for OK or Yes.
bool ShowBox(const BoxRequest& box);
// A box under the application's title.
void TitledBox(const std::string& text, BoxIcon icon);

// The boxes of a test: installs itself for its lifetime, records every box
// and answers from `answers` (true: OK or Yes), then with the first button.
class ScriptedBoxesForTesting {
public:
    ScriptedBoxesForTesting();
    ~ScriptedBoxesForTesting();
    ScriptedBoxesForTesting(const ScriptedBoxesForTesting&) = delete;
    ScriptedBoxesForTesting& operator=(const ScriptedBoxesForTesting&) = delete;

    std::vector<BoxRequest> boxes;
    std::deque<bool> answers;

private:
    BoxHandler previous_;
};

void ErrorBox(const std::string& text);
// An error box for a call that just failed: `text`, then ": " and the
// system's reason for the last error (`text` alone when none is set).
void SystemReasonBox(const std::string& text);
void WarningBox(const std::string& text);
void ConfirmBox(const std::string& text);
void InfoBox(const std::string& text);
// A confirmation with Yes and No; true for Yes.
bool AskYesNo(const std::string& question);

// The pattern with its first "%s" replaced by `value`.
std::string WithName(std::string_view pattern, const std::string& value);
// The pattern with its first "%d" replaced by `n`.
std::string WithCount(std::string_view pattern, long long n);

// True when the folder exists or could be made with its parents. Before a
// folder is wiped or used, files::IsOwnFolder checks that it is a real
// folder of this user, so a link planted in its place leads nowhere.
bool MakeFolder(const std::string& path);

}  // namespace orvo::album
