/*
 * Tests the process-wide clipboard through its public calls: block allocation, locking and
 * freeing, then opening, emptying, setting and reading with two owners. It also covers registered
 * private formats and a module loaded with dlopen that writes text the host then reads. The
 * fixture resets the shared state before and after each test, because every test sees the same
 * clipboard, blocks and fault switches.
 */
#include "platform/desktop/clipboard/clipboard.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvo::clipboard {
namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }

    // Makes a block holding exactly these bytes. An empty string gives a zero-size block that is
    // never locked, and a failed allocation gives null without locking it.
    static HGLOBAL Block(const std::string& bytes) {
        HGLOBAL h = GlobalAlloc(GHND, bytes.size());
        if (h && !bytes.empty()) {
            std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
            GlobalUnlock(h);
        }
        return h;
    }
    // Reads the whole block, including any trailing zero, which is why text is compared as the
    // 6-byte "hello\0".
    static std::string Read(HGLOBAL h) {
        auto* p = static_cast<const char*>(GlobalLock(h));
        std::string s(p, GlobalSize(h));
        GlobalUnlock(h);
        return s;
    }
    static std::vector<unsigned> Formats() {
        std::vector<unsigned> out;
        // Walks the chain from 0, each format naming the next, until 0 ends it.
        for (unsigned f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) out.push_back(f);
        return out;
    }
    // Only their addresses are used, as two distinct Owner identities.
    int a_ = 0, b_ = 0;  // two owner windows
};

TEST_F(Clipboard, BlocksAreZeroedLockCountedAndChecked) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(16u, GlobalSize(h));
    auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
    // A fresh block reads as 16 zeros even though GMEM_MOVEABLE alone asks for no zero-filling.
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), std::vector<std::uint8_t>(p, p + 16));
    EXPECT_NE(nullptr, GlobalLock(h));
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(h));  // not locked at all
    EXPECT_EQ(nullptr, GlobalFree(h));
    // A freed or made-up handle is refused, never followed.
    EXPECT_EQ(nullptr, GlobalLock(h));
    EXPECT_EQ(0u, GlobalSize(h));
    // A refused free hands back the same handle.
    EXPECT_EQ(h, GlobalFree(h));
    // The one freed block was the only one, so none remain.
    EXPECT_EQ(0u, LiveBlocksForTesting());

    HGLOBAL empty = GlobalAlloc(GHND, 0);
    // A zero-size block still locks to a non-null address.
    EXPECT_NE(nullptr, GlobalLock(empty));
    GlobalUnlock(empty);
    GlobalFree(empty);

    FailNextAllocForTesting();
    // The fault is one-shot, so the very next allocation succeeds.
    EXPECT_EQ(nullptr, GlobalAlloc(GHND, 4));
    EXPECT_NE(nullptr, h = GlobalAlloc(GHND, 4));
    GlobalFree(h);
}

TEST_F(Clipboard, OpenEmptySetGetCloseWithOwnership) {
    // Nothing works before the clipboard is opened.
    HGLOBAL text = Block(std::string("hello\0", 6));
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, text));
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(&a_));
    EXPECT_FALSE(OpenClipboard(&b_));  // another owner waits
    EXPECT_TRUE(OpenClipboard(&a_));   // the same owner may open again
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(&a_, GetClipboardOwner());
    EXPECT_EQ(text, SetClipboardData(CF_TEXT, text));
    EXPECT_EQ(text, GlobalFree(text));  // the clipboard owns it now
    HGLOBAL dib = Block("bits");
    EXPECT_EQ(dib, SetClipboardData(CF_DIB, dib));
    // Format 0 is refused without taking the block, and the test never frees that block.
    EXPECT_EQ(nullptr, SetClipboardData(0, Block("x")));
    // Formats are listed in the order they were set.
    EXPECT_EQ((std::vector<unsigned>{CF_TEXT, CF_DIB}), Formats());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(nullptr, GetClipboardData(CF_TEXT));  // reading needs it open too

    ASSERT_TRUE(OpenClipboard(&b_));
    // A different owner reads what a put there, because held data outlives the close.
    EXPECT_EQ(std::string("hello\0", 6), Read(GetClipboardData(CF_TEXT)));
    EXPECT_EQ("bits", Read(GetClipboardData(CF_DIB)));
    EXPECT_EQ(nullptr, GetClipboardData(2));
    // Setting a format again frees what it held.
    const std::size_t live = LiveBlocksForTesting();
    EXPECT_NE(nullptr, SetClipboardData(CF_TEXT, Block("again")));
    // The count is unchanged because the old text block was freed as the new one was added.
    EXPECT_EQ(live, LiveBlocksForTesting());
    EXPECT_TRUE(EmptyClipboard());
    // Emptying moves ownership to b, the current opener.
    EXPECT_EQ(&b_, GetClipboardOwner());
    EXPECT_TRUE(Formats().empty());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(1u, LiveBlocksForTesting());  // only the block format 0 refused

    FailNextOpenForTesting();
    // The open fault is one-shot: it refuses this open and the next one succeeds.
    EXPECT_FALSE(OpenClipboard(&a_));
    EXPECT_TRUE(OpenClipboard(&a_));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, RegisteredFormatsAreNumberedFromC000OncePerNameInAnyCase) {
    unsigned a = RegisterClipboardFormatA("Format A of the clipboard test");
    unsigned b = RegisterClipboardFormatA("Format B of the clipboard test");
    // Only a lower bound is checked, because registrations survive ResetForTesting, so the numbers
    // depend on what ran earlier in the process.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(b, a + 1);
    // A different letter case gives the same number.
    EXPECT_EQ(RegisterClipboardFormatA("FORMAT a OF THE CLIPBOARD TEST"), a);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
    // A registered format carries blocks like a standard one.
    ASSERT_TRUE(OpenClipboard(&a_));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GHND, 4);
    ASSERT_EQ(SetClipboardData(a, block), block);
    EXPECT_EQ(GetClipboardData(a), block);
    EXPECT_EQ(EnumClipboardFormats(0), a);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(a));
    EXPECT_FALSE(IsClipboardFormatAvailable(b));
    // Names come back as first spelt, cut to the room given.
    char name[64] = "x";
    // The old "x" in the buffer is overwritten, and 30 is the name's full length.
    EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), 30);
    EXPECT_STREQ(name, "Format A of the clipboard test");
    EXPECT_EQ(GetClipboardFormatNameA(a, name, 7), 6);
    EXPECT_STREQ(name, "Format");
    // CF_TEXT lies below 0xC000, b + 1000 lies past the registered range, and 0 is below both;
    // each case must also leave the buffer empty.
    for (unsigned unknown : {CF_TEXT, b + 1000, 0u}) {
        EXPECT_EQ(GetClipboardFormatNameA(unknown, name, sizeof name), 0) << unknown;
        EXPECT_STREQ(name, "");
    }
    // A null buffer gives 0 before anything is looked up.
    EXPECT_EQ(GetClipboardFormatNameA(a, nullptr, 10), 0);
    // A lock made to fail gives null once; the next one works.
    FailNextLockForTesting();
    // The lock fault is armed before opening because neither OpenClipboard nor GetClipboardData
    // takes a lock, so the first GlobalLock below is the one that fails.
    ASSERT_TRUE(OpenClipboard(&a_));
    EXPECT_EQ(GlobalLock(GetClipboardData(a)), nullptr);
    EXPECT_NE(GlobalLock(GetClipboardData(a)), nullptr);
    // That second lock was the only one held, so unlocking leaves none and gives false.
    EXPECT_FALSE(GlobalUnlock(GetClipboardData(a)));
    EXPECT_TRUE(CloseClipboard());
    ResetForTesting();
    // After a reset the same name still maps to b.
    EXPECT_EQ(RegisterClipboardFormatA("Format B of the clipboard test"), b);
}

TEST_F(Clipboard, AModuleLoadedWithDlopenSharesTheHostsClipboard) {
    // RTLD_LOCAL keeps the module's own symbols private. The module still reaches the host's
    // clipboard because both link the one shared clipboard library.
    void* module = dlopen(CLIPBOARD_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    auto put = reinterpret_cast<int (*)(const char*)>(dlsym(module, "PutTextFromModule"));
    ASSERT_NE(nullptr, put);
    // 1 means the module opened, emptied, set CF_TEXT and closed without a failure.
    ASSERT_EQ(1, put("from the module"));
    ASSERT_TRUE(OpenClipboard(&a_));
    // The block is 16 bytes because the module allocates the text's length plus its zero.
    EXPECT_EQ(std::string("from the module\0", 16), Read(GetClipboardData(CF_TEXT)));
    EXPECT_TRUE(CloseClipboard());
    // TextForTesting stops at the zero and needs no open clipboard.
    EXPECT_EQ(TextForTesting(), "from the module");
    dlclose(module);
}

}  // namespace
}  // namespace orvo::clipboard
