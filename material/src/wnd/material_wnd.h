// The material windows (CTavoMaterialWnd and its video and audio kinds): a header strip with the
// search box and the add-group and delete buttons above the group list. One window object per kind,
// made and owned by the material control through its view factory; the Qt widget exists between
// Create and Destroy and is owned by its parent widget meanwhile.
//
// Drags of the own format carry "<material id>\t<absolute file>\n" per selected cell (see
// i_tavo_material_wnd.h). A move deletes only the materials that the drop target really took: the
// target records them for the drag that is running in this process (DragSession), so a material
// dropped back on its own group, or refused by the target, stays.
//
// Threads: the user-interface thread only.
#pragma once

#include "group_list.h"
#include "material/i_tavo_material_wnd.h"
#include "material/tavo_material_ctrl.h"

#include <QAbstractButton>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <array>
#include <memory>
#include <vector>

class QLineEdit;
class QMimeData;

namespace material::wnd {

// Shows a message box and returns the button pressed. Replaceable (tests answer without a person).
using MessageBoxFn = QMessageBox::StandardButton (*)(QWidget* parent, QMessageBox::Icon icon,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons);
void setMessageBoxFn(MessageBoxFn fn); // null: the real message box

// One material of a drag payload.
struct DragItem {
    int32_t materialId = -1;
    QString file;
};
QByteArray encodeDragItems(const std::vector<DragItem>& items);
// The items of a payload; lines that do not parse are skipped.
std::vector<DragItem> decodeDragItems(const QByteArray& bytes);

// The header buttons: the pressed picture while the left button is held inside, else the hover
// picture while the pointer is over it, else the normal one; a missing picture is not drawn.
class CPtTriStateButton2 final : public QAbstractButton {
public:
    explicit CPtTriStateButton2(QWidget* parent);
    void setPictures(const QString& normal, const QString& hover, const QString& pressed);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<QPixmap, 3> m_pictures;
};

class CTavoMaterialWnd : public ITavoMaterialWnd, public IGLCEventListener, public ITavoMaterialView {
public:
    CTavoMaterialWnd(CTavoMaterialCtrl& ctrl, int32_t mainId);
    virtual ~CTavoMaterialWnd();
    CTavoMaterialWnd(const CTavoMaterialWnd&) = delete;
    CTavoMaterialWnd& operator=(const CTavoMaterialWnd&) = delete;

    // ITavoMaterialWnd
    HRESULT SetSkinFile(const char16_t* path) override;
    HRESULT SetGroupGlyphs(const char16_t* expanded, const char16_t* collapsed) override;
    HRESULT SetLayout(int32_t m0, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5, int32_t m6,
                      int32_t m7, int32_t m8, int32_t m9, int32_t m10) override;
    HRESULT SetSearchBox(const char16_t* icon, const char16_t* leftFrame, const char16_t* middleFrame,
                         const char16_t* rightFrame, const char16_t* prompt) override;
    HRESULT SetAddButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                         const char16_t* hint) override;
    HRESULT SetDeleteButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                            const char16_t* hint) override;
    HRESULT SetSearchPrompt(const char16_t* text) override;
    HRESULT SetAddHint(const char16_t* text) override;
    HRESULT SetDeleteHint(const char16_t* text) override;
    HRESULT UpdateLanguage() override;
    HRESULT Relayout() override;
    HRESULT Create(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) override;
    HRESULT Destroy() override;
    QWidget* GetHwnd() override;
    HRESULT Invalidate() override;
    HRESULT SetWindowPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                         uint32_t flags) override;
    HRESULT Refresh() override;
    HRESULT ClearSearch() override;
    HRESULT AddFile(const char16_t* path) override;
    HRESULT Reserved() override;

    // IGLCEventListener
    HRESULT OnFilesDropped(int32_t groupId, const char16_t* path) override;
    uint32_t OnDragEnter(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) override;
    uint32_t OnDragOver(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) override;
    HRESULT OnDragLeave() override;
    bool OnDrop(const QMimeData* data, uint32_t effect, int32_t x, int32_t y) override;
    int32_t OnDropMenu() override;
    uint32_t OnDragScroll() override;
    HRESULT OnBeginDrag() override;
    bool OnGroupRenamed(int32_t groupId, const char16_t* name) override;
    HRESULT OnDeleteKey() override;
    HRESULT OnItemDoubleClick(int32_t materialId) override;

    // ITavoMaterialView
    ITavoMaterialWnd* GetWnd() override { return this; }
    void OnMaterialAdded(const MaterialRecord& material) override;

    // The window's commands: 1 when done, 0 otherwise.
    int AddGroup();
    int DeleteSelection();

    // The parts of a drag, run by OnBeginDrag around the platform's drag loop (tests run them
    // without the loop): the payload of the selected cells, and the end of the drag with its result.
    QMimeData* StartDrag();
    void FinishDrag(Qt::DropAction result);

    CGroupListCtrl* List() const { return m_list; }
    QLineEdit* SearchBox() const { return m_search; }
    QString MimeType() const;

    // Lays out and paints the header strip (called by the window's widget).
    void LayoutChildren();
    void PaintHeader(QPainter& p);

private:
    QString text(const char* key) const; // the control's text file
    QString skinText(const char* key) const;
    QString translateTip(const QString& description) const;
    // A message box with the texts of the two keys (detail, when given, on a line of its own).
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const char* titleKey, const char* textKey,
                                    QMessageBox::StandardButtons buttons, const QString& detail = {});
    QString resolvedFile(const MaterialRecord& m) const;
    GroupCell cellOf(const MaterialRecord& m) const;
    bool ownFormat(const QMimeData* data) const;
    uint32_t dragEffect(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y);
    void applyPictures();
    QString remakePoster(int32_t materialId);

    CTavoMaterialCtrl& m_ctrl;
    const int32_t m_mainId;
    QPointer<QWidget> m_widget;
    QLineEdit* m_search = nullptr;
    CPtTriStateButton2* m_add = nullptr;
    CPtTriStateButton2* m_delete = nullptr;
    CGroupListCtrl* m_list = nullptr;

    std::array<int32_t, 11> m_m{24, 28, 7, 3, 6, 19, 19, 33, 4, -41, 20};
    QString m_skinFile;
    QString m_glyphExpanded, m_glyphCollapsed;
    // Search icon, left, middle, right frame. Images, not pixmaps: the window object exists (with
    // its control) before and without any application object.
    std::array<QImage, 4> m_header;
    QString m_prompt, m_addHint, m_deleteHint;
    std::array<QString, 3> m_addPictures, m_deletePictures;
    bool m_searchClicked = false;
};

} // namespace material::wnd

namespace material::wnd {

// The video window (pictures and videos, groups of main id 1) and the audio window (main id 2).
class CTavoMaterialVideoWnd final : public CTavoMaterialWnd {
public:
    explicit CTavoMaterialVideoWnd(CTavoMaterialCtrl& ctrl) : CTavoMaterialWnd(ctrl, 1) {}
};
class CTavoMaterialAudioWnd final : public CTavoMaterialWnd {
public:
    explicit CTavoMaterialAudioWnd(CTavoMaterialCtrl& ctrl) : CTavoMaterialWnd(ctrl, 2) {}
};

} // namespace material::wnd
