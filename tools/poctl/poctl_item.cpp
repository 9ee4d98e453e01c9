// poctl send ... [--attach FILE [--format F]]
// poctl item FOLDER NAME folders|containers CONTAINER N ITEM OUT [--format F] [--seek OFFSET]
#include "tools/poctl/poctl_item.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/cmdline/cmdline.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_messages.h"
#include "tools/poctl/poctl_picture.h"

namespace orvo::postoffice::poctl {
namespace {

// The calls a host makes: 1,000 bytes each.
constexpr std::uint32_t kCallSize = 1000;

const char* CloseMeaning(std::int16_t status) { return status == 0 ? "success" : "the item could not be stored whole"; }

// The format an item's type reads by default.
std::uint32_t DefaultFormat(std::int16_t type) {
    switch (type) {
        case 1: return 2;
        case 2: return 4;
        case 4: return 16;
        default: return 8;
    }
}

}  // namespace

std::uint32_t ParseFormat(const std::string& text) {
    if (text == "-1") return 0xFFFFFFFFu;
    const auto n = cmdline::Integer(text, 0, 0xFFFFFFFF, 0);
    if (!n) throw cmdline::UsageError("a format is a number from 0 to 0xFFFFFFFF, or -1, not " + text);
    return static_cast<std::uint32_t>(*n);
}

bool AttachItems(CObjectList& message, const std::vector<Attachment>& attachments) {
    for (const Attachment& a : attachments) {
        const int format = static_cast<std::int32_t>(a.format);
        std::vector<std::uint8_t> content;
        if (!files::ReadWholeFile(a.file, &content)) {
            std::printf("attach %s: the file cannot be read\n", a.file.c_str());
            return false;
        }
        CItemList items(&message);
        CRefString name(AnsiText(text::FileNamePart(a.file)).c_str());
        const std::int16_t added = items.Add(nullptr, 0, &name);
        if (added != 0) {
            std::printf("attach %s: item not added, status %d\n", a.file.c_str(), added);
            return false;
        }
        CItemHandle* item = MeItemOpen(&items, a.format, kItemModeWrite);
        if (!item) {
            std::printf("attach %s: format %d: open refused\n", a.file.c_str(), format);
            (void)items.Destroy();
            return false;
        }
        bool whole = true;
        for (std::size_t at = 0; whole && at < content.size(); at += kCallSize) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kCallSize, content.size() - at));
            whole = MeItemWrite(item, content.data() + at, n) == n;
        }
        const std::int16_t closed = MeItemClose(item);
        const std::int16_t status = whole ? closed : -1;
        std::printf("attach %s: format %d, %zu bytes, status %d (%s)\n", a.file.c_str(), format, content.size(), status,
                    CloseMeaning(status));
        if (status != 0) {
            (void)items.Destroy();
            return false;
        }
    }
    return true;
}

bool IsItemCommand(const std::string& command) { return command == "item"; }

int RunItemCommand(const std::vector<std::string>& w, const std::optional<std::string>& formatText,
                   const std::optional<std::string>& seekText, const Front& front) {
    const ItemPlace place = ParseItemPlace(w, "item");
    const std::optional<std::uint32_t> format =
        formatText ? std::optional<std::uint32_t>(ParseFormat(*formatText)) : std::nullopt;
    std::optional<long long> seek;
    if (seekText) {
        seek = cmdline::Integer(*seekText, 0, 0x7FFFFFFF);
        if (!seek) throw cmdline::UsageError("--seek takes an offset from 0 to 2147483647, not " + *seekText);
    }
    const std::string out = w[7];
    return WithItem(w, place, "item", front, [&](CItemList& items) {
        std::uint16_t word = 0;
        const std::int16_t type =
            items.GetAttribute(kItemAttrType, &word) ? static_cast<std::int16_t>(word) : std::int16_t{-1};
        const std::uint32_t f = format ? *format : DefaultFormat(type);
        CItemHandle* h = MeItemOpen(&items, f, kItemModeRead);
        if (!h) {
            std::printf("open: refused\n");
            return false;
        }
        const std::uint32_t from = seek ? static_cast<std::uint32_t>(*seek) : 0;
        if (seek && MeItemSeek(h, static_cast<std::int32_t>(from), 0) != from) {
            std::printf("seek: refused\n");
            (void)MeItemClose(h);
            return false;
        }
        std::uint32_t size = 0;
        std::uint16_t value = 0;
        (void)MeItemGetAttribute(h, kItemStreamAttrSize, &size);
        (void)MeItemGetAttribute(h, kItemStreamAttrValue, &value);
        std::vector<std::uint8_t> content, piece(kCallSize);
        for (std::uint32_t got; (got = MeItemRead(h, piece.data(), kCallSize)) > 0;)
            content.insert(content.end(), piece.begin(), piece.begin() + got);
        const std::uint32_t tell = MeItemTell(h);
        (void)MeItemClose(h);
        std::printf("item %lld type %d format %d size %u value %u read %zu tell %u\n", place.item, type,
                    static_cast<std::int32_t>(f), size, value, content.size(), tell);
        if (!files::WriteWholeFile(out, content)) {
            std::printf("item: %s cannot be written: %s\n", out.c_str(),
                        files::ErrorText(files::GetLastError()).c_str());
            return false;
        }
        return content.size() == (size > from ? size - from : 0);
    });
}

}  // namespace orvo::postoffice::poctl
