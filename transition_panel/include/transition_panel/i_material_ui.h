// The transition panel plug-in "MaterialUI", published by the PictavoMaterialUI module
// (build/app/PlugDll/libPictavoMaterialUI.so). The main window creates it with Plug::CreatePlug,
// asks it for the panel (a QWidget it places in its transition tab), hands it the preview window and
// every transition the user selects.
//
// Ownership: the plug-in owns the panel it created until DestroyPanel; the preview window and the
// transition are borrowed (the caller keeps them alive while the panel may use them: a transition
// that is removed from the project must not be used afterwards, so the host shows another one or
// destroys the panel first).
//
// Threads: the user-interface thread only (the thread of the QApplication).
#pragma once

#include "plug/plug.h"

class QObject;
class QWidget;
class IPtPreviewCtrl;
class ITavoVideoTrans;

class I_MaterialUI : public I_Plug {
public:
    // 4. Creates the panel as a child of parent (owner: the host's application object, kept only
    //    for reference), remembers it (a panel made before is forgotten, not destroyed) and writes
    //    it to *form. The caller sizes and shows it. False (nothing made) for a null form pointer.
    virtual bool CreatePanel(QObject* owner, QWidget* parent, QWidget** form) = 0;
    // 5. Destroys *form (when not null), sets it to null and forgets the plug-in's panel. True.
    virtual bool DestroyPanel(QWidget** form) = 0;
    // 6. The preview window that plays every choice and edit (null: none). False without a panel.
    virtual bool SetPreviewCtrl(IPtPreviewCtrl* preview) = 0;
    // 7. Shows the transition's effect, parameters and duration; BtnApply writes into it. False
    //    without a panel.
    virtual bool ShowTransition(ITavoVideoTrans* transition) = 0;

protected:
    ~I_MaterialUI() = default;
};
