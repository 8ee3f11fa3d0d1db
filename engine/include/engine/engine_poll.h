// The one way callers poll and close an engine (the converter's export run, the main window's
// conversion, the preview window): state and position read together, whether the engine has been
// seen working, and the stop-and-close that ends it. Header only; the caller's thread (the engine's).
#pragma once

#include "engine/pictavo_engine.h"

#include <cstdint>

struct PictavoEnginePoll {
    int32_t state = kPlayStopped; // PictavoPlayState
    int64_t current = 0;          // 100-ns units
    int64_t length = 0;
};

// Reads state and position of engine (null: stopped at 0). started becomes true once the engine
// has made progress or is running or paused, and stays so.
inline PictavoEnginePoll PollPictavoEngine(IPictavoEngine* engine, bool& started) {
    PictavoEnginePoll p;
    if (!engine)
        return p;
    engine->GetState(&p.state);
    engine->GetPosition(&p.current, &p.length);
    if (p.current > 0 || p.state == kPlayRunning || p.state == kPlayPaused)
        started = true;
    return p;
}

// Stops engine, lets go of its source and closes it; engine is null afterwards (null: nothing).
inline void StopAndClosePictavoEngine(IPictavoEngine*& engine) {
    if (!engine)
        return;
    engine->Stop();
    engine->ClearSource();
    ClosePictavoEngine(&engine);
    engine = nullptr;
}
