// The video renderer on screen: letterbox geometry, argument errors, the picture in the caller's
// window (through its own child widget and through repaintVideo), windows destroyed before the
// renderer, and the sound renderer on whatever output device the machine has.
#include "recording.h"
#include "renderers/audio_renderer.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace pt;
using rtest::kFrame;

// The application object lives in main (below): a static one would outlive Qt's own statics.
void app() {
    ASSERT_NE(QApplication::instance(), nullptr);
}

TEST(Letterbox, KeepsTheFramesAspectRatioCentred) {
    struct Case {
        int32_t frameW, frameH;
        Rect destination;
        Rect expected;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},        // same shape: all of it
        {40, 30, {0, 0, 200, 100}, {33, 0, 166, 100}},         // 4:3 in a wide window: bars left and right
        {1920, 1080, {0, 0, 400, 400}, {0, 87, 400, 312}},     // 16:9 in a square: bars above and below
        {1080, 1920, {10, 20, 410, 320}, {125, 20, 294, 320}}, // portrait, offset destination
        {720, 576, {0, 0, 721, 577}, {0, 0, 721, 577}},        // a pixel more keeps the size
        {100, 1, {0, 0, 50, 50}, {0, 24, 50, 25}},             // very wide: at least one row
        {0, 480, {0, 0, 100, 100}, {0, 0, 0, 0}},              // no frame size: nothing
        {640, 480, {5, 5, 5, 40}, {5, 5, 5, 5}},               // empty destination: nothing
    };
    for (const Case& c : cases) {
        const Rect r = VideoRenderer::letterbox(c.frameW, c.frameH, c.destination);
        EXPECT_EQ(r, c.expected) << c.frameW << "x" << c.frameH << " in " << c.destination.width() << "x"
                                 << c.destination.height() << ": got " << r.left << "," << r.top << ","
                                 << r.right << "," << r.bottom;
    }
}

TEST(VideoWindow, ArgumentErrors) {
    app();
    auto renderer = VideoRenderer::create();
    QWidget window;
    const Rect good{0, 0, 100, 100};
    const Rect inverted{50, 0, 10, 100};
    const Rect emptySource{0, 0, 0, 10};
    const Rect negativeSource{-1, 0, 10, 10};
    EXPECT_EQ(renderer->setVideoPosition(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(renderer->setVideoPosition(&good, nullptr), E_POINTER);
    EXPECT_EQ(renderer->setVideoPosition(nullptr, &inverted), E_INVALIDARG);
    EXPECT_EQ(renderer->setVideoPosition(&emptySource, &good), E_INVALIDARG);
    EXPECT_EQ(renderer->setVideoPosition(&negativeSource, &good), E_INVALIDARG);
    EXPECT_EQ(renderer->setVideoPosition(nullptr, &good), S_OK);
    const Rect minimised{0, 0, 0, 0};
    EXPECT_EQ(renderer->setVideoPosition(nullptr, &minimised), S_OK);
    Rect s, d;
    EXPECT_EQ(renderer->getVideoPosition(nullptr, &d), E_POINTER);
    EXPECT_EQ(renderer->getVideoPosition(&s, &d), S_OK);
    EXPECT_EQ(d, minimised);

    QImage canvas(10, 10, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_EQ(renderer->repaintVideo(nullptr, &painter), E_POINTER);
    EXPECT_EQ(renderer->repaintVideo(&window, nullptr), S_OK); // schedules
    EXPECT_EQ(renderer->repaintVideo(&window, &painter), S_OK);
    EXPECT_EQ(renderer->displayModeChanged(), S_OK);
}

// A window with a renderer that has shown the last of three 40 × 30 frames.
struct ShownInWindow {
    QWidget window;
    ComPtr<FilterGraph> graph = FilterGraph::create();
    ComPtr<rtest::FrameSource> source = make<rtest::FrameSource>(40, 30, true, 3);
    ComPtr<VideoRenderer> renderer = VideoRenderer::create();

    ShownInWindow() {
        app();
        window.resize(200, 100);
        window.show();
        graph->addFilter(source.get(), u"Source");
        graph->addFilter(renderer.get(), u"VMR");
        graph->setSyncSource(nullptr);
        EXPECT_EQ(graph->renderStream(source.get(), renderer.get()), S_OK);
        EXPECT_EQ(renderer->setClippingWindow(&window), S_OK);
        const Rect all{0, 0, 200, 100};
        EXPECT_EQ(renderer->setVideoPosition(nullptr, &all), S_OK);
        EXPECT_EQ(graph->run(), S_OK);
        EXPECT_TRUE(rtest::waitEvent(graph.get(), EC_COMPLETE));
        QApplication::processEvents();
    }
    ~ShownInWindow() { graph->stop(); }
};

constexpr QRgb opaque(uint32_t c) {
    return 0xFF000000u | c;
}

TEST(VideoWindow, ThePictureIsLetterboxedUprightInTheWindow) {
    ShownInWindow s;
    // 4:3 in 200 × 100: the picture spans x 33 … 165, black bars on both sides.
    const QImage shot = s.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(200, 100));
    EXPECT_EQ(shot.pixel(10, 50), opaque(0));
    EXPECT_EQ(shot.pixel(190, 50), opaque(0));
    EXPECT_EQ(shot.pixel(100, 20), opaque(rtest::topColour(2)));
    EXPECT_EQ(shot.pixel(100, 80), opaque(rtest::bottomColour(2)));

    // The caller paints the same picture itself.
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        ASSERT_EQ(s.renderer->repaintVideo(&s.window, &painter), S_OK);
    }
    EXPECT_EQ(canvas.pixel(10, 50), opaque(0));
    EXPECT_EQ(canvas.pixel(100, 20), opaque(rtest::topColour(2)));
    EXPECT_EQ(canvas.pixel(100, 80), opaque(rtest::bottomColour(2)));

    // Only the bottom half of the frame (40 × 15, 8:3), in the right half of the window: it fills
    // the 100 wide destination, 38 high, centred at y 31 … 68.
    const Rect bottomHalf{0, 15, 40, 30};
    const Rect rightHalf{100, 0, 200, 100};
    ASSERT_EQ(s.renderer->setVideoPosition(&bottomHalf, &rightHalf), S_OK);
    QApplication::processEvents();
    const QImage half = s.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(half.pixel(150, 50), opaque(rtest::bottomColour(2)));
    EXPECT_EQ(half.pixel(150, 20), opaque(0));
    EXPECT_NE(half.pixel(50, 50), opaque(rtest::bottomColour(2))); // left half: the window's own
}

TEST(VideoWindow, TheWindowMayGoFirst) {
    app();
    auto graph = FilterGraph::create();
    auto source = make<rtest::FrameSource>(32, 24, true, 1000);
    auto renderer = make<rtest::RecordingVideoRenderer>();
    graph->addFilter(source.get(), u"Source");
    graph->addFilter(renderer.get(), u"VMR");
    ASSERT_EQ(graph->renderStream(source.get(), renderer.get()), S_OK);
    auto window = std::make_unique<QWidget>();
    window->resize(64, 48);
    window->show();
    ASSERT_EQ(renderer->setClippingWindow(window.get()), S_OK);
    ASSERT_EQ(graph->run(), S_OK); // paced by the clock: frames keep coming while the window goes
    ASSERT_TRUE(renderer->waitShown(2));
    QApplication::processEvents();
    window.reset();
    QApplication::processEvents();
    ASSERT_TRUE(renderer->waitShown(4)); // frames go on being taken
    const Rect r{0, 0, 10, 10};
    EXPECT_EQ(renderer->setVideoPosition(nullptr, &r), S_OK);
    EXPECT_EQ(renderer->displayModeChanged(), S_OK);
    QApplication::processEvents();
    EXPECT_EQ(graph->stop(), S_OK);

    // A renderer released on another thread leaves no widget behind in the window.
    QWidget other;
    ASSERT_EQ(renderer->setClippingWindow(&other), S_OK);
    EXPECT_EQ(other.findChildren<QWidget*>().size(), 1);
    graph = nullptr;
    source = nullptr;
    std::thread([r = std::move(renderer)]() mutable { r = nullptr; }).join();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(other.findChildren<QWidget*>().isEmpty());
}

TEST(Sound, TheDefaultDeviceOrNoneNeverFailsThePreview) {
    app();
    auto graph = FilterGraph::create();
    auto source = make<rtest::ToneSource>(44100, 2, 0.5);
    auto sound = AudioRenderer::create();
    graph->addFilter(source.get(), u"Source");
    graph->addFilter(sound.get(), u"DirectSound");
    ASSERT_EQ(graph->renderStream(source.get(), sound.get()), S_OK);
    ASSERT_EQ(graph->setVolume(-600), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    ASSERT_TRUE(rtest::waitEvent(graph.get(), EC_COMPLETE));
    EXPECT_EQ(sound->framesRendered(), 22050);
    ASSERT_EQ(graph->pause(), S_OK);
    ASSERT_EQ(graph->run(), S_OK);
    EXPECT_EQ(graph->stop(), S_OK);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
