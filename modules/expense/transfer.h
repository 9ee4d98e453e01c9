// The module's data-transfer settings (transfer to other programs builds on
// them): the field separator of transferred text. Module-wide; interface
// thread only.
#pragma once

#include <string>

namespace orvo::expense {

// The separator between fields of transferred text; the document sets it to
// a tab when it is made.
std::string& TransferFieldSeparator();

}  // namespace orvo::expense
