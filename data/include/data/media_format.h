// The output format record: the movie the engine builds (container, codecs and their settings).
// Its layout is read through raw pointers by separately built modules (the source filters and the
// file renderer read the engine's copy), so sizes and offsets are a binary contract. Texts are
// UTF-8, NUL-terminated, in fixed arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct MediaFormat {
    char formatName[32];     // container, e.g. "mp4"
    int32_t audioOnly;       // nonzero: the output has no video stream
    char videoCodecName[32]; // e.g. "libx264"
    int32_t width;           // pixels
    int32_t height;          // pixels
    int32_t frameRate1000;   // frames per second x 1000; 0 keeps the source frame rate
    int32_t videoBitRate;    // bits per second
    char audioCodecName[32]; // e.g. "aac"
    int32_t sampleRate;      // Hz
    int32_t channels;
    int32_t audioBitRate; // bits per second
    char extra[512];
    int32_t tail[5]; // travel with the record, never interpreted
};
static_assert(sizeof(MediaFormat) == 660);
static_assert(offsetof(MediaFormat, audioOnly) == 32);
static_assert(offsetof(MediaFormat, videoCodecName) == 36);
static_assert(offsetof(MediaFormat, width) == 68);
static_assert(offsetof(MediaFormat, frameRate1000) == 76);
static_assert(offsetof(MediaFormat, audioCodecName) == 84);
static_assert(offsetof(MediaFormat, sampleRate) == 116);
static_assert(offsetof(MediaFormat, audioBitRate) == 124);
static_assert(offsetof(MediaFormat, extra) == 128);
static_assert(offsetof(MediaFormat, tail) == 640);

// The record a fresh engine holds.
inline MediaFormat DefaultMediaFormat() {
    MediaFormat f;
    std::memset(&f, 0, sizeof f);
    std::strcpy(f.formatName, "wmv");
    std::strcpy(f.videoCodecName, "wmv3_dmo");
    f.width = 320;
    f.height = 240;
    f.frameRate1000 = 25000;
    f.videoBitRate = 200000;
    std::strcpy(f.audioCodecName, "wmapro_dmo");
    f.sampleRate = 48000;
    f.channels = 2;
    f.audioBitRate = 64000;
    f.tail[0] = 0;
    f.tail[1] = 1;
    f.tail[2] = 320;
    f.tail[3] = 240;
    f.tail[4] = 0;
    return f;
}

// Copies text into a fixed array of the record, cut to fit and always terminated.
template <size_t N>
inline void SetMediaFormatText(char (&field)[N], const char* text) {
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = 0;
}
