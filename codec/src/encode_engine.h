// CFFEncodeEngine: IFFEncodeEngine on libavformat/libavcodec. Frames are converted with swscale to
// the encoder's pixel format and size, sound with swresample to the encoder's sample format and
// rate and cut into encoder frames through a FIFO; packets are interleaved by the muxer. The file is
// written under a temporary name beside the target and renamed only once it is complete.
#pragma once

#include <mutex>
#include <string>

#include "codec/ff_engine.h"
#include "ff_util.h"

namespace ffe {

class CFFEncodeEngine final : public IFFEncodeEngine {
public:
    void Destroy() override;
    int Open(const char* outputPath, const FFEncodeParams* params) override;
    void Close() override;
    int BeginEncode() override;
    void EndEncode() override;
    int WriteVideo(const void* frame, int size, int64_t start, int64_t duration) override;
    int WriteAudio(const void* pcm, int size, int64_t start, int64_t duration) override;
    int GetEncodeResult() override;
    virtual ~CFFEncodeEngine();

private:
    struct OutputCloser {
        void operator()(AVFormatContext* oc) const;
    };

    // The muxer's io_open: only the temporary file of this run may be (re)opened.
    static int openOwnFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                           AVDictionary** options);
    bool setupVideo();
    bool setupAudio();
    int encodeFrame(AVCodecContext* enc, AVStream* st, AVFrame* frame);
    int encodeAudioFromFifo(bool final);
    int feedAudio(const uint8_t* pcm, int samples);
    void abortRun(const char* why);
    bool failed(int err, const char* what);

    std::mutex m_lock;
    bool m_open = false;
    std::string m_target, m_temp;
    FFEncodeParams m_params{};
    const AVOutputFormat* m_muxer = nullptr;
    const AVCodec* m_videoCodec = nullptr;
    const AVCodec* m_audioCodec = nullptr;

    // The run between BeginEncode and EndEncode.
    std::unique_ptr<AVFormatContext, OutputCloser> m_oc;
    bool m_failed = false;
    int m_endResult = -1; // GetEncodeResult
    CodecCtxPtr m_venc, m_aenc;
    AVStream* m_vst = nullptr;
    AVStream* m_ast = nullptr;
    SwsPtr m_sws;
    FramePtr m_vframe, m_aframe;
    PacketPtr m_pkt;
    int64_t m_lastVideoPts = AV_NOPTS_VALUE;
    int64_t m_droppedFrames = 0;
    SwrPtr m_swr;
    FifoPtr m_fifo;
    int m_audioFrameSize = 1024;
    int64_t m_audioPts = 0;            // next audio pts, in encoder samples
    int64_t m_firstAudioStart = AV_NOPTS_VALUE;
    int64_t m_inSamples = 0;           // input sample frames received since the first
};

} // namespace ffe
