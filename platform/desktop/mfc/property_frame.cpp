// The property frame (see OleCreatePropertyFrame in olecontrol.h).
#include <algorithm>
#include <memory>
#include <new>

#include "platform/desktop/mfc/olecontrol.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mfc {

using namespace com;

namespace {

// The frame's window is a tab strip above the area the pages draw into, with OK, Cancel and Apply
// below. All positions are set later from the largest page.
class FrameForm : public ui::Form {
public:
    FrameForm() : Form("PropertyFrame") {
        borderStyle = ui::BorderStyle::Dialog;
        // Apply stays disabled until some page reports itself dirty through its PageSite.
        Apply.setEnabled(false);
    }
    ui::TabControl Tabs{this, "Tabs"};
    ui::Panel PageArea{this, "PageArea"};
    ui::Button OK{this, "IDOK", "OK", ui::Result::Ok};
    ui::Button Cancel{this, "IDCANCEL", "Cancel", ui::Result::Cancel};
    ui::Button Apply{this, "ID_APPLY_NOW", "&Apply"};
};

// The frame's side of one page: a change on the page enables Apply.
class PageSite : public Object<PageSite, IPropertyPageSite> {
public:
    PageSite(FrameForm* form, LCID lcid) : form_(form), lcid_(lcid) {}
    HRESULT OnStatusChange(std::uint32_t flags) override {
        // Once orphaned, a site ignores status changes, because the form it points at may already
        // be gone.
        if (form_ && (flags & PROPPAGESTATUS_DIRTY)) form_->Apply.setEnabled(true);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* lcid) override {
        if (!lcid) return E_POINTER;
        *lcid = lcid_;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    void Orphan() { form_ = nullptr; }

private:
    FrameForm* form_;
    LCID lcid_;
};

// active records a successful Activate, so letGo deactivates only those pages.
struct Page {
    ComPtr<IPropertyPage> page;
    ComPtr<PageSite> site;
    bool active = false;
};

// Every dirty page applied; the first failure is the answer.
HRESULT ApplyPages(std::vector<Page>& pages) {
    HRESULT first = S_OK;
    // A page is applied only when IsPageDirty answers exactly S_OK. Every dirty page is tried even
    // after a failure. With failures E1 and then E2, the answer is E1.
    for (Page& p : pages)
        if (p.page->IsPageDirty() == S_OK)
            if (HRESULT hr = p.page->Apply(); FAILED(hr) && SUCCEEDED(first)) first = hr;
    return first;
}

}  // namespace

HRESULT OleCreatePropertyFrame(HWND, const std::string& caption, ULONG objectCount, IUnknown** objects, ULONG pageCount,
                               const CLSID* pageIds, LCID lcid) {
    // Null arrays are rejected only with nonzero counts. Zero counts with null pointers are
    // accepted.
    if ((objectCount && !objects) || (pageCount && !pageIds)) return E_POINTER;
    std::unique_ptr<FrameForm> form;
    try {
        form = std::make_unique<FrameForm>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::vector<Page> pages;
    // Teardown runs in reverse of setup for each page: deactivate, drop objects, drop site, then
    // orphan the site.
    auto letGo = [&] {
        for (Page& p : pages) {
            if (p.active) (void)p.page->Deactivate();
            (void)p.page->SetObjects(0, nullptr);
            (void)p.page->SetPageSite(nullptr);
            p.site->Orphan();
        }
        pages.clear();
    };
    SIZEL largest{0, 0};
    for (ULONG i = 0; i < pageCount; ++i) {
        Page p;
        HRESULT hr = CoCreateInstance(pageIds[i], nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::kIid, p.page.OutVoid());
        if (SUCCEEDED(hr)) {
            p.site = ComPtr<PageSite>(new (std::nothrow) PageSite(form.get(), lcid));
            hr = p.site ? p.page->SetPageSite(p.site.get()) : E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) hr = p.page->SetObjects(objectCount, objects);
        PROPPAGEINFO info;
        if (SUCCEEDED(hr)) hr = p.page->GetPageInfo(&info);
        // The failing page is not yet in pages, so its site is detached here before letGo releases
        // the earlier pages. The failing HRESULT is returned.
        if (FAILED(hr)) {
            if (p.site) {
                (void)p.page->SetPageSite(nullptr);
                p.site->Orphan();
            }
            letGo();
            return hr;
        }
        // Only the title is kept. The three strings from GetPageInfo are freed here.
        form->Tabs.tabs.push_back(AnsiOf(info.pszTitle));
        // The frame sizes itself to the largest width and height over all pages. For example,
        // pages of 200x150 and 250x120 give 250x150.
        largest.cx = std::max(largest.cx, info.size.cx);
        largest.cy = std::max(largest.cy, info.size.cy);
        SysFreeString(info.pszTitle);
        SysFreeString(info.pszDocString);
        SysFreeString(info.pszHelpFile);
        pages.push_back(std::move(p));
    }
    form->caption = caption + " Properties";
    form->Tabs.setBounds(7, 7, largest.cx + 8, 24);
    form->PageArea.setBounds(11, 31, largest.cx, largest.cy);
    // The buttons are right-aligned to the page width. With cx 250, OK sits at 30, Cancel at 110
    // and Apply at 190, each 75 wide.
    form->OK.setBounds(largest.cx - 220, largest.cy + 40, 75, 23);
    form->Cancel.setBounds(largest.cx - 140, largest.cy + 40, 75, 23);
    form->Apply.setBounds(largest.cx - 60, largest.cy + 40, 75, 23);
    form->setBounds(0, 0, largest.cx + 30, largest.cy + 100);
    HRESULT result = S_OK;
    // Every page is activated into the same area and rectangle. Afterwards only the selected tab's
    // page is shown.
    HWND area = uistate::HandleOfWindow(&form->PageArea);
    RECT rect{0, 0, largest.cx, largest.cy};
    for (Page& p : pages) {
        result = p.page->Activate(area, &rect, 1);
        // On a failure the loop stops. Pages already marked active are deactivated by letGo, and
        // no window is shown.
        if (FAILED(result)) break;
        p.active = true;
    }
    // With no pages, no window is made and S_OK is returned.
    if (SUCCEEDED(result) && !pages.empty()) {
        auto showOnly = [&](int index) {
            for (std::size_t i = 0; i < pages.size(); ++i)
                (void)pages[i].page->Show(static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
        };
        form->Tabs.setTabIndex(0);
        showOnly(0);
        // The lambdas capture locals by reference. That works only because showModal finishes
        // before this scope ends.
        form->Tabs.onChange = [&] { showOnly(form->Tabs.tabIndex()); };
        // A page that refuses to apply stays dirty; the frame stays open.
        form->Apply.onClick = [&] { form->Apply.setEnabled(FAILED(ApplyPages(pages))); };
        form->create();
        ui::Result answer = form->showModal();
        // Only OK applies. An apply failure becomes the result, but the frame closes anyway.
        if (answer == ui::Result::Ok) {
            HRESULT hr = ApplyPages(pages);
            if (FAILED(hr)) result = hr;
        }
        form->destroy();
    }
    letGo();
    return result;
}

}  // namespace orvo::mfc
