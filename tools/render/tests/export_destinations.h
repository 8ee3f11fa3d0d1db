// The destinations an export must refuse, and those it may write, as one table that the tests of
// both front ends run: pictavo-render (export_destinations_test.cpp) and the main window's create
// mode (main_window/tests/export_window_test.cpp). Both drive the one export run, so both must
// give the same verdict with the same words.
//
// The fixture folder holds media/c.mp4 (a video the show is made from, given to the show by its
// absolute name), a FIFO, a device node, a folder, a link to the video, a link to the media folder,
// an older movie with mode 0640 and a link to another older movie, and the temporaries of a run
// whose process is gone. Every destination ends in ".mp4", the small profile's extension.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace exportcases {

namespace fs = std::filesystem;

struct Fixture {
    fs::path dir;   // the scratch folder
    fs::path input; // dir/media/c.mp4, a video of the show
    std::string stale; // the name of a dead run's temporary in dir
};

struct DestinationCase {
    const char* name;
    std::function<fs::path(const Fixture&)> destination;
    std::string refusal; // what the one-line message says; empty: the movie is written there
};

inline std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An MP4 file begins with an "ftyp" box.
inline bool isMovie(const fs::path& file) {
    return contents(file).substr(4, 4) == "ftyp";
}

// Makes everything but the video (the caller puts media/c.mp4 there first).
inline Fixture makeFixture(const fs::path& dir) {
    Fixture f{dir, dir / "media" / "c.mp4", {}};
    EXPECT_TRUE(fs::exists(f.input)) << "the caller makes the video first";
    EXPECT_EQ(::mkfifo((dir / "fifo.mp4").c_str(), 0600), 0);
    // A character device like /dev/null; where the test may not make device nodes, a link to
    // /dev/null leads to the same kind of file.
    if (::mknod((dir / "device.mp4").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        fs::create_symlink("/dev/null", dir / "device.mp4");
    fs::create_directory(dir / "folder.mp4");
    fs::create_symlink(f.input, dir / "alias.mp4");
    fs::create_directory_symlink(dir / "media", dir / "medialink");
    std::ofstream(dir / "old.mp4") << "an older movie";
    fs::permissions(dir / "old.mp4", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directory(dir / "movies");
    std::ofstream(dir / "movies" / "linked.mp4") << "another older movie";
    fs::create_symlink(fs::path("movies") / "linked.mp4", dir / "link.mp4");
    // What a run killed outright left behind: its process is gone.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    f.stale = ".old.rendering-" + std::to_string(dead) + "-a1b2c3.mp4";
    std::ofstream(dir / f.stale) << "stale";
    std::ofstream(dir / (f.stale + ".part")) << "stale";
    return f;
}

inline const std::vector<DestinationCase>& destinationCases() {
    static const std::string madeFrom = "which the movie is made from; writing the movie would destroy it";
    static const std::vector<DestinationCase> cases = {
        {"the video itself", [](const Fixture& f) { return f.input; }, madeFrom},
        {"the video through ./", [](const Fixture& f) { return f.dir / "media" / "." / "c.mp4"; }, madeFrom},
        {"the video through ../",
         [](const Fixture& f) { return f.dir / "movies" / ".." / "media" / "c.mp4"; },
         madeFrom},
        {"the video with doubled slashes",
         [](const Fixture& f) { return fs::path(f.dir.string() + "//media//c.mp4"); },
         madeFrom},
        {"the video through a linked folder", [](const Fixture& f) { return f.dir / "medialink" / "c.mp4"; },
         madeFrom},
        {"a link to the video", [](const Fixture& f) { return f.dir / "alias.mp4"; }, madeFrom},
        {"a FIFO", [](const Fixture& f) { return f.dir / "fifo.mp4"; },
         "is a FIFO (named pipe), not a file it may replace"},
        {"a device", [](const Fixture& f) { return f.dir / "device.mp4"; }, "is a device, not a file it may replace"},
        {"a folder", [](const Fixture& f) { return f.dir / "folder.mp4"; }, "is a folder"},
        {"an older movie", [](const Fixture& f) { return f.dir / "old.mp4"; }, ""},
        {"a link to an older movie", [](const Fixture& f) { return f.dir / "link.mp4"; }, ""},
    };
    return cases;
}

// After every case has run: nothing refused was touched, the replaced movies kept their mode and
// the links stayed links, and the dead run's temporaries are gone.
inline void expectAftermath(const Fixture& f, const std::string& inputBefore) {
    EXPECT_EQ(contents(f.input), inputBefore) << "the video is untouched";
    struct stat st {};
    EXPECT_EQ(::stat((f.dir / "fifo.mp4").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left a FIFO";
    EXPECT_EQ(::stat((f.dir / "device.mp4").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is left a device";
    EXPECT_TRUE(fs::is_directory(f.dir / "folder.mp4"));
    EXPECT_TRUE(fs::is_empty(f.dir / "folder.mp4"));
    EXPECT_TRUE(fs::is_symlink(f.dir / "alias.mp4"));
    EXPECT_TRUE(isMovie(f.dir / "old.mp4")) << "the older movie was replaced";
    EXPECT_EQ(fs::status(f.dir / "old.mp4").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "with its mode";
    EXPECT_TRUE(fs::is_symlink(f.dir / "link.mp4")) << "a link stays a link";
    EXPECT_TRUE(isMovie(f.dir / "movies" / "linked.mp4")) << "the file it names holds the movie";
    EXPECT_FALSE(fs::exists(f.dir / f.stale)) << "a dead run's temporary is swept";
    EXPECT_FALSE(fs::exists(f.dir / (f.stale + ".part")));
    std::vector<std::string> hidden;
    for (const auto& e : fs::recursive_directory_iterator(f.dir))
        if (e.path().filename().string().find(".rendering-") != std::string::npos)
            hidden.push_back(e.path().string());
    EXPECT_EQ(hidden, std::vector<std::string>{}) << "no temporary is left";
}

} // namespace exportcases
