// A deliverable-like shared library for the loader's tests: two exported
// functions, one of them counting its calls (so a test can tell one loaded
// copy from two).
#include "platform/base/standin/export.h"

namespace {
int g_calls = 0;
}

extern "C" ORVO_EXPORT int ProbeAnswer() { return 42; }
extern "C" ORVO_EXPORT int ProbeCount() { return ++g_calls; }
