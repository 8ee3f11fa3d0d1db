// A source that fails during an export is named by the clip it was made for, not by whatever else
// starts at the same time: here the music, broken after the engine's own check, starts with the
// first picture.
#include "engine_fixture.h"

#include "render/slideshow.h"

using namespace enginetest;

namespace {

const ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(SourceErrors, TheFailedSourceIsNamedNotAnotherStartingWithIt) {
    const fs::path dir = scratch("source-error");
    fs::create_directories(dir / "media");
    fs::copy_file(kSamples / "Sunrise.jpg", dir / "media" / "a-Sunrise.jpg");
    fs::copy_file(kSamples / "Chime.mp3", dir / "music.mp3");
    auto built = pictavo::render::buildSlideshow({dir / "media", dir / "music.mp3", u""});
    ASSERT_TRUE(built.project) << built.error;
    fs::resize_file(dir / "music.mp3", 0); // readable, so the check before the export passes
    QWidget window;
    const pt::Rect rect{0, 0, 320, 240};
    Engine e;
    const MediaFormat format = mp4Format();
    e->SetMediaFormat(&format);
    e->SetProject(built.project.get());
    ASSERT_EQ(e->Export(pt::toUtf16((dir / "movie.mp4").string()).c_str(), 0, &window, nullptr, &rect), S_OK)
        << lastError(e.e);
    ASSERT_TRUE(waitForStop(e.e));
    const std::string why = lastError(e.e);
    EXPECT_NE(why.find("music.mp3"), std::string::npos) << why;
    EXPECT_EQ(why.find("a-Sunrise.jpg"), std::string::npos) << why;
}

} // namespace
