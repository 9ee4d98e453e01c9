/*
 * Gives the module's one journal, made on first use.
 */
#include "conduits/framework/change_journal.h"

namespace orvo::conduits {

CChangeJournal& ChangeJournal() {
    static CChangeJournal journal;
    return journal;
}

}  // namespace orvo::conduits
