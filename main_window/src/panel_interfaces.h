// The interfaces of the panels the main window hosts but does not build: the transition panel
// plug-in "MaterialUI", the property panel plug-in "PropertyUI" and the material windows of
// TavoMaterial. The modules that implement them are built beside this one; the main window reaches
// them only through these abstract classes (slot order is the contract between the modules).
//
// TO FOLD: these declarations stand in until the modules' own headers
// (transition_panel/i_material_ui.h, property_panel/i_property_ui.h and the material windows'
// header) are on this branch; then include those instead and delete this file. Keep the slot
// order identical.
//
// Threads: the user-interface thread only.
#pragma once

#include "component/hresult.h"
#include "graph/media_type.h" // pt::Rect
#include "plug/plug.h"

#include <cstdint>

class QObject;
class QWidget;
class IPictavoCtrl;
class IPtPreviewCtrl;
class ITavoVideoTrans;

// "MaterialUI": the transition panel. Each operation returns true on success.
class I_MaterialUI : public I_Plug {
public:
    // 1. Creates the panel form as a child of parent (owner: the application object) and writes it
    //    to *form; the plug-in owns it until DestroyPanel. The caller sizes and shows it.
    virtual bool CreatePanel(QObject* owner, QWidget* parent, QWidget** form) = 0;
    // 2. Destroys the form and sets *form to null.
    virtual bool DestroyPanel(QWidget** form) = 0;
    // 3. The preview window that plays each choice (borrowed); false without a panel.
    virtual bool SetPreviewCtrl(IPtPreviewCtrl* preview) = 0;
    // 4. Loads the transition (borrowed) into the panel; false without a panel.
    virtual bool ShowTransition(ITavoVideoTrans* transition) = 0;

protected:
    ~I_MaterialUI() = default;
};

// "PropertyUI": the property panel of the selected clip.
class I_PropertyUI : public I_Plug {
public:
    // 1. Creates the panel form as a child of parent and writes it to *form; false when it cannot.
    virtual bool CreatePanel(QObject* owner, QWidget* parent, QWidget** form) = 0;
    // 2. The panel shows and edits the properties of the control's selection (borrowed control).
    virtual bool SetPictavoCtrl(QWidget* form, IPictavoCtrl* ctrl) = 0;
    // 3. Destroys the form and sets *form to null.
    virtual bool DestroyPanel(QWidget** form) = 0;

protected:
    ~I_PropertyUI() = default;
};

// A material window of the material control (borrowed from it). Results are S_OK unless stated.
class ITavoMaterialWnd {
public:
    virtual HRESULT SetSkinFile(const char16_t* path) = 0;                                   // 1
    virtual HRESULT SetGroupGlyphs(const char16_t* expanded, const char16_t* collapsed) = 0; // 2
    virtual HRESULT SetLayout(int32_t m0, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
                              int32_t m6, int32_t m7, int32_t m8, int32_t m9, int32_t m10) = 0; // 3
    virtual HRESULT SetSearchBox(const char16_t* icon, const char16_t* leftFrame, const char16_t* middleFrame,
                                 const char16_t* rightFrame, const char16_t* prompt) = 0; // 4
    virtual HRESULT SetAddButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                                 const char16_t* hint) = 0; // 5
    virtual HRESULT SetDeleteButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                                    const char16_t* hint) = 0;                                      // 6
    virtual HRESULT SetSearchPrompt(const char16_t* text) = 0;                                      // 7
    virtual HRESULT SetAddHint(const char16_t* text) = 0;                                           // 8
    virtual HRESULT SetDeleteHint(const char16_t* text) = 0;                                        // 9
    virtual HRESULT UpdateLanguage() = 0;                                                           // 10
    virtual HRESULT Relayout() = 0;                                                                 // 11
    virtual HRESULT Create(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) = 0; // 12
    virtual HRESULT Destroy() = 0;                                                                  // 13
    virtual QWidget* GetHwnd() = 0;                                                                 // 14
    virtual HRESULT Invalidate() = 0;                                                               // 15
    virtual HRESULT SetWindowPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                 uint32_t flags) = 0;  // 16
    virtual HRESULT Refresh() = 0;                     // 17
    virtual HRESULT ClearSearch() = 0;                 // 18
    virtual HRESULT AddFile(const char16_t* path) = 0; // 19
    virtual HRESULT Reserved() = 0;                    // 20

protected:
    ~ITavoMaterialWnd() = default;
};
