#include "frame_producers.h"

#include "codec/ff_time.h"
#include "component/text.h"
#include "data/project.h"
#include "filters_common/filter_ids.h"
#include "frame_geometry.h"
#include "imaging/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace pt::video {

namespace im = pt::imaging;

namespace {

constexpr im::Color kOpaqueBlack = im::Color::fromArgb(255, 0, 0, 0);

// How much earlier than its stated duration a video may end before it counts as cut short: streams
// often end a few frames before the container says.
constexpr RefTime kTruncationSlack = 5'000'000;

uint32_t noiseSeedNow() {
    return static_cast<uint32_t>(std::time(nullptr));
}

im::RectF toRectF(const FrameRect& r) {
    return im::RectF{r.x, r.y, r.width, r.height};
}

} // namespace

HRESULT checkVideoType(const MediaType& type) {
    if (type.majorType != MEDIATYPE_Video || !type.fixedSizeSamples || type.subtype != MEDIASUBTYPE_ARGB32 ||
        type.formatType != FORMAT_VideoInfo || !type.hasFormat())
        return E_INVALIDARG;
    return S_OK;
}

MediaType outputVideoType(int32_t width, int32_t height, RefTime timePerFrame) {
    VideoInfo info{};
    info.avgTimePerFrame = timePerFrame;
    info.header.width = width;
    info.header.height = height; // positive: rows bottom-up
    info.header.planes = 1;
    info.header.bitCount = 32;
    info.header.compression = kCompressionNone;
    info.header.imageSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
    MediaType type;
    type.majorType = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_ARGB32;
    type.fixedSizeSamples = true;
    type.temporalCompression = false;
    type.sampleSize = info.header.imageSize;
    type.setFormat(FORMAT_VideoInfo, &info, sizeof info);
    return type;
}

CropFractions cropOf(const pt::settings::ClipSettings& settings) {
    const pt::settings::Crop c = settings.crop();
    return clampCrop(c.left, c.top, c.width, c.height);
}

uint8_t* frameBuffer(Sample* sample, int32_t width, int32_t height) {
    const int64_t need = int64_t(width) * int64_t(height) * 4;
    if (width <= 0 || height <= 0 || sample->size() < need)
        return nullptr;
    return sample->data();
}

// ---- both producers ----

} // namespace pt::video

pt::settings::SettingsPtr CPtBaseDecoder::adopt(const pt::settings::CellPtr& cell) {
    m_cell = cell;
    if (!m_cell)
        return nullptr;
    // The version first: a snapshot published in between is then simply taken again.
    m_version = m_cell->version();
    return m_cell->current();
}

pt::settings::SettingsPtr CPtBaseDecoder::newerSnapshot() {
    if (!m_cell)
        return nullptr;
    const uint64_t v = m_cell->version();
    if (v == m_version)
        return nullptr;
    m_version = v;
    return m_cell->current();
}

namespace pt::video {

// ---- picture producer ----

bool CPtImageDecoder::open(const pt::settings::CellPtr& cell) {
    if (m_opened)
        return true;
    // Only the clip's settings are taken here, on the thread that sets the filter's properties (the
    // render engine's group worker). Decoding and preparing the picture, which takes a good part of
    // a second for a large photo, is left to this source's own streaming thread (the first fill),
    // so it never holds up the frames of the other clips.
    const pt::settings::SettingsPtr settings = adopt(cell);
    if (!settings)
        return false;
    apply(*settings);
    m_loaded = false;
    m_opened = true;
    return true;
}

void CPtImageDecoder::apply(const pt::settings::ClipSettings& settings) {
    using pt::settings::Key;
    const std::u16string& file = settings.text(Key::SourceFile);
    const CropFractions crop = cropOf(settings);
    const VisualEffectParams effects = settings.effects();
    const pt::settings::FitMode fit = settings.fit();
    const bool samePicture = m_opened && file == m_file && effects == m_effects && crop.left == m_crop.left &&
                             crop.top == m_crop.top && crop.width == m_crop.width &&
                             crop.height == m_crop.height && fit == m_fit;
    m_fit = fit;
    m_file = file;
    m_hasFile = !file.empty();
    m_crop = crop;
    m_effects = effects;
    m_renderDuration = settings.timing().renderDuration;
    m_motionStyle = settings.ulong(Key::MotionStyle);
    if (!samePicture) {
        m_loaded = false;
        m_cropped = im::Bitmap();
        m_fill = im::Bitmap();
    }
}

void CPtImageDecoder::load() {
    if (m_loaded)
        return;
    m_loaded = true;
    m_failure = S_OK;
    // Every view of the pan-and-zoom motion shows at least 87.5 % of the cropped picture, so the
    // closest one is drawn 1:1 from a picture of the output size divided by 0.875: anything larger
    // is brought down to that once, and every frame then draws from a picture that fits the
    // caches, at nearly its own scale.
    const int32_t needW = int32_t(std::ceil(m_stream.outputWidth() / 0.875));
    const int32_t needH = int32_t(std::ceil(m_stream.outputHeight() / 0.875));

    // A large JPEG picture is decoded reduced, as long as its crop still keeps the size needed.
    // Effects that work in pixels (blur, sharpen and the pixel processors) would look different
    // on fewer of them, so a picture with any of those is decoded whole.
    int32_t minW = 0, minH = 0;
    const bool pixelScaled = m_effects.blur || m_effects.sharpen || m_effects.pixels.any();
    if (!pixelScaled && needW > 0 && needH > 0 && m_crop.width > 0 && m_crop.height > 0) {
        minW = int32_t(std::min(std::ceil(needW / m_crop.width), 1e9));
        minH = int32_t(std::min(std::ceil(needH / m_crop.height), 1e9));
        if (swapsSides(rotateFlipOf(m_effects)))
            std::swap(minW, minH); // the crop is measured on the picture after its quarter turn
    }
    // A picture that cannot be loaded fails the stream with the reason, so the clip is reported
    // rather than silently shown as black frames.
    im::Bitmap working;
    if (!m_hasFile || FAILED(im::Bitmap::loadAtLeast(std::u16string_view(m_file), minW, minH, working)) ||
        working.isNull()) {
        const std::string path = pt::toUtf8(m_file);
        m_failure =
            !m_hasFile || ::access(path.c_str(), R_OK) != 0 ? PT_E_MEDIA_UNREADABLE : PT_E_MEDIA_UNDECODABLE;
        return;
    }
    applyVisualEffects(working, m_effects, noiseSeedNow());
    flattenOnBlack(working);
    working.rotateFlip(im::RotateFlip::Rotate180FlipX); // rows bottom-up from here on

    // The crop is measured on the picture as it is now, so that a quarter turn (which swaps width
    // and height) never makes the rectangle reach outside it.
    const CropFractions crop = m_crop;
    int32_t cropW = 0, cropH = 0;
    croppedSize(crop, working.width(), working.height(), &cropW, &cropH);
    if (cropW <= 0 || cropH <= 0) {
        m_failure = PT_E_MEDIA_EMPTY_CROP;
        return;
    }
    if (cropW == working.width() && cropH == working.height()) {
        m_cropped = std::move(working); // nothing cut off
    } else {
        m_cropped = im::Bitmap(cropW, cropH);
        im::Graphics g(m_cropped);
        g.clear(kOpaqueBlack);
        g.drawImage(working, im::RectF{0, 0, double(cropW), double(cropH)},
                    toRectF(cropSourceRect(crop, working.width(), working.height())));
    }
    if (!m_cropped.isNull() && needW > 0 && needH > 0 && (cropW > needW || cropH > needH)) {
        int32_t targetW = std::min(cropW, needW), targetH = std::min(cropH, needH);
        // A fitted picture keeps its shape: one scale for both sides, enough for the view that
        // covers the frame.
        if (m_fit != pt::settings::FitMode::Stretch)
            coverSize(cropW, cropH, needW, needH, &targetW, &targetH);
        im::Bitmap smaller = m_cropped.shrunk(targetW, targetH);
        if (!smaller.isNull())
            m_cropped = std::move(smaller);
    }
    // The blurred fill behind a fitted picture does not move with the motion: made once here.
    if (m_fit == pt::settings::FitMode::BlurFill && !m_cropped.isNull() &&
        !sameShape(m_cropped.width(), m_cropped.height(), m_stream.outputWidth(), m_stream.outputHeight()))
        m_fill = makeBlurredFill(m_cropped, FrameRect{}, m_stream.outputWidth(), m_stream.outputHeight());
}

void CPtImageDecoder::close() {
    m_cropped = im::Bitmap();
    m_fill = im::Bitmap();
    m_opened = false;
    m_loaded = false;
}

const im::Bitmap& CPtImageDecoder::cropped() {
    if (m_opened)
        load();
    return m_cropped;
}

HRESULT CPtImageDecoder::getMediaType(MediaType* type) {
    *type = outputVideoType(m_stream.outputWidth(), m_stream.outputHeight(), m_stream.frameTime());
    return S_OK;
}

HRESULT CPtImageDecoder::fill(Sample* sample) {
    if (sample->size() == 0)
        return S_OK;
    const int32_t w = m_stream.outputWidth(), h = m_stream.outputHeight();
    uint8_t* bits = frameBuffer(sample, w, h);
    if (!bits)
        return E_FAIL;
    const RefTime start = m_nextStart;
    const RefTime end = start + m_stream.frameTime();
    // Sample times run from 0 within the segment; the segment ends at (stop − start).
    if (start > m_stream.currentStop() - m_stream.currentStart())
        return S_FALSE;

    // A picture source is never told it plays in an edit preview (the flag is for video clips),
    // but only an edit preview's cell ever gets a newer snapshot: take it whenever there is one.
    if (const pt::settings::SettingsPtr newer = newerSnapshot())
        apply(*newer);
    load();
    if (FAILED(m_failure))
        return m_failure;
    im::Bitmap frame = im::Bitmap::wrap(bits, w, h, w * 4, im::PixelFormat::Bgra32);
    // The cropped picture is opaque and the view is stretched over the whole frame, so drawing it
    // sets every pixel; only a frame without a picture (or with an empty view) is cleared.
    const double p = motionPosition(m_stream.currentStart(), start, m_renderDuration);
    const FrameRect view =
        m_cropped.isNull() ? FrameRect{}
                           : scaleRect(motionRect(m_motionStyle, p), m_cropped.width(), m_cropped.height());
    if (m_fit == pt::settings::FitMode::Stretch) {
        im::Graphics g(frame);
        if (m_cropped.isNull() ||
            g.drawImage(m_cropped, im::RectF{0, 0, double(w), double(h)}, toRectF(view)) != S_OK)
            g.clear(kOpaqueBlack);
    } else if (m_cropped.isNull() || composeFitted(m_cropped, view, m_fit, &m_fill, frame) != S_OK) {
        im::Graphics(frame).clear(kOpaqueBlack);
    }
    sample->setActualDataLength(w * h * 4);
    sample->setTime(start, end);
    sample->setSyncPoint(true);
    m_nextStart = end;
    return S_OK;
}

// ---- video producer ----

bool CPtVideoDecoder::open(const pt::settings::CellPtr& cell) {
    if (m_decoder)
        return true;
    const pt::settings::SettingsPtr settings = adopt(cell);
    if (!settings)
        return false;
    const std::u16string& file = settings->text(pt::settings::Key::SourceFile);
    if (file.empty())
        return false;
    m_path = pt::toUtf8(file);
    FFStreamInfo info{};
    IFFDecodeEngine* decoder = m_engine.OpenDecoder(m_path, kFFMediaVideo, &info);
    if (!decoder)
        return false;
    m_decoder = decoder;
    m_info = info;
    m_duration = ff::DurationTo100ns(info.duration, info.timeBaseNum, info.timeBaseDen);
    m_frame.assign(size_t(info.width) * size_t(info.height) * 4, 0);
    m_effects = settings->effects();
    m_crop = cropOf(*settings);
    m_fit = settings->fit();
    return true;
}

void CPtVideoDecoder::close() {
    if (m_decoder) {
        m_decoder->Close();
        m_decoder->Destroy();
        m_decoder = nullptr;
    }
    m_frame.clear();
}

RefTime CPtVideoDecoder::sourceFrameTime() const {
    const RefTime t = ff::FrameDuration100ns(m_info.frameRateDen, m_info.frameRateNum);
    return t > 0 ? t : m_stream.frameTime();
}

RefTime CPtVideoDecoder::stopLimit() const {
    // A file that does not tell its duration is read to its end.
    return m_duration > 0 ? m_duration - m_stream.currentStart() : kMaxRefTime;
}

HRESULT CPtVideoDecoder::start() {
    if (!m_decoder)
        return E_FAIL;
    m_params = FFDecodeParams{};
    m_params.size = sizeof m_params;
    m_params.streamIndex = m_info.streamIndex;
    m_params.mediaType = kFFMediaVideo;
    m_params.startTime = ff::ToMicroseconds(m_stream.currentStart());
    m_params.endTime = 0;
    m_params.bpp32 = 1;
    m_params.width = m_info.width;
    m_params.height = m_info.height;
    return m_decoder->StartDecode(&m_params) == 0 ? S_OK : E_FAIL;
}

void CPtVideoDecoder::stop() {
    if (m_decoder)
        m_decoder->StopDecode();
}

void CPtVideoDecoder::startChanged() {
    m_nextStart = 0;
    if (m_decoder)
        m_decoder->Seek(ff::ToMicroseconds(m_stream.currentStart()));
}

HRESULT CPtVideoDecoder::getMediaType(MediaType* type) {
    *type = outputVideoType(m_stream.outputWidth(), m_stream.outputHeight(), sourceFrameTime());
    return S_OK;
}

HRESULT CPtVideoDecoder::fill(Sample* sample) {
    if (sample->size() == 0)
        return S_OK;
    if (!m_decoder)
        return E_FAIL;
    const int32_t w = m_stream.outputWidth(), h = m_stream.outputHeight();
    uint8_t* bits = frameBuffer(sample, w, h);
    if (!bits)
        return E_FAIL;
    void* data = nullptr;
    const int n = m_decoder->ReadFrame(&data, nullptr, nullptr);
    if (n < 0)
        return E_FAIL;
    if (n == 0 || !data) {
        // The file ended. When it says how long its video is and ends well before that (and
        // before the clip's part of it), it was cut short: say so instead of ending quietly, which
        // would leave the movie on the last frame.
        const RefTime expected = std::min(stopLimit(), m_stream.currentStop() - m_stream.currentStart());
        if (m_duration > 0 && expected - m_nextStart > kTruncationSlack + sourceFrameTime())
            return PT_E_MEDIA_TRUNCATED;
        return S_FALSE;
    }
    const RefTime start = m_nextStart;
    const RefTime end = start + sourceFrameTime();
    if (end > stopLimit() || end > m_stream.currentStop() - m_stream.currentStart())
        return S_FALSE;

    // Never read past the engine's unit: a short unit leaves the rest of the frame black.
    const size_t copied = std::min(size_t(n), m_frame.size());
    if (m_stream.editPreview()) {
        if (const pt::settings::SettingsPtr newer = newerSnapshot()) {
            m_effects = newer->effects();
            m_crop = cropOf(*newer);
            m_fit = newer->fit();
        }
    }
    im::Bitmap source;
    if (isNeutral(m_effects)) {
        // Nothing to apply: the copy itself turns the rows bottom-up.
        const size_t row = size_t(m_info.width) * 4;
        const auto* in = static_cast<const uint8_t*>(data);
        for (int32_t y = 0; y < m_info.height; ++y) {
            uint8_t* out = m_frame.data() + size_t(m_info.height - 1 - y) * row;
            const size_t at = size_t(y) * row;
            const size_t take = at < copied ? std::min(row, copied - at) : 0;
            std::memcpy(out, in + at, take);
            std::memset(out + take, 0, row - take);
        }
        source = im::Bitmap::wrap(m_frame.data(), m_info.width, m_info.height, m_info.width * 4,
                                  im::PixelFormat::Bgra32);
    } else {
        std::memcpy(m_frame.data(), data, copied);
        std::fill(m_frame.begin() + std::ptrdiff_t(copied), m_frame.end(), uint8_t(0));
        source = im::Bitmap::wrap(m_frame.data(), m_info.width, m_info.height, m_info.width * 4,
                                  im::PixelFormat::Bgra32);
        applyVisualEffects(source, m_effects, noiseSeedNow());
        source.rotateFlip(im::RotateFlip::Rotate180FlipX);
    }

    const CropFractions crop = m_crop;
    const FrameRect view = cropSourceRect(crop, source.width(), source.height());
    im::Bitmap frame = im::Bitmap::wrap(bits, w, h, w * 4, im::PixelFormat::Bgra32);
    if (m_fit == pt::settings::FitMode::Stretch) {
        im::Graphics g(frame);
        g.drawImage(source, im::RectF{0, 0, double(w), double(h)}, toRectF(view));
    } else {
        // A video's fill changes with every frame, so it is made for each (at a sixteenth of the
        // frame's size, a small part of the frame's cost).
        im::Bitmap fill;
        if (m_fit == pt::settings::FitMode::BlurFill && !sameShape(view.width, view.height, w, h))
            fill = makeBlurredFill(source, view, w, h, FillSize::Small);
        if (composeFitted(source, view, m_fit, &fill, frame) != S_OK)
            im::Graphics(frame).clear(kOpaqueBlack);
    }

    sample->setActualDataLength(w * h * 4);
    sample->setTime(start, end);
    sample->setSyncPoint(true);
    m_nextStart = end;
    return S_OK;
}

} // namespace pt::video
