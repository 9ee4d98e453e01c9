#include "album/model/messages.h"

#include "platform/files/files.h"
#include "platform/ui/answerer.h"

namespace orvo::album {
namespace {
std::string Fill(std::string_view pattern, std::string_view mark, const std::string& value) {
    std::string out(pattern);
    auto p = out.find(mark);
    if (p != std::string::npos) out.replace(p, mark.size(), value);
    return out;
}
}  // namespace

void ErrorBox(const std::string& text) { ui::ShowMessage(text, "Error", ui::Icon::Error); }
void WarningBox(const std::string& text) { ui::ShowMessage(text, "Warning", ui::Icon::Warning); }
void ConfirmBox(const std::string& text) { ui::ShowMessage(text, "Confirm", ui::Icon::Confirmation); }
void InfoBox(const std::string& text) { ui::ShowMessage(text, "Information", ui::Icon::Information); }
bool AskYesNo(const std::string& question) {
    return ui::ShowMessage(question, "Confirm", ui::Icon::Confirmation, ui::Buttons::YesNo) == ui::Result::Yes;
}

std::string WithName(std::string_view pattern, const std::string& value) { return Fill(pattern, "%s", value); }
std::string WithCount(std::string_view pattern, long long n) { return Fill(pattern, "%d", std::to_string(n)); }

bool MakeFolder(const std::string& path) { return files::DirectoryExists(path) || files::CreateDirectories(path); }

}  // namespace orvo::album
