// The select-special dialog, TFSelected ("Expand Selection"): asks for a
// file-name pattern ("*.*" at first, at most 32 characters) by which the
// detail list's rows are checked; and MatchWildcard, the match it uses.
// Texts are Windows-1252. Interface thread only (MatchWildcard is a pure
// function).
#pragma once

#include <optional>
#include <string>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

inline constexpr int kSelectPatternMaxLength = 32;

class TFSelected : public ui::Form {
public:
    TFSelected();

    ui::Label Label1{this, "Label1", "Specify file type :"};
    ui::Edit Edit1{this, "Edit1", "*.*"};
    ui::Button Button1{this, "Button1", "&OK", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "&Cancel", ui::Result::Cancel};
};

// Shows TFSelected; the typed pattern after OK, none after Cancel.
std::optional<std::string> AskSelectPattern();

// Whether `name` matches `pattern`, both compared in upper case, position by
// position: "?" takes any one character and a "*" matches everything from
// there on at once (so "*.gif" matches every name). Behind the shorter of
// the two, a longer name never matches and a longer pattern matches only
// when its remaining characters are all "*" or "?".
bool MatchWildcard(const std::string& name, const std::string& pattern);

}  // namespace orvo::album
