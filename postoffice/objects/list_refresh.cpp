/*
 * Forces a list's databases to be reread from disk, unless the caller passes `now` as 0 and the
 * file is unchanged.
 */
#include "postoffice/objects/list_refresh.h"

namespace orvo::postoffice {

std::int16_t RefreshListDatabase(CDbFile* listDb, CDbFile* directoryDb, std::uint16_t now) {
    if (!listDb) return 0;
    if (now == 0 && !listDb->HasChanged()) return 0;
    listDb->InvalidateCache();
    // When both pointers name one file, its cache is dropped only once.
    if (directoryDb && directoryDb != listDb) directoryDb->InvalidateCache();
    return 1;
}

}  // namespace orvo::postoffice
