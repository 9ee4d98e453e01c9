// The property page's dialog template, which the module's own resources
// and its English language library both hold (the language library's is
// the one shown once it is loaded). Each library keeps its own table of it.
#pragma once

#include "modules/expense/expense_ids.h"
#include "platform/desktop/mfc/dialog.h"

namespace orvo::expense {

inline mfc::DialogTemplate PropertyPageTemplate() {
    return {IDD_PROPPAGE,
            "",
            250,
            62,
            "MS Sans Serif",
            8,
            {{mfc::IDC_STATIC, mfc::ControlKind::Label,
              "TODO: Place controls to manipulate properties of Spendix Control on this dialog.", 7, 25, 229, 16}}};
}

}  // namespace orvo::expense
