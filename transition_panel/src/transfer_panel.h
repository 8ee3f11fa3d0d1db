// The transition panel (TTavoPanelTransferUI): the 21 effects as a picture list, the chosen effect's
// parameters in a property grid, and BtnApply, which writes effect, duration and parameters into the
// transition last handed to ShowTransition. Every choice and edit plays at once in the preview window.
//
// Ownership: the panel is a QWidget owned by its parent; it owns its parameter set; the transition and
// the preview window are borrowed. Threads: the user-interface thread only.
#pragma once

#include "transfer_tables.h"

#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IPtPreviewCtrl;
class ITavoDataParams;
class ITavoVideoTrans;
class QAbstractButton;
class QComboBox;
class QListWidget;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace transfer {

class TTavoPanelTransferUI final : public QWidget {
    Q_OBJECT
public:
    explicit TTavoPanelTransferUI(QWidget* parent);
    ~TTavoPanelTransferUI() override;

    void SetPreviewCtrl(IPtPreviewCtrl* preview) { m_preview = preview; }
    // Loads the transition: its parameters, its effect (selecting the list item without resetting
    // anything) and the rows filled from the parameters.
    void ShowTransition(ITavoVideoTrans* transition);
    // BtnApply's work: duration, action text and parameters into the shown transition.
    void Apply();

    ITavoDataParams* Params() const { return m_params; }
    const std::u16string& CurrentAction() const { return m_action; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        const RowDef* def = nullptr;
        QTreeWidgetItem* item = nullptr;
        QComboBox* list = nullptr;
        QSpinBox* spin = nullptr;
    };

    void buildList();
    void buildGrid();
    void onSelectionChanged();
    void onRowEdited(Row& row);
    // Shows the shown transition's length in the Duration row.
    void showLength();
    void showRowsOf(int item);
    void resetRows();
    void fillRows();
    // Shows `text` in the row without running its edit handler.
    void setRowText(Row& row, const QString& text);
    QString rowText(const Row& row) const;
    // Sets the mask row of the group the code belongs to; returns that group (1 to 4).
    int showMask(int32_t code);
    Row* rowNamed(const char* name);
    int selectedItem() const;
    void preview(const char16_t* action);
    void layoutStrip();

    QWidget* m_top = nullptr;   // TntPanel1
    QWidget* m_strip = nullptr; // TntPanel2
    QListWidget* m_list = nullptr;
    QTreeWidget* m_grid = nullptr;
    QAbstractButton* m_apply = nullptr;
    std::vector<Row> m_rows;

    std::map<std::string, int32_t> m_wipeNames;
    ITavoDataParams* m_params = nullptr; // made by CreateTavoParams, ends with the form
    std::u16string m_action;
    ITavoVideoTrans* m_shown = nullptr;
    IPtPreviewCtrl* m_preview = nullptr;
    bool m_loading = false;
    bool m_shownOnce = false;
    int m_lastIndex = -1;
};

} // namespace transfer
