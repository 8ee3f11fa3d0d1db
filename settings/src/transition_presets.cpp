/*
 * Holds a fixed list of transition presets, each a name, a class id and a list of named
 * parameters, and writes one of them into a transition description and its parameter set. Each
 * parameter value is text, a 32-bit integer or a double, chosen by the type of the literal in its
 * row. applyTransitionPreset copies the preset's id into the description's action buffer, sets
 * each parameter through the matching typed setter, and then sets Duration from the description.
 */
#include "settings/transition_presets.h"

#include <algorithm>
#include <string_view>

namespace pt::settings {
namespace {

// The literal picks the variant alternative: 2 is stored as int32_t and later set with SetLong,
// 0.0 as double and set with SetDouble. So one name can carry different types in different
// presets, as WipeStyle does in kGradient (0) and kRadial (text).
constexpr PresetParam kBarn[] = {{u"Orientation", u"Horizontal"}, {u"Motion", u"Out"}};
constexpr PresetParam kBlinds[] = {{u"Direction", u"Up"}, {u"Bands", 2}};
constexpr PresetParam kChecker[] = {{u"Direction", u"Up"}, {u"squaresX", 2}, {u"squaresY", 2}};
constexpr PresetParam kFade[] = {{u"Overlap", 0.0}};
constexpr PresetParam kGradient[] = {{u"GradientSize", 0.0}, {u"WipeStyle", 0}, {u"Motion", u"Forward"}};
constexpr PresetParam kIris[] = {{u"Motion", u"Out"}, {u"IrisStyle", u"Circle"}};
constexpr PresetParam kPixelate[] = {{u"MaxSquare", 5}};
constexpr PresetParam kRadial[] = {{u"WipeStyle", u"Clock"}};
constexpr PresetParam kRandomBars[] = {{u"Orientation", u"Horizontal"}};
constexpr PresetParam kSlide[] = {{u"slideStyle", u"HIDE"}, {u"bands", 1}};
// Shared by Spiral and Zigzag.
constexpr PresetParam kGrid[] = {{u"GridSizeX", 8}, {u"GridSizeY", 8}};
constexpr PresetParam kStretch[] = {{u"StretchStyle", u"Hide"}};
constexpr PresetParam kStrips[] = {{u"Motion", u"leftdown"}};
constexpr PresetParam kWheel[] = {{u"Spokes", 2}};
constexpr PresetParam kSmpte1[] = {{u"MaskNum", 1}};
constexpr PresetParam kSmpte2[] = {{u"MaskNum", 101},  {u"OffsetX", 0},  {u"OffsetY", 0}, {u"ReplicateX", 1},
                                   {u"ReplicateY", 1}, {u"ScaleX", 1.0}, {u"ScaleY", 1.0}};
constexpr PresetParam kSmpte3[] = {{u"MaskNum", 201}};
constexpr PresetParam kSmpte4[] = {{u"MaskNum", 301}};

// Shared by all four SMPTE presets, which differ only in their parameters, starting with MaskNum.
constexpr const char16_t* kSmpteId = u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}";

// Inset and RandomDissolve have empty parameter lists, so applying them sets only Duration.
const std::array<TransitionPreset, kTransitionPresetCount> kPresets = {{
    {"Barn", u"{EC9BA17D-60B5-462B-A6D8-14B89057E22A}", kBarn},
    {"Blinds", u"{9A4A4A51-FB3A-4F4B-9B57-A2912A289769}", kBlinds},
    {"CheckerBoard", u"{B3EE7802-8224-4787-A1EA-F0DE16DEABD3}", kChecker},
    {"Fade", u"{16B280C5-EE70-11D1-9066-00C04FD9189D}", kFade},
    {"GradientWipe", u"{B96F67A2-30C2-47E8-BD85-70A2C948B50F}", kGradient},
    {"Inset", u"{76F363F2-7E9F-4ED7-A6A7-EE30351B6628}", {}},
    {"Iris", u"{049F2CE6-D996-4721-897A-DB15CE9EB73D}", kIris},
    {"Pixelate", u"{4CCEA634-FBE0-11d1-906A-00C04FD9189D}", kPixelate},
    {"RadialWipe", u"{164484A9-35D9-4FB7-9FAB-48273B96AA1D}", kRadial},
    {"RandomBars", u"{2E7700B7-27C4-437F-9FBF-1E8BE2817566}", kRandomBars},
    {"RandomDissolve", u"{F7F4A1B6-8E87-452f-A2D7-3077F508DBC0}", {}},
    {"Slide", u"{D1C5A1E7-CC47-4E32-BDD2-4B3C5FC50AF5}", kSlide},
    {"Spiral", u"{4A03DCB9-6E17-4A39-8845-4EE7DC5331A5}", kGrid},
    {"Stretch", u"{F088DE73-BDD0-4E3C-81F8-6D32F4FE9D28}", kStretch},
    {"Strips", u"{63A4B1FC-259A-4A5B-8129-A83B8C9E6F4F}", kStrips},
    {"Wheel", u"{5AE1DAE0-1461-11d2-A484-00C04F8EFB69}", kWheel},
    {"Zigzag", u"{23E26328-3928-40F2-95E5-93CAD69016EB}", kGrid},
    {"SMPTEWipe1", kSmpteId, kSmpte1},
    {"SMPTEWipe2", kSmpteId, kSmpte2},
    {"SMPTEWipe3", kSmpteId, kSmpte3},
    {"SMPTEWipe4", kSmpteId, kSmpte4},
}};

} // namespace

const std::array<TransitionPreset, kTransitionPresetCount>& transitionPresets() {
    return kPresets;
}

HRESULT applyTransitionPreset(size_t index, TavoTransDesc* desc, ITavoDataParams* params) {
    if (!desc || !params)
        return E_POINTER;
    // The index wraps instead of failing: an index equal to the preset count selects preset 0.
    const TransitionPreset& preset = kPresets[index % kPresets.size()];
    const std::u16string_view id(preset.classId);
    const size_t n = std::min(id.size(), std::size(desc->action) - 1);
    // The buffer is zeroed first and at most its size minus one characters are copied, so the
    // action always ends with a null character and a longer id is cut short.
    std::fill(std::begin(desc->action), std::end(desc->action), u'\0');
    std::copy_n(id.data(), n, desc->action);
    // Setter results are ignored; the function reports S_OK once both pointers are valid.
    for (const PresetParam& p : preset.params) {
        if (const auto* s = std::get_if<const char16_t*>(&p.value))
            params->SetString(p.name, *s);
        else if (const auto* l = std::get_if<int32_t>(&p.value))
            params->SetLong(p.name, *l);
        else
            params->SetDouble(p.name, std::get<double>(p.value));
    }
    // Integer division truncates, so a duration of 25'000'000 sets Duration to 2. This runs after
    // the preset parameters and would override any preset entry named Duration.
    params->SetLong(u"Duration", static_cast<int32_t>(desc->duration / 10'000'000));
    return S_OK;
}

} // namespace pt::settings
