// Test helper: the module's language library as the resource source of the
// test program's module state, as the module loads it (strings, dialogs,
// menus and pictures by number), for the helper's lifetime. Header-only;
// interface thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "platform/base/clock/clock.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense::testutil {

// "YYYY-MM-DD" or "YYYY-MM-DD HH", local time.
inline std::uint32_t LocalDate(const char* text) {
    clock::LocalTime t;
    std::sscanf(text, "%d-%d-%d %d", &t.year, &t.month, &t.day, &t.hour);
    return static_cast<std::uint32_t>(clock::FromLocal(t));
}

// Appends a record with the fields of `f` (a test's own field set with its
// own defaults: date (null: none), type, amount, vendor, category,
// isPrivate, city, attendees, note, currency, payment).
template <class Fields>
rectables::CExpenseRecord AppendExpense(rectables::CExpenseTable& table, const Fields& f) {
    rectables::CExpenseRecord r(table, 1);
    EXPECT_EQ(table.AppendBlankRecord(r), rectables::kOk);
    if (f.date) r.SetDate(LocalDate(f.date));
    r.SetExpenseType(f.type);
    r.SetAmount(f.amount);
    r.SetVendor(f.vendor);
    r.SetCategoryId(f.category);
    r.SetPrivate(f.isPrivate);
    r.SetCity(f.city);
    r.SetAttendees(f.attendees);
    r.SetNote(f.note);
    r.SetCurrency(f.currency);
    r.SetPaymentType(f.payment);
    return r;
}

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
