#include "option_file/profile_rules.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

ProfileCheck failWith(std::string message) {
    return ProfileCheck{false, std::move(message)};
}

std::string formatMessage(const char* format, int value) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Reads an integer as scanf's "%d" does (leading white space, an optional sign, digits); values
// beyond 32 bits fail instead of wrapping.
bool readInt(std::u16string_view& s, int32_t& out) {
    while (!s.empty() && (s.front() == u' ' || (s.front() >= u'\t' && s.front() <= u'\r')))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s.remove_prefix(1);
    }
    int64_t value = 0;
    size_t digits = 0;
    while (!s.empty() && s.front() >= u'0' && s.front() <= u'9') {
        value = value * 10 + (s.front() - u'0');
        if (value > INT32_MAX + int64_t(1))
            return false;
        s.remove_prefix(1);
        ++digits;
    }
    if (digits == 0)
        return false;
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool fits(int32_t w, int32_t h, int32_t maxW, int32_t maxH) {
    return w >= 64 && h >= 64 && w <= maxW && h <= maxH;
}

struct RateLimit {
    int32_t sampleRate;
    int32_t low;  // kbit/s
    int32_t high; // kbit/s
};

} // namespace

ProfileCheck checkResolution(std::u16string_view text, int32_t& width, int32_t& height) {
    std::u16string normal(text);
    for (char16_t& c : normal)
        if (c == u'x' || c == u'X')
            c = u'*';
    std::u16string_view s = normal;
    int32_t w = 0, h = 0;
    if (!readInt(s, w) || s.empty() || s.front() != u'*')
        return failWith(kResolutionMessage);
    s.remove_prefix(1);
    if (!readInt(s, h))
        return failWith(kResolutionMessage);
    if (w % 2 != 0 || h % 2 != 0 || !(fits(w, h, 1920, 1280) || fits(w, h, 1280, 1920)))
        return failWith(kResolutionMessage);
    width = w;
    height = h;
    return {};
}

ProfileCheck checkAudioBitRate(std::u16string_view codec, int32_t bitRate, int32_t sampleRate,
                               int32_t channels) {
    const int64_t b = bitRate;
    const int32_t c = channels < 1 ? 1 : channels;

    if (codec == u"libfaac") {
        // Per-channel ceilings in kbit/s.
        static constexpr std::array<RateLimit, 5> kLimits{
            {{16000, 0, 96}, {22050, 0, 132}, {32000, 0, 192}, {44100, 0, 264}, {48000, 0, 288}}};
        for (const auto& l : kLimits)
            if (l.sampleRate == sampleRate && b / c > int64_t(l.high) * 1000)
                return failWith(formatMessage("Audio Bitrate is larger than %d kbps.", c * l.high));
        return {};
    }
    if (codec == u"ac3") {
        static constexpr std::array<RateLimit, 5> kLimits{
            {{16000, 16, 224}, {22050, 16, 224}, {32000, 32, 448}, {44100, 32, 448}, {48000, 32, 448}}};
        for (const auto& l : kLimits) {
            if (l.sampleRate != sampleRate)
                continue;
            if (b > int64_t(l.high) * 1000)
                return failWith(formatMessage("Audio Bitrate is larger than %d kbps.", l.high));
            if (b < int64_t(l.low) * 1000)
                return failWith(formatMessage("Audio Bitrate is smaller than %d kbps.", l.low));
        }
        return {};
    }
    if (codec == u"mp2") {
        if (sampleRate == 16000 || sampleRate == 22050) {
            const bool stepOk = b < 64000 ? b % 8000 == 0 : b % 16000 == 0;
            if (!stepOk)
                return failWith("Audio Bitrate must be multiples of 16.");
            if (b > 160000)
                return failWith("Audio Bitrate is larger than 160 kbps.");
            if (b < 8000)
                return failWith("Audio Bitrate is smaller than 8 kbps.");
        } else if (sampleRate == 32000 || sampleRate == 44100 || sampleRate == 48000) {
            if (b % 16000 != 0)
                return failWith("Audio Bitrate must be multiples of 16.");
            if (b > 384000)
                return failWith("Audio Bitrate is larger than 384 kbps.");
            if (b < 32000)
                return failWith("Audio Bitrate is smaller than 32 kbps.");
        }
        return {};
    }
    return {};
}

namespace {

std::string withUnit(int64_t value, const char* unit) {
    return std::to_string(value) + " " + unit;
}

std::string kbits(int64_t bits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g kbit/s", double(bits) / 1000.0);
    return buf;
}

} // namespace

ProfileCheck checkOutputFormat(const MediaFormat& f, bool complete) {
    if (!f.audioOnly && (complete || (f.width != 0 && f.height != 0))) {
        int32_t w = 0, h = 0;
        const std::string text = std::to_string(f.width) + "*" + std::to_string(f.height);
        if (!checkResolution(std::u16string(text.begin(), text.end()), w, h))
            return failWith("the picture size " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                            " is not allowed: " + kResolutionMessage);
    }
    if (!f.audioOnly) {
        if (f.frameRate1000 != 0 &&
            (f.frameRate1000 < kMinFrameRate1000 || f.frameRate1000 > kMaxFrameRate1000)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "the frame rate %g fps is outside 1 to 240 frames per second",
                          f.frameRate1000 / 1000.0);
            return failWith(buf);
        }
        if (f.videoBitRate != 0 && (f.videoBitRate < kMinVideoBitRate || f.videoBitRate > kMaxVideoBitRate))
            return failWith("the video bit rate " + kbits(f.videoBitRate) + " is outside " +
                            kbits(kMinVideoBitRate) + " to " + kbits(kMaxVideoBitRate));
    }
    if ((complete || f.sampleRate != 0) && (f.sampleRate < kMinSampleRate || f.sampleRate > kMaxSampleRate))
        return failWith("the sample rate " + withUnit(f.sampleRate, "Hz") + " is outside " +
                        withUnit(kMinSampleRate, "Hz") + " to " + withUnit(kMaxSampleRate, "Hz"));
    if ((complete || f.channels != 0) && (f.channels < 1 || f.channels > kMaxChannels))
        return failWith(std::to_string(f.channels) + " audio channels are outside 1 to " +
                        std::to_string(kMaxChannels));
    if (f.audioBitRate != 0 && (f.audioBitRate < kMinAudioBitRate || f.audioBitRate > kMaxAudioBitRate))
        return failWith("the audio bit rate " + kbits(f.audioBitRate) + " is outside " +
                        kbits(kMinAudioBitRate) + " to " + kbits(kMaxAudioBitRate));
    const std::string codec(f.audioCodecName, strnlen(f.audioCodecName, sizeof f.audioCodecName));
    return checkAudioBitRate(std::u16string(codec.begin(), codec.end()), f.audioBitRate, f.sampleRate,
                             f.channels);
}
