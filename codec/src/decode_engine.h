// CFFDecodeEngine: IFFDecodeEngine on libavformat/libavcodec, with swscale for pictures and
// swresample for sound. One object decodes one stream of one file at a time; one thread at a time.
#pragma once

#include <vector>

#include "codec/ff_engine.h"
#include "deinterlacer.h"
#include "ff_util.h"

namespace ffe {

class CFFDecodeEngine final : public IFFDecodeEngine {
public:
    CFFDecodeEngine();
    void Destroy() override;
    int Open(const char* path) override;
    void Close() override;
    int GetStreamCount() override;
    int GetStreamInfo(FFStreamInfo* info) override;
    int StartDecode(FFDecodeParams* params) override;
    void StopDecode() override;
    int Seek(int64_t microseconds) override;
    int ReadFrame(void** data, int64_t* time, int* flag) override;
    virtual ~CFFDecodeEngine();

    // Most sample frames one audio ReadFrame delivers.
    static constexpr int kMaxAudioFrames = 4096;

private:
    struct FormatCloser {
        void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
    };

    int pickStream(int mediaType) const;
    int64_t streamDuration(int index);
    void scanDurations();
    int rotationOf(int index) const;
    int64_t streamStart(int index) const;

    int decodeNext(AVFrame* out);
    int decodePicture(AVFrame* out);
    int seekFile(int64_t target);
    int readVideo(void** data, int64_t* time);
    int deliverVideo(void** data);
    int readAudio(void** data, int64_t* time);
    int resampleFrame(AVFrame* in);
    bool setupResampler(const AVFrame* in);

    Deadline m_deadline;
    std::string m_path;
    AvioPtr m_io;
    std::unique_ptr<AVFormatContext, FormatCloser> m_fmt;
    std::vector<int64_t> m_scanned; // durations found by reading the file, -1 unknown
    bool m_scanDone = false;
    bool m_atFileStart = false; // nothing read since the file was opened

    // The decode run.
    bool m_running = false;
    FFDecodeParams m_req{};
    int m_stream = -1;
    AVRational m_tb{0, 1};
    int64_t m_start = 0; // the stream's first time stamp (time-base units)
    CodecCtxPtr m_dec;
    PacketPtr m_pkt;
    bool m_flushSent = false;
    bool m_eof = false;        // the decoder has delivered everything
    int64_t m_lastDts = AV_NOPTS_VALUE; // of the last packet read for the stream
    int m_badPackets = 0;
    int64_t m_catchUp = AV_NOPTS_VALUE; // video: the seek target being decoded up to

    // Video: frames are delivered on a clock of the nominal frame rate from m_base.
    AVRational m_frameDur{1, 25}; // seconds per output frame
    int m_rotation = 0;           // clockwise degrees to turn the picture upright
    int64_t m_base = 0;           // time of output frame 0 (time-base units)
    int64_t m_outIndex = 0;
    FramePtr m_cur, m_next;       // the frame on screen at the clock, and the one after it
    int64_t m_curPts = 0, m_nextPts = 0;
    bool m_haveCur = false, m_haveNext = false;
    bool m_curDelivered = false;  // m_out holds m_cur converted
    int64_t m_expectPts = AV_NOPTS_VALUE; // for frames without a time stamp
    SwsPtr m_sws;
    // Interlaced pictures are made whole; decided on the first picture of a decode run.
    enum class Deint { Undecided, Off, On } m_deintMode = Deint::Undecided;
    CDeinterlacer m_deint;
    FramePtr m_raw;
    BufferPtr m_out, m_turn;
    size_t m_outSize = 0;

    // Audio.
    SwrPtr m_swr;
    int m_swrInRate = 0, m_swrInFormat = -1;
    AVChannelLayout m_swrInLayout{};
    FifoPtr m_fifo;
    int64_t m_skipUntil = AV_NOPTS_VALUE; // drop samples before this time (after a seek)
    int64_t m_audioNext = AV_NOPTS_VALUE; // expected time of the next decoded audio frame
    int64_t m_deliveredFrames = 0;        // output frames delivered since m_base
    bool m_swrFlushed = false;
    std::vector<uint8_t> m_pcm;
};

} // namespace ffe
