// The class library's message formatting: "%1" to "%9" in a text replaced
// by the arguments given (a number without an argument stays as it is,
// "%%" is not special). Texts are Windows-1252 bytes; no state.
#pragma once

#include <initializer_list>
#include <string>

namespace orvo::mfc {

std::string AfxFormatStrings(const std::string& format, std::initializer_list<std::string> args);

}  // namespace orvo::mfc
