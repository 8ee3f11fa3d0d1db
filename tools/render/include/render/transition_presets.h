// The transition catalogue's presets as the slideshow hands them out: successive clips take
// successive entries, starting again after the last.
#pragma once

#include "component/hresult.h"
#include "data/params.h"
#include "data/project_records.h"
#include "settings/transition_presets.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pictavo::render {

// The presets themselves are the settings library's one table.
using pt::settings::applyTransitionPreset;
using pt::settings::PresetParam;
using pt::settings::TransitionPreset;
inline std::span<const TransitionPreset> transitionPresets() {
    return pt::settings::transitionPresets();
}

// Hands out the entries one after the other, from the first. One cycle per project build.
class TransitionPresetCycle {
public:
    // As applyTransitionPreset with the next entry; the cycle moves on only on success.
    HRESULT next(TavoTransDesc* desc, ITavoDataParams* params);
    size_t position() const { return m_next; }

private:
    size_t m_next = 0;
};

} // namespace pictavo::render
