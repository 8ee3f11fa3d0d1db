// The windowless video renderer of previews: a renderer filter with one input ("Input") that takes
// uncompressed 32-bit video (MEDIATYPE_Video / MEDIASUBTYPE_ARGB32 / FORMAT_VideoInfo, any size,
// bottom-up rows when the bitmap height is positive, top-down when negative) and shows each frame,
// paced by the graph's clock, inside a window of the caller's. The picture keeps its aspect ratio:
// it is letterboxed inside the destination rectangle with black borders.
//
// On screen: setClippingWindow gives the window; the renderer places a child widget of its own over
// the destination rectangle of that window and paints the latest frame there (on the GUI thread).
// The caller may also paint the frame itself with repaintVideo (e.g. from its paintEvent). When the
// window is destroyed first, the child widget goes with it and the renderer carries on without
// on-screen output; without a window, frames are still taken and paced.
//
// Frames: taken on the streaming thread, copied upright (top row first) into an opaque image kept
// under a small lock, and a repaint is posted to the GUI thread (never waited for). While running
// with a clock, frames whose display time has already passed are dropped (a few in a row at most,
// so a slow machine still sees pictures). While paused the first frame is shown as a still picture;
// the renderer steps frames (IFrameStep, see graph/renderer.h).
//
// Threads: setClippingWindow, setVideoPosition, getVideoPosition, repaintVideo and
// displayModeChanged on the GUI thread (the application thread that owns the window). lastFrame, framesRendered, framesDropped
// and nativeVideoSize from any thread. The renderer may be released on any thread.
#pragma once

#include "graph/renderer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

class QPainter;

namespace pt {

constexpr CLSID CLSID_PtVideoRenderer =
    PT_GUID(0x5C0B7A3E, 0x61D4, 0x4B8F, 0x9A, 0x27, 0xE4, 0x0D, 0x3F, 0x86, 0x1B, 0x52);

class PT_EXPORT VideoRenderer : public RendererFilter {
public:
    // A new renderer (one reference), not in a graph, without a window.
    static ComPtr<VideoRenderer> create();

    // The window the video is drawn into (borrowed; the renderer notices its destruction). Null
    // removes the on-screen output. The destination rectangle stays; until one is set the whole
    // window is used. S_OK.
    HRESULT setClippingWindow(QWidget* window);
    // The part of the frame to show (null: the whole frame; in frame pixels, top-left origin,
    // clipped to the frame) and where to show it (window coordinates). E_POINTER for a null
    // destination; E_INVALIDARG for an inverted destination or an empty or negative source.
    // An empty destination (a minimised window) shows nothing.
    HRESULT setVideoPosition(const Rect* source, const Rect* destination);
    // The rectangles in use (source: the whole frame when none was set). E_POINTER for a null out.
    HRESULT getVideoPosition(Rect* source, Rect* destination);
    // Paints the current frame, letterboxed in the destination rectangle, with `painter` (which
    // paints on `window`, in window coordinates). A null painter schedules a repaint of the
    // renderer's own output instead. E_POINTER for a null window.
    HRESULT repaintVideo(QWidget* window, QPainter* painter);
    // The screen changed (resolution, colour depth, device pixel ratio): repaints. S_OK.
    HRESULT displayModeChanged();

    // A copy of the last frame rendered, upright and opaque (QImage::Format_RGB32); a null image
    // before the first frame. Any thread.
    QImage lastFrame();
    // Frames shown and frames dropped for being late since the renderer was created. Any thread.
    int64_t framesRendered();
    int64_t framesDropped();
    // The connected video's width and height (0 × 0 when unconnected). Any thread.
    QSize nativeVideoSize();

    // Where a picture of frameWidth × frameHeight goes inside `destination` when letterboxed: the
    // largest rectangle of the frame's aspect ratio that fits, centred (rounded to whole pixels).
    // Empty (all zero at the destination's top-left) when either size is not positive.
    static Rect letterbox(int32_t frameWidth, int32_t frameHeight, const Rect& destination);

    struct Shared; // state shared with the on-screen widget (internal)

protected:
    VideoRenderer();
    ~VideoRenderer() override;

    HRESULT checkMediaType(RendererInputPin* pin, const MediaType& type) override;
    HRESULT renderSample(RendererInputPin* pin, Sample* sample) override;

private:
    void removeSurface();

    std::shared_ptr<Shared> m_shared;
    QPointer<QWidget> m_window; // GUI thread
    int m_lateInARow = 0;       // streaming thread
};

} // namespace pt
