// poctl send ... [--attach FILE [--format F]]
// poctl item FOLDER NAME folders|containers CONTAINER N ITEM OUT [--format F] [--seek OFFSET]
#include "tools/poctl/poctl_item.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/host_file.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/pcx_reader.h"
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

// The size attribute of a stream whose format's part is missing: the read
// leaves it untouched.
constexpr std::uint32_t kNoPart = 0xFFFFFFFFu;

// The bytes a whole read of format `f` hands out. Mostly the stored part's
// size (`storedSize`, kNoPart when the part is missing); a picture goes out
// as the PCX file the reader writes of it, whose length a reader of its own
// counts (none when the item holds no picture it reads); a bitmap without
// its header part gives the default header.
std::optional<std::uint32_t> WholeLength(CItemList& items, std::uint32_t f, std::uint32_t storedSize) {
    const std::uint16_t kind = ItemStreamKind(static_cast<std::int32_t>(f));
    if (kind == kItemKindBitmap && storedSize == kNoPart) return kDefaultPictureHeaderSize;
    if (kind != kItemKindPcx) return storedSize == kNoPart ? 0 : storedSize;
    CPcxReader data(&items);
    std::vector<std::uint8_t> piece(kPcxPiece);
    std::uint32_t total = 0;
    for (std::int16_t got; (got = data.Get(kStreamRaw, kPcxPiece, piece.data())) > 0;)
        total += static_cast<std::uint32_t>(got);
    if (total == 0) return std::nullopt;
    return total;
}

// The height a PCX header gives.
std::uint32_t HeaderHeight(const std::uint8_t* header) {
    const std::span<const std::uint8_t> h(header, kPcxHeaderSize);
    return bytes::GetLE16(h, kPcxYMax) - bytes::GetLE16(h, kPcxYMin) + 1u;
}

// A page whose lines end before the height its stored header gives is
// written as high as its lines, as picture writes it: said when so.
void NotePictureHeight(CItemList& items, const std::vector<std::uint8_t>& written) {
    if (written.size() < kPcxHeaderSize) return;
    std::uint8_t stored[kPcxHeaderSize] = {};
    CPcxReader reader(&items);
    if (reader.Get(kStreamHeader, kPcxHeaderSize, stored) != kPcxHeaderSize) return;
    const std::uint32_t lines = HeaderHeight(written.data()), height = HeaderHeight(stored);
    if (lines != height)
        std::printf("item: the page ends after %u of the %u lines its header gives; the picture written holds %u\n",
                    lines, height, lines);
}

// The bytes a read through `h` hands out, into OUT a piece at a time (the
// file is put in place by the caller's commit); the first `keep` bytes are
// kept in `head` too. The bytes read.
std::uint64_t ReadInto(CItemHandle* h, CHostOutFile& out, std::size_t keep, std::vector<std::uint8_t>* head) {
    std::uint64_t total = 0;
    std::vector<std::uint8_t> piece(kCallSize);
    for (std::uint32_t got; (got = MeItemRead(h, piece.data(), kCallSize)) > 0; total += got) {
        (void)out.Write(piece.data(), got);
        if (head->size() < keep)
            head->insert(head->end(), piece.begin(), piece.begin() + std::min<std::size_t>(got, keep - head->size()));
    }
    return total;
}

}  // namespace

std::uint32_t ParseFormat(const std::string& text) {
    if (text == "-1") return 0xFFFFFFFFu;
    std::optional<std::uint64_t> n;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        n = text::ParseHexNumber(std::string_view(text).substr(2));
    else if (const auto decimal = cmdline::Integer(text, 0, 0xFFFFFFFF))
        n = static_cast<std::uint64_t>(*decimal);
    if (!n || *n > 0xFFFFFFFFu)
        throw cmdline::UsageError("a format is a number from 0 to 0xFFFFFFFF, or -1, not " + text);
    return static_cast<std::uint32_t>(*n);
}

bool FitsAnItem(const std::string& what, const std::string& file) {
    const std::int64_t size = files::GetFileSize(file);
    if (size <= static_cast<std::int64_t>(kMaxPartSize)) return true;
    std::printf("%s %s: the file is %lld bytes; an item holds at most %u\n", what.c_str(), file.c_str(),
                static_cast<long long>(size), kMaxPartSize);
    return false;
}

std::string WhyNotReadable(const std::string& file) {
    std::string end;
    if (!files::FollowLinks(file, &end)) return "a symbolic link that loops";
    if (files::DirectoryExists(file)) return "it is a folder";
    files::File in = files::File::Open(file, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (in.valid()) {
        (void)in.Close();  // only read
        return {};
    }
    const std::uint32_t code = files::GetLastError();
    if (end != file && files::IsNotFound(code)) return "a symbolic link to " + end + ", which does not exist";
    return files::ErrorText(code);
}

bool AttachItems(CObjectList& message, const std::vector<Attachment>& attachments) {
    for (const Attachment& a : attachments) {
        const int format = static_cast<std::int32_t>(a.format);
        if (!FitsAnItem("attach", a.file)) return false;
        // Read a piece at a time: memory stays the same whatever the size.
        files::File in = files::File::Open(a.file, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
        if (!in.valid()) {
            std::printf("attach %s: the file cannot be read: %s\n", a.file.c_str(), WhyNotReadable(a.file).c_str());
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
        std::uint64_t total = 0;
        std::vector<std::uint8_t> piece(kCallSize);
        for (std::size_t got = 0; whole;) {
            if (!in.Read(piece.data(), piece.size(), &got)) {
                std::printf("attach %s: the file cannot be read: %s\n", a.file.c_str(), WhyNotReadable(a.file).c_str());
                whole = false;
            } else if (got == 0) {
                break;
            } else {
                whole = MeItemWrite(item, piece.data(), static_cast<std::uint32_t>(got)) == got;
                total += got;
            }
        }
        const std::int16_t closed = MeItemClose(item);
        const std::int16_t status = whole ? closed : -1;
        std::printf("attach %s: format %d, %llu bytes, status %d (%s)\n", a.file.c_str(), format,
                    static_cast<unsigned long long>(total), status, CloseMeaning(status));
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
    const std::string out = w[7], outName = AnsiText(out);
    return WithItem(w, place, "item", front, [&](CItemList& items) {
        std::uint16_t word = 0;
        const std::int16_t type =
            items.GetAttribute(kItemAttrType, &word) ? static_cast<std::int16_t>(word) : std::int16_t{-1};
        const std::uint32_t f = format ? *format : DefaultFormat(type);
        const bool picture = ItemStreamKind(static_cast<std::int32_t>(f)) == kItemKindPcx;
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
        std::uint32_t storedSize = kNoPart;
        std::uint16_t value = 0;
        (void)MeItemGetAttribute(h, kItemStreamAttrSize, &storedSize);
        (void)MeItemGetAttribute(h, kItemStreamAttrValue, &value);
        const std::uint32_t size = storedSize == kNoPart ? 0 : storedSize;
        // Read a piece at a time into the file: memory stays the same
        // whatever the item's size. A picture's header is kept to tell its
        // height by.
        std::vector<std::uint8_t> head;
        std::uint64_t read = 0;
        bool written = false;
        std::optional<std::uint32_t> whole;
        {
            CHostOutFile file(outName.c_str());
            read = ReadInto(h, file, picture ? kPcxHeaderSize : 0, &head);
            const std::uint32_t tell = MeItemTell(h);
            (void)MeItemClose(h);
            std::printf("item %lld type %d format %d size %u value %u read %llu tell %u\n", place.item, type,
                        static_cast<std::int32_t>(f), size, value, static_cast<unsigned long long>(read), tell);
            whole = WholeLength(items, f, storedSize);
            // An item that holds no picture to read is no file to write.
            if (!whole) {
                std::printf("item: the item holds no picture this engine reads\n");
                return false;
            }
            written = file.Commit();
        }
        if (!written) {
            std::printf("item: %s cannot be written: %s\n", out.c_str(),
                        files::ErrorText(files::GetLastError()).c_str());
            return false;
        }
        if (picture && from == 0) NotePictureHeight(items, head);
        return read == (*whole > from ? *whole - from : 0);
    });
}

}  // namespace orvo::postoffice::poctl
