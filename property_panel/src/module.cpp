// The PictavoPropertyUI module: publishes the plug-in "PropertyUI" while it is loaded.
#include "plug/plug_base.h"
#include "property_panel.h"
#include "property_panel/i_property_ui.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

// The plug-in: a reference count and the panels it made (guarded, so a panel its parent deleted is
// never touched again).
class PropertyUI final : public Plug::PlugBase<I_PropertyUI> {
public:
    bool CreatePanel(QObject* owner, QWidget* parent, QWidget** form) override {
        (void)owner; // the panel's lifetime follows its parent widget
        if (!form)
            return false;
        auto* panel = new propui::TPropertyPanel(parent);
        m_panels.emplace_back(panel);
        *form = panel;
        return true;
    }
    bool SetPictavoCtrl(QWidget* form, IPictavoCtrl* ctrl) override {
        propui::TPropertyPanel* panel = find(form);
        if (!panel)
            return false;
        panel->SetPictavoCtrl(ctrl);
        return true;
    }
    bool DestroyPanel(QWidget** form) override {
        if (form && *form) {
            if (propui::TPropertyPanel* panel = find(*form))
                delete panel;
            *form = nullptr;
        }
        std::erase_if(m_panels, [](const QPointer<propui::TPropertyPanel>& p) { return p.isNull(); });
        return true;
    }

private:
    propui::TPropertyPanel* find(QWidget* form) {
        for (const auto& p : m_panels)
            if (p && p.data() == form)
                return p.data();
        return nullptr;
    }
    std::vector<QPointer<propui::TPropertyPanel>> m_panels;
};

} // namespace

PLUG_REGISTER(PropertyUI, "PropertyUI");
