// A material control and its two windows that only record what the project control hands them:
// the control it serves and the files added to "My Video" and "My Audio".
#pragma once

#include "component/hresult.h"
#include "material/i_tavo_material_ctrl.h"
#include "material/i_tavo_material_wnd.h"

#include <QString>
#include <QStringList>

namespace uitest {

// Stands in for one material window. The layout, skin and text setters all succeed and keep
// nothing; only AddFile leaves a trace a test can read back.
class RecordingMaterialWnd final : public ITavoMaterialWnd {
public:
    // Every path handed to AddFile, in call order and with duplicates kept, so a test can compare
    // the whole list at once.
    QStringList added;
    HRESULT SetSkinFile(const char16_t*) override { return S_OK; }
    HRESULT SetGroupGlyphs(const char16_t*, const char16_t*) override { return S_OK; }
    HRESULT SetLayout(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t, int32_t) override {
        return S_OK;
    }
    HRESULT SetSearchBox(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                         const char16_t*) override {
        return S_OK;
    }
    HRESULT SetAddButton(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {
        return S_OK;
    }
    HRESULT SetDeleteButton(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {
        return S_OK;
    }
    HRESULT SetSearchPrompt(const char16_t*) override { return S_OK; }
    HRESULT SetAddHint(const char16_t*) override { return S_OK; }
    HRESULT SetDeleteHint(const char16_t*) override { return S_OK; }
    HRESULT UpdateLanguage() override { return S_OK; }
    HRESULT Relayout() override { return S_OK; }
    // The window-system calls fail with E_FAIL and GetHwnd yields no widget, so no real window is
    // ever built from this object.
    HRESULT Create(uint32_t, const pt::Rect*, QWidget*, uint32_t) override { return E_FAIL; }
    HRESULT Destroy() override { return E_FAIL; }
    QWidget* GetHwnd() override { return nullptr; }
    HRESULT Invalidate() override { return E_FAIL; }
    HRESULT SetWindowPos(QWidget*, int32_t, int32_t, int32_t, int32_t, uint32_t) override { return E_FAIL; }
    HRESULT Refresh() override { return S_OK; }
    HRESULT ClearSearch() override { return E_NOTIMPL; }
    HRESULT AddFile(const char16_t* path) override {
        // Converts the null-terminated UTF-16 path into a QString before appending it.
        added << QString::fromUtf16(path);
        return S_OK;
    }
    HRESULT Reserved() override { return S_OK; }
};

// Stands in for the material control. It remembers the last control passed to SetPictavoCtrl and
// lends out its two recording windows.
class RecordingMaterialCtrl final : public ITavoMaterialCtrl {
public:
    // withWindows false: a control without its window module (GetVideoWnd and GetAudioWnd fail).
    explicit RecordingMaterialCtrl(bool withWindows = true) : m_windows(withWindows) {}
    HRESULT SetTextFile(const char16_t*) override { return S_OK; }
    HRESULT SetBaseFolder(const char16_t*) override { return S_OK; }
    HRESULT SetTempFolder(const char16_t*) override { return S_OK; }
    HRESULT SetAudioPoster(const char16_t*) override { return S_OK; }
    // Both getters go through give, so video and audio differ only in which member window is
    // handed out.
    HRESULT GetVideoWnd(ITavoMaterialWnd** wnd) override { return give(&video, wnd); }
    HRESULT GetAudioWnd(ITavoMaterialWnd** wnd) override { return give(&audio, wnd); }
    HRESULT SetPictavoCtrl(IPictavoCtrl* c) override {
        served = c;
        return S_OK;
    }
    // Starts as a non-null marker that no real object has, so a test can tell "never set" apart
    // from an explicit SetPictavoCtrl(nullptr).
    IPictavoCtrl* served = reinterpret_cast<IPictavoCtrl*>(1);
    RecordingMaterialWnd video, audio;

private:
    // A null out-pointer gets E_POINTER and nothing is written. With windows, the caller gets the
    // member window's address and S_OK. Without windows, the caller gets nullptr and E_FAIL, so
    // the out-value is set on every non-null call.
    HRESULT give(ITavoMaterialWnd* mine, ITavoMaterialWnd** wnd) {
        if (!wnd)
            return E_POINTER;
        *wnd = m_windows ? mine : nullptr;
        return m_windows ? S_OK : E_FAIL;
    }
    // Fixed at construction; it decides for the object's whole life whether give succeeds.
    bool m_windows;
};

} // namespace uitest
