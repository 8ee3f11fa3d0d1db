// The property panel plug-in "PropertyUI", published by the PictavoPropertyUI module
// (build/app/PlugDll/libPictavoPropertyUI.so). The main window creates it with Plug::CreatePlug, asks
// it for the panel (a QWidget it places in its properties tab) and hands it the project control; the
// panel then shows and edits every displayed property of the control's selected clip or transition.
//
// Ownership: the panel is owned by the plug-in until DestroyPanel (or by its parent widget, should
// that go first); the project control is borrowed and must outlive the panel or be replaced first.
// Threads: the user-interface thread only.
#pragma once

#include "plug/plug.h"

class QObject;
class QWidget;
class IPictavoCtrl;

class I_PropertyUI : public I_Plug {
public:
    // 4. Creates the panel as a child of parent (owner: the host's application object, for reference
    //    only) and writes it to *form; false (nothing made) for a null form pointer.
    virtual bool CreatePanel(QObject* owner, QWidget* parent, QWidget** form) = 0;
    // 5. The panel listens to ctrl (null: to none) and shows its selection from the next selection
    //    on. False when form is not a panel of this plug-in.
    virtual bool SetPictavoCtrl(QWidget* form, IPictavoCtrl* ctrl) = 0;
    // 6. Destroys *form (when it is a panel of this plug-in) and sets it to null; true.
    virtual bool DestroyPanel(QWidget** form) = 0;

protected:
    ~I_PropertyUI() = default;
};
