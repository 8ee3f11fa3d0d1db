#include "decode_engine.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ffe {
namespace {

constexpr AVRational kMicro{1, 1'000'000};

// Nested opens (playlists, segment lists, external references) are refused: the engine reads only
// the file it was asked to open.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    logLine("refused to open \"%s\", referenced from inside a media file: only the file itself is read", url);
    return AVERROR(EPERM);
}

bool validRate(AVRational r) { return r.num > 0 && r.den > 0 && av_q2d(r) <= 1000.0; }

// The nominal frame rate: the stream's average, else its real base rate, else 25 frames a second.
AVRational frameRateOf(const AVStream* st) {
    if (validRate(st->avg_frame_rate))
        return st->avg_frame_rate;
    if (validRate(st->r_frame_rate))
        return st->r_frame_rate;
    return AVRational{25, 1};
}

int sampleBits(const AVCodecParameters* par) {
    if (par->bits_per_raw_sample > 0)
        return par->bits_per_raw_sample;
    const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
    const bool pcm = d && d->name && std::strncmp(d->name, "pcm_", 4) == 0;
    if (pcm && par->bits_per_coded_sample > 0)
        return par->bits_per_coded_sample;
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(par->format));
    return bytes > 0 ? bytes * 8 : 0;
}

// Turns a packed picture of sw × sh pixels clockwise by deg (90, 180 or 270) into dst.
void turnPicture(const uint8_t* src, int sw, int sh, int bpp, int deg, uint8_t* dst) {
    const size_t srcStride = static_cast<size_t>(sw) * bpp;
    if (deg == 180) {
        for (int y = 0; y < sh; ++y) {
            const uint8_t* s = src + y * srcStride;
            uint8_t* d = dst + static_cast<size_t>(sh - 1 - y) * srcStride + static_cast<size_t>(sw - 1) * bpp;
            for (int x = 0; x < sw; ++x, s += bpp, d -= bpp)
                std::memcpy(d, s, bpp);
        }
        return;
    }
    const size_t dstStride = static_cast<size_t>(sh) * bpp; // the turned picture is sh wide
    for (int y = 0; y < sh; ++y) {
        const uint8_t* s = src + y * srcStride;
        for (int x = 0; x < sw; ++x, s += bpp) {
            size_t dx, dy;
            if (deg == 90) {
                dx = static_cast<size_t>(sh - 1 - y);
                dy = static_cast<size_t>(x);
            } else {
                dx = static_cast<size_t>(y);
                dy = static_cast<size_t>(sw - 1 - x);
            }
            std::memcpy(dst + dy * dstStride + dx * bpp, s, bpp);
        }
    }
}

// Pixel formats FFmpeg marks deprecated (full-range YUV) → their plain form; range set to full.
AVPixelFormat plainFormat(AVPixelFormat f, bool& fullRange) {
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

// The size a picture of w × h stored pixels is shown at, with pixels of the given shape: the
// dimension that grows is stretched, so no detail is lost. Unknown or absurd shapes count as square.
void displaySize(AVRational sar, int& w, int& h) {
    if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den)
        return;
    const double ratio = av_q2d(sar);
    if (ratio < 0.2 || ratio > 5.0)
        return;
    if (ratio > 1.0)
        w = static_cast<int>(std::min<double>(kMaxSide, std::lround(w * ratio)));
    else
        h = static_cast<int>(std::min<double>(kMaxSide, std::lround(h / ratio)));
}

} // namespace

CFFDecodeEngine::CFFDecodeEngine()
    : m_pkt(makePacket()), m_cur(makeFrame()), m_next(makeFrame()), m_raw(makeFrame()) {}

CFFDecodeEngine::~CFFDecodeEngine() { Close(); }

void CFFDecodeEngine::Destroy() { delete this; }

int CFFDecodeEngine::Open(const char* path) {
    Close();
    if (!path || !*path) {
        logLine("open: no file name given");
        return -1;
    }
    if (!m_pkt || !m_cur || !m_next)
        return AVERROR(ENOMEM);
    m_deadline.arm(kCallBudget);
    AVIOInterruptCB cb = m_deadline.callback();
    AVIOContext* pb = nullptr;
    int r = openLocalFile(&pb, path, AVIO_FLAG_READ, &cb);
    if (r < 0) {
        logLine("cannot open \"%s\": %s", path, openErrorText(r).c_str());
        return -1;
    }
    m_io.reset(pb);
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        m_io.reset();
        return -1;
    }
    fmt->pb = pb;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->interrupt_callback = cb;
    fmt->io_open = refuseNestedOpen;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    r = avformat_open_input(&fmt, path, nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) { // fmt is freed by avformat_open_input
        logLine("cannot read \"%s\" as a media file: %s", path, errText(r).c_str());
        m_io.reset();
        return -1;
    }
    m_fmt.reset(fmt);
    r = avformat_find_stream_info(fmt, nullptr);
    if (r < 0)
        logLine("\"%s\": stream parameters incomplete (%s)", path, errText(r).c_str());
    if (fmt->nb_streams == 0) {
        logLine("\"%s\" has no streams", path);
        Close();
        return -1;
    }
    m_path = path;
    m_scanned.assign(fmt->nb_streams, -1);
    m_scanDone = false;
    m_atFileStart = true;
    return 0;
}

void CFFDecodeEngine::Close() {
    StopDecode();
    m_fmt.reset(); // before the I/O context it reads from
    m_io.reset();
    m_path.clear();
    m_scanned.clear();
    m_scanDone = false;
}

int CFFDecodeEngine::GetStreamCount() { return m_fmt ? static_cast<int>(m_fmt->nb_streams) : 0; }

int CFFDecodeEngine::pickStream(int mediaType) const {
    const AVMediaType want = mediaType == kFFMediaVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int best = -1;
    int64_t bestScore = -1;
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i) {
        const AVStream* st = m_fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != want || !avcodec_find_decoder(par->codec_id))
            continue;
        // Cover art inside audio files is not a video.
        if (want == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (want == AVMEDIA_TYPE_AUDIO && (par->ch_layout.nb_channels <= 0 || par->sample_rate <= 0))
            continue;
        int64_t score = want == AVMEDIA_TYPE_VIDEO ? int64_t(par->width) * par->height
                                                   : int64_t(par->ch_layout.nb_channels) * par->sample_rate;
        if (st->disposition & AV_DISPOSITION_DEFAULT)
            score += int64_t(1) << 40;
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int64_t CFFDecodeEngine::streamStart(int index) const {
    const AVStream* st = m_fmt->streams[index];
    if (st->start_time != AV_NOPTS_VALUE)
        return st->start_time;
    return 0;
}

// Reads the whole file once (packets only, no decoding) to find where each stream ends; used for
// files whose header carries no duration at all.
void CFFDecodeEngine::scanDurations() {
    m_scanDone = true;
    AVFormatContext* fmt = m_fmt.get();
    std::vector<AVDiscard> discards;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        discards.push_back(fmt->streams[i]->discard);
        fmt->streams[i]->discard = AVDISCARD_DEFAULT;
    }
    if (!m_atFileStart && av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE) < 0)
        avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, 0);
    m_atFileStart = false;
    std::vector<int64_t> ends(fmt->nb_streams, AV_NOPTS_VALUE);
    PacketPtr pkt = makePacket();
    while (pkt && av_read_frame(fmt, pkt.get()) >= 0) {
        const int i = pkt->stream_index;
        int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (t != AV_NOPTS_VALUE && i >= 0 && i < static_cast<int>(ends.size())) {
            t += std::max<int64_t>(pkt->duration, 0);
            if (ends[i] == AV_NOPTS_VALUE || t > ends[i])
                ends[i] = t;
        }
        av_packet_unref(pkt.get());
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        fmt->streams[i]->discard = discards[i];
        if (ends[i] != AV_NOPTS_VALUE)
            m_scanned[i] = std::max<int64_t>(0, ends[i] - streamStart(static_cast<int>(i)));
    }
    if (m_deadline.passed())
        logLine("\"%s\": gave up measuring the duration (file too slow to read)", m_path.c_str());
    // A run under way continues where it was.
    if (m_running) {
        const int64_t at = m_req.mediaType == kFFMediaVideo
                               ? m_base + av_rescale_q(m_outIndex, m_frameDur, m_tb)
                               : m_base + av_rescale_q(m_deliveredFrames, AVRational{1, m_req.sampleRate}, m_tb);
        m_haveCur = m_haveNext = false;
        m_base = AV_NOPTS_VALUE;
        Seek(av_rescale_q(at - m_start, m_tb, kMicro));
    }
}

int64_t CFFDecodeEngine::streamDuration(int index) {
    const AVStream* st = m_fmt->streams[index];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return st->duration;
    if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
        return av_rescale_q(m_fmt->duration, AV_TIME_BASE_Q, st->time_base);
    if (!m_scanDone)
        scanDurations();
    return std::max<int64_t>(m_scanned[index], 0);
}

int CFFDecodeEngine::rotationOf(int index) const {
    const uint8_t* matrix = av_stream_get_side_data(m_fmt->streams[index], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle))
        return 0;
    // The matrix turns counter-clockwise; the picture is shown turned clockwise by the opposite.
    double theta = -std::round(angle);
    theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
    for (int deg : {90, 180, 270})
        if (std::fabs(theta - deg) < 1.0)
            return deg;
    return 0;
}

int CFFDecodeEngine::GetStreamInfo(FFStreamInfo* info) {
    if (!info || !m_fmt)
        return -1;
    m_deadline.arm(kCallBudget);
    int index = info->streamIndex;
    const int want = info->mediaType;
    if (index < 0) {
        if (want != kFFMediaVideo && want != kFFMediaAudio)
            return -1;
        index = pickStream(want);
        if (index < 0) {
            logLine("\"%s\" has no %s stream", m_path.c_str(), want == kFFMediaVideo ? "video" : "audio");
            return -1;
        }
    } else if (index >= static_cast<int>(m_fmt->nb_streams)) {
        return -1;
    }
    const AVStream* st = m_fmt->streams[index];
    const AVCodecParameters* par = st->codecpar;
    const int type = par->codec_type == AVMEDIA_TYPE_VIDEO   ? kFFMediaVideo
                     : par->codec_type == AVMEDIA_TYPE_AUDIO ? kFFMediaAudio
                                                             : 0;
    if ((want == kFFMediaVideo || want == kFFMediaAudio) && type != want)
        return -1;
    const int64_t duration = streamDuration(index);

    info->streamIndex = index;
    info->mediaType = type;
    info->timeBaseNum = st->time_base.num;
    info->timeBaseDen = st->time_base.den;
    info->duration = duration;
    if (type == kFFMediaVideo) {
        const AVRational rate = frameRateOf(st);
        info->frameRateNum = rate.num;
        info->frameRateDen = rate.den;
        const int rot = rotationOf(index);
        const bool turned = rot == 90 || rot == 270;
        int w = par->width, h = par->height;
        displaySize(av_guess_sample_aspect_ratio(m_fmt.get(), const_cast<AVStream*>(st), nullptr), w, h);
        info->width = turned ? h : w;
        info->height = turned ? w : h;
    } else if (type == kFFMediaAudio) {
        info->audioValue = par->ch_layout.nb_channels;
        info->sampleRate = par->sample_rate;
        info->bitsPerSample = sampleBits(par);
        info->maxAudioFrames = kMaxAudioFrames;
    }
    return 0;
}

int CFFDecodeEngine::StartDecode(FFDecodeParams* params) {
    StopDecode();
    if (!params || !m_fmt)
        return -1;
    m_deadline.arm(kCallBudget);
    const int index = params->streamIndex;
    if (index < 0 || index >= static_cast<int>(m_fmt->nb_streams)) {
        logLine("decode: no stream %d in \"%s\"", index, m_path.c_str());
        return -1;
    }
    AVStream* st = m_fmt->streams[index];
    const AVCodecParameters* par = st->codecpar;
    const bool video = params->mediaType == kFFMediaVideo;
    if (!(video && par->codec_type == AVMEDIA_TYPE_VIDEO) &&
        !(params->mediaType == kFFMediaAudio && par->codec_type == AVMEDIA_TYPE_AUDIO)) {
        logLine("decode: stream %d of \"%s\" is not of the requested type %d", index, m_path.c_str(),
                params->mediaType);
        return -1;
    }
    FFDecodeParams req = *params;
    if (video) {
        if (req.width <= 0 || req.height <= 0 || req.width > kMaxSide || req.height > kMaxSide ||
            int64_t(req.width) * req.height > kMaxPixels) {
            logLine("decode: unusable frame size %d x %d requested for \"%s\"", req.width, req.height, m_path.c_str());
            return -1;
        }
    } else {
        if (req.sampleRate <= 0)
            req.sampleRate = par->sample_rate;
        if (req.channels <= 0 || req.channels > 16 || (req.bitsPerSample != 16 && req.bitsPerSample != 0) ||
            req.sampleRate < 1000 || req.sampleRate > 768000) {
            logLine("decode: unusable sound format (%d channels, %d bits, %d Hz) requested for \"%s\"", req.channels,
                    req.bitsPerSample, req.sampleRate, m_path.c_str());
            return -1;
        }
        req.bitsPerSample = 16;
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        logLine("decode: no decoder for %s (stream %d of \"%s\")", avcodec_get_name(par->codec_id), index,
                m_path.c_str());
        return -1;
    }
    CodecCtxPtr dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), par) < 0)
        return -1;
    dec->pkt_timebase = st->time_base;
    if (video) {
        dec->max_pixels = kMaxPixels;
        dec->thread_count = 0;
        dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    int r = avcodec_open2(dec.get(), codec, nullptr);
    if (r < 0) {
        logLine("decode: cannot start the %s decoder for \"%s\": %s", codec->name, m_path.c_str(), errText(r).c_str());
        return -1;
    }
    m_dec = std::move(dec);
    m_req = req;
    m_stream = index;
    m_tb = st->time_base;
    m_start = streamStart(index);
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        m_fmt->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (video) {
        m_frameDur = av_inv_q(frameRateOf(st));
        m_rotation = rotationOf(index);
        const int bpp = req.bpp32 ? 4 : 3;
        m_outSize = static_cast<size_t>(req.width) * req.height * bpp;
        m_out.reset(static_cast<uint8_t*>(av_malloc(m_outSize)));
        if (m_rotation)
            m_turn.reset(static_cast<uint8_t*>(av_malloc(m_outSize)));
        if (!m_out || (m_rotation && !m_turn)) {
            StopDecode();
            return AVERROR(ENOMEM);
        }
    } else {
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, req.channels, kMaxAudioFrames * 2));
        m_pcm.resize(static_cast<size_t>(kMaxAudioFrames) * req.channels * 2);
        if (!m_fifo) {
            StopDecode();
            return AVERROR(ENOMEM);
        }
    }
    m_running = true;
    m_haveCur = m_haveNext = false;
    m_base = AV_NOPTS_VALUE; // forces the first positioning
    if (Seek(std::max<int64_t>(req.startTime, 0)) < 0) {
        StopDecode();
        return -1;
    }
    return 0;
}

void CFFDecodeEngine::StopDecode() {
    m_running = false;
    m_dec.reset();
    m_sws.reset();
    m_swr.reset();
    av_channel_layout_uninit(&m_swrInLayout);
    m_swrInRate = 0;
    m_swrInFormat = -1;
    m_fifo.reset();
    m_out.reset();
    m_turn.reset();
    m_deint.Reset();
    m_deintMode = Deint::Undecided;
    av_frame_unref(m_raw.get());
    m_outSize = 0;
    if (m_cur)
        av_frame_unref(m_cur.get());
    if (m_next)
        av_frame_unref(m_next.get());
    m_haveCur = m_haveNext = false;
    m_stream = -1;
    if (m_fmt)
        for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
            m_fmt->streams[i]->discard = AVDISCARD_DEFAULT;
}

int CFFDecodeEngine::seekFile(int64_t target) {
    if (!(m_atFileStart && target <= m_start)) {
        AVFormatContext* fmt = m_fmt.get();
        int r = av_seek_frame(fmt, m_stream, target, AVSEEK_FLAG_BACKWARD);
        if (r < 0)
            r = avformat_seek_file(fmt, m_stream, INT64_MIN, target, target, 0);
        if (r < 0 && target <= m_start)
            r = av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
        if (r < 0) {
            logLine("cannot seek \"%s\" to %.3f s: %s", m_path.c_str(), av_q2d(m_tb) * double(target - m_start),
                    errText(r).c_str());
            return r;
        }
        m_atFileStart = false;
    }
    avcodec_flush_buffers(m_dec.get());
    m_dec->skip_frame = AVDISCARD_DEFAULT;
    m_deint.Reset();
    av_frame_unref(m_raw.get());
    m_catchUp = m_req.mediaType == kFFMediaVideo ? target : AV_NOPTS_VALUE;
    m_flushSent = false;
    m_eof = false;
    m_lastDts = AV_NOPTS_VALUE;
    m_expectPts = AV_NOPTS_VALUE;
    m_badPackets = 0;
    av_frame_unref(m_cur.get());
    av_frame_unref(m_next.get());
    m_haveCur = m_haveNext = false;
    m_curDelivered = false;
    return 0;
}

int CFFDecodeEngine::Seek(int64_t microseconds) {
    if (!m_running)
        return -1;
    m_deadline.arm(kCallBudget);
    const int64_t target = m_start + av_rescale_q(std::max<int64_t>(microseconds, 0), kMicro, m_tb);
    if (m_req.mediaType == kFFMediaVideo) {
        // Nothing read since the last positioning at this very time: nothing to do.
        if (target == m_base && m_outIndex == 0 && !m_haveCur && !m_haveNext && !m_eof)
            return 0;
        // Decoding forward is cheaper than seeking as long as no key frame lies between what was
        // read and the target.
        bool forward = false;
        if (m_haveCur && target >= m_curPts) {
            const AVIndexEntry* key =
                avformat_index_get_entry_from_timestamp(m_fmt->streams[m_stream], target, AVSEEK_FLAG_BACKWARD);
            if (key && m_lastDts != AV_NOPTS_VALUE)
                forward = key->timestamp <= m_lastDts;
            else
                forward = target - m_curPts <= av_rescale_q(1, AVRational{1, 1}, m_tb);
        }
        if (!forward && seekFile(target) < 0)
            return -1;
        m_base = target;
        m_outIndex = 0;
        return 0;
    }
    if (seekFile(target) < 0)
        return -1;
    if (m_fifo)
        av_audio_fifo_reset(m_fifo.get());
    m_swr.reset();
    av_channel_layout_uninit(&m_swrInLayout);
    m_swrInRate = 0;
    m_swrInFormat = -1;
    m_swrFlushed = false;
    m_skipUntil = target;
    m_audioNext = AV_NOPTS_VALUE;
    m_base = target;
    m_deliveredFrames = 0;
    return 0;
}

int CFFDecodeEngine::decodeNext(AVFrame* out) {
    int failures = 0;
    for (;;) {
        if (m_deadline.passed()) {
            logLine("\"%s\": gave up decoding, the file took too long to read", m_path.c_str());
            return AVERROR_EXIT;
        }
        int r = avcodec_receive_frame(m_dec.get(), out);
        if (r == 0) {
            m_badPackets = 0;
            return 1;
        }
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN)) {
            if (m_flushSent)
                return 0;
            if (++failures > 100) {
                logLine("\"%s\": the decoder keeps failing: %s", m_path.c_str(), errText(r).c_str());
                return r;
            }
            continue;
        }
        if (m_flushSent)
            return 0;
        r = av_read_frame(m_fmt.get(), m_pkt.get());
        m_atFileStart = false;
        if (r < 0) {
            if (r == AVERROR_EXIT) {
                logLine("\"%s\": gave up reading, the file took too long", m_path.c_str());
                return r;
            }
            if (r != AVERROR_EOF)
                logLine("\"%s\": read error (%s); decoding what was read", m_path.c_str(), errText(r).c_str());
            avcodec_send_packet(m_dec.get(), nullptr);
            m_flushSent = true;
            continue;
        }
        if (m_pkt->stream_index != m_stream) {
            av_packet_unref(m_pkt.get());
            continue;
        }
        if (m_pkt->dts != AV_NOPTS_VALUE)
            m_lastDts = m_pkt->dts;
        if (m_catchUp != AV_NOPTS_VALUE) {
            // Catching up to a seek target: pictures nothing else refers to and that lie well
            // before the target (half a second, wider than any frame gap that matters) are skipped.
            const bool early = m_pkt->pts != AV_NOPTS_VALUE && !(m_pkt->flags & AV_PKT_FLAG_KEY) &&
                               m_pkt->pts + av_rescale_q(1, AVRational{1, 2}, m_tb) < m_catchUp;
            if (!early)
                m_catchUp = AV_NOPTS_VALUE;
            m_dec->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        }
        r = avcodec_send_packet(m_dec.get(), m_pkt.get());
        av_packet_unref(m_pkt.get());
        if (r < 0 && r != AVERROR(EAGAIN)) {
            // A damaged packet: skip it, as players do, but not forever.
            if (m_badPackets++ == 0)
                logLine("\"%s\": skipping damaged data (%s)", m_path.c_str(), errText(r).c_str());
            if (m_badPackets > 2000) {
                logLine("\"%s\": too much damaged data, giving up", m_path.c_str());
                return r;
            }
        }
    }
}

// The next picture of the stream, made whole when the stream is interlaced. Results as decodeNext.
int CFFDecodeEngine::decodePicture(AVFrame* out) {
    const AVCodecParameters* par = m_fmt->streams[m_stream]->codecpar;
    for (;;) {
        if (m_deintMode == Deint::Off)
            return decodeNext(out);
        if (m_deintMode == Deint::On) {
            const int r = m_deint.Pull(out);
            if (r == 1)
                return 1;
            if (r == AVERROR_EOF)
                return 0;
            if (r < 0) {
                logLine("\"%s\": deinterlacing failed (%s); showing the pictures as they are", m_path.c_str(),
                        errText(r).c_str());
                m_deintMode = Deint::Off;
                m_deint.Reset();
                continue;
            }
        }
        const int r = decodeNext(m_raw.get());
        if (r < 0)
            return r;
        if (m_deintMode == Deint::Undecided) {
            m_deintMode = r > 0 && CDeinterlacer::Wanted(par, m_raw.get()) ? Deint::On : Deint::Off;
            if (m_deintMode == Deint::Off) {
                if (r > 0)
                    av_frame_move_ref(out, m_raw.get());
                return r;
            }
        }
        if (const int p = m_deint.Push(r > 0 ? m_raw.get() : nullptr, par, m_tb); p < 0) {
            logLine("\"%s\": cannot deinterlace (%s); showing the pictures as they are", m_path.c_str(),
                    errText(p).c_str());
            m_deintMode = Deint::Off;
            m_deint.Reset();
            if (r == 0)
                return 0;
            if (m_raw->buf[0]) { // the frame was not taken
                av_frame_move_ref(out, m_raw.get());
                return 1;
            }
        }
    }
}

int CFFDecodeEngine::ReadFrame(void** data, int64_t* time, int* flag) {
    if (!data)
        return -1;
    *data = nullptr;
    if (!m_running)
        return -1;
    m_deadline.arm(kCallBudget);
    int64_t t = 0;
    const int r = m_req.mediaType == kFFMediaVideo ? readVideo(data, &t) : readAudio(data, &t);
    if (r > 0) {
        if (time)
            *time = t;
        if (flag)
            *flag = m_req.mediaType;
    }
    return r < 0 ? -1 : r;
}

int CFFDecodeEngine::readVideo(void** data, int64_t* time) {
    const int64_t target = m_base + av_rescale_q(m_outIndex, m_frameDur, m_tb);
    // Time stamps rounded by the muxer may sit a tick past the exact frame time.
    const int64_t slack = av_rescale_q(1, AVRational{1, 2000}, m_tb);
    for (;;) {
        if (!m_haveNext && !m_eof) {
            const int r = decodePicture(m_next.get());
            if (r < 0)
                return r;
            if (r == 0) {
                m_eof = true;
            } else {
                int64_t pts = m_next->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE)
                    pts = m_expectPts != AV_NOPTS_VALUE ? m_expectPts : m_start;
                const int64_t len = m_next->pkt_duration > 0 ? m_next->pkt_duration : av_rescale_q(1, m_frameDur, m_tb);
                m_expectPts = pts + len;
                m_nextPts = pts;
                m_haveNext = true;
            }
        }
        if (m_haveNext && (!m_haveCur || m_nextPts <= target + slack)) {
            std::swap(m_cur, m_next);
            av_frame_unref(m_next.get());
            m_curPts = m_nextPts;
            m_haveCur = true;
            m_haveNext = false;
            m_curDelivered = false;
            continue;
        }
        break;
    }
    if (!m_haveCur)
        return 0;
    if (!m_haveNext) { // end of file: the last frame shows for its own length
        const int64_t len = std::max<int64_t>(m_cur->pkt_duration, av_rescale_q(1, m_frameDur, m_tb));
        if (target >= m_curPts + len)
            return 0;
    }
    if (!m_curDelivered) {
        const int r = deliverVideo(data);
        if (r < 0)
            return r;
        m_curDelivered = true;
    }
    *data = m_out.get();
    *time = av_rescale_q(target - m_start, m_tb, kMicro);
    ++m_outIndex;
    return static_cast<int>(m_outSize);
}

int CFFDecodeEngine::deliverVideo(void**) {
    const AVFrame* f = m_cur.get();
    const int bpp = m_req.bpp32 ? 4 : 3;
    const bool turned = m_rotation == 90 || m_rotation == 270;
    const int dw = turned ? m_req.height : m_req.width;
    const int dh = turned ? m_req.width : m_req.height;
    bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat src = plainFormat(static_cast<AVPixelFormat>(f->format), fullRange);
    SwsContext* prev = m_sws.get();
    SwsContext* sws = sws_getCachedContext(m_sws.release(), f->width, f->height, src, dw, dh,
                                           m_req.bpp32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr);
    m_sws.reset(sws);
    if (!sws) {
        logLine("\"%s\": cannot convert %d x %d %s pictures", m_path.c_str(), f->width, f->height,
                av_get_pix_fmt_name(src) ? av_get_pix_fmt_name(src) : "?");
        return AVERROR(EINVAL);
    }
    if (sws != prev) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(src);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB)) {
            const int cs = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
            sws_setColorspaceDetails(sws, sws_getCoefficients(cs), fullRange ? 1 : 0,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        }
    }
    uint8_t* target = m_rotation ? m_turn.get() : m_out.get();
    uint8_t* dst[4] = {target, nullptr, nullptr, nullptr};
    int dstStride[4] = {dw * bpp, 0, 0, 0};
    const int rows = sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    if (rows <= 0) {
        logLine("\"%s\": picture conversion failed", m_path.c_str());
        return AVERROR(EINVAL);
    }
    if (m_req.bpp32) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(src);
        if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA)) // frames are delivered opaque
            for (size_t i = 3; i < m_outSize; i += 4)
                target[i] = 255;
    }
    if (m_rotation)
        turnPicture(m_turn.get(), dw, dh, bpp, m_rotation, m_out.get());
    return 0;
}

bool CFFDecodeEngine::setupResampler(const AVFrame* in) {
    if (m_swr && in->sample_rate == m_swrInRate && in->format == m_swrInFormat &&
        av_channel_layout_compare(&in->ch_layout, &m_swrInLayout) == 0)
        return true;
    if (m_swr) { // the stream changed its format: keep what is still inside the resampler
        // (rare; the few samples of delay are dropped)
        m_swr.reset();
    }
    AVChannelLayout inLayout{};
    if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&in->ch_layout) == 0)
        av_channel_layout_default(&inLayout, std::max(in->ch_layout.nb_channels, 1));
    else
        av_channel_layout_copy(&inLayout, &in->ch_layout);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_req.channels);
    SwrContext* swr = nullptr;
    int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m_req.sampleRate, &inLayout,
                                static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (r >= 0)
        r = swr_init(swr);
    if (r < 0) {
        swr_free(&swr);
        logLine("\"%s\": cannot convert the sound (%d Hz, %d channels): %s", m_path.c_str(), in->sample_rate,
                in->ch_layout.nb_channels, errText(r).c_str());
        return false;
    }
    m_swr.reset(swr);
    m_swrInRate = in->sample_rate;
    m_swrInFormat = in->format;
    av_channel_layout_uninit(&m_swrInLayout);
    av_channel_layout_copy(&m_swrInLayout, &in->ch_layout);
    return true;
}

int CFFDecodeEngine::resampleFrame(AVFrame* in) {
    if (in->nb_samples <= 0 || in->sample_rate <= 0)
        return 0;
    const AVRational perSample{1, in->sample_rate};
    int64_t pts = in->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = m_audioNext != AV_NOPTS_VALUE ? m_audioNext : m_base;
    m_audioNext = pts + av_rescale_q(in->nb_samples, perSample, m_tb);
    int skip = 0;
    if (m_skipUntil != AV_NOPTS_VALUE) {
        if (m_audioNext <= m_skipUntil)
            return 0; // wholly before the seek target
        if (pts < m_skipUntil)
            skip = static_cast<int>(std::min<int64_t>(av_rescale_q(m_skipUntil - pts, m_tb, perSample), in->nb_samples));
        m_skipUntil = AV_NOPTS_VALUE;
    }
    if (!setupResampler(in))
        return AVERROR(EINVAL);
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(in->format);
    const int bytes = av_get_bytes_per_sample(fmt);
    const int channels = in->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(fmt);
    std::vector<const uint8_t*> planes(planar ? channels : 1);
    for (size_t p = 0; p < planes.size(); ++p)
        planes[p] = in->extended_data[p] + static_cast<size_t>(skip) * bytes * (planar ? 1 : channels);
    const int count = in->nb_samples - skip;
    const int room = swr_get_out_samples(m_swr.get(), count);
    if (room <= 0)
        return 0;
    std::vector<uint8_t> buf(static_cast<size_t>(room) * m_req.channels * 2);
    uint8_t* out = buf.data();
    const int got = swr_convert(m_swr.get(), &out, room, planes.data(), count);
    if (got < 0) {
        logLine("\"%s\": sound conversion failed: %s", m_path.c_str(), errText(got).c_str());
        return got;
    }
    if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(&out), got) < got)
        return AVERROR(ENOMEM);
    return got;
}

int CFFDecodeEngine::readAudio(void** data, int64_t* time) {
    FramePtr frame = makeFrame();
    if (!frame)
        return AVERROR(ENOMEM);
    while (av_audio_fifo_size(m_fifo.get()) == 0) {
        if (m_swrFlushed)
            return 0;
        if (!m_eof) {
            const int r = decodeNext(frame.get());
            if (r < 0)
                return r;
            if (r == 0) {
                m_eof = true;
                continue;
            }
            const int c = resampleFrame(frame.get());
            av_frame_unref(frame.get());
            if (c < 0)
                return c;
            continue;
        }
        // End of the stream: drain the resampler's delay line.
        m_swrFlushed = true;
        if (m_swr) {
            const int room = swr_get_out_samples(m_swr.get(), 0);
            if (room > 0) {
                std::vector<uint8_t> buf(static_cast<size_t>(room) * m_req.channels * 2);
                uint8_t* out = buf.data();
                const int got = swr_convert(m_swr.get(), &out, room, nullptr, 0);
                if (got > 0)
                    av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(&out), got);
            }
        }
    }
    const int n = std::min(av_audio_fifo_size(m_fifo.get()), kMaxAudioFrames);
    void* out = m_pcm.data();
    const int got = av_audio_fifo_read(m_fifo.get(), &out, n);
    if (got <= 0)
        return AVERROR(EINVAL);
    *data = m_pcm.data();
    *time = av_rescale_q(m_base - m_start, m_tb, kMicro) + m_deliveredFrames * 1'000'000 / m_req.sampleRate;
    m_deliveredFrames += got;
    return got * m_req.channels * 2;
}

int openLocalFile(AVIOContext** pb, const std::string& path, int flags, const AVIOInterruptCB* cb) {
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    std::string url = "file:" + path;
    int fd = -1;
    if (!(flags & AVIO_FLAG_WRITE)) {
        // Only a regular file is read: a FIFO or a device could block the open, or never end. The
        // file is opened without blocking and examined first; FFmpeg then opens that very file
        // through the descriptor, so it cannot be swapped in between.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            av_dict_free(&opts);
            return AVERROR(errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            av_dict_free(&opts);
            return kNotRegularFile;
        }
        url = "file:/proc/self/fd/" + std::to_string(fd);
    }
    const int r = avio_open2(pb, url.c_str(), flags, cb, &opts);
    if (fd >= 0)
        ::close(fd);
    av_dict_free(&opts);
    return r;
}

std::string openErrorText(int err) {
    return err == kNotRegularFile ? "it is not a regular file (a FIFO, a device or a socket)" : errText(err);
}

} // namespace ffe
