/*
 * Routes every message box through one replaceable process-wide handler. ShowBox answers true (OK
 * or Yes) when no handler is installed. The typed helpers build a BoxRequest with a fixed caption
 * and icon. ScriptedBoxesForTesting swaps in a recording handler for its lifetime and restores the
 * earlier one when destroyed. The file also fills in message patterns and makes folders.
 */
#include "album/model/messages.h"

#include <utility>

#include "platform/base/files/files.h"

namespace orvo::album {
namespace {

BoxHandler& InstalledHandler() {
    // A function-local static starts empty on first use, so boxes before any install are answered
    // true.
    static BoxHandler handler;
    return handler;
}

std::string Fill(std::string_view pattern, std::string_view mark, const std::string& value) {
    std::string out(pattern);
    auto p = out.find(mark);
    // Only the first mark is replaced; a pattern without it comes back unchanged.
    if (p != std::string::npos) out.replace(p, mark.size(), value);
    return out;
}
}  // namespace

BoxHandler SetBoxHandler(BoxHandler handler) { return std::exchange(InstalledHandler(), std::move(handler)); }

bool ShowBox(const BoxRequest& box) {
    const BoxHandler& handler = InstalledHandler();
    // An empty handler means the first button, OK or Yes, so callers take the default path.
    return handler ? handler(box) : true;
}

void TitledBox(const std::string& text, BoxIcon icon) { ShowBox({text, "", icon}); }

void ErrorBox(const std::string& text) { ShowBox({text, "Error", BoxIcon::Error}); }
void SystemReasonBox(const std::string& text) {
    // The last error is read first, before building the text or showing a box.
    const std::uint32_t e = files::GetLastError();
    ErrorBox(e == files::kErrorSuccess ? text : text + ": " + files::ErrorText(e));
}
void WarningBox(const std::string& text) { ShowBox({text, "Warning", BoxIcon::Warning}); }
void ConfirmBox(const std::string& text) { ShowBox({text, "Confirm", BoxIcon::Confirmation}); }
void InfoBox(const std::string& text) { ShowBox({text, "Information", BoxIcon::Information}); }
bool AskYesNo(const std::string& question) { return ShowBox({question, "Confirm", BoxIcon::Confirmation, true}); }

ScriptedBoxesForTesting::ScriptedBoxesForTesting()
    : previous_(SetBoxHandler([this](const BoxRequest& box) {
          boxes.push_back(box);
          if (answers.empty()) return true;
          const bool answer = answers.front();
          answers.pop_front();
          return answer;
      })) {}

ScriptedBoxesForTesting::~ScriptedBoxesForTesting() { SetBoxHandler(std::move(previous_)); }

std::string WithName(std::string_view pattern, const std::string& value) { return Fill(pattern, "%s", value); }
std::string WithCount(std::string_view pattern, long long n) { return Fill(pattern, "%d", std::to_string(n)); }

// An existing folder counts as success without trying to create it.
bool MakeFolder(const std::string& path) { return files::DirectoryExists(path) || files::CreateDirectories(path); }

}  // namespace orvo::album
