/*
 * CPtPrvwCurItem holds the object selected in the preview window and lays out the video window,
 * grab bar and trim editor inside the picture area. Selection notifications go through
 * OnSyncNotify to select or deselect, then reload the trim editor and call Layout. Property
 * changes of the selected object go through OnPropertyChanged, which picks a repaint or reload by
 * the key's category. m_current, m_class, m_grabBar and m_trimOpen are shared by all these steps,
 * and Layout does nothing until SetChildren has given a video window.
 */
#include "data/tavo_data.h"
#include "preview_wnd.h"
#include "settings/keys.h"
#include "trim_edit.h"
#include "ui_config.h"
#include "video_wnd.h"

#include <algorithm>

using pt::settings::Key;

namespace {

using pt::settings::Category;
using pt::settings::categoryOf;

bool isTrim(Key key) {
    return categoryOf(key) == Category::Trim;
}

} // namespace

// Creates the parameter set that SetTransition fills for the transition preview; the destructor
// removes it only when creation produced one.
CPtPrvwCurItem::CPtPrvwCurItem(CPtPreviewWnd& owner) : m_owner(owner) {
    CreateTavoParams(&m_params);
}

// Detaches the observed object before the parameter set goes away.
CPtPrvwCurItem::~CPtPrvwCurItem() {
    DetachObject();
    if (m_params)
        RemoveTavoParams(&m_params);
}

void CPtPrvwCurItem::SetChildren(CPtPrvwVideoWnd* video, CPtTriStateButton* grabBar, CPtXClipTrimEdit* trim) {
    m_video = video;
    m_grabBarWnd = grabBar;
    m_trim = trim;
}

void CPtPrvwCurItem::SetArea(const QRect& area) {
    m_area = area;
    Layout();
}

// While playing, the video window takes the whole area and the other children get an empty
// rectangle and are hidden. Otherwise the children stack upward from the bottom: the open trim
// editor, then the grab bar, then the video window above them. Example: with area top 0 and height
// 300, a trim height of 80 and a grab bar height of 20, the trim editor spans 220–300, the grab
// bar 200–220 and the video 0–200.
void CPtPrvwCurItem::Layout() {
    if (!m_video)
        return;
    if (m_owner.Playing()) {
        m_video->setGeometry(m_area);
        m_video->show();
        for (QWidget* w : {static_cast<QWidget*>(m_grabBarWnd.data()), static_cast<QWidget*>(m_trim.data())})
            if (w) {
                w->setGeometry(QRect());
                w->hide();
            }
        return;
    }
    const auto& cfg = TavoUIConfig().preview;
    int bottom = m_area.top() + m_area.height();
    if (m_trim) {
        if (m_trimOpen) {
            const int h = cfg.trimEdit.size.height();
            m_trim->setGeometry(m_area.left(), bottom - h, m_area.width(), h);
            m_trim->show();
            bottom -= h;
        } else {
            m_trim->setGeometry(QRect());
            m_trim->hide();
        }
    }
    if (m_grabBarWnd) {
        if (m_grabBar) {
            const int h = cfg.grabBar.position.height();
            m_grabBarWnd->setGeometry(m_area.left(), bottom - h, m_area.width(), h);
            m_grabBarWnd->show();
            bottom -= h;
        } else {
            m_grabBarWnd->setGeometry(QRect());
            m_grabBarWnd->hide();
        }
    }
    // std::max keeps the height at 0 when the bars are taller than the area.
    m_video->setGeometry(m_area.left(), m_area.top(), m_area.width(), std::max(0, bottom - m_area.top()));
    m_video->show();
    // The control panel is hidden while the trim editor occupies the bottom.
    if (CPtPrvwCtrlPanel* panel = m_owner.CtrlPanel())
        panel->setVisible(!m_trimOpen);
}

IPtDataPropertyBag* CPtPrvwCurItem::CurrentBag() const {
    return m_current ? tavoui::BagOf(m_class, m_current) : nullptr;
}

// Gives 0 for anything but a selected video clip.
uint32_t CPtPrvwCurItem::CurrentKind() const {
    return m_current && m_class == kTavoKindVideoClip
               ? static_cast<ITavoVideoClip*>(m_current)->GetMediaKind()
               : 0;
}

// A null id becomes empty text. The set is cleared first, so a null params leaves none of the
// previous parameters.
void CPtPrvwCurItem::SetTransition(const char16_t* id, ITavoDataParams* params) {
    m_transId = id ? id : u"";
    if (m_params) {
        m_params->Clear();
        if (params)
            m_params->CopyFrom(params);
    }
}

// Only a selection or deselection of the five known kinds returns 1. Other events just repaint the
// video window; a project play start first commits a caption being typed, so the engine reads the
// finished text.
int CPtPrvwCurItem::OnSyncNotify(uint32_t classCode, uint32_t event, void* object) {
    const bool selection = event == SyncSelected || event == SyncDeselected;
    const bool ours = classCode == kTavoKindProject || classCode == kTavoKindVideoClip ||
                      classCode == kTavoKindTransition || classCode == kTavoKindTextClip ||
                      classCode == kTavoKindAudioClip;
    if (!selection || !ours) {
        if (classCode == kTavoKindProject && event == SyncPlayStarted && m_video)
            m_video->CommitCaptionEdit();
        if (m_video)
            m_video->update();
        return 0;
    }
    if (event == SyncSelected)
        select(classCode, object);
    else
        deselect();
    if (m_trim)
        m_trim->Reload();
    Layout();
    return 1;
}

// The previous object is detached first. A null object leaves m_class at 0, and the grab bar and
// trim editor start closed. Audio clips always open both, video clips only for video media. A
// transition is not attached: its action and parameters are copied and its preview starts. An
// unknown class clears the selection.
void CPtPrvwCurItem::select(uint32_t classCode, void* object) {
    DetachObject();
    m_current = object;
    m_class = object ? classCode : 0;
    m_grabBar = m_trimOpen = false;
    if (!object)
        return;
    switch (classCode) {
    case kTavoKindTextClip:
        if (m_video)
            m_video->LoadEditFrame();
        AttachObject(classCode, object);
        break;
    case kTavoKindAudioClip:
        m_grabBar = m_trimOpen = true;
        AttachObject(classCode, object);
        break;
    case kTavoKindTransition: {
        auto* transition = static_cast<ITavoVideoTrans*>(object);
        const char16_t* action = nullptr;
        transition->GetPropertyBag()->GetString(pt::settings::path(Key::TransitionAction), &action);
        SetTransition(action, transition->GetParams());
        if (m_video)
            m_video->update();
        m_owner.StartTransitionPreview();
        break;
    }
    case kTavoKindProject:
        break;
    case kTavoKindVideoClip: {
        const uint32_t kind = static_cast<ITavoVideoClip*>(object)->GetMediaKind();
        m_grabBar = m_trimOpen = kind == kTavoMediaVideo;
        if (m_video && (kind == kTavoMediaVideo || kind == kTavoMediaPicture))
            m_video->LoadEditFrame();
        AttachObject(classCode, object);
        break;
    }
    default:
        m_current = nullptr;
        m_class = 0;
        break;
    }
}

// Also stops any clip preview still running.
void CPtPrvwCurItem::deselect() {
    if (m_video)
        m_video->ClearEditFrame();
    m_current = nullptr;
    m_class = 0;
    m_grabBar = m_trimOpen = false;
    DetachObject();
    m_owner.StopClipPreview();
}

// Closing the trim editor stops the clip preview and refreshes the editor.
void CPtPrvwCurItem::OnGrabBar() {
    m_trimOpen = !m_trimOpen;
    Layout();
    if (!m_trimOpen) {
        m_owner.StopClipPreview();
        if (m_trim)
            m_trim->Refresh();
    }
}

// Always returns S_OK; a null path or no selection does nothing. trimMark reads the value as a
// 64-bit integer and moves the in-mark for TrimStart and the out-mark for any other trim key.
HRESULT CPtPrvwCurItem::OnPropertyChanged(const char16_t* path) {
    if (!path || !m_current)
        return S_OK;
    const Key key = pt::settings::keyOf(path);
    IPtDataPropertyBag* bag = CurrentBag();
    const auto trimMark = [&] {
        if (!m_trim || !bag)
            return;
        int64_t value = 0;
        if (FAILED(bag->GetInt64(path, &value)))
            return;
        if (key == Key::TrimStart)
            m_trim->SetMarkInFrom(value);
        else
            m_trim->SetMarkOutFrom(value);
    };
    switch (m_class) {
    case kTavoKindVideoClip: {
        const uint32_t kind = CurrentKind();
        // Trim keys move marks only for video media. Look keys repaint the clip and Crop keys
        // reload the crop frame for video or picture media.
        if (kind == kTavoMediaVideo && isTrim(key))
            trimMark();
        else if ((kind == kTavoMediaVideo || kind == kTavoMediaPicture) &&
                 categoryOf(key) == Category::Look && m_video)
            m_video->RepaintClip();
        else if ((kind == kTavoMediaVideo || kind == kTavoMediaPicture) &&
                 categoryOf(key) == Category::Crop && m_video)
            m_video->ReloadCropFrame();
        break;
    }
    case kTavoKindTextClip:
        if (categoryOf(key) == Category::Caption && m_video)
            m_video->RefreshCaption();
        else if (categoryOf(key) == Category::Layout && m_video)
            m_video->ReloadLayoutFrame();
        break;
    case kTavoKindAudioClip:
        if (isTrim(key))
            trimMark();
        break;
    default:
        break;
    }
    return S_OK;
}
