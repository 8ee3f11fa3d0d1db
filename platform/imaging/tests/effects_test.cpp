// The seven image effects: neutral settings change nothing, known settings move known colours
// the documented way, out-of-range values are refused.
#include "imaging/effects.h"
#include "test_util.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace pt::imaging;
using imgtest::filled;
using imgtest::Px;
using imgtest::px;

namespace {

// Every 17th level of each channel plus random pixels with assorted alphas.
Bitmap colourSweep() {
    Bitmap b(64, 80);
    int i = 0;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int bl = 0; bl < 256; bl += 17, ++i)
                imgtest::setPx(b, i % 64, i / 64, Px{bl, g, r, 255});
    std::mt19937 rng(7);
    for (; i < 64 * 80; ++i)
        imgtest::setPx(b, i % 64, i / 64,
                       Px{int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256)});
    return b;
}

bool samePixels(const Bitmap& a, const Bitmap& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (px(a, x, y) != px(b, x, y))
                return false;
    return true;
}

using Apply = std::function<HRESULT(ImageView)>;

struct Named {
    const char* name;
    Apply apply;
};

TEST(Effects, NeutralSettingsChangeNothing) {
    const Named cases[] = {
        {"blur 0",
         [](ImageView v) {
             return applyEffect(v, BlurParams{0, false});
         }},
        {"sharpen amount 0",
         [](ImageView v) {
             return applyEffect(v, SharpenParams{5, 0});
         }},
        {"sharpen radius 0",
         [](ImageView v) {
             return applyEffect(v, SharpenParams{0, 80});
         }},
        {"tint amount 0",
         [](ImageView v) {
             return applyEffect(v, TintParams{90, 0});
         }},
        {"brightness/contrast 0",
         [](ImageView v) {
             return applyEffect(v, BrightnessContrastParams{0, 0});
         }},
        {"hsl 0",
         [](ImageView v) {
             return applyEffect(v, HueSaturationLightnessParams{0, 0, 0});
         }},
        {"colour balance 0",
         [](ImageView v) {
             return applyEffect(v, ColorBalanceParams{0, 0, 0});
         }},
        {"levels 100/0/0",
         [](ImageView v) {
             return applyEffect(v, LevelsParams{100, 0, 0});
         }},
    };
    const Bitmap original = colourSweep();
    for (const Named& c : cases) {
        Bitmap b = original.clone();
        ASSERT_EQ(c.apply(b.view()), S_OK) << c.name;
        EXPECT_TRUE(samePixels(b, original)) << c.name;
    }
}

TEST(Effects, OutOfRangeValuesAreRefusedAndChangeNothing) {
    const Named cases[] = {
        {"blur radius 256",
         [](ImageView v) {
             return applyEffect(v, BlurParams{256, false});
         }},
        {"blur radius -1",
         [](ImageView v) {
             return applyEffect(v, BlurParams{-1, false});
         }},
        {"blur radius NaN",
         [](ImageView v) {
             return applyEffect(v, BlurParams{std::nanf(""), false});
         }},
        {"sharpen amount 101",
         [](ImageView v) {
             return applyEffect(v, SharpenParams{2, 101});
         }},
        {"tint hue 181",
         [](ImageView v) {
             return applyEffect(v, TintParams{181, 50});
         }},
        {"tint amount -101",
         [](ImageView v) {
             return applyEffect(v, TintParams{0, -101});
         }},
        {"brightness 256",
         [](ImageView v) {
             return applyEffect(v, BrightnessContrastParams{256, 0});
         }},
        {"contrast -101",
         [](ImageView v) {
             return applyEffect(v, BrightnessContrastParams{0, -101});
         }},
        {"hue -181",
         [](ImageView v) {
             return applyEffect(v, HueSaturationLightnessParams{-181, 0, 0});
         }},
        {"saturation 101",
         [](ImageView v) {
             return applyEffect(v, HueSaturationLightnessParams{0, 101, 0});
         }},
        {"cyan/red 101",
         [](ImageView v) {
             return applyEffect(v, ColorBalanceParams{101, 0, 0});
         }},
        {"highlight 101",
         [](ImageView v) {
             return applyEffect(v, LevelsParams{101, 0, 0});
         }},
        {"shadow -1",
         [](ImageView v) {
             return applyEffect(v, LevelsParams{100, 0, -1});
         }},
    };
    const Bitmap original = colourSweep();
    for (const Named& c : cases) {
        Bitmap b = original.clone();
        EXPECT_EQ(c.apply(b.view()), E_INVALIDARG) << c.name;
        EXPECT_TRUE(samePixels(b, original)) << c.name;
    }
}

TEST(Effects, RefuseBadViews) {
    EXPECT_EQ(applyEffect(ImageView{}, LevelsParams{}), E_POINTER);
    uint8_t buf[16];
    EXPECT_EQ(applyEffect(ImageView{buf, 2, 2, 4}, LevelsParams{}), E_INVALIDARG);
    Bitmap b24(2, 2, PixelFormat::Bgr24);
    EXPECT_EQ(applyEffect(b24.view(), LevelsParams{}), E_POINTER); // no 32-bit view
    Bitmap out;
    EXPECT_EQ(blurInto(b24, BlurParams{2, true}, out), E_INVALIDARG);
}

Px applyTo(Px colour, const Apply& apply) {
    Bitmap b = filled(3, 3, colour);
    EXPECT_EQ(apply(b.view()), S_OK);
    return px(b, 1, 1);
}

int luminance(const Px& p) {
    return (p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000;
}

TEST(Tint, StrengthensOrWeakensTheChosenHue) {
    const Px grey{128, 128, 128, 255};
    const Px blue = applyTo(grey, [](ImageView v) { return applyEffect(v, TintParams{0, 100}); });
    EXPECT_GT(blue[0], 200);
    EXPECT_LT(blue[2], 128);
    EXPECT_EQ(blue[1], blue[2]);
    EXPECT_NEAR(luminance(blue), 128, 1);
    const Px red = applyTo(grey, [](ImageView v) { return applyEffect(v, TintParams{-120, 50}); });
    EXPECT_GT(red[2], 150);
    EXPECT_LT(red[1], 128);
    const Px green = applyTo(grey, [](ImageView v) { return applyEffect(v, TintParams{120, 50}); });
    EXPECT_GT(green[1], 150);
    EXPECT_LT(green[2], 128);
    // A negative amount weakens blue: the picture turns towards yellow.
    const Px yellow = applyTo(grey, [](ImageView v) { return applyEffect(v, TintParams{0, -100}); });
    EXPECT_LT(yellow[0], 60);
    EXPECT_GT(yellow[2], 128);
    EXPECT_EQ(applyTo(Px{0, 0, 0, 255},
                      [](ImageView v) {
                          return applyEffect(v, TintParams{0, 100});
                      }),
              (Px{0, 0, 0, 255}));
    EXPECT_EQ(applyTo(Px{128, 128, 128, 77},
                      [](ImageView v) {
                          return applyEffect(v, TintParams{0, 100});
                      })[3],
              77);
}

TEST(BrightnessContrast, MovesChannelsAsDefined) {
    auto bc = [](int b, int c) {
        return [=](ImageView v) { return applyEffect(v, BrightnessContrastParams{b, c}); };
    };
    EXPECT_EQ(applyTo(Px{100, 20, 250, 9}, bc(50, 0)), (Px{150, 70, 255, 9}));
    EXPECT_EQ(applyTo(Px{100, 20, 250, 255}, bc(-255, 0)), (Px{0, 0, 0, 255}));
    EXPECT_EQ(applyTo(Px{0, 100, 255, 255}, bc(0, -100)), (Px{128, 128, 128, 255}));
    // Contrast 50 doubles the distance from the middle.
    EXPECT_EQ(applyTo(Px{100, 150, 200, 255}, bc(0, 50)), (Px{73, 173, 255, 255}));
    // Contrast 100 is a step at the middle.
    EXPECT_EQ(applyTo(Px{127, 128, 30, 255}, bc(0, 100)), (Px{0, 255, 0, 255}));
}

TEST(HueSaturationLightness, TurnsDesaturatesAndLightens) {
    auto hsl = [](int h, int s, int l) {
        return [=](ImageView v) { return applyEffect(v, HueSaturationLightnessParams{h, s, l}); };
    };
    const Px red{0, 0, 255, 255};
    EXPECT_EQ(applyTo(red, hsl(120, 0, 0)), (Px{0, 255, 0, 255}));
    EXPECT_EQ(applyTo(red, hsl(-120, 0, 0)), (Px{255, 0, 0, 255}));
    EXPECT_EQ(applyTo(red, hsl(60, 0, 0)), (Px{0, 255, 255, 255})); // yellow
    EXPECT_EQ(applyTo(Px{50, 100, 200, 255}, hsl(0, -100, 0)), (Px{125, 125, 125, 255}));
    EXPECT_EQ(applyTo(Px{50, 100, 200, 255}, hsl(0, 0, 100)), (Px{255, 255, 255, 255}));
    EXPECT_EQ(applyTo(Px{50, 100, 200, 255}, hsl(0, 0, -100)), (Px{0, 0, 0, 255}));
    // Full saturation keeps hue and lightness: (200, 100, 50) has L = 125, hue 20°.
    EXPECT_EQ(applyTo(Px{50, 100, 200, 255}, hsl(0, 100, 0)), (Px{0, 83, 250, 255}));
    // Grey has no hue: more saturation leaves it grey.
    EXPECT_EQ(applyTo(Px{90, 90, 90, 255}, hsl(0, 100, 0)), (Px{90, 90, 90, 255}));
    // Half a turn twice is the identity.
    Bitmap b = colourSweep();
    const Bitmap original = b.clone();
    ASSERT_EQ(applyEffect(b.view(), HueSaturationLightnessParams{180, 0, 0}), S_OK);
    ASSERT_EQ(applyEffect(b.view(), HueSaturationLightnessParams{180, 0, 0}), S_OK);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(px(b, x, y)[size_t(c)], px(original, x, y)[size_t(c)], 1) << x << "," << y;
}

TEST(ColorBalance, MovesEachChannelBetweenItsTwoColours) {
    auto cb = [](int r, int g, int b) {
        return [=](ImageView v) { return applyEffect(v, ColorBalanceParams{r, g, b}); };
    };
    const Px grey{128, 128, 128, 255};
    EXPECT_EQ(applyTo(grey, cb(100, 0, 0)), (Px{128, 128, 181, 255}));
    EXPECT_EQ(applyTo(grey, cb(-100, 0, 0)), (Px{128, 128, 64, 255}));
    EXPECT_EQ(applyTo(grey, cb(0, 100, 0)), (Px{128, 181, 128, 255}));
    EXPECT_EQ(applyTo(grey, cb(0, 0, -100)), (Px{64, 128, 128, 255}));
    // Black and white stay; opposite settings undo each other.
    EXPECT_EQ(applyTo(Px{0, 255, 0, 255}, cb(100, -100, 50)), (Px{0, 255, 0, 255}));
    Bitmap b = colourSweep();
    const Bitmap original = b.clone();
    applyEffect(b.view(), ColorBalanceParams{40, -30, 20});
    applyEffect(b.view(), ColorBalanceParams{-40, 30, -20});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(px(b, x, y)[size_t(c)], px(original, x, y)[size_t(c)], 2) << x << "," << y;
}

TEST(Levels, HighlightShadowAndMidtone) {
    auto lv = [](int h, int m, int s) {
        return [=](ImageView v) { return applyEffect(v, LevelsParams{h, m, s}); };
    };
    EXPECT_EQ(applyTo(Px{128, 64, 0, 255}, lv(50, 0, 0)), (Px{255, 128, 0, 255}));
    EXPECT_EQ(applyTo(Px{100, 200, 255, 255}, lv(100, 0, 50)), (Px{0, 145, 255, 255}));
    const Px up = applyTo(Px{128, 0, 255, 255}, lv(100, 100, 0));
    EXPECT_EQ(up, (Px{181, 0, 255, 255}));
    const Px down = applyTo(Px{128, 0, 255, 255}, lv(100, -100, 0));
    EXPECT_EQ(down, (Px{64, 0, 255, 255}));
    // Crossed points make a step between them.
    EXPECT_EQ(applyTo(Px{100, 140, 0, 255}, lv(40, 0, 60)), (Px{0, 255, 0, 255}));
}

std::vector<int> blueRow(const Bitmap& b, int y) {
    std::vector<int> out;
    for (int x = 0; x < b.width(); ++x)
        out.push_back(px(b, x, y)[0]);
    return out;
}

TEST(Blur, KernelReachesExactlyTheRadius) {
    // An impulse in the middle of a black 9 × 3 picture.
    Bitmap b = filled(9, 3, Px{0, 0, 0, 255});
    for (int y = 0; y < 3; ++y)
        imgtest::setPx(b, 4, y, Px{255, 255, 255, 255});
    Bitmap r1 = b.clone();
    ASSERT_EQ(applyEffect(r1.view(), BlurParams{1, false}), S_OK);
    EXPECT_EQ(blueRow(r1, 1), (std::vector<int>{0, 0, 0, 85, 85, 85, 0, 0, 0}));
    Bitmap r3 = b.clone();
    ASSERT_EQ(applyEffect(r3.view(), BlurParams{3, false}), S_OK);
    EXPECT_EQ(blueRow(r3, 1), (std::vector<int>{0, 9, 28, 57, 66, 57, 28, 9, 0}));
}

TEST(Blur, FlatPicturesStayFlatAndAlphaWeightsColours) {
    Bitmap flat = filled(50, 40, Px{10, 120, 230, 255});
    ASSERT_EQ(applyEffect(flat.view(), BlurParams{10, false}), S_OK);
    EXPECT_TRUE(samePixels(flat, filled(50, 40, Px{10, 120, 230, 255})));

    // Transparent red beside opaque blue: the blur fades alpha but lends no red.
    Bitmap b(6, 1);
    for (int x = 0; x < 6; ++x)
        imgtest::setPx(b, x, 0, x < 3 ? Px{0, 0, 255, 0} : Px{255, 0, 0, 255});
    ASSERT_EQ(applyEffect(b.view(), BlurParams{2, false}), S_OK);
    EXPECT_EQ(px(b, 2, 0), (Px{255, 0, 0, 85}));
    EXPECT_EQ(px(b, 0, 0), (Px{0, 0, 0, 0}));
}

TEST(Blur, ExpandEdgeGrowsThePictureWithSoftEdges) {
    const Bitmap in = filled(6, 5, Px{128, 128, 128, 255});
    Bitmap out;
    ASSERT_EQ(blurInto(in, BlurParams{3, true}, out), S_OK);
    ASSERT_EQ(out.width(), 12);
    ASSERT_EQ(out.height(), 11);
    EXPECT_EQ(px(out, 0, 0)[3], 0);
    EXPECT_GT(px(out, 2, 5)[3], 0);
    EXPECT_LT(px(out, 2, 5)[3], px(out, 6, 5)[3]);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (px(out, x, y)[3] > 0) {
                ASSERT_NEAR(px(out, x, y)[0], 128, 1) << x << "," << y; // no darkening at the edges
            }
    Bitmap same;
    ASSERT_EQ(blurInto(in, BlurParams{3, false}, same), S_OK);
    EXPECT_EQ(same.width(), 6);
    EXPECT_TRUE(samePixels(same, in));
}

// The blur is three box filters whose half-widths add up to the radius (split as evenly as
// possible, the larger ones first). Its exact response to a black-to-white step, as a function of
// d, the distance from the first white pixel: 255 × the kernel's weight at offsets ≥ −d.
std::vector<double> stepResponse(int radius) {
    std::vector<double> kernel{1};
    for (int k : {radius / 3 + (radius % 3 > 0), radius / 3 + (radius % 3 > 1), radius / 3}) {
        std::vector<double> wider(kernel.size() + size_t(2 * k), 0);
        for (size_t i = 0; i < kernel.size(); ++i)
            for (int j = 0; j <= 2 * k; ++j)
                wider[i + size_t(j)] += kernel[i] / (2 * k + 1);
        kernel = wider;
    }
    // response[d + radius + 1] for d = -radius - 1 … radius.
    std::vector<double> response(kernel.size() + 1, 0);
    for (size_t i = 0; i < response.size(); ++i)
        for (size_t t = 0; t < kernel.size(); ++t)
            if (int(t) - radius >= radius + 1 - int(i))
                response[i] += 255 * kernel[t];
    return response;
}

TEST(Blur, StepEdgeOfALargePictureSpreadsByExactlyItsRadius) {
    // Big enough to be split across threads, in rows and in strips of columns alike; an edge down
    // the middle tests the row passes, an edge across it the column passes.
    constexpr int w = 801, h = 601, radius = 30;
    const std::vector<double> response = stepResponse(radius);
    ASSERT_EQ(response.size(), size_t(2 * radius + 2));
    EXPECT_EQ(response.front(), 0);
    EXPECT_NEAR(response.back(), 255, 1e-9);
    Bitmap down = filled(w, h, Px{0, 0, 0, 255}), across = filled(w, h, Px{0, 0, 0, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= 400)
                imgtest::setPx(down, x, y, Px{255, 255, 255, 255});
            if (y >= 300)
                imgtest::setPx(across, x, y, Px{255, 255, 255, 255});
        }
    ASSERT_EQ(applyEffect(down.view(), BlurParams{radius, false}), S_OK);
    ASSERT_EQ(applyEffect(across.view(), BlurParams{radius, false}), S_OK);
    // Rounded to the nearest level (a float's error allowed at a half).
    auto expected = [&](int d) { return d < -radius - 1 ? 0.0 : d > radius ? 255.0 : response[size_t(d + radius + 1)]; };
    // Every pixel, so that no row or strip of columns a thread was given is left out.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_LE(std::abs(px(down, x, y)[1] - expected(x - 400)), 0.501) << x << "," << y;
            ASSERT_LE(std::abs(px(across, x, y)[1] - expected(y - 300)), 0.501) << x << "," << y;
        }
    // Pixels farther than the radius from the edge are untouched, also before rounding.
    EXPECT_EQ(expected(-radius - 1), 0);
    EXPECT_GT(expected(-radius), 0);
    EXPECT_LT(expected(radius - 1), 255);
    EXPECT_NEAR(expected(radius), 255, 1e-9);
}

TEST(Effects, ConcurrentCallersGetTheSameResults) {
    // Several threads share the library's workers and keep their own scratch memory.
    Bitmap original(700, 500);
    std::mt19937 rng(3);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x)
            imgtest::setPx(original, x, y, Px{int(rng() % 256), int(rng() % 256), int(rng() % 256), 255});
    auto run = [&](Bitmap& b) {
        applyEffect(b.view(), BlurParams{7, false});
        applyEffect(b.view(), SharpenParams{3, 60});
        applyEffect(b.view(), HueSaturationLightnessParams{30, 10, 5});
    };
    Bitmap expected = original.clone();
    run(expected);
    std::vector<Bitmap> results;
    for (int i = 0; i < 4; ++i)
        results.push_back(original.clone());
    std::vector<std::thread> threads;
    for (auto& b : results)
        threads.emplace_back([&run, &b] {
            for (int k = 0; k < 3; ++k) {
                Bitmap again = b.clone();
                run(again);
                if (k == 2)
                    b = std::move(again);
            }
        });
    for (auto& t : threads)
        t.join();
    for (const auto& b : results)
        EXPECT_TRUE(samePixels(b, expected));
}

TEST(Sharpen, SteepensEdgesAndLeavesFlatAreas) {
    Bitmap b(12, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x)
            imgtest::setPx(b, x, y, x < 6 ? Px{50, 50, 50, 200} : Px{200, 200, 200, 200});
    ASSERT_EQ(applyEffect(b.view(), SharpenParams{2, 100}), S_OK);
    EXPECT_LT(px(b, 5, 1)[0], 50);
    EXPECT_GT(px(b, 6, 1)[0], 200);
    EXPECT_EQ(px(b, 0, 1)[0], 50);
    EXPECT_EQ(px(b, 11, 1)[0], 200);
    EXPECT_EQ(px(b, 5, 1)[3], 200);
    Bitmap flat = filled(20, 20, Px{30, 60, 90, 255});
    ASSERT_EQ(applyEffect(flat.view(), SharpenParams{5, 100}), S_OK);
    EXPECT_TRUE(samePixels(flat, filled(20, 20, Px{30, 60, 90, 255})));
}

TEST(Effects, TableListsTheSevenWithTheirRanges) {
    int32_t n = 0;
    const EffectInfo* t = effectTable(&n);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(t[0].name, "Blur");
    EXPECT_EQ(t[6].name, "Levels");
    EXPECT_EQ(t[6].params[0].neutral, 100);
    EXPECT_EQ(t[3].params[0].minimum, -255);
}

} // namespace
