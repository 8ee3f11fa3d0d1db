/*
 * Builds the panel's immutable tables on first use: the grid rows and their editors, the 21 list
 * items with the rows they show and the defaults a choice writes, the 18 action texts copied from
 * the transition presets, and the SMPTE wipe names split into four mask groups by code range. Each
 * accessor except wipeNameTable keeps a function-local static, so its table is built on the first
 * call and later calls return the same object. The mask rows in rows() take their choices from
 * wipeGroup. wipeGroup splits the transition effects' wipe table with wipeGroupOf and keeps that
 * table's order. wipeNameTable flattens the same four groups into a name-to-code map.
 */
#include "transfer_tables.h"

#include "settings/transition_presets.h"
#include "transitions/transitions.h"

#include <algorithm>
#include <array>

namespace transfer {
namespace {

// The wipe names of each mask group, in the order of the transition effects' own table (which is
// the order of the rows' lists), split by code range.
const std::array<std::vector<WipeName>, 4>& wipeGroups() {
    // The lambda runs once. Each wipe goes to slot group − 1 in table order, so every group keeps
    // the order of smpteWipes(). wipeGroupOf only returns 1 to 4, so the slot is always in range.
    // Example: code 128 lies in 101…131, so it goes to group 2 and slot 1.
    static const std::array<std::vector<WipeName>, 4> groups = [] {
        std::array<std::vector<WipeName>, 4> g;
        for (const pt::transitions::SmpteWipe& w : pt::transitions::smpteWipes())
            g[size_t(wipeGroupOf(w.code) - 1)].push_back({w.code, w.name});
        return g;
    }();
    return groups;
}

// Copies only the name pointers, in group order, to serve as a mask row's list of choices; the
// codes stay behind in the group.
std::vector<const char*> namesOf(std::span<const WipeName> group) {
    std::vector<const char*> names;
    for (const WipeName& w : group)
        names.push_back(w.name);
    return names;
}

} // namespace

// Several rows write the same parameter: Motion1/2/3 write Motion, WipeStyle1/2 write WipeStyle,
// and the four DirectShowGrp rows all write MaskNum. So the row that reads or writes a parameter
// depends on which item is shown. Building this table also builds the wipe groups, through the
// namesOf(wipeGroup(n)) entries.
const std::vector<RowDef>& rows() {
    using enum Editor;
    using T = RowType;
    static const std::vector<RowDef> table = {
        {"Duration", u"Duration", Spin, T::Integer, {}, 1, 10, "2"},
        {"Orientation1", u"Orientation", List, T::Text, {"Horizontal", "Vertical"}, 0, 0, "Horizontal"},
        {"Motion1", u"Motion", List, T::Text, {"Out", "In"}, 0, 0, "Out"},
        {"Bands1", u"Bands", List, T::Integer, {"2", "4", "6", "8"}, 0, 0, "2"},
        {"Direction", u"Direction", List, T::Text, {"Up", "down", "Left", "Right"}, 0, 0, "Up"},
        {"squaresX", u"squaresX", List, T::Integer, {"2", "4", "8", "12"}, 0, 0, "2"},
        {"squaresY", u"squaresY", List, T::Integer, {"2", "4", "8", "12"}, 0, 0, "2"},
        {"overlap", u"overlap", List, T::Real, {"0.0", "0.25", "0.5", "0.75", "1.0"}, 0, 0, "0.0"},
        {"GradientSize",
         u"GradientSize",
         List,
         T::Real,
         {"0.0", "0.1", "0.3", "0.5", "0.7", "0.9", "1.0"},
         0,
         0,
         "1.0"},
        {"WipeStyle1", u"WipeStyle", List, T::Integer, {"0", "1"}, 0, 0, "0"},
        {"Motion2", u"Motion", List, T::Text, {"Forward", "Reverse"}, 0, 0, "Forward"},
        {"IrisStyle",
         u"IrisStyle",
         List,
         T::Text,
         {"Circle", "Cross", "Plus", "Square", "Star"},
         0,
         0,
         "Circle"},
        {"MaxSquare", u"MaxSquare", List, T::Integer, {"5", "10", "20", "30", "40", "50"}, 0, 0, "5"},
        {"WipeStyle2", u"WipeStyle", List, T::Text, {"Clock", "Wedge", "Radial"}, 0, 0, "Clock"},
        {"slideStyle", u"slideStyle", List, T::Text, {"HIDE", "PUSH", "SWAP"}, 0, 0, "HIDE"},
        {"bands", u"bands", List, T::Integer, {"1", "2", "3", "4", "5", "6", "7"}, 0, 0, "1"},
        {"GridSizeX", u"GridSizeX", List, T::Integer, {"8", "16", "32", "64"}, 0, 0, "8"},
        {"GridSizeY", u"GridSizeY", List, T::Integer, {"8", "16", "32", "64"}, 0, 0, "8"},
        {"StretchStyle", u"StretchStyle", List, T::Text, {"Hide", "Spin", "Push"}, 0, 0, "Hide"},
        {"Motion3",
         u"Motion",
         List,
         T::Text,
         {"leftdown", "leftup", "rightdown", "rightup"},
         0,
         0,
         "leftdown"},
        {"Spokes", u"Spokes", List, T::Integer, {"2", "4", "10", "20"}, 0, 0, "2"},
        {"DirectShowGrp1", u"MaskNum", List, T::Mask, namesOf(wipeGroup(1)), 0, 0, "Horizontal", 1},
        {"DirectShowGrp2", u"MaskNum", List, T::Mask, namesOf(wipeGroup(2)), 0, 0, "Box", 2},
        {"DirectShowGrp3", u"MaskNum", List, T::Mask, namesOf(wipeGroup(3)), 0, 0, "Radial, 3 o'clock", 3},
        {"DirectShowGrp4", u"MaskNum", List, T::Mask, namesOf(wipeGroup(4)), 0, 0, "Matrix, horizontal", 4},
        {"OffsetX", u"OffsetX", Spin, T::Integer, {}, 0, 10, "0"},
        {"OffsetY", u"OffsetY", Spin, T::Integer, {}, 0, 10, "0"},
        {"ReplicateX", u"ReplicateX", Spin, T::Integer, {}, 1, 10, "1"},
        {"ReplicateY", u"ReplicateY", Spin, T::Integer, {}, 1, 10, "1"},
        {"ScaleX", u"ScaleX", Spin, T::Integer, {}, 1, 10, "1"},
        {"ScaleY", u"ScaleY", Spin, T::Integer, {}, 1, 10, "1"},
    };
    return table;
}

// The position in this vector is the list item's index (0 to 20). For items 0 to 16, actionIndex
// equals that position. The four SMPTE items share action 17 and differ only in their mask row and
// MaskNum default: 1, 101 and 201 are each the first code of their group's range, and 301 falls in
// group 4 as "anything else". The alternative a default takes follows its literal: 1 is int32_t
// and 0.25 is double, so GradientSize's default is stored as an integer even though its row's type
// is Real.
const std::vector<ItemDef>& items() {
    static const std::vector<ItemDef> table = {
        {"Barn", 0, {"Orientation1", "Motion1"}, {{u"Orientation", u"Horizontal"}, {u"Motion", u"Out"}}},
        {"Blinds", 1, {"Bands1", "Direction"}, {{u"Bands", 2}, {u"Direction", u"Up"}}},
        {"CheckerBoard",
         2,
         {"Direction", "squaresX", "squaresY"},
         {{u"Direction", u"Up"}, {u"squaresX", 2}, {u"squaresY", 2}}},
        {"Fade", 3, {"overlap"}, {{u"overlap", 0.25}}},
        {"GradientWipe",
         4,
         {"GradientSize", "WipeStyle1", "Motion2"},
         {{u"GradientSize", 1}, {u"WipeStyle", 0}, {u"Motion", u"Forward"}}},
        {"Inset", 5, {}, {}},
        {"Iris", 6, {"Motion1", "IrisStyle"}, {{u"Motion", u"Out"}, {u"IrisStyle", u"Circle"}}},
        {"Pixelate", 7, {"MaxSquare"}, {{u"MaxSquare", 5}}},
        {"RadialWipe", 8, {"WipeStyle2"}, {{u"WipeStyle", u"Clock"}}},
        {"RandomBars", 9, {"Orientation1"}, {{u"Orientation", u"Horizontal"}}},
        {"RandomDissolve", 10, {}, {}},
        {"Slide", 11, {"slideStyle", "bands"}, {{u"slideStyle", u"HIDE"}, {u"bands", 1}}},
        {"Spiral", 12, {"GridSizeX", "GridSizeY"}, {{u"GridSizeX", 8}, {u"GridSizeY", 8}}},
        {"Stretch", 13, {"StretchStyle"}, {{u"StretchStyle", u"Hide"}}},
        {"Strips", 14, {"Motion3"}, {{u"Motion", u"leftdown"}}},
        {"Wheel", 15, {"Spokes"}, {{u"Spokes", 2}}},
        {"Zigzag", 16, {"GridSizeX", "GridSizeY"}, {{u"GridSizeX", 8}, {u"GridSizeY", 8}}},
        {"SMPTEWipe_1 ", 17, {"DirectShowGrp1"}, {{u"MaskNum", 1}}},
        {"SMPTEWipe_2",
         17,
         {"DirectShowGrp2", "OffsetX", "OffsetY", "ReplicateX", "ReplicateY", "ScaleX", "ScaleY"},
         {{u"MaskNum", 101},
          {u"OffsetX", 0},
          {u"OffsetY", 0},
          {u"ReplicateX", 1},
          {u"ReplicateY", 1},
          {u"ScaleX", 1},
          {u"ScaleY", 1}}},
        {"SMPTEWipe_3", 17, {"DirectShowGrp3"}, {{u"MaskNum", 201}}},
        {"SMPTEWipe_4", 17, {"DirectShowGrp4"}, {{u"MaskNum", 301}}},
    };
    return table;
}

// Copies the class ids of the first kActionCount presets, in preset order, once. It needs the
// presets table to hold at least 18 entries. Entry i is the action of every item whose actionIndex
// is i; for example, entry 3 is the action of Fade.
std::span<const char16_t* const> actions() {
    // The class ids of the effects, exactly as the presets store them (the first 18 presets are the
    // 17 effects and the SMPTE wipe).
    static const std::array<const char16_t*, kActionCount> table = [] {
        std::array<const char16_t*, kActionCount> a{};
        const auto& presets = pt::settings::transitionPresets();
        for (int i = 0; i < kActionCount; ++i)
            a[i] = presets[i].classId;
        return a;
    }();
    return table;
}

// Clamps the group before indexing, so 0 or less gives group 1 and 5 or more gives group 4, never
// an index outside the array.
std::span<const WipeName> wipeGroup(int group) {
    return wipeGroups()[size_t(std::clamp(group, 1, 4) - 1)];
}

// The ranges are inclusive. The gaps (75…100, 132…200, 265…), zero and negative codes all fall to
// group 4. Examples: 207 → 3, 500 → 4, 0 → 4.
int wipeGroupOf(int32_t code) {
    if (code >= 1 && code <= 74)
        return 1;
    if (code >= 101 && code <= 131)
        return 2;
    if (code >= 201 && code <= 264)
        return 3;
    return 4;
}

// Builds a new map on every call by walking groups 1 to 4 in order. If a name appeared twice,
// emplace would keep its first code.
std::map<std::string, int32_t> wipeNameTable() {
    std::map<std::string, int32_t> table;
    for (int g = 1; g <= 4; ++g)
        for (const WipeName& w : wipeGroup(g))
            table.emplace(w.name, w.code);
    return table;
}

} // namespace transfer
