#include "modules/expense/transfer.h"

namespace orvo::expense {

std::string& TransferFieldSeparator() {
    static std::string separator;
    return separator;
}

}  // namespace orvo::expense
