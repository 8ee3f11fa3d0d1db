#include "transfer_tables.h"

#include "settings/transition_presets.h"

#include <array>

namespace transfer {
namespace {

constexpr WipeName kGroup1[] = {
    {1, "Horizontal"},
    {2, "Vertical"},
    {3, "Upper left"},
    {4, "Upper right"},
    {5, "Lower right"},
    {6, "Lower left"},
    {7, "Four corners"},
    {8, "Four squares"},
    {21, "Barn doors, vertical"},
    {22, "Barn doors, horizontal"},
    {23, "Top center"},
    {24, "Right center"},
    {25, "Bottom center"},
    {26, "Left center"},
    {41, "Diagonal, NW to SE"},
    {42, "Diagonal, NE to SW"},
    {43, "Triangles, top/bottom"},
    {44, "Triangles, left/right"},
    {45, "Diagonal stripe, SW to NE"},
    {46, "Diagonal stripe, NW to SE"},
    {47, "Cross"},
    {48, "Diamond Box"},
    {61, "Wedge, top"},
    {62, "Wedge, right"},
    {63, "Wedge, bottom"},
    {64, "Wedge, left"},
    {65, "V"},
    {66, "V, right"},
    {67, "V, inverted"},
    {68, "V, left"},
    {71, "Sawtooth, left"},
    {72, "Sawtooth, top"},
    {73, "Sawtooth, vertical"},
    {74, "Sawtooth, horizontal"},
};
constexpr WipeName kGroup2[] = {
    {101, "Box"},
    {102, "Diamond"},
    {103, "Triangle, up"},
    {104, "Triangle, right"},
    {105, "Triangle, bottom"},
    {106, "Triangle, left"},
    {107, "Arrow head, up"},
    {108, "Arrow head, right"},
    {109, "Arrow head, down"},
    {110, "Arrow head, left"},
    {111, "Pentagon, up"},
    {112, "Pentagon, down"},
    {113, "Hexagon"},
    {114, "Hexagon, rotated"},
    {119, "Circle"},
    {120, "Oval, horizontal"},
    {121, "Oval, vertical"},
    {122, "Eye, horizontal"},
    {123, "Eye, vertical"},
    {124, "Rounded rectangle, horizontal"},
    {125, "Rounded rectangle, vertical"},
    {127, "4-point star"},
    {128, "5-point star"},
    {129, "6-point star"},
    {130, "Heart"},
    {131, "Keyhole"},
};
constexpr WipeName kGroup3[] = {
    {202, "Radial, 3 o'clock"},
    {203, "Radial, 6 o'clock"},
    {204, "Radial, 9 o'clock"},
    {201, "Radial, 12 o'clock"},
    {206, "Radial, 3 + 9 o'clock"},
    {205, "Radial, 12 + 6 o'clock"},
    {207, "Radial, 4-way"},
    {211, "Radial, left-right, top"},
    {212, "Radial, up-down, right"},
    {213, "Radial, left-right, top-bottom"},
    {214, "Radial, up-down, left-right"},
    {221, "Radial, top"},
    {222, "Radial, right"},
    {223, "Radial, bottom"},
    {224, "Radial, left"},
    {225, "Radial, top clockwise, bottom clockwise"},
    {226, "Radial, left clockwise, right clockwise"},
    {227, "Radial, top clockwise, bottom anticlockwise"},
    {228, "Radial, left clockwise, right anticlockwise"},
    {231, "Radial, top split"},
    {232, "Radial, right split"},
    {233, "Radial, bottom split"},
    {234, "Radial, left split"},
    {235, "Radial, top-bottom split"},
    {236, "Radial, left-right split"},
    {241, "Radial, top-left corner"},
    {242, "Radial, bottom-left corner"},
    {243, "Radial, bottom-right corner"},
    {244, "Radial, top-right corner"},
    {245, "Radial, top-left, bottom-right"},
    {246, "Radial, bottom-left, top-right"},
    {251, "Center radial, top"},
    {252, "Center radial, left"},
    {253, "Center radial, bottom"},
    {254, "Center radial, right"},
    {261, "Box radial, right"},
    {262, "Box radial, top"},
    {263, "Center radial, top, bottom"},
    {264, "Center radial, left, right"},
};
constexpr WipeName kGroup4[] = {
    {301, "Matrix, horizontal"},
    {302, "Matrix, vertical"},
    {303, "Matrix, diagonal, top-left"},
    {304, "Matrix, diagonal, top-right"},
    {305, "Matrix, diagonal, bottom-right"},
    {306, "Matrix, diagonal, bottom-left"},
    {310, "Matrix, clockwise top-left"},
    {311, "Matrix, clockwise top-right"},
    {312, "Matrix, clockwise bottom-right"},
    {313, "Matrix, clockwise bottom-left"},
    {314, "Matrix, anticlockwise top-left"},
    {315, "Matrix, anticlockwise top-right"},
    {316, "Matrix, anticlockwise bottom-right"},
    {317, "Matrix, anticlockwise bottom-left"},
    {320, "Matrix, vertical top-left, top-right"},
    {321, "Matrix, vertical bottom-left, bottom-right"},
    {322, "Matrix, vertical top-left, bottom-right"},
    {323, "Matrix, vertical bottom-left, top-right"},
    {324, "Matrix, horizontal top-left, bottom-left"},
    {325, "Matrix, horizontal top-right, bottom-right"},
    {326, "Matrix, horizontal top-left, bottom-right"},
    {327, "Matrix, horizontal top-right, bottom-left"},
    {328, "Matrix, diagonal bottom-left, top-right"},
    {329, "Matrix, diagonal top-left, bottom-right"},
    {340, "Matrix, top double spiral"},
    {341, "Matrix, bottom double spiral"},
    {342, "Matrix, left double spiral"},
    {343, "Matrix, right double spiral"},
    {344, "Matrix, quad spiral, top-bottom"},
    {345, "Matrix, quad spiral, left-right"},
    {350, "Waterfall, left"},
    {351, "Waterfall, right"},
    {352, "Waterfall, horizontal, left"},
    {353, "Waterfall, horizontal, right"},
    {409, "Random mask"},
};

std::vector<const char*> namesOf(std::span<const WipeName> group) {
    std::vector<const char*> names;
    for (const WipeName& w : group)
        names.push_back(w.name);
    return names;
}

} // namespace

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
        {"DirectShowGrp1", u"MaskNum", List, T::Mask, namesOf(kGroup1), 0, 0, "Horizontal", 1},
        {"DirectShowGrp2", u"MaskNum", List, T::Mask, namesOf(kGroup2), 0, 0, "Box", 2},
        {"DirectShowGrp3", u"MaskNum", List, T::Mask, namesOf(kGroup3), 0, 0, "Radial, 3 o'clock", 3},
        {"DirectShowGrp4", u"MaskNum", List, T::Mask, namesOf(kGroup4), 0, 0, "Matrix, horizontal", 4},
        {"OffsetX", u"OffsetX", Spin, T::Integer, {}, 0, 10, "0"},
        {"OffsetY", u"OffsetY", Spin, T::Integer, {}, 0, 10, "0"},
        {"ReplicateX", u"ReplicateX", Spin, T::Integer, {}, 1, 10, "1"},
        {"ReplicateY", u"ReplicateY", Spin, T::Integer, {}, 1, 10, "1"},
        {"ScaleX", u"ScaleX", Spin, T::Integer, {}, 1, 10, "1"},
        {"ScaleY", u"ScaleY", Spin, T::Integer, {}, 1, 10, "1"},
    };
    return table;
}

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

std::span<const WipeName> wipeGroup(int group) {
    switch (group) {
    case 1:
        return kGroup1;
    case 2:
        return kGroup2;
    case 3:
        return kGroup3;
    default:
        return kGroup4;
    }
}

int wipeGroupOf(int32_t code) {
    if (code >= 1 && code <= 74)
        return 1;
    if (code >= 101 && code <= 131)
        return 2;
    if (code >= 201 && code <= 264)
        return 3;
    return 4;
}

std::map<std::string, int32_t> wipeNameTable() {
    std::map<std::string, int32_t> table;
    for (int g = 1; g <= 4; ++g)
        for (const WipeName& w : wipeGroup(g))
            table.emplace(w.name, w.code);
    return table;
}

} // namespace transfer
