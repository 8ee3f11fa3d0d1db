// The PictavoMaterialUI module: publishes the plug-in "MaterialUI" while it is loaded.
#include "plug/plug_base.h"
#include "transfer_panel.h"
#include "transition_panel/i_material_ui.h"

#include <QPointer>

namespace {

// The plug-in: a reference count and the panel it made last.
class MaterialUI final : public Plug::PlugBase<I_MaterialUI> {
public:
    bool CreatePanel(QObject* owner, QWidget* parent, QWidget** form) override {
        (void)owner; // the form's lifetime follows its parent widget
        if (!form)
            return false;
        auto* panel = new transfer::TTavoPanelTransferUI(parent);
        m_panel = panel;
        *form = panel;
        return true;
    }
    bool DestroyPanel(QWidget** form) override {
        if (form && *form) {
            if (m_panel == *form)
                m_panel = nullptr;
            delete *form;
            *form = nullptr;
        }
        m_panel = nullptr;
        return true;
    }
    bool SetPreviewCtrl(IPtPreviewCtrl* preview) override {
        if (!m_panel)
            return false;
        m_panel->SetPreviewCtrl(preview);
        return true;
    }
    bool ShowTransition(ITavoVideoTrans* transition) override {
        if (!m_panel)
            return false;
        m_panel->ShowTransition(transition);
        return true;
    }

private:
    // Guarded: a panel destroyed with its parent is forgotten, never used afterwards.
    QPointer<transfer::TTavoPanelTransferUI> m_panel;
};

} // namespace

PLUG_REGISTER(MaterialUI, "MaterialUI");
