// The engine's small in-place text helpers on zero-terminated texts:
// trimming and squeezing runs of a character, case-insensitive search (A to Z
// only) and upper-casing. Pure functions on caller-owned buffers.
#pragma once

#include <string_view>

namespace orvo::postoffice {

char* StripLeading(char* text, char c);
char* StripTrailing(char* text, char c);
char* StripBoth(char* text, char c);
// Every run of c reduced to one.
char* SqueezeRuns(char* text, char c);
// First place where pattern matches with A to Z compared without case, or null.
const char* FindNoCase(const char* text, const char* pattern);
// True when both texts have the same bytes with A to Z compared without case.
bool EqualNoCase(std::string_view a, std::string_view b);
// Upper-cases a to z in place; gives the address of the terminator.
char* UpperCaseText(char* text);

}  // namespace orvo::postoffice
