// CDeinterlacer: makes whole frames of interlaced pictures with FFmpeg's filter library (bwdif,
// one frame out for every frame in, so frame rate and time stamps stay those of the stream).
// Progressive frames of a stream that mixes both pass through unchanged. Owned by the decode run
// that feeds it; one thread at a time.
#pragma once

#include "ff_util.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace ffe {

class CDeinterlacer {
public:
    CDeinterlacer() = default;
    CDeinterlacer(const CDeinterlacer&) = delete;
    CDeinterlacer& operator=(const CDeinterlacer&) = delete;
    ~CDeinterlacer() { Reset(); }

    // Whether a stream's pictures are interlaced: the container or codec says so (field order), or
    // the first decoded picture is marked interlaced.
    static bool Wanted(const AVCodecParameters* par, const AVFrame* first);

    // Hands a decoded frame over (its reference is moved out of frame on success; on failure it may
    // stay with the caller); null marks the end of the stream. The filter is set up on the first frame and again when the picture size or pixel
    // format changes. 0, or a negative FFmpeg error when the filter cannot take the frame.
    int Push(AVFrame* frame, const AVCodecParameters* par, AVRational timeBase);
    // 1 with a frame in out (best_effort_timestamp set from its time stamp), 0 when it needs
    // another frame, AVERROR_EOF after the end, another negative error on failure.
    int Pull(AVFrame* out);
    // Forgets everything (after a seek): the next Push starts a new filter.
    void Reset();

private:
    int open(const AVFrame* frame, const AVCodecParameters* par, AVRational timeBase);

    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_in = nullptr;
    AVFilterContext* m_out = nullptr;
    int m_width = 0, m_height = 0, m_format = -1;
    AVRational m_timeBase{1, 1}; // of the frames pushed
    bool m_ended = false;
};

} // namespace ffe
