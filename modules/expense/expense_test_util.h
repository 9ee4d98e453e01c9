// Test helper: the module's language library as the resource source of the
// test program's module state, as the module loads it (strings, dialogs,
// menus and pictures by number), for the helper's lifetime. Header-only;
// interface thread.
#pragma once

#include <gtest/gtest.h>

#include "platform/loader/loader.h"
#include "platform/mfc/module_state.h"

namespace orvo::expense::testutil {

class ScopedLanguageLibrary {
public:
    ScopedLanguageLibrary() {
        module_ = loader::LoadLibrary(SPENDIX_LANG);
        EXPECT_NE(module_, loader::kNoModule);
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->resourceFile = loader::ModuleFileName(module_);
        s->appName = "Orvo Desktop";
    }
    ~ScopedLanguageLibrary() {
        mfc::AfxGetModuleState()->resourceFile.clear();
        if (module_ != loader::kNoModule) {
            EXPECT_TRUE(loader::FreeLibrary(module_));
        }
    }
    ScopedLanguageLibrary(const ScopedLanguageLibrary&) = delete;
    ScopedLanguageLibrary& operator=(const ScopedLanguageLibrary&) = delete;
    bool loaded() const { return module_ != loader::kNoModule; }

private:
    loader::Module module_ = loader::kNoModule;
};

}  // namespace orvo::expense::testutil
