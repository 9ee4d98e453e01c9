// The album program's message boxes and message texts: the class library's
// message dialog with an error, warning, confirmation or information icon
// and one OK button, texts with their one "%s" or "%d" filled in, and the
// folder helpers its handlers share. Interface thread only.
#pragma once

#include <string>
#include <string_view>

namespace orvo::album {

void ErrorBox(const std::string& text);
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
