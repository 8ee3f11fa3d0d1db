// The create export of the preview window (see preview_wnd.h).
#include "preview_wnd.h"
#include "ui/tavo_ui_preview.h"

#include <new>

PT_EXTERN_C HRESULT CreateTavoUIPreviewWndCtrl(IPtPreviewCtrl** view) {
    if (!view)
        return E_POINTER;
    *view = new (std::nothrow) CPtPreviewWnd();
    return *view ? S_OK : E_OUTOFMEMORY;
}

PT_EXTERN_C HRESULT SetTavoPreviewShape(IPtPreviewCtrl* view, int32_t width, int32_t height) {
    if (!view)
        return E_POINTER;
    // Every preview control of this library is a CPtPreviewWnd.
    return static_cast<CPtPreviewWnd*>(view)->SetShape(width, height);
}
