// The module every write goes through (component/own_files.h) and the picture-file check every
// picture reader makes first (component/input_file.h).
#include <gtest/gtest.h>

#include "component/input_file.h"
#include "component/own_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const std::string& name) {
    const fs::path dir = fs::path(PICTAVO_TEST_DIR) / "component_files" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int filesIn(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

using pt::files::WriteKind;

TEST(OwnFiles, ADocumentLinkIsFollowedAnOwnFileLinkIsRefused) {
    const fs::path dir = freshFolder("links");
    writeFile(dir / "target", "old");
    fs::create_symlink("target", dir / "link");

    ASSERT_TRUE(pt::files::writeFile((dir / "link").string(), "document", {.kind = WriteKind::Document}));
    EXPECT_TRUE(fs::is_symlink(dir / "link")) << "the link stays";
    EXPECT_EQ(readFile(dir / "target"), "document");

    const pt::files::Result own = pt::files::writeFile((dir / "link").string(), "own", {.kind = WriteKind::Own});
    EXPECT_FALSE(own);
    EXPECT_EQ(own.error, EEXIST);
    EXPECT_NE(own.message.find("symbolic link"), std::string::npos) << own.message;
    EXPECT_EQ(readFile(dir / "target"), "document") << "never through the link";
    EXPECT_EQ(filesIn(dir), 2) << "no temporary left";
}

TEST(OwnFiles, WriteProtectedFilesStayAndNewOwnFilesArePrivate) {
    const fs::path dir = freshFolder("modes");
    writeFile(dir / "protected", "keep");
    ::chmod((dir / "protected").c_str(), 0444);
    for (const WriteKind kind : {WriteKind::Document, WriteKind::Own}) {
        const pt::files::Result r = pt::files::writeFile((dir / "protected").string(), "x", {.kind = kind});
        EXPECT_EQ(r.error, EACCES) << "even for root: nobody may write it";
        EXPECT_EQ(readFile(dir / "protected"), "keep");
    }
    ASSERT_TRUE(pt::files::writeFile((dir / "new").string(), "mine", {.kind = WriteKind::Own}));
    EXPECT_EQ(modeOf(dir / "new"), 0600u);
    writeFile(dir / "shared", "a");
    ::chmod((dir / "shared").c_str(), 0640);
    ASSERT_TRUE(pt::files::writeFile((dir / "shared").string(), "b", {.kind = WriteKind::Document}));
    EXPECT_EQ(modeOf(dir / "shared"), 0640u) << "an existing file keeps its permissions";
    EXPECT_EQ(filesIn(dir), 3);
}

TEST(OwnFiles, TemporariesNameTheirProcessAndOnlyThoseOfGoneProcessesAreRemoved) {
    EXPECT_EQ(pt::files::temporaryOwner(".movie.ptprj.saving-123-abcdef", ".saving-"), 123);
    EXPECT_EQ(pt::files::temporaryOwner(".a.saving-1-x.saving-77-abcdef", ".saving-"), 77);
    EXPECT_FALSE(pt::files::temporaryOwner(".movie.ptprj.saving-123-abc", ".saving-"));
    EXPECT_FALSE(pt::files::temporaryOwner("movie.ptprj.saving-123-abcdef", ".saving-"));
    EXPECT_FALSE(pt::files::temporaryOwner(".movie.ptprj.rendering-123-abcdef", ".saving-"));

    const fs::path dir = freshFolder("stale");
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = ".p.saving-" + std::to_string(gone) + "-abcdef";
    const std::string alive = ".p.saving-" + std::to_string(::getppid()) + "-abcdef";
    writeFile(dir / dead, "x");
    writeFile(dir / alive, "y");
    EXPECT_EQ(pt::files::removeStaleTemporaries(dir.string()), 1);
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / alive));
}

// Earlier versions saved through ".tmp-" and 16 hex digits, with no process in the name: the next
// save or open in the folder removes those left long ago by killed saves, and nothing else.
TEST(OwnFiles, EarlierVersionsTemporariesAreRemovedOnceOld) {
    const fs::path dir = freshFolder("earlier");
    const time_t now = ::time(nullptr);
    const struct {
        std::string name;
        time_t age;
        bool removed;
    } rows[] = {
        {".tmp-0123456789abcdef", 2 * 3600, true},
        {".tmp-fedcba9876543210", 3600, true},
        {".tmp-00000000ffffffff", 60, false},         // perhaps a save of an earlier version right now
        {".tmp-0123456789abcde", 2 * 3600, false},    // 15 digits
        {".tmp-0123456789abcdef0", 2 * 3600, false},  // 17 digits
        {".tmp-0123456789ABCDEF", 2 * 3600, false},   // not how they were named
        {"tmp-0123456789abcdef", 2 * 3600, false},    // not hidden
        {".tmp-0123456789abcdeg", 2 * 3600, false},
    };
    for (const auto& row : rows) {
        writeFile(dir / row.name, "<project/>");
        const struct timeval times[2] = {{now - row.age, 0}, {now - row.age, 0}};
        ASSERT_EQ(::utimes((dir / row.name).c_str(), times), 0);
    }
    // A link of that name is no temporary of ours, however old.
    writeFile(dir / "victim", "keep");
    fs::create_symlink("victim", dir / ".tmp-aaaaaaaaaaaaaaaa");
    const struct timeval old[2] = {{now - 7200, 0}, {now - 7200, 0}};
    ::lutimes((dir / ".tmp-aaaaaaaaaaaaaaaa").c_str(), old);

    EXPECT_EQ(pt::files::removeStaleTemporaries(dir.string(), ".locking-"), 0) << "only with the save mark";
    EXPECT_EQ(pt::files::removeStaleTemporaries(dir.string()), 2);
    for (const auto& row : rows)
        EXPECT_EQ(fs::exists(dir / row.name), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_symlink(dir / ".tmp-aaaaaaaaaaaaaaaa"));
    EXPECT_EQ(readFile(dir / "victim"), "keep");

    // A save into the folder sweeps them too.
    const std::string left = ".tmp-1111111111111111";
    writeFile(dir / left, "<project/>");
    ::utimes((dir / left).c_str(), old);
    ASSERT_TRUE(pt::files::writeFile((dir / "movie.ptprj").string(), "<project/>", {.kind = WriteKind::Document}));
    EXPECT_FALSE(fs::exists(dir / left));

    if (::geteuid() == 0) {
        // Another user's file of that name stays.
        writeFile(dir / left, "theirs");
        ASSERT_EQ(::chown((dir / left).c_str(), 65534, 65534), 0);
        ::utimes((dir / left).c_str(), old);
        EXPECT_EQ(pt::files::removeStaleTemporaries(dir.string()), 0);
        EXPECT_TRUE(fs::exists(dir / left));
    }
}

TEST(OwnFiles, ALockIsHeldOnlyByAHolderProvenAlive) {
    const fs::path dir = freshFolder("locks");
    const std::string lock = (dir / ".p.lock").string();
    ASSERT_EQ(pt::files::takeLock(lock), pt::files::LockOutcome::Taken);
    EXPECT_EQ(pt::files::readLock(lock), pt::files::thisProcess());
    EXPECT_FALSE(pt::files::lockHeldByOther(lock)) << "our own lock";
    EXPECT_EQ(pt::files::takeLock(lock), pt::files::LockOutcome::Taken) << "taken again by its holder";

    pt::files::Holder other = pt::files::thisProcess();
    EXPECT_TRUE(pt::files::holderAlive(other));
    other.started += 1; // the same process id, another program
    EXPECT_FALSE(pt::files::holderAlive(other));
    other = pt::files::thisProcess();
    other.boot = "an earlier boot";
    EXPECT_FALSE(pt::files::holderAlive(other));
    other = pt::files::thisProcess();
    other.host = "another computer";
    EXPECT_TRUE(pt::files::holderAlive(other)) << "cannot be checked from here";

    pt::files::releaseLock(lock);
    EXPECT_FALSE(fs::exists(lock));
    writeFile(lock, "");
    EXPECT_EQ(pt::files::takeLock(lock), pt::files::LockOutcome::TakenOver) << "an empty lock";
    EXPECT_EQ(filesIn(dir), 1) << "no temporary left";
}

TEST(OwnFiles, APrivateFolderIsTheUsersOwnAndNoLink) {
    const fs::path dir = freshFolder("private");
    ASSERT_TRUE(pt::files::makePrivateFolder((dir / "a" / "b").string()));
    EXPECT_EQ(modeOf(dir / "a" / "b"), 0700u);
    fs::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    ASSERT_TRUE(pt::files::makePrivateFolder((dir / "open").string()));
    EXPECT_EQ(modeOf(dir / "open"), 0700u);
    fs::create_directory_symlink("open", dir / "link");
    EXPECT_FALSE(pt::files::makePrivateFolder((dir / "link").string()));
    EXPECT_FALSE(pt::files::makePrivateFolder("relative/folder"));
}

// Picture files handed to a decoder: JPEG headers are walked up to the first scan, so that
// garbage or an oversize frame is refused before a decoder scans gigabytes for its next marker.
TEST(PictureFile, HugeFilesAndBrokenOrOversizeJpegHeadersAreRefused) {
    const fs::path dir = freshFolder("pictures");
    const auto frame = [](int w, int h) {
        return std::string("\xFF\xC0\x00\x11\x08", 5) + char(h >> 8) + char(h & 255) + char(w >> 8) + char(w & 255) +
               std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    };
    const std::string soi("\xFF\xD8", 2), app0("\xFF\xE0\x00\x04\x00\x00", 6), sos("\xFF\xDA\x00\x02", 4);
    const struct Case {
        const char* what;
        std::string bytes;
        int64_t sparseSize; // the file is then made this long (a hole)
        bool accepted;
    } cases[] = {
        {"a small JPEG header", soi + app0 + frame(640, 480) + sos, 0, true},
        {"not a JPEG", "\x89PNG\r\n\x1a\n", 0, true},
        {"a frame claiming 60000 x 60000", soi + frame(60000, 60000) + sos, 0, false},
        {"garbage after the start marker", soi + std::string(4096, '\0'), 0, false},
        {"a scan without a frame", soi + app0 + sos, 0, false},
        {"a truncated header", soi + app0.substr(0, 3), 0, false},
        {"a 20 GB sparse file", soi + app0 + frame(64, 64) + sos, int64_t(20) << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "picture.jpg";
        writeFile(file, c.bytes);
        if (c.sparseSize)
            ASSERT_EQ(::truncate(file.c_str(), c.sparseSize), 0);
        std::string why;
        const int fd = pt::openInputFile(file.c_str(), &why);
        ASSERT_GE(fd, 0) << why;
        EXPECT_EQ(pt::checkPictureFile(fd, &why), c.accepted) << why;
        if (!c.accepted)
            EXPECT_FALSE(why.empty());
        ::close(fd);
        fs::remove(file);
    }
}

} // namespace
