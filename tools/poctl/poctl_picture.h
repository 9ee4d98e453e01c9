// poctl's picture items (poctl_picture.cpp): `send --attach-pcx FILE` and
// `--attach-fax FILE` store pictures as items of the message being sent;
// `picture` reads a picture item of a message back through the engine's
// PCX reader: its header, its lines, and the picture written to a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice {
class CObjectList;
class CItemList;
}  // namespace orvo::postoffice

namespace orvo::postoffice::poctl {

// Stores each file (option "--attach-pcx": a PCX file, checked; option
// "--attach-fax": a fax page, stored without the check) as a new item of
// the message, in the order given. False at the first refusal, with a line
// giving its status; the refused item is not kept.
bool AttachPictures(CObjectList& message, const std::vector<std::pair<std::string, std::string>>& pictures);

// The message and the item of COMMAND FOLDER NAME KIND CONTAINER N ITEM OUT
// (picture and item); throws cmdline::UsageError on a wrong command line.
struct ItemPlace {
    long long n = 0, item = 0;
};
ItemPlace ParseItemPlace(const std::vector<std::string>& words, const std::string& command);
// Logs in and runs `act` on the item list standing on that item ("COMMAND:
// no item I" when there is none): 0 when `act` answers true, 1 otherwise,
// -1 when the folder does not exist.
int WithItem(const std::vector<std::string>& words, const ItemPlace& place, const std::string& command,
             const Front& front, const std::function<bool(CItemList&)>& act);

bool IsPictureCommand(const std::string& command);
// poctl picture FOLDER NAME KIND CONTAINER N ITEM OUT [--raw]; throws
// cmdline::UsageError on a wrong command line. 0, or 1 when the message,
// the item or the picture was not there or the write failed.
int RunPictureCommand(const std::vector<std::string>& words, bool raw, const Front& front);

}  // namespace orvo::postoffice::poctl
