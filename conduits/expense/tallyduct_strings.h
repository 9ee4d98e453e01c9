// The expense conduit's English texts: the names the record-table library
// reads for trips, expense types, payment types and currencies (while a run
// lasts, from the conduit's language library), and the conduit framework's
// log table with the conduit's name (3383, "Expense"). Windows-1252 bytes.
// The module and its language library register the same table.
#pragma once

#include "platform/desktop/mfc/module_state.h"

namespace orvo::conduits::expense {

inline constexpr int kFirstTypeText = 466;
inline constexpr const char* kLanguageLibrary = "TallyductLang.DLL";

const mfc::StringTable& TallyductStrings();

}  // namespace orvo::conduits::expense
