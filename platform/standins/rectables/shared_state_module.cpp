// A stand-in for a conduit or module that links the record-table library:
// it opens and saves a table and brackets the work with the yield switch,
// so the test can see that it reaches the same library state as its host.
#include "platform/base/standin/export.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

using namespace orvo::rectables;

extern "C" ORVO_EXPORT int ModuleOpenAndSave(const char* path) {
    InitTables5DLL();
    basetable_DisableYield(1);
    CExpenseTable table;
    int st = table.OpenFrom(path, 0);
    if (st == kOk || st == kErrNoSuchFile) {
        CExpenseRecord r(table);
        st = table.AppendBlankRecord(r);
        if (st == kOk) st = table.SaveTo(path);
    }
    basetable_DisableYield(0);
    return st;
}

extern "C" ORVO_EXPORT int ModuleYieldDepth() { return YieldDisableDepthForTesting(); }
