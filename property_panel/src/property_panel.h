// The property panel: a grid of every displayed property of the selected clip or transition, built
// from the property schema of its kind, grouped as the schema groups them, each row with the editor
// its input kind names and the limits the project control's monitor applies. It listens to the
// project control: a selection fills it, property and time changes refresh it, and a value the
// monitor refuses springs back to the stored one at once.
//
// Ownership: a QWidget owned by its parent; the control and the selected object are borrowed (the
// object is forgotten on its deselection or removal). Threads: the user-interface thread only.
#pragma once

#include "ui/tavo_ui.h"

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class IPtDataPropertyBag;
class IPtDPropertyInfoGroup;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace propui {

class PropertyRow;

class TPropertyPanel final : public QWidget, public ITavoUISyncView {
    Q_OBJECT
public:
    explicit TPropertyPanel(QWidget* parent);
    ~TPropertyPanel() override;

    void SetPictavoCtrl(IPictavoCtrl* ctrl);

    // ITavoUISyncView
    HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t classCode, uint32_t event, void* object) override;
    HRESULT OnLanguageChanged() override;

    // The selected object shown, or null.
    void* Object() const { return m_object; }
    // Reads every row's value from the bag again.
    void RefreshValues();

private:
    void showObject(uint32_t classCode, void* object);
    void clearObject();
    // Writes what the focused editor of the grid holds (SyncCommitPending).
    void commitFocusedEditor();
    void addGroup(IPtDPropertyInfoGroup* group, QTreeWidgetItem* parent);

    IPictavoCtrl* m_ctrl = nullptr;
    void* m_object = nullptr;
    uint32_t m_class = 0;
    uint32_t m_mediaKind = 0;
    IPtDataPropertyBag* m_bag = nullptr;
    QLabel* m_title = nullptr;
    QTreeWidget* m_grid = nullptr;
    std::vector<std::unique_ptr<PropertyRow>> m_rows;
};

} // namespace propui
