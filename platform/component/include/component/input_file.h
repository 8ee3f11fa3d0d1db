// Opening the user's media and project files, and the size every picture reader accepts. A name
// given by a user or a project may lead anywhere: a FIFO or a device would block the open (and a
// reader would then wait for ever), so every reader opens through openInputFile, which never
// blocks and accepts regular files only.
//
// Header only, so that modules that do not link PtComponent can use it. Any thread.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace pt {

// The largest picture any reader decodes: 120 megapixels, at most 32768 pixels a side (a
// 50-megapixel photo fits easily; a header claiming more is refused before anything is decoded).
inline constexpr int64_t kMaxPicturePixels = 120'000'000;
inline constexpr int32_t kMaxPictureSide = 32'768;

inline bool pictureTooLarge(int64_t width, int64_t height) {
    return width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels;
}

// Why a picture of that size is refused, in words.
inline std::string pictureTooLargeText(int64_t width, int64_t height) {
    return "its header claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the 120 megapixels (32768 pixels a side) a picture may have";
}

// Opens path for reading without blocking and only when it is a regular file. Returns the
// descriptor (close-on-exec, blocking again for reads), owned by the caller; -1 with *why set to
// the reason in words ("does not exist", "is a FIFO, not a regular file", ...) otherwise.
inline int openInputFile(const char* path, std::string* why = nullptr) {
    auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return -1;
    };
    if (!path || !*path)
        return fail("no file name given");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(errno == ENOENT ? "it does not exist" : std::string("it cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode)    ? "it is a folder"
                    : S_ISFIFO(st.st_mode) ? "it is a FIFO, not a regular file"
                    : S_ISSOCK(st.st_mode) ? "it is a socket, not a regular file"
                                           : "it is a device, not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace pt
