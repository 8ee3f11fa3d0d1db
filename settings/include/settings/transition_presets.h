// The transition presets: the 21 transitions a new clip can get, in the fixed order of the preset
// cycle (and of the editing controls' catalogue and icons), each with the effect's class id and the
// parameters its preset writes. One table for the converter, the editing controls and the skin.
// Immutable; any thread.
#pragma once

#include "component/export.h"
#include "component/hresult.h"
#include "data/params.h"
#include "data/project_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace pt::settings {

struct PresetParam {
    const char16_t* name;
    std::variant<const char16_t*, int32_t, double> value; // a string, long or double parameter
};

struct TransitionPreset {
    const char* name;        // catalogue name, also the name of the transition's icon
    const char16_t* classId; // the effect's class id, braced, written exactly as stored
    std::span<const PresetParam> params;
};

constexpr size_t kTransitionPresetCount = 21;

// The entries in cycle order.
PT_EXPORT const std::array<TransitionPreset, kTransitionPresetCount>& transitionPresets();

// Writes entry index (taken modulo the entry count) into a transition description and an empty
// parameter set: the class id into desc->action (the rest of the array zero), then the entry's
// parameters in table order and "Duration" (long) = desc->duration in whole seconds. desc->duration
// is read, not written. E_POINTER for a null argument; S_OK.
PT_EXPORT HRESULT applyTransitionPreset(size_t index, TavoTransDesc* desc, ITavoDataParams* params);

} // namespace pt::settings
