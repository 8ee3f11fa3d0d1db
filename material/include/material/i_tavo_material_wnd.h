// The material windows: the video (pictures and videos) and the audio window that the material
// control owns and the main window places in its two collection tabs, and the callbacks their group
// list makes into them. Made by the control (CTavoMaterialCtrl::GetVideoWnd / GetAudioWnd), owned by
// it; the main window configures, creates, moves and destroys the window through this interface.
//
// Drags out carry the MIME type "application/x-pictavo-ptmvideo" (video window) or
// "application/x-pictavo-ptmaudio" (audio window): UTF-8 text, one line per material, "<material
// id>\t<absolute file path>\n", in list order. Files dropped from the file manager arrive as
// "text/uri-list" (local files only).
//
// Texts are NUL-terminated UTF-16 and copied. Threads: the user-interface thread only.
#pragma once

#include "component/hresult.h"

#include <cstdint>

class QMimeData;
class QWidget;
namespace pt {
struct Rect;
}

constexpr const char* kMaterialVideoMime = "application/x-pictavo-ptmvideo";
constexpr const char* kMaterialAudioMime = "application/x-pictavo-ptmaudio";

class ITavoMaterialWnd {
public:
    // 1. The XML text file of localised texts (tool-tip labels, built-in group names).
    virtual HRESULT SetSkinFile(const char16_t* path) = 0;
    // 2. The pictures of the expand and collapse marks of group headers; E_FAIL when either cannot
    //    be read.
    virtual HRESULT SetGroupGlyphs(const char16_t* expanded, const char16_t* collapsed) = 0;
    // 3. The eleven layout metrics (header height, icon and frame widths, button widths, search box
    //    edges); the children are laid out again when the window exists.
    virtual HRESULT SetLayout(int32_t m0, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
                              int32_t m6, int32_t m7, int32_t m8, int32_t m9, int32_t m10) = 0;
    // 4. The header pictures (empty path: not drawn) and the search box's prompt.
    virtual HRESULT SetSearchBox(const char16_t* icon, const char16_t* leftFrame, const char16_t* middleFrame,
                                 const char16_t* rightFrame, const char16_t* prompt) = 0;
    // 5., 6. The pictures (normal, under the mouse, pressed) and hint of the two header buttons.
    virtual HRESULT SetAddButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                                 const char16_t* hint) = 0;
    virtual HRESULT SetDeleteButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                                    const char16_t* hint) = 0;
    // 7.-9. Only the texts.
    virtual HRESULT SetSearchPrompt(const char16_t* text) = 0;
    virtual HRESULT SetAddHint(const char16_t* text) = 0;
    virtual HRESULT SetDeleteHint(const char16_t* text) = 0;
    // 10. Built-in groups with a known stored name get their localised caption again.
    virtual HRESULT UpdateLanguage() = 0;
    // 11. Lays the children out again (when the window exists).
    virtual HRESULT Relayout() = 0;
    // 12. Makes the window, a child of parent at rect (right and bottom exclusive); of the style only
    //     the visible bit 0x10000000 counts. 1 when it exists already, E_FAIL without a parent.
    virtual HRESULT Create(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) = 0;
    // 13. Destroys the window; E_FAIL when there is none.
    virtual HRESULT Destroy() = 0;
    // 14. The window (owned by the control's view), or null.
    virtual QWidget* GetHwnd() = 0;
    // 15. Repaints the whole window; E_FAIL without a window.
    virtual HRESULT Invalidate() = 0;
    // 16. Moves and sizes the window (flags as ITavoUIWnd::SetWindowPos); E_FAIL without a window.
    virtual HRESULT SetWindowPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                 uint32_t flags) = 0;
    // 17. Loads every group of the window's kind with its materials into the list.
    virtual HRESULT Refresh() = 0;
    // 18. Empties the search box and shows every material; returns E_NOTIMPL.
    virtual HRESULT ClearSearch() = 0;
    // 19. Adds the file to the group with id 1 (video window) or 2 (audio window); the add
    //     procedure's result.
    virtual HRESULT AddFile(const char16_t* path) = 0;
    // 20. Reserved; S_OK.
    virtual HRESULT Reserved() = 0;

protected:
    ~ITavoMaterialWnd() = default;
};

// The group list's callbacks into its window. Groups are named by their catalogue id, cells by their
// material id; positions are in list coordinates.
class IGLCEventListener {
public:
    // 1. One file dropped from the file manager onto a group: the add procedure for that group.
    virtual HRESULT OnFilesDropped(int32_t groupId, const char16_t* path) = 0;
    // 2.-5. The drop target's steps; effects are Qt::DropAction values (0: none).
    virtual uint32_t OnDragEnter(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) = 0;
    virtual uint32_t OnDragOver(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) = 0;
    virtual HRESULT OnDragLeave() = 0;
    virtual bool OnDrop(const QMimeData* data, uint32_t effect, int32_t x, int32_t y) = 0;
    // 6. No drop menu: -1.
    virtual int32_t OnDropMenu() = 0;
    // 7. Default drag scrolling: 0x80000000.
    virtual uint32_t OnDragScroll() = 0;
    // 8. The user starts dragging the selected cells.
    virtual HRESULT OnBeginDrag() = 0;
    // 9. The in-place edit ended with a new name; true when the group takes it.
    virtual bool OnGroupRenamed(int32_t groupId, const char16_t* name) = 0;
    // 10. Delete was pressed in the list.
    virtual HRESULT OnDeleteKey() = 0;
    // 11. A cell was double-clicked.
    virtual HRESULT OnItemDoubleClick(int32_t materialId) = 0;

protected:
    ~IGLCEventListener() = default;
};
