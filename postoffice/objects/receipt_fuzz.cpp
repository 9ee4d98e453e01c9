// Message records through the receipt. The first six bytes are the
// answered message's date and time words (day, month, year byte; second,
// minute, hour); the rest are its fields as a record holds them (code
// byte, length byte, data), appended while they fit. A receipt is made on
// it in a user's session of a post office made once: its subject is string 8 with the date
// and time, or none when that grew past 60 characters; its one item's part
// 0 holds "Re:", the answered subject as the message answers it, and
// "\r\n", byte for byte; the answered receipt request comes over as the
// receipt's mark (same data) right behind the subject, and only then.
// Nothing is sent; the spool files go with the receipt.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/receipt_message.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/restamp_test_support.h"
#include "postoffice/testing/users_post_office_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 8 * 1024;
constexpr std::size_t kHead = 6;

void Check(bool ok) {
    if (!ok) std::abort();
}

// The answered message: the head words and the input's fields.
void Fill(CMessageList& m, const std::uint8_t* data, std::size_t size) {
    CMessageRecordParser& r = *m.HeldRecord();
    r.SetDate(data[0] | data[1] << 8 | data[2] << 16);
    r.SetTime(data[3] | data[4] << 8 | data[5] << 16);
    for (std::size_t at = kHead; at + 2 <= size;) {
        const std::uint8_t code = data[at], length = static_cast<std::uint8_t>(data[at + 1] & 0x7F);
        at += 2;
        if (code == 0 || code == kFieldPart || at + length > size) break;
        const std::uint16_t end = r.Length();
        if (!r.InsertField(end, SelectorOfCode(code), length)) break;
        std::memcpy(r.WritableField(end) + 2, data + at, length);
        at += length;
    }
}

std::string ItemText(CMessageList& receipt) {
    CItemList items(&receipt);
    if (items.First() == 0) return "(none)";
    CAttrValueStream stream(&items);
    if (stream.Open(0, 2) != 0) return "(no part 0)";
    char buffer[512];
    const std::int16_t n = stream.Get(2, sizeof buffer, buffer);
    (void)stream.Close(2);
    return n < 0 ? "(unread)" : std::string(buffer, static_cast<std::size_t>(n));
}

// The field after the one at `at`, 0 at the end.
std::uint16_t NextField(CMessageRecordParser& r, std::uint16_t at) {
    const std::uint8_t* f = r.WritableField(at);
    return f ? static_cast<std::uint16_t>(at + 2 + f[1]) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHead || size > kMaxInput) return 0;
    testsupport::PrepareEngineForFuzzing();
    static const orvo::testing::ScratchDir dir("po-receipt", orvo::testing::ShortTempBase());
    static CSession* session = benchsupport::UsersPostOffice(dir.str(), 2, 1).release();
    if (!session) std::abort();
    CMessageList answered(session);
    Fill(answered, data, size);
    char subject[kAttributeBufferSize] = {};
    std::uint16_t at = 0;
    if (answered.HeldRecord()->ReadField(kFieldIdSubject, &at) == 0 || !answered.GetAttribute(kFieldIdSubject, subject))
        subject[0] = '\0';
    at = 0;
    const std::uint16_t request = answered.HeldRecord()->ReadField(kFieldIdReceipt, &at);
    const std::uint8_t* requestField = request ? answered.HeldRecord()->WritableField(request) : nullptr;
    const std::string requestData =
        requestField ? std::string(reinterpret_cast<const char*>(requestField + 2), requestField[1]) : std::string();

    CReceiptMessage receipt(answered);
    CMessageRecordParser& r = *receipt.HeldRecord();
    Check(receipt.Kind() == kKindReceipt);
    char made[kAttributeBufferSize] = {};
    at = 0;
    const std::uint16_t subjectAt = r.ReadField(kFieldIdSubject, &at);
    if (subjectAt != 0) {
        Check(receipt.GetAttribute(kFieldIdSubject, made) != nullptr);
        Check(std::strlen(made) <= kSubjectLimit);
        Check(std::string(made) == ReceiptSubject(EngineString(kReceiptSubjectString), answered.HeldRecord()->Date(),
                                                  answered.HeldRecord()->Time()));
    }
    Check(ItemText(receipt) == ReceiptText(subject, "Re", ":"));
    at = 0;
    const std::uint16_t mark = r.ReadField(kFieldIdReceiptMark, &at);
    Check((mark != 0) == (requestField != nullptr));
    if (mark != 0) {
        const std::uint8_t* f = r.WritableField(mark);
        Check(f && std::string(reinterpret_cast<const char*>(f + 2), f[1]) == requestData);
        if (subjectAt != 0) Check(NextField(r, subjectAt) == mark);
    }
    return 0;
}
