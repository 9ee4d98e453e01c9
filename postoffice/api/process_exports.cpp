// The exports that need no engine object.
#include "postoffice/api/session.h"
#include "postoffice/api/tessbase.h"

using namespace orvo::postoffice;

extern "C" {

uint16_t MeVersion(void) { return kEngineVersion; }

}  // extern "C"
