// The expense conduit's language library (English): the texts the module,
// its engine and the record-table library load by number during a call.
// Built with TALLYDUCT_OTHER_TEXTS it is the tests' library of another
// language (a conduit name and an expense type of its own).
#include "conduits/expense/tallyduct_strings.h"
#include "conduits/framework/log_texts.h"
#include "platform/desktop/mfc/module_state.h"

namespace {

#ifdef TALLYDUCT_OTHER_TEXTS
const orvo::mfc::StringTable kOther = [] {
    orvo::mfc::StringTable t = orvo::conduits::expense::TallyductStrings();
    t[orvo::conduits::logtext::kExpense] = "Ausgaben";
    t[orvo::conduits::expense::kFirstTypeText] = "Flug";
    return t;
}();
const orvo::mfc::StringTable& Texts() { return kOther; }
#else
const orvo::mfc::StringTable& Texts() { return orvo::conduits::expense::TallyductStrings(); }
#endif

[[maybe_unused]] const bool kRegistered = (orvo::mfc::RegisterModuleStrings(&Texts(), &kRegistered), true);

}  // namespace
