// The property monitors' ranges for the host's property panel.
#include "prop_monitors.h"
#include "ui/tavo_ui.h"

PT_EXTERN_C HRESULT GetPropertyRange(uint32_t classCode, uint32_t mediaKind, const char16_t* path,
                                     double* min, double* max) {
    if (!path || !min || !max)
        return E_POINTER;
    return tavoui::PropertyRange(classCode, mediaKind, path, min, max) ? S_OK : S_FALSE;
}
