// The engine library's entry: it runs when a host loads the library.
// The engine lock exists before the first export can run, and the date and
// time settings are read once.
#include "postoffice/storage/engine.h"
#include "postoffice/storage/intl.h"

namespace orvo::postoffice {
namespace {

__attribute__((constructor)) void LoadEngine() {
    EngineLock();
    ReadIntlSettings();
}

}  // namespace
}  // namespace orvo::postoffice
