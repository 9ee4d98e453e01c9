// poctl send ... [--attach-pcx FILE] [--attach-fax FILE]
// poctl picture FOLDER NAME folders|containers CONTAINER N ITEM OUT [--raw]
#include "tools/poctl/poctl_picture.h"

#include <cstdio>
#include <span>

#include "platform/base/bytes/bytes.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/pcx_reader.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_item.h"
#include "tools/poctl/poctl_messages.h"

namespace orvo::postoffice::poctl {
namespace {

// The picture statuses with their meanings; true for 0.
bool PrintPicture(const std::string& what, std::int16_t status) {
    // The meaning starts from the common one for the status; two codes get meanings specific to
    // pictures. The answer is true only for status 0.
    const char* meaning = StatusMeaning(status);
    switch (status) {
        case kNoSpace: meaning = "not enough temporary space, or a write fell short"; break;
        case kWrongFormat: meaning = "not a one-bit run-length PCX picture"; break;
        default: break;
    }
    PrintStatusLine(what, status, meaning);
    return status == 0;
}

}  // namespace

bool AttachPictures(CObjectList& message, const std::vector<std::pair<std::string, std::string>>& pictures) {
    for (const auto& [option, path] : pictures) {
        // option.substr(2) drops the leading "--", so "--attach-pcx" becomes "attach-pcx". The
        // same text labels the status line, for example "attach-pcx PATH: status 0 (success)".
        if (!FitsAnItem(option.substr(2), path)) return false;
        CItemList items(&message);
        CRefString name(AnsiText(text::FileNamePart(path)).c_str());
        // The item, named after the file's name part, is added first, and the picture is stored
        // into it afterwards.
        const std::int16_t added = items.Add(nullptr, 0, &name);
        const std::string what = option.substr(2) + " " + path;
        if (added != 0) {
            std::printf("%s: item not added, status %d\n", what.c_str(), added);
            return false;
        }
        // The last argument is true only for --attach-pcx, which asks for the PCX check; a fax
        // page is stored without it.
        const std::int16_t stored = PcxStoreItem(&items, AnsiText(path).c_str(), option == "--attach-pcx");
        if (!PrintPicture(what, stored)) {
            (void)items.Destroy();
            return false;
        }
    }
    return true;
}

bool IsPictureCommand(const std::string& command) { return command == "picture"; }

ItemPlace ParseItemPlace(const std::vector<std::string>& w, const std::string& command) {
    if (w.size() != 8) throw cmdline::UsageError(command + " needs FOLDER, NAME, KIND, CONTAINER, N, ITEM and OUT");
    if (w[3] != "folders" && w[3] != "containers")
        throw cmdline::UsageError("KIND is folders or containers, not " + w[3]);
    const auto n = cmdline::Integer(w[5], 1, 32767);
    if (!n) throw cmdline::UsageError("N is a message's place from 1, not " + w[5]);
    const auto item = cmdline::Integer(w[6], 1, 20);
    if (!item) throw cmdline::UsageError("ITEM is an item's place from 1 to 20, not " + w[6]);
    return {*n, *item};
}

int WithItem(const std::vector<std::string>& w, const ItemPlace& place, const std::string& command, const Front& front,
             const std::function<bool(CItemList&)>& act) {
    return WithSession(w[1], w[2], front, [&](CSession& session) {
        const bool ok = WithMessage(session, w[3], w[4], place.n, [&](CMessageList& m) {
            CItemList items(&m);
            // Count is checked before SetPosition, and a SetPosition that answers 0 is refused in
            // the same way.
            if (place.item > items.Count() || items.SetPosition(static_cast<std::int32_t>(place.item)) == 0) {
                std::printf("%s: no item %lld\n", command.c_str(), place.item);
                return false;
            }
            return act(items);
        });
        return ExitStatus(ok);
    });
}

int RunPictureCommand(const std::vector<std::string>& w, bool raw, const Front& front) {
    // w[0] to w[7] are command, FOLDER, NAME, KIND, CONTAINER, N, ITEM and OUT; ParseItemPlace
    // checks the count and the ranges of N (1 to 32767) and ITEM (1 to 20).
    const ItemPlace place = ParseItemPlace(w, "picture");
    const std::string out = AnsiText(w[7]);
    return WithItem(w, place, "picture", front, [&](CItemList& items) {
        std::uint8_t header[kPcxHeaderSize] = {};
        {
            CPcxReader reader(&items);
            // Only a header read in full counts as a picture.
            if (reader.Get(kStreamHeader, kPcxHeaderSize, header) != kPcxHeaderSize) {
                std::printf("picture: the item holds no picture this engine reads\n");
                return false;
            }
            const std::span<const std::uint8_t> h(header);
            std::uint16_t doubled = 0;
            (void)reader.Get(kStreamDoubleFlag, sizeof doubled, &doubled);
            const std::uint16_t perLine = bytes::GetLE16(h, kPcxBytesPerLine);
            // Width and height are max minus min plus 1. For example, X from 0 to 1727 gives 1728,
            // which at one bit a pixel is 216 bytes per line.
            std::printf("width %d height %d bytes-per-line %u encoding %u double %u\n",
                        bytes::GetLE16(h, kPcxXMax) - bytes::GetLE16(h, kPcxXMin) + 1,
                        bytes::GetLE16(h, kPcxYMax) - bytes::GetLE16(h, kPcxYMin) + 1, perLine, header[kPcxEncoding],
                        doubled);
            std::vector<std::uint8_t> line(perLine);
            long lines = 0;
            while (reader.Get(kStreamLine, perLine, line.data()) > 0) ++lines;
            std::printf("lines %ld\n", lines);
        }
        CPcxReader writer(&items);
        // The output name goes as a NUL-terminated buffer, and its length with the terminator is
        // the count passed to Get.
        std::vector<char> name(out.begin(), out.end());
        name.push_back('\0');
        // --raw asks for the bytes as stored (for a fax item, the coded data without its header);
        // otherwise the reader writes a PCX file.
        return PrintPicture(
            raw ? "write raw" : "write",
            writer.Get(raw ? kStreamStored : kStreamWriteFile, static_cast<std::uint16_t>(name.size()), name.data()));
    });
}

}  // namespace orvo::postoffice::poctl
