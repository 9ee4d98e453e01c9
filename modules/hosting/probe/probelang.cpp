// The probe's language library: its translated strings, registered as a
// resource of its file when it is loaded.
#include "modules/hosting/probe/probe.h"
#include "platform/desktop/mfc/module_state.h"

namespace {

const orvo::mfc::StringTable kStrings = {
    {orvo::hosting::probe::kCommandRun, "Runs the probe's command"},
    {orvo::hosting::probe::kWhichTable, "language"},
    {orvo::hosting::probe::kPageCaption, "General"},
    {orvo::hosting::probe::kTypeName, "Probe Control"},
};
[[maybe_unused]] const bool kRegistered = (orvo::mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace
