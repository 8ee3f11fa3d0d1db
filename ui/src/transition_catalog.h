// The transition catalogue: the 21 transitions a new clip can get, in the fixed order of the preset
// cycle and of the icon lookup, each with the parameters its preset writes. One table (the
// presets', shared with the converter); the configuration reader, the presets and the icon lookup
// all read it. Immutable; any thread.
#pragma once

#include "settings/transition_presets.h"

#include <array>
#include <cstdint>

class ITavoVideoTrans;

namespace tavoui {

// The entries are the transition presets (settings/transition_presets.h); an entry's name is also
// its icon's element in the configuration.
using PresetParam = pt::settings::PresetParam;
using CatalogEntry = pt::settings::TransitionPreset;
constexpr size_t kCatalogSize = pt::settings::kTransitionPresetCount;
inline const std::array<CatalogEntry, kCatalogSize>& TransitionCatalog() {
    return pt::settings::transitionPresets();
}

// The catalogue index of a transition: the first entry whose class id matches its action (letter
// case ignored); for the SMPTE wipe the family by "MaskNum" (1…100, 101…200, 201…300, any other
// value or none: the fourth). -1 for an action that is not in the catalogue; a failure code of the
// bag when the action cannot be read is returned through result.
int CatalogIndexOf(ITavoVideoTrans* transition, int32_t* result);

} // namespace tavoui
