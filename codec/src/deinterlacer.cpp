#include "deinterlacer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <string>

namespace ffe {
namespace {

bool interlacedOrder(AVFieldOrder order) {
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

} // namespace

bool CDeinterlacer::Wanted(const AVCodecParameters* par, const AVFrame* first) {
    return (par && interlacedOrder(par->field_order)) || (first && first->interlaced_frame);
}

void CDeinterlacer::Reset() {
    avfilter_graph_free(&m_graph); // frees the filters with it
    m_in = m_out = nullptr;
    m_width = m_height = 0;
    m_format = -1;
    m_ended = false;
}

int CDeinterlacer::open(const AVFrame* f, const AVCodecParameters* par, AVRational timeBase) {
    Reset();
    m_graph = avfilter_graph_alloc();
    if (!m_graph)
        return AVERROR(ENOMEM);
    m_graph->nb_threads = 1; // the decoder already keeps the cores busy
    const AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
    const std::string source = "video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
                               ":pix_fmt=" + std::to_string(f->format) + ":time_base=" +
                               std::to_string(timeBase.num) + "/" + std::to_string(timeBase.den) +
                               ":pixel_aspect=" + std::to_string(sar.num) + "/" + std::to_string(sar.den);
    // When the stream declares its field order, every picture is treated as interlaced (some
    // encoders do not mark the pictures); otherwise only the pictures marked so.
    const AVFieldOrder order = par ? par->field_order : AV_FIELD_UNKNOWN;
    std::string deint = "bwdif=mode=send_frame:deint=";
    deint += interlacedOrder(order) ? "all" : "interlaced";
    deint += order == AV_FIELD_TT || order == AV_FIELD_TB   ? ":parity=tff"
             : order == AV_FIELD_BB || order == AV_FIELD_BT ? ":parity=bff"
                                                             : ":parity=auto";
    AVFilterContext* filter = nullptr;
    int r = avfilter_graph_create_filter(&m_in, avfilter_get_by_name("buffer"), "in", source.c_str(), nullptr, m_graph);
    if (r >= 0)
        r = avfilter_graph_create_filter(&m_out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph);
    if (r >= 0) {
        const std::string args = deint.substr(deint.find('=') + 1);
        r = avfilter_graph_create_filter(&filter, avfilter_get_by_name("bwdif"), "deinterlace", args.c_str(), nullptr,
                                         m_graph);
    }
    if (r >= 0)
        r = avfilter_link(m_in, 0, filter, 0);
    if (r >= 0)
        r = avfilter_link(filter, 0, m_out, 0);
    if (r >= 0)
        r = avfilter_graph_config(m_graph, nullptr);
    if (r < 0) {
        Reset();
        return r;
    }
    m_width = f->width;
    m_height = f->height;
    m_timeBase = timeBase;
    m_format = f->format;
    return 0;
}

int CDeinterlacer::Push(AVFrame* frame, const AVCodecParameters* par, AVRational timeBase) {
    if (!frame) {
        if (m_ended)
            return 0;
        m_ended = true;
        return m_graph ? av_buffersrc_add_frame(m_in, nullptr) : 0;
    }
    if (!m_graph || m_ended || frame->width != m_width || frame->height != m_height || frame->format != m_format) {
        // A changed picture: the frame held back for the old size is dropped with the filter.
        if (const int r = open(frame, par, timeBase); r < 0)
            return r; // the frame stays with the caller
    }
    frame->pts = frame->best_effort_timestamp;
    return av_buffersrc_add_frame(m_in, frame);
}

int CDeinterlacer::Pull(AVFrame* out) {
    if (!m_graph)
        return m_ended ? AVERROR_EOF : 0;
    const int r = av_buffersink_get_frame(m_out, out);
    if (r == AVERROR(EAGAIN))
        return 0;
    if (r < 0)
        return r;
    // The filter counts in its own time base (half the stream's, for field rates): back to the
    // stream's.
    if (out->pts != AV_NOPTS_VALUE)
        out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(m_out), m_timeBase);
    out->best_effort_timestamp = out->pts;
    return 1;
}

} // namespace ffe
