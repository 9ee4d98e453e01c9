// The probe plug-in's language library (a test fixture): translated
// strings, registered as a resource of its file when it is loaded.
#include "platform/desktop/mfc/module_state.h"

namespace {

const orvo::mfc::StringTable kStrings = {
    {4300, "Not Configured (translated)"},       {4301, "Mail System (translated):\t%s\nMailbox (translated):\t%s"},
    {4302, "Probe Loopback Mail (translated)%"}, {4306, "Mail Setup (translated)"},
    {4330, "Probe Mail Setup (translated)"},
};
[[maybe_unused]] const bool kRegistered = (orvo::mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace
