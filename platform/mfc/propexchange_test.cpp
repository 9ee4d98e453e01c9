// Property exchange in every direction, and a property page's changes,
// site and help, on objects of this process.
#include "platform/mfc/propexchange.h"

#include <gtest/gtest.h>

#include "platform/mfc/olecontrol.h"
#include "platform/mfc/property_page_test_util.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/uistate/uistate.h"

namespace orvo::mfc {
namespace {

using namespace com;

// A control's properties of every kind, exchanged as a control does.
struct Props {
    // Receives the version read, and is what gets written when the exchange does not convert.
    std::uint32_t versionLoaded = 0;
    std::int32_t number = 0;
    bool flag = false;
    std::string text;
    // Saving and loading go through this same sequence, so a stream is read back in the order it
    // was written.
    void Exchange(CPropExchange* px, bool convert = true) {
        px->ExchangeVersion(versionLoaded, 0x00020000, convert);
        // The last argument of each call is the value used when the data lacks the property, and a
        // bag save that leaves out defaults compares against it.
        PX_Long(px, "Number", number, -5);
        PX_Bool(px, "Flag", flag, true);
        PX_String(px, "Text", text, "none");
    }
};

TEST(PropExchange, StreamFormRoundTripsAndOlderDataTakesDefaults) {
    Props p{0, 123456, false, "caf\xE9"};
    CStreamSaveExchange save;
    p.Exchange(&save);
    std::vector<std::uint8_t> bytes = save.Bytes();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{20, 0, 0, 0, 0, 0, 2, 0, 0x40, 0xE2, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                                                'c', 'a', 'f', 0xE9}));
    Props back;
    // The load is given the saved bytes without their first four.
    CStreamLoadExchange load(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()));
    back.Exchange(&load);
    EXPECT_FALSE(load.failed());
    EXPECT_EQ(back.versionLoaded, 0x00020000u);
    EXPECT_EQ(back.number, 123456);
    // A saved false is read back and does not become the default true.
    EXPECT_FALSE(back.flag);
    EXPECT_EQ(back.text, "caf\xE9");
    // Data of an older control ends after its version and number.
    Props older;
    // Data that ends early is not a failure, and the properties after it take their defaults.
    CStreamLoadExchange partial({1, 0, 0, 0, 7, 0, 0, 0});
    older.Exchange(&partial);
    EXPECT_FALSE(partial.failed());
    EXPECT_EQ(older.versionLoaded, 1u);
    EXPECT_EQ(older.number, 7);
    EXPECT_TRUE(older.flag);
    EXPECT_EQ(older.text, "none");
    // Saved without converting, the loaded version is kept.
    CStreamSaveExchange keep;
    older.Exchange(&keep, false);
    EXPECT_EQ(keep.Bytes()[4], 1);
    // A text whose count runs past the data is damage.
    Props damaged;
    CStreamLoadExchange bad({0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'x'});
    damaged.Exchange(&bad);
    EXPECT_TRUE(bad.failed());
}

// Records each error as the property name and its scode text.
class Log : public Object<Log, IErrorLog> {
public:
    std::vector<std::string> entries;
    HRESULT AddError(const char16_t* property, EXCEPINFO* e) override {
        entries.push_back(text::Utf16ToAnsi(property) + " " + ResultText(e->scode));
        return S_OK;
    }
};

TEST(PropExchange, PropertyBagsByNameDefaultsLeftOutUnlessAll) {
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(CreateMemoryPropertyBag(bag.Out()), S_OK);
    Props p{0, -5, true, "none"};  // every property at its default
    {
        // With the last argument false, properties equal to their defaults are not written, so
        // only _Version appears; with true, all four are written.
        CPropbagPropExchange px(bag.get(), nullptr, false, false);
        p.Exchange(&px);
    }
    EXPECT_EQ(PropertyBagNames(bag.get()), std::vector<std::string>{"_Version"});
    p.text = "set";
    {
        CPropbagPropExchange px(bag.get(), nullptr, false, true);
        p.Exchange(&px);
    }
    EXPECT_EQ(PropertyBagNames(bag.get()), (std::vector<std::string>{"_Version", "Number", "Flag", "Text"}));
    // A value that does not convert is logged and left at its default; a
    // missing one is simply the default.
    ComPtr<IPropertyBag> hand;
    ASSERT_EQ(CreateMemoryPropertyBag(hand.Out()), S_OK);
    VARIANT v = VarBstr(AllocAnsi("twelve"));
    // The names differ in case from "Number" and "Text" yet are found, so bag lookup ignores case.
    ASSERT_EQ(hand->Write(u"number", &v), S_OK);
    VariantClear(&v);
    v = VarBstr(AllocAnsi("hello"));
    ASSERT_EQ(hand->Write(u"TEXT", &v), S_OK);
    VariantClear(&v);
    ComPtr<Log> log(new Log);
    Props back{9, 9, false, ""};
    // The third argument true loads from the bag, where the earlier exchanges saved.
    CPropbagPropExchange px(hand.get(), log.get(), true);
    back.Exchange(&px);
    // The bag has no _Version, so the current version is taken.
    EXPECT_EQ(back.versionLoaded, 0x00020000u);
    EXPECT_EQ(back.number, -5);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.text, "hello");
    // Only the failed conversion is logged; the missing Flag is not.
    EXPECT_EQ(log->entries, std::vector<std::string>{"Number 0x80020005"});
    // Reset: every default.
    CResetPropExchange reset;
    // The reset exchange sets each property and the version to their defaults.
    back.Exchange(&reset);
    EXPECT_EQ(back.text, "none");
    EXPECT_EQ(back.versionLoaded, 0x00020000u);
}

using Site = testing::RecordingPageSite;

TEST(PropertyPage, ChangesReachTheSiteApplyCleansAndHelpGoesToItsFile) {
    ui::Application app;
    COleControlModule module;
    {
        ComPtr<COlePropertyPage> page(new COlePropertyPage(1, "text"));
        ComPtr<Site> site(new Site);
        ASSERT_EQ(page->SetPageSite(site.get()), S_OK);
        IUnknown* object = site->Unknown();  // any object will do
        ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        page->SetModifiedFlag();
        // The site hears of the change only once while the page stays dirty.
        page->SetModifiedFlag();  // told once
        EXPECT_EQ(site->changes, std::vector<std::uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE});
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        // Apply clears the dirty state.
        EXPECT_EQ(page->Apply(), S_OK);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);

        page->SetHelpInfo("A page", "PAGE.HLP", 77);
        PROPPAGEINFO info;
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        EXPECT_EQ(AnsiOf(info.pszDocString), "A page");
        EXPECT_EQ(AnsiOf(info.pszHelpFile), "PAGE.HLP");
        EXPECT_EQ(info.dwHelpContext, 77u);
        // The caller frees the strings GetPageInfo returns, the title included.
        SysFreeString(info.pszTitle);
        SysFreeString(info.pszDocString);
        SysFreeString(info.pszHelpFile);
        uistate::ClearHelpRequests();
        // The help file is joined to the given folder with a backslash, and the request carries
        // command 1 and the page's context 77.
        ASSERT_EQ(page->Help(u"C:\\Suite"), S_OK);
        auto help = uistate::HelpRequests();
        ASSERT_EQ(help.size(), 1u);
        EXPECT_EQ(help[0].rfind("C:\\Suite\\PAGE.HLP command=1 data=77", 0), 0u) << help[0];
        // Objects and site are let go before the page goes, so nothing holds it.
        ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
        ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
    }
    // Every COM object made in the block has been freed.
    EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
}  // namespace orvo::mfc
