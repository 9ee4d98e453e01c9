// Tests reach the engine library as a host does: loaded with dlopen, each
// export bound by name. The library holds its own copy of the engine, so a
// test talks to it through the exports only.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "postoffice/include/tessbase.h"

namespace orvo::postoffice::testing {

// The library, loaded once for the process and never unloaded (handles a
// test leaves open stay valid to the end).
inline void* TessbaseLibrary() {
    static void* library = [] {
        void* l = dlopen(TESSBASE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!l) {
            std::fprintf(stderr, "cannot load %s: %s\n", TESSBASE_PATH, dlerror());
            std::abort();
        }
        return l;
    }();
    return library;
}

// The export `name` of the library, typed as the header declares it.
template <class F>
F* TessbaseExport(const char* name) {
    void* p = dlsym(TessbaseLibrary(), name);
    if (!p) {
        std::fprintf(stderr, "the engine library does not export %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F*>(p);
}

}  // namespace orvo::postoffice::testing

// TB(MeCount)(list): calls the library's export, bound once per call site.
#define TB(name)                                                                                     \
    ([]() {                                                                                          \
        static auto* const f = ::orvo::postoffice::testing::TessbaseExport<decltype(::name)>(#name); \
        return f;                                                                                    \
    }())
