// A stand-in engine module for the wrapper's tests. Each build leaves out one export (FAKE_MISSING)
// or fails its initialisation (FAKE_INIT_FAILS); every call is appended to the file named by the
// environment variable FAKE_ENGINE_TRACE, which outlives the module.
#include <cstdio>
#include <cstdlib>

#include "codec/ff_engine.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void trace(const char* what, const char* arg = nullptr) {
    const char* path = std::getenv("FAKE_ENGINE_TRACE");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s\n", what, arg ? arg : "(null)");
        std::fclose(f);
    }
}
} // namespace

#if FAKE_MISSING != 1
FAKE_EXPORT int FFEngineInitialize(const char* logPath) {
    trace("init", logPath);
#ifdef FAKE_INIT_FAILS
    return -1;
#else
    return 0;
#endif
}
#endif
#if FAKE_MISSING != 2
FAKE_EXPORT void FFEngineUninitialize() { trace("uninit"); }
#endif
#if FAKE_MISSING != 3
FAKE_EXPORT int CreateFFDecodeEngine(IFFDecodeEngine** out) {
    trace("create-decode");
    *out = nullptr;
    return 7;
}
#endif
#if FAKE_MISSING != 4
FAKE_EXPORT int CreateFFEncodeEngine(IFFEncodeEngine** out) {
    trace("create-encode");
    *out = nullptr;
    return 8;
}
#endif
