// poctl send ... [--import FILE [--kind 2|8]] [--three-part FILE0 FILE1 FILEM1 VALUE0 VALUE1]
// poctl export FOLDER NAME folders|containers CONTAINER N ITEM OUT [--request 3|8|9|10]
#include "tools/poctl/poctl_export.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_files.h"
#include "tools/poctl/poctl_item.h"
#include "tools/poctl/poctl_messages.h"
#include "tools/poctl/poctl_picture.h"

namespace orvo::postoffice::poctl {
namespace {

// The "-" word that stands for no file in a three-part list; it is skipped in the size checks, the
// label, the record slots and the search for an unreadable source.
constexpr const char* kNoFile = "-";
// Index i of kPartNames, kSuffixes and kSizeRequests names the same part that Slot(r, i) points
// at: 0 is part0, 1 is part1 and 2 is partMinus1.
const char* const kPartNames[3] = {"0", "1", "-1"};
const char* const kSuffixes[3] = {".0", ".1", ".m1"};
constexpr std::uint32_t kSizeRequests[3] = {kRequestSize0, kRequestSize1, kRequestSizeMinus1};

// Parses a decimal word in 0..most and throws a UsageError naming `what`; for example "256" for
// VALUE1 with most 0xFF is refused, so the cast below never drops bits for the callers here.
std::uint16_t Value(const std::string& text, long long most, const char* what) {
    const auto n = cmdline::Integer(text, 0, most);
    if (!n)
        throw cmdline::UsageError(std::string(what) + " is a number from 0 to " + std::to_string(most) + ", not " +
                                  text);
    return static_cast<std::uint16_t>(*n);
}

// Any index other than 0 or 1 gives partMinus1.
void** Slot(ThreePartRecord& r, int i) { return i == 0 ? &r.part0 : i == 1 ? &r.part1 : &r.partMinus1; }

// Requests 3, 9 and 10 of a three-part item: OUT.0, OUT.1 and OUT.m1.
std::int16_t ExportThreePart(CItemList& items, std::uint32_t request, const std::string& out, bool* written) {
    // Zeroed so that a size request the item refuses, whose status is ignored, reports 0 bytes.
    std::uint32_t sizes[3] = {};
    for (int i = 0; i < 3; ++i) (void)MeGetAttribute(&items, kSizeRequests[i], &sizes[i]);
    std::string names[3];
    // Each memory buffer is the part's size (one byte for an empty part,
    // so that its pointer is not null).
    std::vector<std::uint8_t> buffers[3];
    ThreePartRecord r{};
    for (int i = 0; i < 3; ++i) {
        // Request 3 hands the engine the three names OUT.0, OUT.1 and OUT.m1 to write itself;
        // names[i] must outlive the MeGetAttribute call because the slot points into its storage.
        // Requests 9 and 10 get memory buffers that are written out below.
        if (request == kRequestThreePart) {
            names[i] = AnsiText(out + kSuffixes[i]);
            *Slot(r, i) = names[i].data();
        } else {
            buffers[i].resize(std::max<std::uint32_t>(sizes[i], 1));
            *Slot(r, i) = buffers[i].data();
        }
    }
    // Nothing is printed or written when the request fails.
    const std::int16_t status = MeGetAttribute(&items, request, &r);
    if (status != 0) return status;
    for (int i = 0; i < 3; ++i) {
        // A slot the engine leaves null is reported as "none" and gets no file.
        if (!*Slot(r, i)) {
            std::printf("part %s: none\n", kPartNames[i]);
            continue;
        }
        // The size shown is the one asked for before the request, not a count the request returns.
        std::printf("part %s: %u bytes\n", kPartNames[i], sizes[i]);
        if (request != kRequestThreePart) {
            // Trims the one-byte placeholder back to the real size, so an empty part gives an
            // empty file (three.1 in the tests).
            buffers[i].resize(sizes[i]);
            // A failed write clears *written but the other parts are still written; the engine's
            // status is returned either way.
            if (!files::WriteWholeFile(out + kSuffixes[i], buffers[i])) {
                std::printf("export: %s%s cannot be written: %s\n", out.c_str(), kSuffixes[i],
                            files::ErrorText(files::GetLastError()).c_str());
                *written = false;
            }
        }
    }
    std::printf("values %u %u\n", r.value0, r.value1);
    return status;
}

// For a copy that failed: ": FILE: why" for the first file given that
// cannot be read (the engine's status names no reason); "" otherwise.
std::string UnreadableSource(std::int16_t status, const std::vector<std::string>& sources) {
    // Only kGeneral, the failed-copy status, gets a reason; any other status adds nothing.
    if (status != kGeneral) return {};
    for (const std::string& f : sources) {
        if (f == kNoFile) continue;
        // Files are checked in the order given, so with "missing - - 1 2" the result is ":
        // missing: " followed by the system's text.
        if (const std::string why = WhyNotReadable(f); !why.empty()) return ": " + f + ": " + why;
    }
    return {};
}

}  // namespace

// Statuses other than these five fall through to StatusMeaning.
const char* ItemFileMeaning(std::int16_t status) {
    switch (status) {
        case 0: return "success";
        case kGeneral: return "the copy failed or fell short";
        case kNoSpace: return "not enough free disk space";
        case kNoSuchPart: return "the item has no such part";
        case kUnknownPart: return "unknown content part";
        case kNotAnswered: return "the item's type has no such request";
        default: return StatusMeaning(status);
    }
}

ItemImport ParseThreePart(const std::vector<std::string>& words) {
    // Exactly five words; four words such as "a b c 1" are a usage error.
    if (words.size() != 5) throw cmdline::UsageError("--three-part takes FILE0, FILE1, FILEM1, VALUE0 and VALUE1");
    ItemImport i;
    i.request = kRequestThreePart;
    i.files.assign(words.begin(), words.begin() + 3);
    i.value0 = Value(words[3], 0xFFFF, "VALUE0");
    // VALUE1 is limited to 0..255 because it is stored as an 8-bit value in the record; VALUE0
    // takes the full 16 bits.
    i.value1 = Value(words[4], 0xFF, "VALUE1");
    return i;
}

bool ImportItems(CObjectList& message, const std::vector<ItemImport>& imports) {
    for (const ItemImport& imp : imports) {
        // Every named file is size-checked before its item is added, so a file too big for an item
        // stops this and every later import with nothing added.
        for (const std::string& f : imp.files)
            if (f != kNoFile && !FitsAnItem(imp.request == kRequestThreePart ? "three-part" : "import", f))
                return false;
        // The item's name is the file-name part of the first file given, or "three-part" when all
        // three are "-"; "p0 - pm" is named "p0".
        std::string label = "three-part";
        for (const std::string& f : imp.files)
            if (f != kNoFile) {
                label = text::FileNamePart(f);
                break;
            }
        CItemList items(&message);
        CRefString name(AnsiText(label).c_str());
        // A refused Add returns at once; there is no item yet to destroy.
        if (const std::int16_t added = items.Add(nullptr, 0, &name); added != 0) {
            std::printf("import %s: item not added, status %d\n", label.c_str(), added);
            return false;
        }
        std::int16_t status = 0;
        if (imp.request == kRequestThreePart) {
            std::string names[3];
            ThreePartRecord r{};
            for (int i = 0; i < 3; ++i) {
                // A "-" leaves its slot null, which is how a part is left out.
                if (imp.files[i] == kNoFile) continue;
                names[i] = AnsiText(imp.files[i]);
                *Slot(r, i) = names[i].data();
            }
            r.value0 = imp.value0;
            r.value1 = static_cast<std::uint8_t>(imp.value1);
            status = MeSetAttribute(&items, kRequestThreePart, &r);
            PrintStatusLine("three-part", status,
                            std::string(ItemFileMeaning(status)) + UnreadableSource(status, imp.files));
        } else {
            // Requests 2 and 8 take one file, files[0], passed as its ANSI name.
            const std::string file = AnsiText(imp.files[0]);
            status = MeSetAttribute(&items, imp.request, file.c_str());
            PrintResultLine(status, "import " + imp.files[0] + ": request " + std::to_string(imp.request) +
                                        ", status " + std::to_string(status) + " (" + ItemFileMeaning(status) +
                                        UnreadableSource(status, {imp.files[0]}) + ")");
        }
        // A failed request destroys only this new item; items added by earlier imports stay in the
        // message, and later imports are not run.
        if (status != 0) {
            (void)items.Destroy();
            return false;
        }
    }
    return true;
}

bool IsExportCommand(const std::string& command) { return command == "export"; }

int RunExportCommand(const std::vector<std::string>& w, const std::optional<std::string>& requestText,
                     const Front& front) {
    const ItemPlace place = ParseItemPlace(w, "export");
    // Without --request the plain file request is used; Integer limits the word to 3..10 and the
    // check below rejects 4 to 7, so "--request 4" is a usage error.
    std::uint32_t request = kRequestFile;
    if (requestText) {
        const auto n = cmdline::Integer(*requestText, 3, 10);
        if (!n || (*n != 3 && *n != 8 && *n != 9 && *n != 10))
            throw cmdline::UsageError("--request is 3, 8, 9 or 10, not " + *requestText);
        request = static_cast<std::uint32_t>(*n);
    }
    const std::string out = w[7];
    const std::string name = AnsiText(out);
    return WithItem(w, place, "export", front, [&](CItemList& items) {
        std::uint16_t type = 0;
        (void)items.GetAttribute(kItemAttrType, &type);
        bool written = true;
        std::int16_t status = 0;
        // Only a three-part item with a request other than the plain file request goes part by
        // part; request 8 on a three-part item takes the plain path, which the tests show gives
        // part 0.
        const bool threePart = type == kItemTypeThreePart && request != kRequestFile;
        // The engine leaves why a file it writes failed as the last error.
        files::SetLastError(files::kErrorSuccess);
        if (threePart) {
            status = ExportThreePart(items, request, out, &written);
        } else {
            std::string target = name;
            // A writable copy, because the call takes a non-const buffer.
            status = MeGetAttribute(&items, request, target.data());
        }
        // True when the engine wrote the files itself: the plain path and request 3. For 9 and 10
        // this tool wrote them and has already reported any failure.
        const bool engineWrote = !threePart || request == kRequestThreePart;
        if (engineWrote && status == kGeneral && files::GetLastError() != files::kErrorSuccess) {
            // For request 3 the engine does not say which of the three files failed, so all three
            // are named.
            const std::string shown = threePart ? out + ".0, .1 or .m1" : out;
            std::printf("export: %s cannot be written: %s\n", shown.c_str(),
                        files::ErrorText(files::GetLastError()).c_str());
        }
        PrintResultLine(status, "status " + std::to_string(status) + " (" + ItemFileMeaning(status) + ")");
        // The command succeeds only when the status is 0 and every part file was written.
        return status == 0 && written;
    });
}

}  // namespace orvo::postoffice::poctl
