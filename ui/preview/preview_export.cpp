// The create export of the preview window (see preview_wnd.h).
#include "preview_wnd.h"

#include <new>

PT_EXTERN_C HRESULT CreateTavoUIPreviewWndCtrl(IPtPreviewCtrl** view) {
    if (!view)
        return E_POINTER;
    *view = new (std::nothrow) CPtPreviewWnd();
    return *view ? S_OK : E_OUTOFMEMORY;
}
