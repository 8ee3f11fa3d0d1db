// The preview window's picture area in the movie's shape: the main window hands it the frame size
// of the output profile chosen in create mode, so the preview shows the movie that will be made
// (16:9, 4:3, square or portrait) and fits pictures and breaks captions as the movie does.
//
// Threads: the user-interface thread.
#pragma once

#include "component/export.h"
#include "component/hresult.h"
#include "ui/tavo_ui.h"

#include <cstdint>

// The movie's frame is width × height: the preview's picture area takes that shape (until an
// aspect mode is set again with SetAspectRatio) and its frames are 360 rows of it. S_OK;
// E_POINTER for a null view; E_INVALIDARG for sizes that are not positive.
PT_EXTERN_C HRESULT SetTavoPreviewShape(IPtPreviewCtrl* view, int32_t width, int32_t height);
