// The engine probe (test fixture): a conduit module whose OpenConduit runs
// the conduit framework's engine with plain-copy passes (probe_engine.h),
// so that the driver, the categories and the log can be tried through
// zumlink. Built twice from this file: "engineprobe" in the address
// flavour, "engineprobex" (ENGINE_PROBE_EXPENSE) in the expense flavour.
// The module's own strings are the log texts; it exports OpenConduit only.
#include <exception>
#include <type_traits>

#include "conduits/framework/log_texts.h"
#include "conduits/framework/probe_engine.h"
#include "platform/base/standin/export.h"
#include "platform/desktop/com/automation.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"

using namespace orvo;
using namespace orvo::conduits;

namespace {

#ifdef ENGINE_PROBE_EXPENSE
constexpr EngineFlavour kFlavour = EngineFlavour::Expense;
#else
constexpr EngineFlavour kFlavour = EngineFlavour::Address;
#endif

const int kAnchor = 0;
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&SyncLogStrings(), &kAnchor), true);

// This module as the loader loaded it, whose strings are the log texts.
LanguageModule OwnModule() { return loader::ModuleOfFile(com::ModuleFileOfAddress(&kAnchor)); }

}  // namespace

extern "C" ORVO_EXPORT std::int32_t OpenConduit(std::int32_t managerValue, syncmgr::SyncProperties* properties) {
    if (managerValue == 0 || !properties) return -1;
    try {
        ChangeJournal().Clear();
        std::int32_t status = 0;
        {
            CProbeEngine engine(managerValue, properties, OwnModule(), kFlavour);
            status = engine.Engage();
        }
        ChangeJournal().Clear();
        return status;
    } catch (const std::exception&) {
        ChangeJournal().Clear();
        return kErrRemoteDatabase;  // no exception crosses the export
    }
}

// Hosts call the export through this type: a differing one is undefined.
static_assert(std::is_same_v<decltype(&OpenConduit), syncmgr::OpenConduitFn>);
