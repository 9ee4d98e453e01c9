// The address conduit's language library (English): the texts the module
// and its engines load by number once the library is loaded.
#include "conduits/address/rolodyne_strings.h"
#include "platform/desktop/mfc/module_state.h"

namespace {

[[maybe_unused]] const bool kRegistered =
    (orvo::mfc::RegisterModuleStrings(&orvo::conduits::address::RolodyneStrings(), &kRegistered), true);

}  // namespace
