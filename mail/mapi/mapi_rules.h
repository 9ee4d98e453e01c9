// The rules Mapihand's driver applies to what it reads from and writes to
// the messaging library, kept apart from the calls so they can be tested and
// fuzzed alone: how a sender or a recipient row becomes a recipient text,
// how those texts join into a list, the relation of the logged-on user to a
// message, importance and priority both ways, message times, the
// installation test's value and the body's stream limit.
//
// Texts are Windows-1252 bytes. All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::mail::mapirules {

// The address type the driver treats as plain Internet mail, and the one
// given to unresolved entries.
inline constexpr std::string_view kSmtp = "smtp";

// A sender or recipient as a recipient text. The address gets its type as
// a prefix ("X400:addr") when both are set and the type is not "smtp"
// (any case); an "EX" type (any case) with a name gives the name alone;
// otherwise an address and a different name give "addr (name)", else the
// name, else the address. A text holding "," is wrapped in braces.
std::string RecipientText(std::string_view type, std::string_view address, std::string_view name);

// Appends a recipient text to a list, "," between entries; an empty text
// is skipped.
void AppendRecipient(std::string& list, const std::string& text);

// Appends an attachment name to the list of names: "\t" + name, a line
// feed between entries.
void AppendAttachment(std::string& list, std::string_view name);

// The relation of the user to a message (0 addressed to, 1 copied to, 2
// neither) from PR_MESSAGE_TO_ME and PR_MESSAGE_CC_ME; nothing when the
// flags say nothing (the message keeps its default).
std::optional<int> Relation(std::optional<bool> toMe, std::optional<bool> ccMe);

// PR_IMPORTANCE (0 low, 1 normal, 2 high) to a priority (0 high, 1 normal,
// 2 low) and back; any other value counts as normal.
int PriorityOfImportance(std::int32_t importance);
std::int32_t ImportanceOfPriority(int priority);

// A time as the messaging library gives it (100 ns units since 1601, UTC)
// as a message keeps it: seconds since 1970 made from the local date and
// time. 0 for a time a 32-bit count cannot hold.
std::int32_t MessageTimeOfFileTime(std::uint64_t fileTime);

// The installation test's value: it must be a text that fits the 10-byte
// buffer it is read into (its length plus the NUL), and read as a C text
// equal "1".
inline constexpr std::size_t kInstalledValueBuffer = 10;
bool InstalledValueSaysYes(const std::optional<std::string>& text);

// The most a body read as a stream keeps.
inline constexpr std::size_t kStreamBodyLimit = 65535;

}  // namespace orvo::mail::mapirules
