/*
 * Maps transitions to catalogue entries. CatalogIndexOf reads a transition's action from its
 * property bag. GetTransitionIcon turns that index into the configured icon path.
 * MakeTransitionPreset applies the catalogue's presets in turn through one counter kept for the
 * whole process.
 */
#include "transition_catalog.h"

#include "component/text.h"
#include "data/project.h"
#include "settings/keys.h"
#include "ui/tavo_ui.h"
#include "ui_config.h"

#include <atomic>
#include <string_view>

namespace tavoui {
namespace {

// Entries before this index match by class id alone; this entry's class id covers it and the three
// after it, which are told apart by MaskNum.
constexpr size_t kFirstSmpte = 17;

// The process-wide preset counter (the user-interface thread is its only writer).
int g_presetCounter = 0;

} // namespace

int CatalogIndexOf(ITavoVideoTrans* transition, int32_t* result) {
    *result = S_OK;
    IPtDataPropertyBag* bag = transition->GetPropertyBag();
    const char16_t* action = nullptr;
    const HRESULT hr =
        bag ? bag->GetString(pt::settings::path(pt::settings::Key::TransitionAction), &action) : E_FAIL;
    if (FAILED(hr) || !action) {
        *result = FAILED(hr) ? hr : E_FAIL;
        return -1;
    }
    const std::u16string_view text(action);
    for (size_t i = 0; i < kFirstSmpte; ++i)
        if (pt::equalsNoCase(text, TransitionCatalog()[i].classId))
            return static_cast<int>(i);
    if (!pt::equalsNoCase(text, TransitionCatalog()[kFirstSmpte].classId))
        return -1;
    ITavoDataParams* params = transition->GetParams();
    HRESULT got = E_FAIL;
    const int32_t mask = params ? params->GetLongValue(u"MaskNum", &got) : 0;
    // Missing params or a failed read counts as mask 0, which lands in the fourth family, index
    // 20.
    const int32_t m = SUCCEEDED(got) ? mask : 0;
    if (m >= 1 && m <= 100)
        return 17;
    if (m >= 101 && m <= 200)
        return 18;
    if (m >= 201 && m <= 300)
        return 19;
    return 20;
}

} // namespace tavoui

using namespace tavoui;

PT_EXTERN_C HRESULT MakeTransitionPreset(TavoTransDesc* description, ITavoDataParams* params) {
    if (!description || !params)
        return E_POINTER;
    // Wrapping and storing back keeps the counter within the catalogue. It moves past an entry
    // only once that entry's preset applied, so a failed one is retried on the next call.
    const int i = g_presetCounter % static_cast<int>(kCatalogSize);
    g_presetCounter = i;
    const HRESULT hr = pt::settings::applyTransitionPreset(static_cast<size_t>(i), description, params);
    if (FAILED(hr))
        return hr;
    g_presetCounter = i + 1;
    return S_OK;
}

PT_EXTERN_C HRESULT GetTransitionIcon(ITavoVideoTrans* transition, char16_t* path) {
    if (!transition || !path)
        return E_POINTER;
    HRESULT hr = S_OK;
    const int index = CatalogIndexOf(transition, &hr);
    if (FAILED(hr))
        return hr;
    if (index < 0)
        return S_OK;
    const QString& icon = TavoUIConfig().transition.icons[static_cast<size_t>(index)];
    // path must hold 1024 char16_t: a longer icon path is cut to 1023 characters plus the
    // terminator.
    const qsizetype n = std::min<qsizetype>(icon.size(), 1023);
    std::copy_n(reinterpret_cast<const char16_t*>(icon.utf16()), n, path);
    path[n] = 0;
    return S_OK;
}
