// Property checks of the transition effects on tiny pictures, table-driven over every effect and
// option (see transitions/variants.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "transitions/transitions.h"
#include "transitions/variants.h"

using namespace pt::transitions;

namespace {

// Checks the transition effects by rendering small synthetic pictures through createTransition and
// comparing the output frames. The helpers build solid or pseudo-random BGRA pictures, render one
// frame at a progress p with a tight stride, and measure how much of a frame holds an exact pixel
// value. Table tests cover effect lookup, parameter parsing and frame layout. The parameterised
// suite runs every entry of allVariants() through the same checks. Geometry probes and the fade,
// gradient and pixelate tests then pin exact pixels at chosen progress values.
constexpr int W = 64, H = 48;

// A frame of 32-bit pixels stored row-major with no padding, so its byte stride is always width ×
// 4.
struct Picture {
    int width = W, height = H;
    std::vector<uint32_t> px;
    Picture(int w = W, int h = H, uint32_t fill = 0) : width(w), height(h), px(size_t(w) * h, fill) {}
    // Exposes the pixel words as the byte buffer that Transition::render takes; each pixel is 4
    // bytes.
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(px.data()); }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(px.data()); }
    // Row-major lookup with no bounds check; x must be below width and y below height.
    uint32_t at(int x, int y) const { return px[size_t(y) * width + x]; }
    // Compares only the pixel words, so two pictures of different shape but equal pixel count and
    // content compare equal.
    bool operator==(const Picture& o) const { return px == o.px; }
};

Picture solid(uint32_t bgra) { return Picture(W, H, bgra); }

// Fills the picture from a linear congruential sequence, so the same seed always gives the same
// picture. Each pixel takes the top 24 bits of the state in its three low bytes and has its top
// byte forced to 0xFF.
Picture noise(uint32_t seed, int w = W, int h = H) {
    Picture p(w, h);
    uint32_t s = seed;
    for (auto& v : p.px) {
        s = s * 1664525u + 1013904223u;
        v = (s >> 8) | 0xFF000000u;
    }
    return p;
}

// Two distinct solid values, so fractionOf can tell which source each output pixel came from.
const uint32_t kSolidA = 0xFF102030u, kSolidB = 0xFFC89664u;

// Renders into a fresh picture of A's size with a tight stride of a.width × 4 bytes; B must have
// the same size as A.
Picture render(Transition& t, const Picture& a, const Picture& b, double p) {
    Picture out(a.width, a.height);
    t.render(a.data(), b.data(), out.data(), a.width, a.height, a.width * 4, p);
    return out;
}

// Builds a new instance for every call, so no state can carry over from an earlier render.
Picture render(const GUID& id, std::vector<Param> params, const Picture& a, const Picture& b, double p) {
    auto t = createTransition(id, params);
    return render(*t, a, b, p);
}

// Counts exact matches only; a blended pixel counts towards neither solid value.
double fractionOf(const Picture& pic, uint32_t value) {
    return double(std::count(pic.px.begin(), pic.px.end(), value)) / double(pic.px.size());
}

// Whether the effect, with these options, is a wipe: every pixel shows A or B, and B covers
// about p of the frame.
bool isWipe(const Variant& v) {
    // Fade and Pixelate blend or average pixels, so their output is not a plain mix of A and B
    // pixels.
    const GUID& id = v.effect->classId;
    if (id == kFadeId || id == kPixelateId)
        return false;
    for (const Param& p : v.params) {
        // std::get is only reached once the name matches, and then the value must hold text.
        if (id == kSlideId && p.name == u"SlideStyle" && std::get<std::u16string>(p.value) == u"Swap")
            return false;
    }
    // A GradientWipe counts as a hard wipe only when GradientSize is given as the real 0.0; with
    // no such entry it is treated as soft.
    if (id == kGradientWipeId) { // soft unless its band is empty
        for (const Param& p : v.params)
            if (p.name == u"GradientSize" && std::get<double>(p.value) == 0.0)
                return true;
        return false;
    }
    return true;
}

} // namespace

TEST(TransitionTable, EveryEffectIsFoundByItsClassIdInEitherLetterCase) {
    // The table holds 18 effects, and the set below shows their class ids are all distinct.
    ASSERT_EQ(effects().size(), 18u);
    std::set<std::string> ids;
    for (const EffectInfo& info : effects()) {
        const std::string text = pt::formatGuid(info.classId);
        ids.insert(text);
        // Lookup by GUID returns the table entry itself, not a copy, so pointers are compared.
        EXPECT_EQ(findEffect(info.classId), &info);
        std::u16string lower = pt::toUtf16(text);
        for (auto& c : lower)
            c = char16_t(std::tolower(int(c)));
        // Lowercasing the formatted id checks that text lookup ignores letter case.
        EXPECT_EQ(findEffect(lower), &info) << info.name;
    }
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(findEffect(GUID_NULL), nullptr);
    // A mixed-case id text must resolve to the same entry as kPixelateId.
    EXPECT_EQ(findEffect(u"{4CCEA634-FBE0-11d1-906A-00C04FD9189D}"), findEffect(kPixelateId));
    EXPECT_EQ(findEffect(u"not an id"), nullptr);
    EXPECT_EQ(smpteWipes().size(), 134u);
}

// An unknown id still yields a usable transition: its classId reports null and it shows B at every
// progress, even 0.
TEST(TransitionTable, UnknownOrNullClassIdIsACutAtTheStart) {
    const Picture a = noise(1), b = noise(2);
    const GUID unknown = PT_GUID(0x12345678, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    for (const GUID& id : {GUID_NULL, unknown}) {
        auto t = createTransition(id);
        EXPECT_EQ(t->classId(), GUID_NULL);
        EXPECT_EQ(render(*t, a, b, 0.0), b);
        EXPECT_EQ(render(*t, a, b, 0.5), b);
    }
    EXPECT_EQ(render(*createTransition(u"{bogus}"), a, b, 0.0), b);
}

class EveryVariant : public ::testing::TestWithParam<Variant> {};

// The endpoints must be exact copies of the sources, and progress outside 0 … 1 is clamped to
// them.
TEST_P(EveryVariant, ShowsAAtTheStartAndBAtTheEnd) {
    const Variant& v = GetParam();
    const Picture a = noise(11), b = noise(22);
    auto t = createTransition(v.effect->classId, v.params);
    EXPECT_EQ(render(*t, a, b, 0.0), a);
    EXPECT_EQ(render(*t, a, b, 1.0), b);
    EXPECT_EQ(render(*t, a, b, -3.0), a) << "progress is clamped";
    EXPECT_EQ(render(*t, a, b, 7.0), b);
    // An odd size, after the other: cached masks follow the frame size.
    const Picture oa = noise(3, 17, 11), ob = noise(4, 17, 11);
    // prepare is called with the new size before rendering it, on the same instance that has
    // already rendered at 64 × 48.
    t->prepare(17, 11);
    EXPECT_EQ(render(*t, oa, ob, 0.0), oa);
    EXPECT_EQ(render(*t, oa, ob, 1.0), ob);
}

// Solid A and B let the share of B pixels be measured against p on a 160 × 120 frame.
TEST_P(EveryVariant, WipesCoverAboutPOfTheFrameWithB) {
    const Variant& v = GetParam();
    if (!isWipe(v))
        GTEST_SKIP() << "not a wipe";
    const Picture a(160, 120, kSolidA), b(160, 120, kSolidB);
    // Bands or cells only a pixel or two high turn in a few steps of whole pixel rows.
    double tolerance = 0.05;
    for (const Param& param : v.params) {
        const auto* count = std::get_if<int64_t>(&param.value);
        // Integer options above 12 are taken as band or cell counts. Example: Bands = 100 gives
        // 0.5 × 100 / 120 + 0.02 ≈ 0.44, while 13 gives about 0.074. MaskNum and Spokes are codes
        // or spoke counts, not row counts.
        if (count && param.name != u"MaskNum" && param.name != u"Spokes" && *count > 12)
            tolerance = std::max(tolerance, 0.5 * *count / 120.0 + 0.02);
    }
    auto t = createTransition(v.effect->classId, v.params);
    for (double p : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const Picture out = render(*t, a, b, p);
        const double fb = fractionOf(out, kSolidB), fa = fractionOf(out, kSolidA);
        // A sum of exactly one means no pixel was blended or left at any other value.
        EXPECT_DOUBLE_EQ(fa + fb, 1.0) << "every pixel is A or B, p = " << p;
        EXPECT_NEAR(fb, p, tolerance) << "p = " << p;
    }
}

TEST_P(EveryVariant, RendersTheSameFrameTwiceAndDependsOnProgress) {
    const Variant& v = GetParam();
    const Picture a = noise(5), b = noise(6);
    auto t = createTransition(v.effect->classId, v.params);
    const Picture first = render(*t, a, b, 0.4);
    // Frames at 0.4 and 0.7 must differ, so every variant really moves between these progress
    // values.
    EXPECT_EQ(render(*t, a, b, 0.7) == first, false);
    EXPECT_EQ(render(*t, a, b, 0.4), first);
    // A fresh instance must match the first one, so the output cannot depend on the history of
    // render calls.
    EXPECT_EQ(render(*createTransition(v.effect->classId, v.params), a, b, 0.4), first) << "a second instance";
}

INSTANTIATE_TEST_SUITE_P(Transitions, EveryVariant, ::testing::ValuesIn(allVariants()),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             // The index prefix keeps test names unique, and the non-alphanumeric
                             // characters of the label become underscores so the name stays a
                             // valid gtest identifier.
                             std::string name = std::to_string(info.index) + "_";
                             for (char c : info.param.label)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Each accepted text value and each wipe pattern must look different from its siblings.
TEST(TransitionOptions, EveryChoiceAndEveryWipePatternLooksDifferent) {
    // Variants are grouped by effect and by the option being varied, and every pair within a group
    // must render differently.
    const Picture a = noise(7), b = noise(8);
    std::map<std::string, std::vector<std::pair<std::string, std::vector<uint32_t>>>> groups;
    for (const Variant& v : allVariants()) {
        std::string group;
        // A variant whose only option is MaskNum joins the wipe-pattern group. Otherwise the name
        // of its last text-valued option is the group, and variants with no text option are
        // skipped.
        for (const Param& p : v.params)
            if (p.name == u"MaskNum" && v.params.size() == 1)
                group = "MaskNum";
            else if (std::holds_alternative<std::u16string>(p.value))
                group = pt::toUtf8(p.name);
        if (group.empty())
            continue;
        auto t = createTransition(v.effect->classId, v.params);
        std::vector<uint32_t> look = render(*t, a, b, 0.3).px;
        const auto later = render(*t, a, b, 0.6).px;
        // The look joins the frames at 0.3 and 0.6, so two choices count as different if they
        // differ at either progress.
        look.insert(look.end(), later.begin(), later.end());
        groups[std::string(v.effect->name) + "/" + group].push_back({v.label, look});
    }
    // At least 13 such groups must be found, so a change to allVariants that drops the text
    // options fails here.
    EXPECT_GE(groups.size(), 13u);
    for (const auto& [group, looks] : groups)
        for (size_t i = 0; i < looks.size(); ++i)
            for (size_t j = i + 1; j < looks.size(); ++j)
                EXPECT_NE(looks[i].second, looks[j].second) << looks[i].first << " vs " << looks[j].first;
}

// Where B first appears tells whether an effect moves the way its name says.
struct Probe {
    GUID id;
    std::vector<Param> params;
    double p;
    // u and v are fractions of W and H, mapped to a pixel in the render loop.
    double u, v;  // position in the frame, 0 … 1
    bool showsB;
};

TEST(TransitionGeometry, BAppearsWhereTheEffectsNameSays) {
    // Each probe names one pixel and whether it must already show B at progress p. The probes come
    // in pairs with opposite expectations, so a mirrored or reversed motion fails at least one of
    // them.
    const std::vector<Probe> probes = {
        {kBarnId, {{u"Orientation", u"Vertical"}, {u"Motion", u"Out"}}, 0.3, 0.5, 0.1, true},
        {kBarnId, {{u"Orientation", u"Vertical"}, {u"Motion", u"Out"}}, 0.3, 0.05, 0.5, false},
        {kBarnId, {{u"Orientation", u"Vertical"}, {u"Motion", u"In"}}, 0.3, 0.05, 0.5, true},
        {kBarnId, {{u"Orientation", u"Horizontal"}, {u"Motion", u"Out"}}, 0.3, 0.05, 0.5, true},
        {kBarnId, {{u"Orientation", u"Horizontal"}, {u"Motion", u"Out"}}, 0.3, 0.5, 0.05, false},
        {kBlindsId, {{u"Bands", int64_t(2)}, {u"Direction", u"Down"}}, 0.3, 0.5, 0.55, true},
        {kBlindsId, {{u"Bands", int64_t(2)}, {u"Direction", u"Down"}}, 0.3, 0.5, 0.45, false},
        {kBlindsId, {{u"Bands", int64_t(2)}, {u"Direction", u"Up"}}, 0.3, 0.5, 0.45, true},
        {kBlindsId, {{u"Bands", int64_t(2)}, {u"Direction", u"Right"}}, 0.3, 0.05, 0.5, true},
        {kBlindsId, {{u"Bands", int64_t(2)}, {u"Direction", u"Left"}}, 0.3, 0.95, 0.5, true},
        {kCheckerBoardId, {{u"Direction", u"Right"}, {u"SquaresX", int64_t(2)}, {u"SquaresY", int64_t(2)}}, 0.2, 0.05,
         0.1, true},
        {kCheckerBoardId, {{u"Direction", u"Right"}, {u"SquaresX", int64_t(2)}, {u"SquaresY", int64_t(2)}}, 0.2, 0.55,
         0.1, false},
        {kInsetId, {}, 0.2, 0.1, 0.1, true},
        {kInsetId, {}, 0.2, 0.9, 0.9, false},
        {kIrisId, {{u"IrisStyle", u"Circle"}}, 0.2, 0.5, 0.5, true},
        {kIrisId, {{u"IrisStyle", u"Circle"}}, 0.2, 0.02, 0.02, false},
        {kIrisId, {{u"IrisStyle", u"Circle"}, {u"Motion", u"In"}}, 0.2, 0.02, 0.02, true},
        {kIrisId, {{u"IrisStyle", u"Plus"}}, 0.2, 0.5, 0.02, true},
        {kIrisId, {{u"IrisStyle", u"Cross"}}, 0.2, 0.02, 0.02, true},
        {kRadialWipeId, {{u"WipeStyle", u"Clock"}}, 0.2, 0.7, 0.1, true},
        {kRadialWipeId, {{u"WipeStyle", u"Clock"}}, 0.2, 0.3, 0.1, false},
        {kRadialWipeId, {{u"WipeStyle", u"Wedge"}}, 0.2, 0.4, 0.1, true},
        {kRadialWipeId, {{u"WipeStyle", u"Radial"}}, 0.2, 0.9, 0.05, true},
        {kRadialWipeId, {{u"WipeStyle", u"Radial"}}, 0.2, 0.05, 0.9, false},
        {kSlideId, {{u"SlideStyle", u"Hide"}}, 0.3, 0.1, 0.5, true},
        {kSlideId, {{u"SlideStyle", u"Hide"}}, 0.3, 0.9, 0.5, false},
        {kStretchId, {{u"StretchStyle", u"Spin"}}, 0.3, 0.5, 0.5, true},
        {kStretchId, {{u"StretchStyle", u"Spin"}}, 0.3, 0.05, 0.5, false},
        {kStretchId, {{u"StretchStyle", u"Hide"}}, 0.3, 0.05, 0.5, true},
        {kStripsId, {{u"Motion", u"LeftDown"}}, 0.2, 0.95, 0.05, true},
        {kStripsId, {{u"Motion", u"LeftDown"}}, 0.2, 0.05, 0.95, false},
        {kStripsId, {{u"Motion", u"RightUp"}}, 0.2, 0.05, 0.95, true},
        {kSpiralId, {}, 0.1, 0.3, 0.01, true},
        {kSpiralId, {}, 0.1, 0.5, 0.5, false},
        {kZigzagId, {{u"GridSizeX", int64_t(8)}, {u"GridSizeY", int64_t(8)}}, 0.1, 0.5, 0.05, true},
        {kZigzagId, {{u"GridSizeX", int64_t(8)}, {u"GridSizeY", int64_t(8)}}, 0.1, 0.5, 0.5, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(1)}}, 0.3, 0.1, 0.5, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(1)}}, 0.3, 0.9, 0.5, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(2)}}, 0.3, 0.5, 0.1, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(5)}}, 0.2, 0.95, 0.95, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(7)}}, 0.2, 0.02, 0.98, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(7)}}, 0.2, 0.5, 0.5, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(101)}}, 0.2, 0.5, 0.5, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(101)}, {u"OffsetX", int64_t(30)}}, 0.1, 0.5, 0.5, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(101)}, {u"OffsetX", int64_t(30)}}, 0.1, 0.8, 0.5, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(119)}, {u"ReplicateX", int64_t(2)}}, 0.1, 0.25, 0.5, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(119)}, {u"ReplicateX", int64_t(2)}}, 0.1, 0.5, 0.5, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(201)}}, 0.1, 0.55, 0.1, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(201)}}, 0.1, 0.45, 0.1, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(241)}}, 0.2, 0.9, 0.02, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(301)}}, 0.05, 0.02, 0.02, true},
        {kSmpteWipeId, {{u"MaskNum", int64_t(301)}}, 0.05, 0.98, 0.98, false},
        {kSmpteWipeId, {{u"MaskNum", int64_t(312)}}, 0.05, 0.98, 0.98, true},
    };
    // Solid pictures make every output pixel exactly A or B in the hard-edged effects probed here.
    const Picture a = solid(kSolidA), b = solid(kSolidB);
    for (const Probe& probe : probes) {
        const Picture out = render(probe.id, probe.params, a, b, probe.p);
        // Example: u = 0.5, v = 0.1 gives x = 32, y = 4. The min only matters at u or v = 1, where
        // 64 would otherwise step past the last column 63.
        const int x = std::min(int(probe.u * W), W - 1), y = std::min(int(probe.v * H), H - 1);
        EXPECT_EQ(out.at(x, y), probe.showsB ? kSolidB : kSolidA)
            << findEffect(probe.id)->name << " " << (probe.params.empty() ? "" : pt::toUtf8(probe.params[0].name))
            << " p=" << probe.p << " at (" << probe.u << ", " << probe.v << ")";
    }
}

TEST(TransitionFade, MidpointIsTheMeanAndOverlapDipsThroughBlack) {
    const Picture a = noise(31), b = noise(32);
    // With full overlap the midpoint should be an even mix of the two noise pictures.
    const Picture mid = render(kFadeId, {{u"Overlap", 1.0}}, a, b, 0.5);
    for (size_t i = 0; i < mid.px.size(); ++i)
        for (int c = 0; c < 32; c += 8) {
            const int ca = (a.px[i] >> c) & 0xFF, cb = (b.px[i] >> c) & 0xFF, cm = (mid.px[i] >> c) & 0xFF;
            // Comparing 2 × mid with the sum allows the midpoint to lie within one step of the
            // exact mean, so either rounding passes.
            ASSERT_LE(std::abs(2 * cm - (ca + cb)), 2) << "pixel " << i;
        }
    EXPECT_EQ(render(kFadeId, {}, a, b, 0.5), mid) << "a full overlap is the default";
    // Without overlap A is gone before B begins: black in the middle.
    const Picture black = render(kFadeId, {{u"overlap", 0.0}}, a, b, 0.5);
    EXPECT_DOUBLE_EQ(fractionOf(black, 0xFF000000u), 1.0);
    // Overlap 0.4: B has not begun at p = 0.25 (it starts at 0.3), A has not ended at p = 0.65.
    const Picture early = render(kFadeId, {{u"Overlap", 0.4}}, solid(kSolidA), solid(0xFFFFFFFFu), 0.25);
    // Each fade spans (1 + 0.4) / 2 = 0.7 of the progress. At p = 0.25, A's weight is 1 − 0.25 /
    // 0.7 ≈ 0.643, and 0.643 × 256 ≈ 165 in 256ths. The white B must not have added anything yet.
    EXPECT_EQ(early.at(0, 0) & 0xFF, ((kSolidA & 0xFF) * 165) >> 8) << "A at (1 − 0.25 / 0.7), no B";
}

TEST(TransitionGradientWipe, TheBandIsSoftAndCentredOnTheFront) {
    // Black to white makes each low byte read directly as B's weight at that pixel.
    const Picture a = solid(0xFF000000u), b = solid(0xFFFFFFFFu);
    const Picture out = render(kGradientWipeId, {{u"GradientSize", 0.5}}, a, b, 0.5);
    double sum = 0;
    int between = 0;
    for (uint32_t v : out.px) {
        const int c = v & 0xFF;
        sum += c / 255.0;
        between += c > 0 && c < 255;
    }
    // A band centred on the front keeps the mean weight at p = 0.5 near one half.
    EXPECT_NEAR(sum / out.px.size(), 0.5, 0.03);
    EXPECT_GT(between, int(out.px.size()) / 3) << "half the frame lies in the band";
    // The panel writes GradientSize as an integer: 1 means the whole frame.
    EXPECT_EQ(render(kGradientWipeId, {{u"GradientSize", int64_t(1)}}, a, b, 0.3),
              render(kGradientWipeId, {{u"GradientSize", 1.0}}, a, b, 0.3));
}

// A picture of n-pixel squares (the partial ones at the right and bottom edges too) whose every
// channel is a checkerboard of v and v + 1, v = base + 5 × square + 30 × channel: each square's mean
// is exactly v + ½, which rounds to v + 1.
Picture checkerSquares(int w, int h, int n, uint32_t base) {
    // Example for w = 20, n = 6: columns = 4, and the right column is 2 pixels wide. Every square
    // here has an even pixel count (36, 12, 18 or 6), and that is what makes its mean land exactly
    // on v + ½.
    Picture p(w, h);
    const int columns = (w + n - 1) / n;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // odd alternates with x + y, so the pixels of each square split evenly between v and v
            // + 1.
            const uint32_t square = uint32_t((y / n) * columns + x / n), odd = uint32_t((x + y) & 1);
            uint32_t v = 0;
            for (uint32_t c = 0; c < 4; ++c)
                v |= (base + 5 * square + 30 * c + odd) << (8 * c);
            p.px[size_t(y) * w + x] = v;
        }
    return p;
}

TEST(TransitionPixelate, SquaresHoldTheRoundedMeanOfTheirOwnPixels) {
    // The squares grow to MaxSquare over A during the first half and shrink back over B: their size
    // is 1 + round((MaxSquare - 1) * min(2p, 2 - 2p)). 20 x 15 leaves partial squares at both edges.
    constexpr int w = 20, h = 15;
    // A uses 6-pixel squares and B 4-pixel squares. These are the sizes Pixelate should pick at
    // the two tested progress values.
    const Picture a = checkerSquares(w, h, 6, 2), b = checkerSquares(w, h, 4, 7);
    auto t = createTransition(kPixelateId, std::vector<Param>{{u"MaxSquare", int64_t(10)}});
    const struct {
        double p;
        int n;
        uint32_t base;
    } cases[] = {{0.25, 6, 2}, {0.85, 4, 7}};
    for (const auto& c : cases) {
        const Picture out = render(*t, a, b, c.p);
        const int columns = (w + c.n - 1) / c.n;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t square = uint32_t((y / c.n) * columns + x / c.n);
                uint32_t mean = 0;
                for (uint32_t ch = 0; ch < 4; ++ch)
                    mean |= (c.base + 5 * square + 30 * ch + 1) << (8 * ch);
                ASSERT_EQ(out.at(x, y), mean) << "p = " << c.p << " at " << x << "," << y;
            }
    }
    // At the ends nothing is pixelated.
    EXPECT_EQ(render(*t, a, b, 0.0), a);
    EXPECT_EQ(render(*t, a, b, 1.0), b);
}

TEST(TransitionParams, NamesAndTextsIgnoreLetterCase) {
    const Picture a = noise(51), b = noise(52);
    // The Blinds defaults must differ from this reference, otherwise the case-insensitive match
    // below would prove nothing.
    const Picture reference = render(kBlindsId, {{u"Bands", int64_t(4)}, {u"Direction", u"Left"}}, a, b, 0.4);
    EXPECT_EQ(render(kBlindsId, {{u"bands", int64_t(4)}, {u"DIRECTION", u"left"}}, a, b, 0.4), reference);
    EXPECT_NE(render(kBlindsId, {}, a, b, 0.4), reference);
    // The presets and the panel spell some names differently.
    EXPECT_EQ(render(kSlideId, {{u"slideStyle", u"PUSH"}, {u"bands", int64_t(3)}}, a, b, 0.4),
              render(kSlideId, {{u"SlideStyle", u"Push"}, {u"Bands", int64_t(3)}}, a, b, 0.4));
    EXPECT_EQ(render(kFadeId, {{u"overlap", 0.25}}, a, b, 0.3), render(kFadeId, {{u"Overlap", 0.25}}, a, b, 0.3));
    EXPECT_EQ(render(kCheckerBoardId, {{u"squaresX", int64_t(4)}}, a, b, 0.3),
              render(kCheckerBoardId, {{u"SquaresX", int64_t(4)}}, a, b, 0.3));
}

TEST(TransitionParams, ValuesOutsideTheirRangeAreClamped) {
    const Picture a = noise(61), b = noise(62);
    struct Case {
        GUID id;
        Param given, limit;
    };
    // Each case pairs an out-of-range value with the bound it should be clamped to; both must
    // render the same frame.
    const std::vector<Case> cases = {
        {kBlindsId, {u"Bands", int64_t(1000)}, {u"Bands", int64_t(100)}},
        {kBlindsId, {u"Bands", int64_t(-5)}, {u"Bands", int64_t(1)}},
        {kPixelateId, {u"MaxSquare", int64_t(500)}, {u"MaxSquare", int64_t(50)}},
        {kPixelateId, {u"MaxSquare", int64_t(0)}, {u"MaxSquare", int64_t(2)}},
        {kFadeId, {u"Overlap", 7.5}, {u"Overlap", 1.0}},
        {kFadeId, {u"Overlap", -1.0}, {u"Overlap", 0.0}},
        {kWheelId, {u"Spokes", int64_t(1)}, {u"Spokes", int64_t(2)}},
        {kSpiralId, {u"GridSizeX", int64_t(1000)}, {u"GridSizeX", int64_t(100)}},
        {kCheckerBoardId, {u"SquaresY", int64_t(1)}, {u"SquaresY", int64_t(2)}},
        {kGradientWipeId, {u"WipeStyle", int64_t(9)}, {u"WipeStyle", int64_t(1)}},
        {kSmpteWipeId, {u"ScaleX", 50.0}, {u"ScaleX", 10.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.id, {c.given}, a, b, 0.35), render(c.id, {c.limit}, a, b, 0.35))
            << findEffect(c.id)->name << " " << pt::toUtf8(c.given.name);
    }
    // A wipe code that names no pattern wipes as code 1.
    const Picture one = render(kSmpteWipeId, {{u"MaskNum", int64_t(1)}}, a, b, 0.35);
    // Zero, negative, unassigned and very large codes all fall back to pattern 1.
    for (int64_t code : {0, -4, 75, 500, 100000})
        EXPECT_EQ(render(kSmpteWipeId, {{u"MaskNum", code}}, a, b, 0.35), one) << code;
}

TEST(TransitionParams, UnknownNamesAndUnusableValuesAreIgnored) {
    const Picture a = noise(71), b = noise(72);
    const Picture plain = render(kBlindsId, {}, a, b, 0.4);
    // Unknown names, including an empty one, must leave the defaults untouched.
    EXPECT_EQ(render(kBlindsId, {{u"Duration", int64_t(2)}, {u"Foo", u"bar"}, {u"", 3.0}}, a, b, 0.4), plain);
    EXPECT_EQ(render(kBlindsId, {{u"Direction", u"Sideways"}}, a, b, 0.4), plain) << "not an accepted text";
    EXPECT_EQ(render(kBlindsId, {{u"Direction", int64_t(2)}}, a, b, 0.4), plain) << "a number for a text";
    EXPECT_EQ(render(kBlindsId, {{u"Bands", u"many"}}, a, b, 0.4), plain) << "a word for a number";
    // A NaN number is rejected like a word, instead of being rounded or clamped into range.
    EXPECT_EQ(render(kBlindsId, {{u"Bands", std::nan("")}}, a, b, 0.4), plain);
    // Usable conversions: numeric text, reals rounded for integers; the later of two entries wins.
    const Picture four = render(kBlindsId, {{u"Bands", int64_t(4)}}, a, b, 0.4);
    // Numeric text with surrounding spaces is parsed as the number it holds.
    EXPECT_EQ(render(kBlindsId, {{u"Bands", u" 4 "}}, a, b, 0.4), four);
    EXPECT_EQ(render(kBlindsId, {{u"Bands", 4.4}}, a, b, 0.4), four);
    // Names match regardless of letter case, so "bands" replaces the earlier "Bands" and the later
    // value 4 wins.
    EXPECT_EQ(render(kBlindsId, {{u"Bands", int64_t(9)}, {u"bands", int64_t(4)}}, a, b, 0.4), four);
    EXPECT_NE(four, plain);
}

TEST(TransitionFrames, StrideIsHonouredIncludingBottomUpBuffers) {
    // Each row is followed by three pixels of padding, so the byte stride is 92 rather than 80.
    const int w = 20, h = 10, pad = 3; // padded rows: stride of 23 pixels
    const Picture a = noise(81, w, h), b = noise(82, w, h);
    // The padding in the sources holds a fill value, and the output is prefilled with another one,
    // so any write into the padding is caught.
    std::vector<uint32_t> pa(size_t(w + pad) * h, 0xDEADBEEF), pb = pa, out(pa.size(), 0x01020304u);
    for (int y = 0; y < h; ++y) {
        std::memcpy(&pa[size_t(y) * (w + pad)], &a.px[size_t(y) * w], w * 4);
        std::memcpy(&pb[size_t(y) * (w + pad)], &b.px[size_t(y) * w], w * 4);
    }
    // Two variants from the table are checked; the expected frame comes from the same instance
    // rendering tightly packed copies.
    for (const Variant& v : {allVariants()[0], allVariants()[40]}) {
        auto t = createTransition(v.effect->classId, v.params);
        const Picture expected = render(*t, a, b, 0.45);
        // Top-down with padding.
        t->render(reinterpret_cast<uint8_t*>(pa.data()), reinterpret_cast<uint8_t*>(pb.data()),
                  reinterpret_cast<uint8_t*>(out.data()), w, h, (w + pad) * 4, 0.45);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(y) * (w + pad) + x], expected.at(x, y)) << v.label;
            for (int x = w; x < w + pad; ++x)
                ASSERT_EQ(out[size_t(y) * (w + pad) + x], 0x01020304u) << "padding untouched";
        }
        // Bottom-up: the top row is the last in memory, walked with a negative stride.
        const ptrdiff_t last = ptrdiff_t(h - 1) * (w + pad) * 4;
        std::vector<uint32_t> fa(pa.size()), fb(pa.size()), fo(pa.size());
        for (int y = 0; y < h; ++y) {
            // Copying row y to row h − 1 − y stores the picture upside down, padding included.
            std::memcpy(&fa[size_t(h - 1 - y) * (w + pad)], &pa[size_t(y) * (w + pad)], (w + pad) * 4);
            std::memcpy(&fb[size_t(h - 1 - y) * (w + pad)], &pb[size_t(y) * (w + pad)], (w + pad) * 4);
        }
        t->render(reinterpret_cast<uint8_t*>(fa.data()) + last, reinterpret_cast<uint8_t*>(fb.data()) + last,
                  reinterpret_cast<uint8_t*>(fo.data()) + last, w, h, -(w + pad) * 4, 0.45);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(fo[size_t(h - 1 - y) * (w + pad) + x], expected.at(x, y)) << v.label;
    }
}

TEST(TransitionFrames, NullOrEmptyFramesAreLeftAlone) {
    // A null source or a zero width must make render return without touching the output buffer.
    auto t = createTransition(kIrisId);
    Picture a = noise(1), out(W, H, 7);
    t->render(nullptr, a.data(), out.data(), W, H, W * 4, 0.5);
    // A is passed as both sources here; only the zero width matters.
    t->render(a.data(), a.data(), out.data(), 0, H, W * 4, 0.5);
    EXPECT_EQ(out, Picture(W, H, 7));
}
