/*
 * Builds the module's English text table once, on first call: the framework's sync log texts plus
 * the warning about categories linked to files, returned thereafter.
 */
#include "conduits/address/rolodyne_strings.h"

#include "conduits/address/conduit_records.h"
#include "conduits/framework/log_texts.h"

namespace orvo::conduits::address {

const mfc::StringTable& RolodyneStrings() {
    static const mfc::StringTable table = [] {
        mfc::StringTable t = SyncLogStrings();
        t[kTextLinksNotUpdated] =
            "Categories linked to files are not updated while the handheld overwrites the desktop or nothing "
            "is done.";
        return t;
    }();
    return table;
}

}  // namespace orvo::conduits::address
