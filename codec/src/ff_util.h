// Small owning wrappers and helpers for FFmpeg objects, private to the codec engine.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <memory>
#include <string>

namespace ffe {

struct CodecCtxDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct AvFreeDeleter {
    void operator()(void* p) const { av_free(p); }
};

using CodecCtxPtr = std::unique_ptr<AVCodecContext, CodecCtxDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;
using BufferPtr = std::unique_ptr<uint8_t, AvFreeDeleter>;

inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

// FFmpeg's text for an error code.
inline std::string errText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// An interrupt callback with a deadline: every blocking FFmpeg call made while the deadline is armed
// gives up (AVERROR_EXIT) once it has passed, so no file can hang the engine.
class Deadline {
public:
    void arm(std::chrono::milliseconds budget) { m_until = std::chrono::steady_clock::now() + budget; }
    bool passed() const { return std::chrono::steady_clock::now() > m_until; }
    AVIOInterruptCB callback() { return AVIOInterruptCB{&Deadline::check, this}; }

private:
    static int check(void* self) { return static_cast<Deadline*>(self)->passed() ? 1 : 0; }
    std::chrono::steady_clock::time_point m_until = std::chrono::steady_clock::time_point::max();
};

// Opens a local file for reading or writing through the "file" protocol only. The path is taken
// literally (a "file:" prefix keeps colons in names from selecting another protocol). For reading,
// only a regular file is opened, and the open never blocks: anything else fails with
// kNotRegularFile.
int openLocalFile(AVIOContext** pb, const std::string& path, int flags, const AVIOInterruptCB* cb);
constexpr int kNotRegularFile = FFERRTAG('N', 'R', 'E', 'G');
// An open failure in words (kNotRegularFile included).
std::string openErrorText(int err);

// Closes an AVIOContext opened by openLocalFile; null is fine.
struct AvioDeleter {
    void operator()(AVIOContext* pb) const { avio_closep(&pb); }
};
using AvioPtr = std::unique_ptr<AVIOContext, AvioDeleter>;

// The longest time one engine call may spend in FFmpeg before it gives up.
constexpr std::chrono::milliseconds kCallBudget{20'000};

// Largest picture the engine decodes or produces (a 50-megapixel photo fits comfortably).
constexpr int64_t kMaxPixels = 120'000'000;
constexpr int kMaxSide = 32'768;

} // namespace ffe
