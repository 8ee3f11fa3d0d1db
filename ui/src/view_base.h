// CPtViewT: what the storyboard and the timeline share as views of the project control: the three
// control operations of their interfaces (Release, SetPictavoCtrl, DetachPictavoCtrl), the project
// they show, a repaint when the picture cache has decoded posters, and the two facts their drags
// need (whether a copy was just added; whether the dragged clip is still there).
//
// Interface is IPtStoryboardCtrl or IPtTimelineCtrl (the five window slots, then the three control
// slots). Ownership: the view deletes itself in Release, after its window; it unregisters from the
// control when it goes away. Threads: the user-interface thread only.
#pragma once

#include "board_common.h"
#include "ui_wnd.h"

#include <new>

template <class Interface> class CPtViewT : public CTavoUIWndT<Interface>, public ITavoUISyncView {
public:
    HRESULT Release() override {
        if (this->WndHandle())
            this->WndDestroy();
        delete this; // made by the view's create export
        return S_OK;
    }

    HRESULT SetPictavoCtrl(IPictavoCtrl* ctrl) override {
        if (!ctrl)
            return E_POINTER;
        unlink();
        if (ctrl->AddSyncView(this) != S_OK) {
            ShowProject(nullptr);
            return E_FAIL;
        }
        m_ctrl = ctrl;
        ShowProject(project());
        return S_OK;
    }

    HRESULT DetachPictavoCtrl() override {
        unlink();
        ShowProject(nullptr);
        return S_OK;
    }

protected:
    CPtViewT() {
        tavoui::CPtPictureCache::Instance().Subscribe(this, [this] { RepaintView(); });
    }
    ~CPtViewT() override {
        tavoui::CPtPictureCache::Instance().Unsubscribe(this);
        unlink();
    }

    // Shows project (null: nothing) from scratch.
    virtual void ShowProject(ITavoProject* project) = 0;
    virtual void RepaintView() = 0;

    ITavoProject* project() const {
        ITavoProject* p = nullptr;
        if (m_ctrl)
            m_ctrl->GetProject(&p);
        return p;
    }

    // Called first for every notification: notes additions and the removal of a dragged clip.
    void noteChange(uint32_t event, void* object) {
        if (event == SyncAdded)
            m_lastAdded = object;
        if (event == SyncRemoving && object && object == m_dragSource)
            m_dragSource = nullptr;
    }

    // Drags a clip out of the view. A drag that ends with a move removes the original only when its
    // copy was really inserted (a SyncAdded came during the drag) and the original is still there:
    // a refused or failed drop keeps it where it was.
    void dragClip(QWidget* source, const char* format, uint32_t classCode, void* clip,
                  const QPixmap* pixmap = nullptr) {
        m_dragSource = clip;
        m_lastAdded = nullptr;
        const Qt::DropAction action = tavoui::DragClip(source, project(), format, classCode, clip, pixmap);
        if (action == Qt::MoveAction && m_lastAdded && m_dragSource == clip)
            tavoui::RemoveClipOf(m_ctrl, classCode, clip);
        m_dragSource = nullptr;
    }

    IPictavoCtrl* m_ctrl = nullptr;
    void* m_dragSource = nullptr; // the clip being dragged out of this view, cleared when it is removed
    void* m_lastAdded = nullptr;  // the object of the last SyncAdded (tells whether a copy was made)

private:
    void unlink() {
        if (m_ctrl)
            m_ctrl->RemoveSyncView(this);
        m_ctrl = nullptr;
    }
};

// The create export of a view: E_POINTER for a null out pointer, E_OUTOFMEMORY, else S_OK with a new
// view the caller ends with Release.
template <class View, class Interface> HRESULT CreateView(Interface** view) {
    if (!view)
        return E_POINTER;
    try {
        *view = new View(); // ended by Release
    } catch (const std::bad_alloc&) {
        *view = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
