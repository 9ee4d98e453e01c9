// A deliverable-like shared library for the loader's tests: two exported
// functions, one of them counting its calls (so a test can tell one loaded
// copy from two).
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_calls = 0;
}

PROBE_EXPORT int ProbeAnswer() { return 42; }
PROBE_EXPORT int ProbeCount() { return ++g_calls; }
