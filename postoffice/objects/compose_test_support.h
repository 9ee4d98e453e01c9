// Tests only: composing a message through the message object as a client
// does, with a subject and a file item.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/base/bytes/bytes.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice::testsupport {

// One file item ("body.txt", a text item) holding `body`.
inline void AddFileItem(CMessageList& m, const std::string& body) {
    CItemList items(&m);
    CRefString name("body.txt");
    ASSERT_EQ(items.Add(nullptr, 0, &name), 0);
    CItemStore store(&items);
    ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
    std::uint8_t* e = store.CurrentEntry();
    ASSERT_NE(e, nullptr);
    bytes::PutLE16(std::span<std::uint8_t>(e, kPartEntryDataSize), kPartItemType, 3);
    ASSERT_EQ(store.WriteScrambled(static_cast<std::uint16_t>(body.size()), body.data()), body.size());
}

// Its subject and, unless `body` is empty, that file item.
inline void ComposeMessage(CMessageList& m, const char* subject, const std::string& body = "") {
    ASSERT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
    if (!body.empty()) AddFileItem(m, body);
}

}  // namespace orvo::postoffice::testsupport
