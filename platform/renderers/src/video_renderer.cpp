#include "renderers/video_renderer.h"

#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <utility>

namespace pt {

namespace {

// Frames larger than this on either side are refused (the copy would not fit sensible memory).
constexpr int32_t kMaxSide = 16384;
// At most this many late frames are dropped in a row; the next one is shown even if late.
constexpr int kMaxLateInARow = 4;

class VideoSurface;

} // namespace

struct VideoRenderer::Shared {
    std::mutex mutex;
    QImage frame; // latest frame, upright, opaque; never written once published
    int64_t rendered = 0;
    int64_t dropped = 0;
    VideoSurface* surface = nullptr; // the on-screen widget (GUI thread object) or null
    bool repaintPosted = false;      // a repaint is on its way to the GUI thread
    bool hasSource = false;
    Rect source;
    bool hasDestination = false;
    Rect destination;
};

namespace {

QRect toQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// Paints `frame` (or only its `source` part) letterboxed into `dest`, black around it.
void paintFrame(QPainter& painter, const QRect& dest, const QImage& frame, const Rect* source) {
    if (dest.isEmpty())
        return;
    painter.fillRect(dest, Qt::black);
    if (frame.isNull())
        return;
    const QRect part = source ? toQRect(*source).intersected(frame.rect()) : frame.rect();
    if (part.isEmpty())
        return;
    const Rect where = VideoRenderer::letterbox(
        part.width(), part.height(),
        Rect{dest.left(), dest.top(), dest.left() + dest.width(), dest.top() + dest.height()});
    if (where.width() <= 0 || where.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(toQRect(where), frame, part);
    painter.restore();
}

// The renderer's child widget over the destination rectangle of the caller's window. It belongs
// to that window (Qt parent); it unregisters itself when destroyed, whoever destroys it.
class VideoSurface final : public QWidget {
public:
    VideoSurface(QWidget* parent, std::shared_ptr<VideoRenderer::Shared> shared)
        : QWidget(parent), m_shared(std::move(shared)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents); // clicks belong to the caller's window
    }
    ~VideoSurface() override {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->surface == this)
            m_shared->surface = nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QImage frame;
        Rect source;
        bool hasSource = false;
        {
            std::lock_guard lock(m_shared->mutex);
            frame = m_shared->frame;
            hasSource = m_shared->hasSource;
            source = m_shared->source;
        }
        QPainter painter(this);
        paintFrame(painter, rect(), frame, hasSource ? &source : nullptr);
    }

private:
    std::shared_ptr<VideoRenderer::Shared> m_shared;
};

} // namespace

ComPtr<VideoRenderer> VideoRenderer::create() {
    return ComPtr<VideoRenderer>::adopt(new VideoRenderer());
}

VideoRenderer::VideoRenderer() : RendererFilter(CLSID_PtVideoRenderer), m_shared(std::make_shared<Shared>()) {
    addInputPin(u"Input");
    setPrerollWhilePaused(true); // a paused or sought preview shows its still picture
    setFrameStepping(true, 0);
}

VideoRenderer::~VideoRenderer() {
    removeSurface();
}

void VideoRenderer::removeSurface() {
    std::unique_lock lock(m_shared->mutex);
    VideoSurface* surface = std::exchange(m_shared->surface, nullptr);
    if (!surface)
        return;
    if (surface->thread() == QThread::currentThread()) {
        lock.unlock(); // its destructor takes the lock
        delete surface;
    } else {
        // Released off the GUI thread: the widget goes in the GUI thread's loop. Under the lock, so
        // the GUI thread cannot be past destroying it (its destructor waits for the lock).
        surface->deleteLater();
    }
}

HRESULT VideoRenderer::setClippingWindow(QWidget* window) {
    removeSurface();
    m_window = window;
    if (!window)
        return S_OK;
    auto* surface = new VideoSurface(window, m_shared); // owned by the window from now on
    QRect geometry = window->rect();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->surface = surface;
        m_shared->repaintPosted = false;
        if (m_shared->hasDestination)
            geometry = toQRect(m_shared->destination);
    }
    surface->setGeometry(geometry);
    surface->show();
    return S_OK;
}

HRESULT VideoRenderer::setVideoPosition(const Rect* source, const Rect* destination) {
    if (!destination)
        return E_POINTER;
    if (destination->width() < 0 || destination->height() < 0)
        return E_INVALIDARG;
    if (source && (source->left < 0 || source->top < 0 || source->width() <= 0 || source->height() <= 0))
        return E_INVALIDARG;
    VideoSurface* surface = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->hasSource = source != nullptr;
        m_shared->source = source ? *source : Rect{};
        m_shared->hasDestination = true;
        m_shared->destination = *destination;
        surface = m_shared->surface;
    }
    if (surface) { // GUI thread: only this thread destroys it
        surface->setGeometry(toQRect(*destination));
        surface->update();
    }
    return S_OK;
}

HRESULT VideoRenderer::getVideoPosition(Rect* source, Rect* destination) {
    if (!source || !destination)
        return E_POINTER;
    const QSize native = nativeVideoSize();
    std::lock_guard lock(m_shared->mutex);
    *source = m_shared->hasSource ? m_shared->source : Rect{0, 0, native.width(), native.height()};
    if (m_shared->hasDestination)
        *destination = m_shared->destination;
    else if (m_window)
        *destination = Rect{0, 0, m_window->width(), m_window->height()};
    else
        *destination = Rect{};
    return S_OK;
}

HRESULT VideoRenderer::repaintVideo(QWidget* window, QPainter* painter) {
    if (!window)
        return E_POINTER;
    QImage frame;
    Rect source, destination{0, 0, window->width(), window->height()};
    bool hasSource = false;
    VideoSurface* surface = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        frame = m_shared->frame;
        hasSource = m_shared->hasSource;
        source = m_shared->source;
        if (m_shared->hasDestination)
            destination = m_shared->destination;
        surface = m_shared->surface;
    }
    if (!painter) {
        if (surface)
            surface->update();
        else
            window->update(toQRect(destination));
        return S_OK;
    }
    paintFrame(*painter, toQRect(destination), frame, hasSource ? &source : nullptr);
    return S_OK;
}

HRESULT VideoRenderer::displayModeChanged() {
    VideoSurface* surface = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        surface = m_shared->surface;
    }
    if (surface)
        surface->update();
    return S_OK;
}

QImage VideoRenderer::lastFrame() {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->frame; // shared, never written again: as good as a copy
}

int64_t VideoRenderer::framesRendered() {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->rendered;
}

int64_t VideoRenderer::framesDropped() {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->dropped;
}

QSize VideoRenderer::nativeVideoSize() {
    MediaType type;
    if (inputPin(0)->connectionMediaType(&type) != S_OK || !type.videoInfo())
        return QSize(0, 0);
    const BitmapInfoHeader& h = type.videoInfo()->header;
    return QSize(h.width, std::abs(h.height));
}

Rect VideoRenderer::letterbox(int32_t frameWidth, int32_t frameHeight, const Rect& destination) {
    const int64_t dw = destination.width(), dh = destination.height();
    if (frameWidth <= 0 || frameHeight <= 0 || dw <= 0 || dh <= 0)
        return Rect{destination.left, destination.top, destination.left, destination.top};
    const int64_t fw = frameWidth, fh = frameHeight;
    int64_t w = dw, h = dh;
    if (dw * fh <= dh * fw)
        h = std::clamp<int64_t>((2 * dw * fh + fw) / (2 * fw), 1, dh); // as wide as the destination
    else
        w = std::clamp<int64_t>((2 * dh * fw + fh) / (2 * fh), 1, dw); // as high as the destination
    const int32_t left = destination.left + static_cast<int32_t>((dw - w) / 2);
    const int32_t top = destination.top + static_cast<int32_t>((dh - h) / 2);
    return Rect{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

HRESULT VideoRenderer::checkMediaType(RendererInputPin*, const MediaType& type) {
    if (type.majorType != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_ARGB32)
        return S_FALSE;
    const VideoInfo* vi = type.videoInfo();
    if (!vi)
        return S_FALSE;
    const BitmapInfoHeader& h = vi->header;
    if (h.bitCount != 32 || h.compression != kCompressionNone || h.width <= 0 || h.width > kMaxSide ||
        h.height == 0 || h.height > kMaxSide || h.height < -kMaxSide)
        return S_FALSE;
    return S_OK;
}

HRESULT VideoRenderer::renderSample(RendererInputPin* pin, Sample* sample) {
    // Running late with a clock: a frame whose time has passed is not worth the copy.
    if (m_state.load() == FilterState::Running) {
        RefTime start = 0, stop = 0;
        ComPtr<IReferenceClock> clk = clock();
        if (clk && SUCCEEDED(sample->getTime(&start, &stop)) && clk->getTime() > runStart() + stop &&
            m_lateInARow < kMaxLateInARow) {
            ++m_lateInARow;
            std::lock_guard lock(m_shared->mutex);
            ++m_shared->dropped;
            return S_OK;
        }
    }
    m_lateInARow = 0;

    const VideoInfo* vi = pin->mediaType().videoInfo();
    if (!vi)
        return E_UNEXPECTED;
    const int32_t width = vi->header.width;
    const int32_t height = std::abs(vi->header.height);
    const bool bottomUp = vi->header.height > 0;
    const size_t stride = size_t(width) * 4;
    if (sample->actualDataLength() < 0 || size_t(sample->actualDataLength()) < stride * size_t(height)) {
        // A short buffer is not a picture: skip it rather than read past its end.
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->dropped;
        return S_OK;
    }

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return E_OUTOFMEMORY;
    const uint8_t* data = sample->data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = data + stride * size_t(bottomUp ? height - 1 - y : y);
        auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::memcpy(dst, src, stride);
        for (int32_t x = 0; x < width; ++x)
            dst[x] |= 0xFF000000u; // shown opaque: whatever the alpha, the picture is what is seen
    }

    std::lock_guard lock(m_shared->mutex);
    m_shared->frame = std::move(image);
    ++m_shared->rendered;
    if (m_shared->surface && !m_shared->repaintPosted) {
        m_shared->repaintPosted = true;
        // Posted, never waited for: the GUI thread may be waiting for this thread (a stop).
        std::weak_ptr<Shared> weak = m_shared;
        QMetaObject::invokeMethod(
            m_shared->surface,
            [weak] {
                auto shared = weak.lock();
                if (!shared)
                    return;
                VideoSurface* surface = nullptr;
                {
                    std::lock_guard inner(shared->mutex);
                    shared->repaintPosted = false;
                    surface = shared->surface;
                }
                if (surface)
                    surface->update();
            },
            Qt::QueuedConnection);
    }
    return S_OK;
}

} // namespace pt
