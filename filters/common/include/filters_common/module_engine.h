// The codec engine of a filter module: one CFFEngineWrapper per module, loaded from the
// application folder when the module is loaded into the process and unloaded when it goes. A
// module whose engine failed to load still works as a component; its streams fail where they
// create an engine object (CreateDecodeEngine / CreateEncodeEngine return -1).
//
// Threads: loading and unloading run while the module is loaded and unloaded; the wrapper's
// create calls may come from any thread afterwards.
#pragma once

#include "codec/ff_engine_wrapper.h"

// This module's wrapper. Linking a call to it into a module is what makes the module load the
// engine at start-up.
CFFEngineWrapper& PtModuleEngine();
// Whether the module's start-up load succeeded.
bool PtModuleEngineLoaded();
