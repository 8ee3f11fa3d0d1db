// A clip preview follows the user's changes while it plays: another thread writes the clip's
// settings through its bag, as the user interface does, while the preview's streaming threads
// draw frames. The preview shows the change, ends normally, and the run is clean under the thread
// sanitizer (the graph never reads the project).
#include "des_player.h"
#include "engine_fixture.h"
#include "renderers/video_renderer.h"
#include "settings/keys.h"

#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

using namespace enginetest;
using pictavo::render::buildSlideshow;
using pt::settings::Key;
using pt::settings::path;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

// Whether every sampled pixel of the frame is grey (the three channels within a few levels).
bool allGrey(const QImage& frame) {
    for (int y = 4; y < frame.height(); y += 16)
        for (int x = 4; x < frame.width(); x += 16) {
            const QRgb p = frame.pixel(x, y);
            if (std::abs(qRed(p) - qGreen(p)) > 6 || std::abs(qGreen(p) - qBlue(p)) > 6)
                return false;
        }
    return true;
}

TEST(ClipPreview, FollowsChangesMadeWhileItPlays) {
    const fs::path media = scratch("follow") / "media";
    fs::create_directories(media);
    fs::copy_file(kSamples / "Sunrise.jpg", media / "Sunrise.jpg");
    auto built = buildSlideshow({media, {}, {}});
    ASSERT_TRUE(built.project) << built.error;
    ITavoVideoGroup* video = nullptr;
    built.project->GetVideoGroup(&video);
    ITavoVideoClip* clip = nullptr;
    ASSERT_EQ(video->GetClipAt(0, 0, &clip), S_OK);
    IPtDataPropertyBag* bag = clip->GetPropertyBag();

    QWidget window;
    window.resize(160, 120);
    const pt::Rect rect{0, 0, 160, 120};
    CPtDESPlayer player;
    MediaFormat format = mp4Format(160, 120);
    player.SetMediaFormat(format);
    PtBuildSource source;
    source.kind = PtSourceKind::VideoClip;
    source.videoClip = clip;
    ASSERT_EQ(player.Build(source, &window, nullptr, &rect), S_OK);
    auto* vmr = static_cast<pt::VideoRenderer*>(player.graph()->findFilterByName(u"VMR"));
    ASSERT_NE(vmr, nullptr);

    // The user drags the crop frame about, then turns the picture grey, while the preview plays.
    std::atomic<bool> greyWritten{false};
    std::thread user([&] {
        for (int i = 0; i < 100; ++i) {
            const double f = (i % 20) / 100.0;
            bag->SetDouble(path(Key::CropLeft), f);
            bag->SetDouble(path(Key::CropTop), f);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        bag->SetULong(path(Key::GrayEnable), 1);
        greyWritten = true;
    });

    // Wait for the end of the preview, polling as the engine's callers do.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player.state() == 0)
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    user.join();

    EXPECT_EQ(player.state(), 0);
    EXPECT_EQ(player.lastError(), S_OK) << pt::toUtf8(player.lastErrorText());
    ASSERT_TRUE(greyWritten);
    const QImage last = vmr->lastFrame();
    ASSERT_FALSE(last.isNull());
    EXPECT_TRUE(allGrey(last)) << "the last frame does not show the change made while playing";
    EXPECT_GT(vmr->framesRendered(), 10);
    player.Teardown();
    // With the preview gone, writing the clip reaches no one.
    EXPECT_EQ(bag->SetULong(path(Key::GrayEnable), 0), S_OK);
}

} // namespace
