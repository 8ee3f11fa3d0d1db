// The edit requests and the pending-text commit, exported for the host's panels.
#include "clip_edits.h"
#include "pictavo_ctrl.h"
#include "ui/tavo_ui.h"
#include "ui/tavo_ui_safety.h"

using tavoui::edits::Change;

// Turns one exported value into a one-change Request. The path must name a known key whose table
// type equals type, else E_INVALIDARG. Only a string key reads text, and a null text there gives
// E_POINTER.
PT_EXTERN_C HRESULT RequestTavoClipValue(uint32_t classCode, void* object, const char16_t* path, uint32_t type,
                                         int64_t integer, double number, const char16_t* text) {
    if (!object || !path)
        return E_POINTER;
    const pt::settings::Key key = pt::settings::keyOf(path);
    if (key >= pt::settings::Key::Count || uint32_t(pt::settings::pathInfo(key).type) != type)
        return E_INVALIDARG;
    Change c{key, integer, number};
    if (type == kTavoTypeString) {
        if (!text)
            return E_POINTER;
        c.text = text;
    }
    return tavoui::edits::Request(classCode, object, {c});
}

PT_EXTERN_C HRESULT RequestTavoTransitionEdit(ITavoVideoTrans* transition, int64_t duration,
                                              const char16_t* action, ITavoDataParams* params) {
    return tavoui::edits::RequestTransition(transition, duration, action, params);
}

// Writes the control's pending edits into the project; returns S_OK whenever the interface belongs
// to a control.
PT_EXTERN_C HRESULT CommitTavoUIPendingEdits(IPictavoCtrl* ctrl) {
    CPictavoCtrl* c = CPictavoCtrl::FromInterface(ctrl);
    if (!c)
        return E_POINTER;
    c->CommitPendingEdits();
    return S_OK;
}

// Returns 1 while the control is adding files, after asking it to stop when stop is non-zero.
// Returns 0 when idle or for an unknown control, and stop is then ignored.
PT_EXTERN_C int32_t TavoUIAddingFiles(IPictavoCtrl* ctrl, int32_t stop) {
    CPictavoCtrl* c = CPictavoCtrl::FromInterface(ctrl);
    if (!c || !c->Busy())
        return 0;
    if (stop)
        c->StopAddingFiles();
    return 1;
}
