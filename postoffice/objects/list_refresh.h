// The refresh step of an object list (MeRefresh, MeRefreshNow): a list sees
// other clients' changes only after the cached blocks of its database are
// dropped. Used under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/storage/db_file.h"

namespace orvo::postoffice {

// 0 without a list database; 0 when `now` is 0 and the database file has not
// changed on disk since it was last looked at (CDiskFile::HasChanged); else
// the list database's cached blocks are dropped, and the directory
// database's too when that is another file, and the answer is 1.
[[nodiscard]] std::int16_t RefreshListDatabase(CDbFile* listDb, CDbFile* directoryDb, std::uint16_t now);

}  // namespace orvo::postoffice
