// The checks the settings dialog and the converter apply to a profile's values before they reach
// the encoder, with the messages shown to the user. Pure functions; any thread.
#pragma once

#include "component/export.h"
#include "data/media_format.h"

#include <cstdint>
#include <string>
#include <string_view>

// The result of a check: ok, or the message to show (UTF-8).
struct ProfileCheck {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
};

// The resolution rule's message.
inline constexpr const char* kResolutionMessage =
    "Please input valid resolution. Both width and height must be multiples of 2, and range from 64*64 to "
    "1920*1280.";

// Reads a resolution text such as "1280*720", "1280x720" or "1280X720" (the form "%d*%d" once
// every x is read as *; text after the height is ignored). Both sizes must be even and fit
// 1920 x 1280 in landscape or 1280 x 1920 in portrait orientation, each at least 64. On success
// width and height receive the sizes; otherwise they are left unchanged.
PT_EXPORT ProfileCheck checkResolution(std::u16string_view text, int32_t& width, int32_t& height);

// The audio bit-rate rules of the codecs that limit it ("libfaac", "ac3", "mp2"; names compared
// exactly) for bitRate in bits per second at sampleRate Hz with channels channels. Every other codec
// passes. A channel count below 1 counts as 1.
PT_EXPORT ProfileCheck checkAudioBitRate(std::u16string_view codec, int32_t bitRate, int32_t sampleRate,
                                         int32_t channels);

// The bounds every output format keeps, whatever it comes from (the settings dialog, a profile
// file, the converter's options): a movie can only be as long, as large and as heavy as the
// project asks for.
inline constexpr int32_t kMinFrameRate1000 = 1000;   // 1 frame per second
inline constexpr int32_t kMaxFrameRate1000 = 240000; // 240 frames per second
inline constexpr int32_t kMinVideoBitRate = 10'000;  // bits per second (0: the encoder's default)
inline constexpr int32_t kMaxVideoBitRate = 200'000'000;
inline constexpr int32_t kMinAudioBitRate = 8'000; // bits per second (0: the encoder's default)
inline constexpr int32_t kMaxAudioBitRate = 1'536'000;
inline constexpr int32_t kMinSampleRate = 8'000;
inline constexpr int32_t kMaxSampleRate = 192'000;
inline constexpr int32_t kMaxChannels = 8;

// Checks an output format record against the dialog's rules and the bounds above: for a movie the
// resolution rule (even sizes within 1920 x 1280 either way, at least 64), a frame rate of 1 to
// 240 frames per second (0: the source's), the video bit rate; always the sample rate, 1 to 8
// channels, the audio bit rate and the audio bit-rate rule of the codec. The message names the
// value and the allowed range in words. With complete false (a profile as loaded, which may leave
// values to others), a size, sample rate or channel count of 0 counts as not given.
PT_EXPORT ProfileCheck checkOutputFormat(const MediaFormat& format, bool complete = true);
