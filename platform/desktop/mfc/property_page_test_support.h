// For tests: the frame's side of a property page that records what the
// page tells it (status changes) and answers locale 1033.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/desktop/mfc/olecontrol.h"

namespace orvo::mfc::testing {

class RecordingPageSite : public com::Object<RecordingPageSite, IPropertyPageSite> {
public:
    std::vector<std::uint32_t> changes;
    com::HRESULT OnStatusChange(std::uint32_t flags) override {
        changes.push_back(flags);
        return com::S_OK;
    }
    com::HRESULT GetLocaleID(com::LCID* lcid) override {
        if (!lcid) return com::E_POINTER;
        *lcid = 1033;
        return com::S_OK;
    }
    com::HRESULT GetPageContainer(com::IUnknown** out) override {
        if (out) *out = nullptr;
        return com::E_NOTIMPL;
    }
    com::HRESULT TranslateAccelerator(com::MSG*) override { return com::S_FALSE; }
};

}  // namespace orvo::mfc::testing
