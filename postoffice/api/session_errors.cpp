/*
 * Drops the valid flag, calls the session's error procedure if set, then hands the status to
 * ReportFatalError.
 */
#include "postoffice/api/session_errors.h"

namespace orvo::postoffice {

void CSessionErrorPath::RaiseError(std::int16_t status) {
    valid_ = 0;
    if (sessionProc_) sessionProc_(status, 0, 0);
    ReportFatalError(status);
}

}  // namespace orvo::postoffice
