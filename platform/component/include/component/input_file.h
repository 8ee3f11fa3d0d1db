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

// The largest picture file any reader opens: 2 GiB holds a 120-megapixel picture of 16-bit
// channels uncompressed; anything larger is no picture of ours, and a reader that scanned it for
// its header would be busy for minutes.
inline constexpr int64_t kMaxPictureFileBytes = int64_t(2) << 30;

// Why a picture of that size is refused, in words.
inline std::string pictureTooLargeText(int64_t width, int64_t height) {
    return "its header claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the 120 megapixels (32768 pixels a side) a picture may have";
}

// Checks an opened picture file before any decoder reads it: not larger than
// kMaxPictureFileBytes, and, for a JPEG file, a header whose segments up to the first scan are
// well formed and whose frame is within the picture limits (a decoder would otherwise scan any
// amount of garbage for its next marker). Reads at most a few kilobytes per segment with pread,
// so the file position stays. True when the file may be handed to a decoder; false with *why.
inline bool checkPictureFile(int fd, std::string* why = nullptr) {
    auto refuse = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse("it cannot be examined");
    if (st.st_size > kMaxPictureFileBytes)
        return refuse("it is " + std::to_string(st.st_size >> 20) +
                      " MB, larger than any picture (2048 MB at most)");
    const auto readAt = [fd](int64_t at, unsigned char* out, size_t n) {
        return ::pread(fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    };
    unsigned char b[9];
    if (!readAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return true; // not a JPEG: its own reader checks it
    // Segments: FF, marker, 16-bit length (including itself), until the first scan (SOS).
    int64_t at = 2;
    bool frame = false;
    for (int segments = 0; segments < 1024; ++segments) {
        if (!readAt(at, b, 4) || b[0] != 0xFF)
            return refuse("its JPEG header is damaged");
        if (b[1] == 0xFF) { // fill byte
            ++at;
            continue;
        }
        const int marker = b[1];
        if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            return refuse("its JPEG header is damaged");
        const int64_t length = (int64_t(b[2]) << 8) | b[3];
        if (length < 2)
            return refuse("its JPEG header is damaged");
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            if (length < 8 || !readAt(at + 4, b, 5))
                return refuse("its JPEG header is damaged");
            const int64_t height = (int64_t(b[1]) << 8) | b[2];
            const int64_t width = (int64_t(b[3]) << 8) | b[4];
            if (pictureTooLarge(width, height))
                return refuse(pictureTooLargeText(width, height));
            frame = true;
        }
        if (marker == 0xDA)
            return frame ? true : refuse("its JPEG header is damaged");
        at += 2 + length;
    }
    return refuse("its JPEG header is damaged");
}

// Reads up to size bytes from fd into data, going on after interrupted and short reads until the
// end of the file or an error. Returns how many bytes were read.
inline size_t readFully(int fd, char* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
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
