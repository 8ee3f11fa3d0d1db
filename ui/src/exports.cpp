// The library's entry points and its one library object.
#include "component/text.h"
#include "data/tavo_data.h"
#include "pictavo_ctrl.h"
#include "ui/tavo_ui.h"
#include "ui_config.h"
#include "ui_util.h"

namespace {

// The library object: the configuration lives in TavoUIConfig(); nothing to start on Qt but the
// flag the exports expose.
struct CTavoUIApp {
    // Set by InitTavoUILib and cleared by UninitTavoUILib.
    int initialized = 0;
};

// Created on the first call, one per process.
CTavoUIApp& App() {
    static CTavoUIApp app;
    return app;
}

// An empty work folder stands for the default one.
QString workFolderOf(const char16_t* work) {
    const QString folder = QString::fromUtf16(work);
    return folder.isEmpty() ? tavoui::DefaultWorkFolder() : folder;
}

} // namespace

PT_EXTERN_C HRESULT InitTavoUILib() {
    App().initialized = 1;
    return S_OK;
}

PT_EXTERN_C HRESULT UninitTavoUILib() {
    App().initialized = 0;
    return S_OK;
}

PT_EXTERN_C HRESULT LoadTavoUIConfig(const char16_t* configFile, const char16_t* workFolder) {
    if (!configFile || !workFolder)
        return E_POINTER;
    CTavoUIConfig& config = TavoUIConfig();
    const HRESULT hr = config.Read(QString::fromUtf16(configFile), workFolderOf(workFolder));
    // Any result but S_OK, S_FALSE included, stops here before the schema library is loaded.
    if (hr != S_OK)
        return hr;
    // The schema library is given a folder path ending in '/', so one is appended when the
    // configured path lacks it.
    QString schemas = config.infoLibPath;
    if (!schemas.endsWith(u'/'))
        schemas += u'/';
    return LoadTavoDataInfoLib(reinterpret_cast<const char16_t*>(schemas.utf16()));
}

PT_EXTERN_C HRESULT UpdateTavoUILanguage(const char16_t* configFile, const char16_t* workFolder) {
    if (!configFile || !workFolder)
        return E_POINTER;
    // Rereads the configuration only; the schema library loaded by LoadTavoUIConfig stays as it
    // is.
    return TavoUIConfig().Read(QString::fromUtf16(configFile), workFolderOf(workFolder));
}

PT_EXTERN_C HRESULT UnloadTavoUIConfig() {
    // Unloads only the schema library; the configuration that was read stays in TavoUIConfig().
    UnloadTavoDataInfoLib();
    return S_OK;
}

PT_EXTERN_C HRESULT CreateTavoUIPictavoCtrl(IPictavoCtrl** ctrl) {
    if (!ctrl)
        return E_POINTER;
    // The caller owns the new control; on allocation failure *ctrl is null and E_OUTOFMEMORY is
    // returned.
    try {
        *ctrl = new CPictavoCtrl(); // ended by IPictavoCtrl::Release
    } catch (const std::bad_alloc&) {
        *ctrl = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
