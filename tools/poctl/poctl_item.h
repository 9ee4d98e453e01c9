// poctl's item handles (poctl_item.cpp): `send --attach FILE [--format F]`
// writes a file as a new item of the message being sent through an item
// handle; `item` reads one item of a message back through one, from an
// offset when asked, into a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice {
class CObjectList;
}

namespace orvo::postoffice::poctl {

struct Attachment {
    std::string file;
    std::uint32_t format = 8;
};

// A format as the command line gives it (decimal, "0x" hexadecimal, or
// -1); throws cmdline::UsageError for anything else.
std::uint32_t ParseFormat(const std::string& text);

// True when the file is no larger than an item holds; else a line names
// its size and the limit ("WHAT FILE: the file is N bytes; ...").
bool FitsAnItem(const std::string& what, const std::string& file);
// Why a file to read into an item cannot be read: a folder, a symbolic
// link that loops or leads nowhere, or the system's refusal; "" when it
// opens for reading.
std::string WhyNotReadable(const std::string& file);

// Writes each file as a new item named after it, through an item handle of
// its format in 1,000-byte writes, in the order given, printing
// "attach FILE: format F, N bytes, status S (MEANING)", reading the file a
// piece at a time. False at the first refusal (the item is not kept); a
// file larger than an item holds is refused before anything is written.
bool AttachItems(CObjectList& message, const std::vector<Attachment>& attachments);

bool IsItemCommand(const std::string& command);
// poctl item FOLDER NAME KIND CONTAINER N ITEM OUT [--format F] [--seek OFFSET];
// throws cmdline::UsageError on a wrong command line. 0 when the part was
// read whole from the offset, else 1.
int RunItemCommand(const std::vector<std::string>& words, const std::optional<std::string>& format,
                   const std::optional<std::string>& seek, const Front& front);

}  // namespace orvo::postoffice::poctl
