/*
 * Writes one movie file with FFmpeg from raw BGR or BGRA pictures and interleaved 16-bit PCM
 * sound, each handed in with a start time in 100-ns units. Open checks the settings and the output
 * path and only remembers them. BeginEncode builds the muxer, the encoders, the scaler, the
 * resampler and the sound FIFO, and writes the header into a temporary file beside the target.
 * WriteVideo and WriteAudio convert and encode each piece; EndEncode flushes everything, writes
 * the trailer and renames the temporary file over the target. Every public call holds m_lock, and
 * every abort frees the run's state and removes the temporary file.
 */
#include "encode_engine.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "log.h"
#include "names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ffe {
namespace {

// Unit of the start times given to WriteVideo and WriteAudio: 100 nanoseconds, so 10,000,000 is
// one second.
constexpr AVRational k100ns{1, 10'000'000};

// The encoder's frame rate for frames per second x 1000 (0 or less: 25). The rates a thousandth
// below a whole rate (23.976, 29.97, 59.94 ...) are the television rates n x 1000 / 1001: encoders
// that know only the standard rates (MPEG-2) refuse 2997/100, and the frame times stay exact.
AVRational encoderFrameRate(int32_t frameRate1000) {
    if (frameRate1000 <= 0)
        return AVRational{25, 1};
    // Rounds up to the next whole rate: 29970 gives (29970 + 999) / 1000 = 30.
    const int64_t whole = (frameRate1000 + 999) / 1000;
    // Worked: 29970 gives 30 x 1,000,000 / 1001 = 29970 in integer division, off by 0, so the rate
    // is 30000/1001; 23976 and 59940 match the same way with 24 and 60, while 12500 gives 12987,
    // too far off, and falls through.
    if (frameRate1000 % 1000 != 0 && std::llabs(whole * 1'000'000 / 1001 - frameRate1000) <= 1)
        return AVRational{static_cast<int>(whole * 1000), 1001};
    // Any other rate is kept in thousandths and reduced with both terms at most 65536: 25000/1000
    // becomes 25/1, 12500/1000 becomes 25/2.
    AVRational rate{frameRate1000, 1000};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 16);
    return rate;
}

// The settings hold fixed-size text fields that need not end in a NUL; at most n bytes are read,
// stopping at the first NUL.
std::string fixedText(const char* field, size_t n) { return std::string(field, strnlen(field, n)); }

// yuv420p is taken whenever the encoder lists it or lists nothing; otherwise FFmpeg picks the
// listed format that loses least from the BGR input.
AVPixelFormat pickPixelFormat(const AVCodec* codec, AVPixelFormat input) {
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == AV_PIX_FMT_YUV420P)
            return *p;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, input, 0, nullptr);
}

// Same rule for sound: 16-bit interleaved when possible, which is also the input format, otherwise
// the encoder's first listed format.
AVSampleFormat pickSampleFormat(const AVCodec* codec) {
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* s = codec->sample_fmts; *s != AV_SAMPLE_FMT_NONE; ++s)
        if (*s == AV_SAMPLE_FMT_S16)
            return *s;
    return codec->sample_fmts[0];
}

// Chooses the wanted rate if listed, else the nearest listed rate above it, else the highest
// listed. Example: 44100 against 8000, 16000, 24000, 48000 gives 48000; 96000 against the same
// list also gives 48000. The list ends with a 0.
int pickSampleRate(const AVCodec* codec, int wanted) {
    if (!codec->supported_samplerates)
        return wanted;
    int above = 0, highest = 0; // the nearest rate above, and the highest of all
    for (const int* r = codec->supported_samplerates; *r; ++r) {
        if (*r == wanted)
            return wanted;
        if (*r > wanted && (above == 0 || *r < above))
            above = *r;
        highest = std::max(highest, *r);
    }
    return above ? above : highest;
}

// Chooses the wanted count if a listed layout has it, else the largest count below it, else the
// count of the first listed layout. Example: 6 against layouts of 1 and 2 channels gives 2; 1
// against only 2 channels gives 2. The list ends with a layout of 0 channels.
int pickChannels(const AVCodec* codec, int wanted) {
    if (!codec->ch_layouts)
        return wanted;
    int fallback = 0;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (l->nb_channels == wanted)
            return wanted;
        if (l->nb_channels <= wanted)
            fallback = std::max(fallback, l->nb_channels);
    }
    return fallback ? fallback : codec->ch_layouts[0].nb_channels;
}

} // namespace

// Deleter of m_oc: the I/O context is closed only when the muxer writes through it, then the
// format context and its streams are freed. After EndEncode has closed pb itself, pb is null and
// only the context is freed.
void CFFEncodeEngine::OutputCloser::operator()(AVFormatContext* oc) const {
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE))
        avio_closep(&oc->pb);
    avformat_free_context(oc);
}

CFFEncodeEngine::~CFFEncodeEngine() { Close(); }

// The object deletes itself, so it must have been made with new and the pointer is dead
// afterwards.
void CFFEncodeEngine::Destroy() { delete this; }

int CFFEncodeEngine::Open(const char* outputPath, const FFEncodeParams* params) {
    // Any run still in progress is discarded first, its partial file removed, and m_open stays
    // false unless every check below passes.
    Close();
    std::lock_guard lock(m_lock);
    if (!outputPath || !*outputPath || !params) {
        logLine("encode: no output file or configuration given");
        return -1;
    }
    const FFEncodeParams& p = *params;
    const std::string formatName = fixedText(p.formatName, sizeof p.formatName);
    const bool wantVideo = p.streamMask & kFFStreamVideo;
    const bool wantAudio = p.streamMask & kFFStreamAudio;
    if (!wantVideo && !wantAudio) {
        logLine("encode \"%s\": neither video nor audio requested", outputPath);
        return -1;
    }
    const AVOutputFormat* muxer = findMuxer(formatName);
    if (!muxer) {
        logLine("encode \"%s\": unknown container format \"%s\"", outputPath, formatName.c_str());
        return -1;
    }
    // A muxer that opens files of its own (segments, playlists, numbered pictures, copies to
    // several outputs) would leave them behind on a stop, beside names the user never gave.
    if (muxer->flags & AVFMT_NOFILE) {
        logLine("encode \"%s\": the %s format writes several files; only single-file formats are written",
                outputPath, muxer->name);
        return -1;
    }
    const AVCodec* vcodec = nullptr;
    const AVCodec* acodec = nullptr;
    if (wantVideo) {
        const std::string name = fixedText(p.videoCodecName, sizeof p.videoCodecName);
        vcodec = findEncoder(name, AVMEDIA_TYPE_VIDEO);
        if (!vcodec) {
            logLine("encode \"%s\": unknown video encoder \"%s\"", outputPath, name.c_str());
            return -1;
        }
        // The pixel product is widened to 64 bits so large sides cannot overflow before the
        // comparison; a frame rate of 0 passes and means 25 fps later.
        if (p.width <= 0 || p.height <= 0 || p.width > kMaxSide || p.height > kMaxSide ||
            int64_t(p.width) * p.height > kMaxPixels || p.frameRate1000 < 0 || p.videoBitRate < 0) {
            logLine("encode \"%s\": unusable video settings %d x %d at %d/1000 fps", outputPath, p.width, p.height,
                    p.frameRate1000);
            return -1;
        }
        // avformat_query_codec gives 0 only when the muxer is known not to take the codec; a
        // negative "no information" lets the pair through.
        if (avformat_query_codec(muxer, vcodec->id, FF_COMPLIANCE_NORMAL) == 0) {
            logLine("encode \"%s\": the %s container cannot hold %s video", outputPath, muxer->name, vcodec->name);
            return -1;
        }
    }
    if (wantAudio) {
        const std::string name = fixedText(p.audioCodecName, sizeof p.audioCodecName);
        acodec = findEncoder(name, AVMEDIA_TYPE_AUDIO);
        if (!acodec) {
            logLine("encode \"%s\": unknown audio encoder \"%s\"", outputPath, name.c_str());
            return -1;
        }
        if (p.sampleRate < 1000 || p.sampleRate > 768000 || p.channels < 1 || p.channels > 16 || p.audioBitRate < 0) {
            logLine("encode \"%s\": unusable audio settings %d Hz, %d channels", outputPath, p.sampleRate, p.channels);
            return -1;
        }
        if (avformat_query_codec(muxer, acodec->id, FF_COMPLIANCE_NORMAL) == 0) {
            logLine("encode \"%s\": the %s container cannot hold %s audio", outputPath, muxer->name, acodec->name);
            return -1;
        }
    }
    // Only a regular file or a new name is replaced; a symbolic link is followed to the file it
    // names, which is replaced in its own folder. A device, a FIFO or a folder is never replaced.
    std::string target = outputPath;
    struct stat st {};
    // If lstat fails, the name is used as given, as a new file.
    if (::lstat(outputPath, &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            struct stat named {};
            if (!::realpath(outputPath, resolved) || ::stat(resolved, &named) != 0 ||
                !S_ISREG(named.st_mode)) {
                logLine("encode \"%s\": the link does not lead to a regular file; nothing is replaced",
                        outputPath);
                return -1;
            }
            // The resolved path becomes the target, so the temporary file is made in the real
            // file's folder and the rename replaces that file, not the link.
            target = resolved;
        } else if (!S_ISREG(st.st_mode)) {
            logLine("encode \"%s\": not a regular file (a device, a FIFO or a folder); it is not replaced",
                    outputPath);
            return -1;
        }
    }
    // The folder must take the temporary file.
    const std::string temp = target + kFFEnginePartSuffix;
    // O_EXCL creates the probe only if no such name exists; a leftover temporary file (EEXIST) is
    // accepted untouched, and a file just made is closed and removed at once, so Open leaves
    // nothing behind.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) {
        logLine("encode: cannot write \"%s\": %s", temp.c_str(), std::strerror(errno));
        return -1;
    }
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temp.c_str());
    }
    m_target = target;
    m_temp = temp;
    m_params = p;
    // Forces a terminating NUL so parseExtra always reads a bounded string.
    m_params.extra[sizeof m_params.extra - 1] = 0;
    m_muxer = muxer;
    m_videoCodec = vcodec;
    m_audioCodec = acodec;
    m_open = true;
    // m_endResult is -1 until EndEncode ends a run, 0 when a run ended without a finished file, 1
    // once the file carries the target's name.
    m_endResult = -1;
    logLine("encode \"%s\": %s%s%s%s%s", outputPath, muxer->name, vcodec ? ", video " : "", vcodec ? vcodec->name : "",
            acodec ? ", audio " : "", acodec ? acodec->name : "");
    return 0;
}

void CFFEncodeEngine::Close() {
    {
        std::lock_guard lock(m_lock);
        // m_oc exists only between BeginEncode and the end of a run; m_target and m_temp are kept.
        if (m_oc)
            abortRun("the encoder was closed before the file was finished");
        m_open = false;
        m_muxer = nullptr;
        m_videoCodec = m_audioCodec = nullptr;
    }
}

// Logs only the first failure of a run, so the cause is not buried under its follow-on errors;
// returning false lets setup code end with return failed(...). Only BeginEncode clears m_failed.
bool CFFEncodeEngine::failed(int err, const char* what) {
    if (!m_failed)
        logLine("encode \"%s\": %s failed: %s", m_target.c_str(), what, errText(err).c_str());
    m_failed = true;
    return false;
}

// Discards the run: encoders and muxer freed, the temporary file removed.
void CFFEncodeEngine::abortRun(const char* why) {
    if (why)
        logLine("encode \"%s\": %s; the partial file is removed", m_target.c_str(), why);
    // m_oc is reset first, so its deleter closes the temporary file before it is unlinked below.
    m_oc.reset();
    m_venc.reset();
    m_aenc.reset();
    m_vst = m_ast = nullptr;
    m_sws.reset();
    m_swr.reset();
    m_fifo.reset();
    m_vframe.reset();
    m_aframe.reset();
    m_pkt.reset();
    // An empty m_temp means nothing is removed; EndEncode relies on this after a successful
    // rename.
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool CFFEncodeEngine::setupVideo() {
    const FFEncodeParams& p = m_params;
    const AVCodec* codec = m_videoCodec;
    CodecCtxPtr enc(avcodec_alloc_context3(codec));
    if (!enc)
        return false;
    const AVPixelFormat input = p.bpp32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    enc->pix_fmt = pickPixelFormat(codec, input);
    int w = p.width, h = p.height;
    // Subsampled chroma needs even sizes.
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(enc->pix_fmt)) {
        const int mw = 1 << d->log2_chroma_w, mh = 1 << d->log2_chroma_h;
        // Example with yuv420p (steps of 2 x 2): 1279 x 719 becomes 1278 x 718, and a side of 1
        // becomes 2, never 0. The scaler later maps the given size onto this one.
        const int ew = std::max(mw, w / mw * mw), eh = std::max(mh, h / mh * mh);
        if (ew != w || eh != h) {
            logLine("encode \"%s\": %s needs sizes in steps of %d x %d; writing %d x %d instead of %d x %d",
                    m_target.c_str(), av_get_pix_fmt_name(enc->pix_fmt), mw, mh, ew, eh, w, h);
            w = ew;
            h = eh;
        }
    }
    enc->width = w;
    enc->height = h;
    enc->sample_aspect_ratio = AVRational{1, 1};
    const AVRational rate = encoderFrameRate(p.frameRate1000);
    enc->framerate = rate;
    enc->time_base = av_inv_q(rate);
    if (p.videoBitRate > 0)
        enc->bit_rate = p.videoBitRate;
    // 0 lets the encoder choose its own thread count.
    enc->thread_count = 0;
    // Muxers that want codec headers up front get them in the stream parameters rather than in the
    // packets.
    if (m_oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    // VP9's default (best quality, single thread) is far too slow for a desktop tool.
    if (std::strcmp(codec->name, "libvpx-vp9") == 0) {
        av_dict_set(&opts, "deadline", "good", 0);
        av_dict_set(&opts, "cpu-used", "4", 0);
        av_dict_set(&opts, "row-mt", "1", 0);
    }
    ExtraOptions extra;
    std::string ignored;
    parseExtra(p.extra, extra, &ignored);
    // Profile options are copied after the VP9 defaults, so a profile's deadline or cpu-used
    // replaces them.
    av_dict_copy(&opts, extra.video, 0);
    // x264's average-rate control lets a short show drift 10 % and more from the rate asked for
    // (most on still pictures, which cost little after their first frame); a tight tolerance keeps
    // the delivered rate within a few percent; it changes only how each frame's quantiser is
    // chosen, not the encoder's analysis. Options of the profile's own come after it and win.
    if (p.videoBitRate > 0 && std::strcmp(codec->name, "libx264") == 0) {
        const AVDictionaryEntry* own = av_dict_get(opts, "x264-params", nullptr, 0);
        // Example: a profile x264-params of "ratetol=1:ref=3" becomes
        // "ratetol=0.1:ratetol=1:ref=3", and the later ratetol wins.
        const std::string params = std::string("ratetol=0.1") + (own ? std::string(":") + own->value : "");
        av_dict_set(&opts, "x264-params", params.c_str(), 0);
    }
    // Options the encoder does not take stay in opts and are freed without a message.
    int r = avcodec_open2(enc.get(), codec, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return failed(r, (std::string("starting the ") + codec->name + " encoder").c_str());
    AVStream* st = avformat_new_stream(m_oc.get(), nullptr);
    if (!st)
        return false;
    r = avcodec_parameters_from_context(st->codecpar, enc.get());
    if (r < 0)
        return failed(r, "describing the video stream");
    // The muxer may change st->time_base in avformat_write_header, which is why encodeFrame
    // rescales every packet from the encoder's time base.
    st->time_base = enc->time_base;
    st->avg_frame_rate = rate;
    st->sample_aspect_ratio = enc->sample_aspect_ratio;
    // Scales from the source size in BGR or BGRA to the encoder's possibly trimmed size and pixel
    // format.
    m_sws.reset(sws_getContext(p.width, p.height, input, w, h, enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
    m_vframe = makeFrame();
    if (!m_sws || !m_vframe)
        return false;
    m_vframe->format = enc->pix_fmt;
    m_vframe->width = w;
    m_vframe->height = h;
    // The buffer is allocated once here; WriteVideo makes it writable before each use because the
    // encoder may still hold a reference to the last picture.
    if ((r = av_frame_get_buffer(m_vframe.get(), 0)) < 0)
        return failed(r, "allocating a frame");
    m_vst = st;
    m_venc = std::move(enc);
    return true;
}

bool CFFEncodeEngine::setupAudio() {
    const FFEncodeParams& p = m_params;
    const AVCodec* codec = m_audioCodec;
    CodecCtxPtr enc(avcodec_alloc_context3(codec));
    if (!enc)
        return false;
    enc->sample_fmt = pickSampleFormat(codec);
    enc->sample_rate = pickSampleRate(codec, p.sampleRate);
    av_channel_layout_default(&enc->ch_layout, pickChannels(codec, p.channels));
    if (p.audioBitRate > 0)
        enc->bit_rate = p.audioBitRate;
    // Sound time stamps count samples at the encoder's rate.
    enc->time_base = AVRational{1, enc->sample_rate};
    if (m_oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ExtraOptions extra;
    std::string ignored;
    parseExtra(p.extra, extra, &ignored);
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, extra.audio, 0);
    int r = avcodec_open2(enc.get(), codec, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return failed(r, (std::string("starting the ") + codec->name + " encoder").c_str());
    if (enc->sample_rate != p.sampleRate || enc->ch_layout.nb_channels != p.channels)
        logLine("encode \"%s\": %s writes %d Hz, %d channels (converted from %d Hz, %d channels)", m_target.c_str(),
                codec->name, enc->sample_rate, enc->ch_layout.nb_channels, p.sampleRate, p.channels);
    AVStream* st = avformat_new_stream(m_oc.get(), nullptr);
    if (!st)
        return false;
    if ((r = avcodec_parameters_from_context(st->codecpar, enc.get())) < 0)
        return failed(r, "describing the audio stream");
    st->time_base = enc->time_base;
    AVChannelLayout in{};
    av_channel_layout_default(&in, p.channels);
    SwrContext* swr = nullptr;
    // The input is always interleaved 16-bit at the given rate with the default layout for the
    // channel count; the resampler converts rate, layout and sample format in one step.
    r = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &in, AV_SAMPLE_FMT_S16,
                            p.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (r >= 0)
        r = swr_init(swr);
    // Stored before the check so a context whose initialisation failed is still freed by abortRun.
    m_swr.reset(swr);
    if (r < 0)
        return failed(r, "setting up the sound conversion");
    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Encoders with a fixed frame size get exactly that many samples per frame; others get 1024.
    m_audioFrameSize = enc->frame_size > 0 && !variable ? enc->frame_size : 1024;
    // The FIFO starts with room for four frames and grows when written beyond that.
    m_fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, m_audioFrameSize * 4));
    m_aframe = makeFrame();
    if (!m_fifo || !m_aframe)
        return false;
    m_ast = st;
    m_aenc = std::move(enc);
    return true;
}

int CFFEncodeEngine::BeginEncode() {
    std::lock_guard lock(m_lock);
    if (!m_open) {
        logLine("encode: BeginEncode without a successful Open");
        return -1;
    }
    if (m_oc)
        abortRun("a new run began before the last one ended");
    m_failed = false;
    m_endResult = -1;
    m_lastVideoPts = AV_NOPTS_VALUE;
    m_droppedFrames = 0;
    m_audioPts = 0;
    m_firstAudioStart = AV_NOPTS_VALUE;
    m_inSamples = 0;
    AVFormatContext* oc = nullptr;
    // The muxer writes to the temporary name; the target is only touched by the rename in
    // EndEncode.
    int r = avformat_alloc_output_context2(&oc, m_muxer, nullptr, m_temp.c_str());
    if (r < 0 || !oc) {
        logLine("encode \"%s\": cannot set up the %s muxer: %s", m_target.c_str(), m_muxer->name, errText(r).c_str());
        return -1;
    }
    m_oc.reset(oc);
    // The muxer may reopen its own file (to move the index to the front), and nothing else.
    oc->opaque = this;
    // With this hook every file the muxer opens itself goes through openOwnFile, which allows only
    // m_temp.
    oc->io_open = &CFFEncodeEngine::openOwnFile;
    m_pkt = makePacket();
    // Streams are created video first, so with both the video stream has index 0; all must exist
    // before the header is written.
    const bool ok = m_pkt && (!(m_params.streamMask & kFFStreamVideo) || setupVideo()) &&
                    (!(m_params.streamMask & kFFStreamAudio) || setupAudio());
    if (!ok) {
        abortRun(nullptr);
        return -1;
    }
    r = openLocalFile(&oc->pb, m_temp, AVIO_FLAG_WRITE, nullptr);
    if (r < 0) {
        logLine("encode: cannot create \"%s\": %s", m_temp.c_str(), errText(r).c_str());
        abortRun(nullptr);
        return -1;
    }
    ExtraOptions extra;
    std::string ignored;
    parseExtra(m_params.extra, extra, &ignored);
    // Options not understood are reported once here; the copies parsed in setupVideo and
    // setupAudio drop them silently.
    if (!ignored.empty())
        logLine("encode \"%s\": ignored options \"%s\"", m_target.c_str(), ignored.c_str());
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, extra.format, 0);
    r = avformat_write_header(oc, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        failed(r, "writing the file header");
        abortRun(nullptr);
        return -1;
    }
    return 0;
}

// Sends one frame, or null to flush, and writes every packet the encoder has ready. Returns 0 or
// the negative FFmpeg error, which failed has already logged.
int CFFEncodeEngine::encodeFrame(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    int r = avcodec_send_frame(enc, frame);
    // AVERROR_EOF means the encoder was already flushed, which is not an error here.
    if (r < 0 && r != AVERROR_EOF)
        return failed(r, "encoding"), r;
    for (;;) {
        r = avcodec_receive_packet(enc, m_pkt.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return failed(r, "encoding"), r;
        // A video packet without a duration gets one frame, one tick of the encoder's 1/rate time
        // base.
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO && m_pkt->duration <= 0)
            m_pkt->duration = 1;
        av_packet_rescale_ts(m_pkt.get(), enc->time_base, st->time_base);
        m_pkt->stream_index = st->index;
        // The interleaving writer takes over the packet's data, so m_pkt is empty again for the
        // next receive.
        r = av_interleaved_write_frame(m_oc.get(), m_pkt.get());
        if (r < 0)
            return failed(r, "writing"), r;
        // Write errors may be held in the I/O context rather than returned, so they are checked
        // after every packet.
        if (m_oc->pb && m_oc->pb->error < 0)
            return failed(m_oc->pb->error, "writing"), m_oc->pb->error;
    }
}

// Takes one tightly packed picture of the configured size (row stride width x bytes per pixel);
// the end time is not used. Returns 0 when the frame is encoded or skipped, -1 on error.
int CFFEncodeEngine::WriteVideo(const void* frame, int size, int64_t start, int64_t) {
    std::lock_guard lock(m_lock);
    if (!m_oc || !m_venc || m_failed || !frame)
        return -1;
    const int bpp = m_params.bpp32 ? 4 : 3;
    const int64_t need = int64_t(m_params.width) * m_params.height * bpp;
    if (size < need) {
        logLine("encode \"%s\": a video frame of %d bytes is smaller than %lld", m_target.c_str(), size,
                static_cast<long long>(need));
        return -1;
    }
    // Negative starts count as 0 and the time is rounded to the nearest frame slot. Example at 25
    // fps: 0.41 s (4,100,000) gives 10.25, slot 10; a second frame at 0.415 s gives 10.375, also
    // slot 10, and is skipped; 0.43 s gives 10.75, slot 11.
    int64_t pts = av_rescale_q_rnd(std::max<int64_t>(start, 0), k100ns, m_venc->time_base,
                                   static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if (m_lastVideoPts != AV_NOPTS_VALUE && pts <= m_lastVideoPts) {
        // Two frames for one frame slot: keep the first, so that the picture stays in time.
        if (m_droppedFrames++ == 0)
            logLine("encode \"%s\": frames arrive faster than the frame rate; extra frames are skipped",
                    m_target.c_str());
        return 0;
    }
    int r = av_frame_make_writable(m_vframe.get());
    if (r < 0)
        return failed(r, "preparing a frame"), -1;
    const uint8_t* src[4] = {static_cast<const uint8_t*>(frame), nullptr, nullptr, nullptr};
    const int srcStride[4] = {m_params.width * bpp, 0, 0, 0};
    sws_scale(m_sws.get(), src, srcStride, 0, m_params.height, m_vframe->data, m_vframe->linesize);
    m_vframe->pts = pts;
    m_lastVideoPts = pts;
    return encodeFrame(m_venc.get(), m_vst, m_vframe.get()) < 0 ? -1 : 0;
}

// Encodes whole encoder frames from the FIFO; with final, also the rest (padded with silence when
// the encoder cannot take a short last frame).
int CFFEncodeEngine::encodeAudioFromFifo(bool final) {
    AVCodecContext* enc = m_aenc.get();
    // Either capability lets the last frame be shorter than m_audioFrameSize.
    const bool smallLast = enc->codec->capabilities &
                           (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    for (;;) {
        const int avail = av_audio_fifo_size(m_fifo.get());
        // Without final only whole frames leave the FIFO; a remainder waits for more sound.
        if (avail == 0 || (avail < m_audioFrameSize && !final))
            return 0;
        const int n = std::min(avail, m_audioFrameSize);
        // Example: frame size 1024, 300 samples left at the end, no short last frame allowed: the
        // frame holds 1024 samples, 300 real and 724 of silence after them.
        const int frameSamples = n < m_audioFrameSize && !smallLast ? m_audioFrameSize : n;
        AVFrame* f = m_aframe.get();
        // A new buffer for each frame, since the encoder may keep a reference to the previous one.
        av_frame_unref(f);
        f->nb_samples = frameSamples;
        f->format = enc->sample_fmt;
        f->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        int r = av_frame_get_buffer(f, 0);
        if (r < 0)
            return failed(r, "allocating sound"), r;
        if (frameSamples > n)
            av_samples_set_silence(f->extended_data, n, frameSamples - n, f->ch_layout.nb_channels, enc->sample_fmt);
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(f->extended_data), n) < n)
            return failed(AVERROR(EIO), "reading queued sound"), -1;
        f->pts = m_audioPts;
        // Advances by the padded count, so the time stamps stay continuous with what the encoder
        // actually received.
        m_audioPts += frameSamples;
        r = encodeFrame(enc, m_ast, f);
        if (r < 0)
            return r;
    }
}

// Converts samples of input PCM, or with null drains what the resampler still holds, and appends
// the result to the FIFO. Returns the number of samples converted or a negative error.
int CFFEncodeEngine::feedAudio(const uint8_t* pcm, int samples) {
    // An upper bound for this call's output, counting samples the resampler has buffered; at least
    // one sample is allocated so a zero bound still gives valid buffers.
    const int room = swr_get_out_samples(m_swr.get(), samples);
    if (room < 0)
        return room;
    uint8_t** out = nullptr;
    int lines = 0;
    int r = av_samples_alloc_array_and_samples(&out, &lines, m_aenc->ch_layout.nb_channels, std::max(room, 1),
                                               m_aenc->sample_fmt, 0);
    if (r < 0)
        return r;
    const uint8_t* in[1] = {pcm};
    const int got = swr_convert(m_swr.get(), out, room, pcm ? in : nullptr, samples);
    if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(out), got) < got)
        r = AVERROR(ENOMEM);
    else
        r = got;
    av_freep(&out[0]);
    av_freep(&out);
    return r;
}

// Takes interleaved 16-bit PCM at the configured rate and channels; trailing bytes short of a
// whole sample frame are ignored. Returns 0 when fed, also with no samples, and -1 on error.
int CFFEncodeEngine::WriteAudio(const void* pcm, int size, int64_t start, int64_t) {
    std::lock_guard lock(m_lock);
    if (!m_oc || !m_aenc || m_failed || !pcm || size < 0)
        return -1;
    const int frameBytes = m_params.channels * 2;
    const int samples = size / frameBytes;
    if (samples == 0)
        return 0;
    const int inRate = m_params.sampleRate;
    // The first block fixes the sound's time origin: later positions are measured from it in input
    // samples, and the encoder's first time stamp comes from it.
    if (m_firstAudioStart == AV_NOPTS_VALUE) {
        m_firstAudioStart = std::max<int64_t>(start, 0);
        m_audioPts = av_rescale_q(m_firstAudioStart, k100ns, m_aenc->time_base);
    } else {
        // A gap in the sound (more than 50 ms) is filled with silence so that what follows stays
        // in time with the picture.
        const int64_t at = av_rescale_q(start - m_firstAudioStart, k100ns, AVRational{1, inRate});
        // How many input samples should have arrived before this block; a negative or small gap is
        // ignored and the block is simply appended.
        const int64_t gap = at - m_inSamples;
        // Example at 48 kHz: the threshold is 2400 samples, and a 2 s gap (96000 samples) is
        // filled with two one-second chunks from one reused buffer of zeros; at most one hour of
        // silence is ever inserted.
        if (gap > inRate / 20) {
            const int64_t limit = int64_t(inRate) * 3600;
            std::vector<uint8_t> silence(static_cast<size_t>(std::min<int64_t>(gap, inRate)) * frameBytes, 0);
            for (int64_t left = std::min(gap, limit); left > 0;) {
                const int n = static_cast<int>(std::min<int64_t>(left, inRate));
                const int r = feedAudio(silence.data(), n);
                if (r < 0)
                    return failed(r, "converting sound"), -1;
                m_inSamples += n;
                left -= n;
                if (encodeAudioFromFifo(false) < 0)
                    return -1;
            }
        }
    }
    const int r = feedAudio(static_cast<const uint8_t*>(pcm), samples);
    if (r < 0)
        return failed(r, "converting sound"), -1;
    m_inSamples += samples;
    return encodeAudioFromFifo(false) < 0 ? -1 : 0;
}

// Called by the muxer for each file it opens; only the path equal to m_temp is opened, any other
// gets EPERM.
int CFFEncodeEngine::openOwnFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                                 AVDictionary**) {
    const auto* self = static_cast<const CFFEncodeEngine*>(s->opaque);
    if (!self || !url || self->m_temp != url) {
        logLine("encode: refused to open \"%s\" beside the movie: only the movie's own file is written",
                url ? url : "");
        return AVERROR(EPERM);
    }
    return openLocalFile(pb, url, flags, &s->interrupt_callback);
}

int CFFEncodeEngine::GetEncodeResult() {
    std::lock_guard lock(m_lock);
    return m_endResult;
}

void CFFEncodeEngine::EndEncode() {
    std::lock_guard lock(m_lock);
    if (!m_oc)
        return;
    // From here a failure leaves 0, telling the caller the run ended without a file.
    m_endResult = 0; // until the file is finished under its name
    if (!m_failed && m_aenc) {
        // Order matters: the resampler's remaining samples go into the FIFO, the FIFO is emptied
        // with padding, and only then is the encoder flushed.
        if (feedAudio(nullptr, 0) < 0 || encodeAudioFromFifo(true) < 0)
            m_failed = true;
        if (!m_failed)
            encodeFrame(m_aenc.get(), m_ast, nullptr);
    }
    if (!m_failed && m_venc)
        encodeFrame(m_venc.get(), m_vst, nullptr);
    if (!m_failed) {
        const int r = av_write_trailer(m_oc.get());
        if (r < 0)
            failed(r, "writing the end of the file");
    }
    if (!m_failed) {
        // Closed here rather than by the deleter so an error writing the last buffered data is
        // caught before the rename.
        const int r = avio_closep(&m_oc->pb);
        if (r < 0)
            failed(r, "closing the file");
    }
    if (m_failed) {
        abortRun("the file could not be finished");
        return;
    }
    // The temporary file lies in the target's folder, so the rename replaces the target in one
    // step.
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        logLine("encode: cannot rename \"%s\" to \"%s\": %s", m_temp.c_str(), m_target.c_str(), std::strerror(errno));
        abortRun(nullptr);
        return;
    }
    if (m_droppedFrames)
        logLine("encode \"%s\": %lld surplus frames skipped", m_target.c_str(), static_cast<long long>(m_droppedFrames));
    logLine("encode \"%s\": finished", m_target.c_str());
    m_endResult = 1;
    const std::string keep = m_temp;
    // Cleared so abortRun removes no file, then restored so the next BeginEncode uses the same
    // temporary name.
    m_temp.clear(); // nothing to remove any more
    abortRun(nullptr);
    m_temp = keep;
}

} // namespace ffe
