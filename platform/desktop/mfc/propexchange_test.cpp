// Property exchange in every direction, and a property page's changes,
// site and help, on objects of this process.
#include "platform/desktop/mfc/propexchange.h"

#include <gtest/gtest.h>

#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader_core.h"
#include "platform/desktop/mfc/olecontrol.h"
#include "platform/desktop/mfc/property_page_test_support.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mfc {
namespace {

using namespace com;

// A control's properties of every kind, exchanged as a control does.
struct Props {
    // On loading it receives the stored version; on saving it is what gets written only when
    // `convert` is false.
    std::uint32_t versionLoaded = 0;
    std::int32_t number = 0;
    bool flag = false;
    std::string text;
    // The order of these calls is the stream layout: version, Number, Flag, Text. With `convert`
    // true the version written is always 0x00020000, whatever `versionLoaded` holds.
    void Exchange(CPropExchange* px, bool convert = true) {
        px->ExchangeVersion(versionLoaded, 0x00020000, convert);
        PX_Long(px, "Number", number, -5);
        PX_Bool(px, "Flag", flag, true);
        PX_String(px, "Text", text, "none");
    }
};

TEST(PropExchange, StreamFormRoundTripsAndOlderDataTakesDefaults) {
    // The version field is 0, yet the saved block carries 0x00020000, because Exchange converts by
    // default.
    Props p{0, 123456, false, "caf\xE9"};
    CStreamSaveExchange save;
    p.Exchange(&save);
    std::vector<std::uint8_t> bytes = save.Bytes();
    // The count is 20: 4 bytes of version (00 00 02 00), 4 of Number (123456 = 0x0001E240, so 40
    // E2 01 00), 4 of Flag (false as a 32-bit 0), then a 4-byte text count and the 4 text bytes.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{20, 0, 0, 0, 0, 0, 2, 0, 0x40, 0xE2, 1,   0,
                                                0,  0, 0, 0, 4, 0, 0, 0, 'c',  'a',  'f', 0xE9}));
    Props back;
    // A load exchange takes the block without its leading 4-byte count, hence begin() + 4.
    CStreamLoadExchange load(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()));
    back.Exchange(&load);
    EXPECT_FALSE(load.failed());
    EXPECT_EQ(back.versionLoaded, 0x00020000u);
    EXPECT_EQ(back.number, 123456);
    EXPECT_FALSE(back.flag);
    EXPECT_EQ(back.text, "caf\xE9");
    // Data of an older control ends after its version and number.
    Props older;
    // Version 1 and Number 7 only. Flag and Text lie past the end, so they take their defaults,
    // true and "none", and this is not counted as damage.
    CStreamLoadExchange partial({1, 0, 0, 0, 7, 0, 0, 0});
    older.Exchange(&partial);
    EXPECT_FALSE(partial.failed());
    EXPECT_EQ(older.versionLoaded, 1u);
    EXPECT_EQ(older.number, 7);
    EXPECT_TRUE(older.flag);
    EXPECT_EQ(older.text, "none");
    // Saved without converting, the loaded version is kept.
    CStreamSaveExchange keep;
    // Index 4 is the first byte of the version, just after the count; with `convert` false the
    // loaded 1 is written back rather than 0x00020000.
    older.Exchange(&keep, false);
    EXPECT_EQ(keep.Bytes()[4], 1);
    // A text whose count runs past the data is damage.
    Props damaged;
    // Version 0x00020000, Number 1 and Flag 0 read fine, but the text count says 9 bytes while
    // only one ('x') follows.
    CStreamLoadExchange bad({0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'x'});
    damaged.Exchange(&bad);
    EXPECT_TRUE(bad.failed());
}

// Collects each AddError call as the property name followed by its scode as text, so tests can
// compare what the exchange reported.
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
    // With every value equal to its default, a save without saveAll writes only the version.
    Props p{0, -5, true, "none"};  // every property at its default
    {
        // No error log, saving, saveAll false.
        CPropbagPropExchange px(bag.get(), nullptr, false, false);
        p.Exchange(&px);
    }
    EXPECT_EQ(PropertyBagNames(bag.get()), std::vector<std::string>{"_Version"});
    p.text = "set";
    {
        // saveAll writes Number and Flag too, even though they still hold their defaults.
        CPropbagPropExchange px(bag.get(), nullptr, false, true);
        p.Exchange(&px);
    }
    // Names come out in exchange order, after _Version.
    EXPECT_EQ(PropertyBagNames(bag.get()), (std::vector<std::string>{"_Version", "Number", "Flag", "Text"}));
    // A value that does not convert is logged and left at its default; a
    // missing one is simply the default.
    ComPtr<IPropertyBag> hand;
    ASSERT_EQ(CreateMemoryPropertyBag(hand.Out()), S_OK);
    // The bag is written by hand with names in other letter cases. "TEXT" still loads into Text,
    // so lookup by name ignores case here.
    VARIANT v = VarBstr(AllocAnsi("twelve"));
    ASSERT_EQ(hand->Write(u"number", &v), S_OK);
    // The local variant is cleared before it is reused for the next Write.
    VariantClear(&v);
    v = VarBstr(AllocAnsi("hello"));
    ASSERT_EQ(hand->Write(u"TEXT", &v), S_OK);
    VariantClear(&v);
    ComPtr<Log> log(new Log);
    // Starting values differ from every default, so a property that falls back to its default is
    // visible.
    Props back{9, 9, false, ""};
    CPropbagPropExchange px(hand.get(), log.get(), true);
    back.Exchange(&px);
    // The bag has no _Version, so the loaded version is the current one.
    EXPECT_EQ(back.versionLoaded, 0x00020000u);
    // "twelve" does not convert to a long, so Number falls back to -5 and is logged under the name
    // the exchange asked for, not the bag's "number".
    EXPECT_EQ(back.number, -5);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.text, "hello");
    // Only the unconvertible value is logged; the missing Flag and _Version are not.
    EXPECT_EQ(log->entries, std::vector<std::string>{"Number 0x80020005"});
    // Reset: every default.
    CResetPropExchange reset;
    // Reset loads every default, including the current version as the loaded one.
    back.Exchange(&reset);
    EXPECT_EQ(back.text, "none");
    EXPECT_EQ(back.versionLoaded, 0x00020000u);
}

using Site = testing::RecordingPageSite;

TEST(PropertyPage, ChangesReachTheSiteApplyCleansAndHelpGoesToItsFile) {
    ui::Application app;
    COleControlModule module;
    {
        ComPtr<COlePropertyPage> page(new COlePropertyPage(100, 1));
        ComPtr<Site> site(new Site);
        ASSERT_EQ(page->SetPageSite(site.get()), S_OK);
        // The site's own object stands in as the page's single object.
        IUnknown* object = site->Unknown();  // any object will do
        ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        page->SetModifiedFlag();
        page->SetModifiedFlag();  // told once
        // Two calls to SetModifiedFlag gave one notification, carrying both status bits.
        EXPECT_EQ(site->changes, std::vector<std::uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE});
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        // Apply clears the dirty state, so IsPageDirty turns to S_FALSE.
        EXPECT_EQ(page->Apply(), S_OK);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);

        page->SetHelpInfo("A page", "PAGE.HLP", 77);
        PROPPAGEINFO info;
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        EXPECT_EQ(AnsiOf(info.pszDocString), "A page");
        EXPECT_EQ(AnsiOf(info.pszHelpFile), "PAGE.HLP");
        EXPECT_EQ(info.dwHelpContext, 77u);
        // GetPageInfo hands out strings that the caller frees.
        SysFreeString(info.pszTitle);
        SysFreeString(info.pszDocString);
        SysFreeString(info.pszHelpFile);
        // Clears the recorded help requests, so that only the one from Help below is counted.
        uistate::ClearHelpRequests();
        ASSERT_EQ(page->Help(u"C:\\Suite"), S_OK);
        auto help = uistate::HelpRequests();
        ASSERT_EQ(help.size(), 1u);
        // rfind with position 0 is a prefix test: the help file joined to the folder passed to
        // Help, then command 1 and the context 77.
        EXPECT_EQ(help[0].rfind("C:\\Suite\\PAGE.HLP command=1 data=77", 0), 0u) << help[0];
        // Objects and site are released before the page goes, so nothing stays alive for the
        // LiveObjects check.
        ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
        ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
    }
    // Every object made in the block must have been released by now.
    EXPECT_EQ(LiveObjects(), 0);
}

TEST(DialogUnits, MapToPixelsOfTheDialogFont) {
    struct Case {
        int fontSize;
        CRect units, want;
    } cases[] = {
        {8, {0, 0, 250, 62}, {0, 0, 375, 101}},    // 62 * 13 / 8 = 100.75
        {8, {7, 25, 236, 41}, {11, 41, 354, 67}},  // halves round up: 10.5 -> 11
        {0, {7, 25, 236, 41}, {11, 41, 354, 67}},  // no size: 8 points
        {9, {4, 8, 8, 16}, {7, 15, 14, 30}},       // 7 x 15 pixels a character
        {8, {-7, -1, 0, 0}, {-11, -2, 0, 0}},      // negative halves away from zero
    };
    // From the cases: at 8 points a dialog unit is 6/4 pixel across and 13/8 down; at 9 points it
    // is 7/4 and 15/8. For example, 16 * 15 / 8 = 30.
    for (const Case& c : cases) {
        DialogTemplate t{1, "", 0, 0, "MS Sans Serif", c.fontSize, {}};
        CRect r = MapDialogRect(t, c.units);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.want.left, c.want.top, c.want.right, c.want.bottom}))
            << c.fontSize << " " << c.units.left << "," << c.units.top;
    }
}

// A page is made from its template: from the resource source first (a
// language library), else the module's own; without one it cannot show.
TEST(PropertyPage, IsMadeFromItsTemplateTheResourceSourceFirst) {
    ui::Application app;
    COleControlModule module;
    static const DialogTable own = {
        {300, {300, "", 100, 40, "MS Sans Serif", 8, {{IDC_STATIC, ControlKind::Label, "own 300", 4, 8, 40, 8}}}},
        {301, {301, "", 100, 40, "MS Sans Serif", 8, {{IDC_STATIC, ControlKind::Label, "own 301", 4, 8, 40, 8}}}},
    };
    static const DialogTable language = {
        {301, {301, "", 120, 48, "MS Sans Serif", 8, {{1000, ControlKind::Label, "language 301", 8, 16, 60, 8}}}},
    };
    // The module's own dialogs: 300 and 301.
    RegisterModuleDialogs(&own, &own);
    AFX_MODULE_STATE* state = AfxGetModuleState();
    ASSERT_FALSE(state->moduleFile.empty());
    const std::string languageFile = "/nowhere/pagelang.so";
    // Registered under a path that need not exist; the loader finds the language table by that
    // path name alone.
    loader::core::RegisterModuleResource(languageFile, "dialogs", &language);
    // Pointing the module's resource file at the language library makes pages look there before
    // the module's own table.
    state->resourceFile = languageFile;
    ui::Form parent("Parent");
    struct Case {
        int id;
        com::SIZEL size;
        const char* text;
        CRect place;
    } cases[] = {
        {300, {150, 65}, "own 300", {6, 13, 66, 26}},
        {301, {180, 78}, "language 301", {12, 26, 102, 39}},
        {302, {0, 0}, nullptr, {}},
    };
    // 300 is only in the module's table: 100 x 40 units become 150 x 65 and the label lands at
    // 6,13, sized 60 x 13. 301 is found in the language table first: 120 x 48 becomes 180 x 78.
    // 302 is in neither: the size is 0 and Activate fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ComPtr<COlePropertyPage> page(new COlePropertyPage(c.id, 1));
        PROPPAGEINFO info;
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        // Only the title is allocated here; the test frees it.
        SysFreeString(info.pszTitle);
        EXPECT_EQ(info.size.cx, c.size.cx);
        EXPECT_EQ(info.size.cy, c.size.cy);
        HRESULT hr = page->Activate(uistate::HandleOfWindow(static_cast<ui::Control*>(&parent)), nullptr, 1);
        if (!c.text) {
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(page->window(), nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        ui::Panel* w = page->window();
        EXPECT_EQ(w->width(), c.size.cx);
        EXPECT_EQ(w->height(), c.size.cy);
        // The panel's dump names the template it was built from.
        EXPECT_NE(w->dumpState().find("template=" + std::to_string(c.id)), std::string::npos) << w->dumpState();
        ASSERT_EQ(w->children().size(), 1u);
        auto* label = dynamic_cast<ui::Label*>(w->children()[0]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->caption, c.text);
        EXPECT_EQ(std::vector<int>({label->left(), label->top(), label->width(), label->height()}),
                  std::vector<int>({c.place.left, c.place.top, c.place.Width(), c.place.Height()}));
        ASSERT_EQ(page->Deactivate(), S_OK);
    }
    // Restores the module's resource source, so later tests read its own dialogs.
    loader::core::UnregisterModuleResources(languageFile);
    state->resourceFile = state->moduleFile;
}

}  // namespace
}  // namespace orvo::mfc
