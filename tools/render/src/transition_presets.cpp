/*
 * Hands out transition presets in turn, moving on only after one is applied, wrapping after the
 * last.
 */
#include "render/transition_presets.h"

namespace pictavo::render {
HRESULT TransitionPresetCycle::next(TavoTransDesc* desc, ITavoDataParams* params) {
    const HRESULT hr = applyTransitionPreset(m_next, desc, params);
    if (SUCCEEDED(hr))
        m_next = (m_next + 1) % pt::settings::kTransitionPresetCount;
    return hr;
}

} // namespace pictavo::render
