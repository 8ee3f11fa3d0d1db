// The transition catalogue: the 21 transitions a new clip can get, in the fixed order of the preset
// cycle and of the icon lookup, each with the parameters its preset writes. One table; the
// configuration reader, the presets and the icon lookup all read it. Immutable; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

class ITavoVideoTrans;

namespace tavoui {

struct PresetParam {
    const char16_t* name;
    std::variant<const char16_t*, int32_t, double> value; // string, long, double
};

struct CatalogEntry {
    const char* name;        // catalogue name, also the icon's element in the configuration
    const char16_t* classId; // braced, exactly as written into "/Transition/Action"
    std::span<const PresetParam> params;
};

constexpr size_t kCatalogSize = 21;
const std::array<CatalogEntry, kCatalogSize>& TransitionCatalog();

// The catalogue index of a transition: the first entry whose class id matches its action (letter
// case ignored); for the SMPTE wipe the family by "MaskNum" (1…100, 101…200, 201…300, any other
// value or none: the fourth). -1 for an action that is not in the catalogue; a failure code of the
// bag when the action cannot be read is returned through result.
int CatalogIndexOf(ITavoVideoTrans* transition, int32_t* result);

} // namespace tavoui
