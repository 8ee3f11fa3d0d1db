#include "text_source.h"

#include "caption.h"
#include "data/project.h"
#include "imaging/bitmap.h"

#include <cstring>

using pt::MediaType;

class CTavoTextSource::Automation final : public CPtClipSourceAutomation<ITavoTextSource> {
public:
    explicit Automation(CTavoTextSource* filter) : CPtClipSourceAutomation(filter, sharedTable()) {}
};

CTavoTextSource::CTavoTextSource()
    : CPtClipSourceFilter(CLSID_TavoTextSource), m_automation(std::make_unique<Automation>(this)) {
    m_stream = addPin(std::make_unique<CTavoTextStream>(this));
}

CTavoTextSource::~CTavoTextSource() = default;

HRESULT CTavoTextSource::queryExtraInterface(const IID& iid, void** out) {
    if (m_automation->answer(iid, out) == S_OK)
        return S_OK;
    return SourceFilter::queryExtraInterface(iid, out);
}

HRESULT CTavoTextSource::openSource(const pt::settings::CellPtr& cell, const MediaFormat& format) {
    return m_stream->open(cell, format);
}

// ---- stream ----

CTavoTextStream::CTavoTextStream(pt::BaseFilter* filter) : SourceStream(filter, u"Tavo Text Output") {}

std::vector<uint8_t> CTavoTextStream::render(const pt::settings::ClipSettings& settings, int32_t w,
                                             int32_t h) {
    std::vector<uint8_t> frame(size_t(w) * size_t(h) * 4, 0); // transparent black
    if (w > 0 && h > 0) {
        pt::imaging::Bitmap bitmap =
            pt::imaging::Bitmap::wrap(frame.data(), w, h, w * 4, pt::imaging::PixelFormat::Bgra32);
        pt::settings::CaptionStyle style = settings.caption();
        if (style.caption.size() > pt::settings::kMaxCaptionLength)
            style.caption.resize(
                pt::settings::kMaxCaptionLength); // exports refuse these; previews show the start
        pt::text::drawCaption(bitmap, style);
    }
    return frame;
}

HRESULT CTavoTextStream::open(const pt::settings::CellPtr& cell, const MediaFormat& format) {
    if (!cell)
        return E_FAIL;
    const uint64_t version = cell->version();
    const pt::settings::SettingsPtr settings = cell->current();
    if (settings->kind() != pt::settings::Kind::Text)
        return E_FAIL;
    const int32_t w = std::max(0, format.width), h = std::max(0, format.height);
    std::vector<uint8_t> frame = render(*settings, w, h);
    std::lock_guard lock(m_frameMutex);
    m_cell = cell;
    m_version = version;
    m_width = w;
    m_height = h;
    m_frameTime = format.frameRate1000 > 0 ? 10'000'000'000LL / format.frameRate1000 : 400'000;
    m_frame = std::move(frame);
    return S_OK;
}

std::vector<uint8_t> CTavoTextStream::renderedFrame() const {
    std::lock_guard lock(m_frameMutex);
    return m_frame;
}

HRESULT CTavoTextStream::getMediaType(int32_t position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return PT_S_NO_MORE_ITEMS;
    std::lock_guard lock(m_frameMutex);
    if (m_width <= 0 || m_height <= 0)
        return PT_S_NO_MORE_ITEMS;
    *type = pt::makeVideoType(m_width, m_height, m_frameTime, true);
    return S_OK;
}

HRESULT CTavoTextStream::checkMediaType(const MediaType& type) {
    if (type.majorType != MEDIATYPE_Video || !type.fixedSizeSamples || type.subtype != MEDIASUBTYPE_ARGB32 ||
        type.formatType != FORMAT_VideoInfo || !type.hasFormat())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CTavoTextStream::decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties*) {
    const pt::VideoInfo* info = mediaType().videoInfo();
    if (!info)
        return E_FAIL;
    pt::AllocatorProperties want{1, static_cast<int32_t>(info->header.imageSize), 1, 0};
    pt::AllocatorProperties got;
    const HRESULT hr = allocator->setProperties(want, &got);
    if (FAILED(hr))
        return hr;
    return got.buffers < want.buffers || got.bufferSize < want.bufferSize ? E_FAIL : S_OK;
}

HRESULT CTavoTextStream::onStartChanged() {
    m_nextStart = 0;
    return S_OK;
}

HRESULT CTavoTextStream::fillBuffer(pt::Sample* sample) {
    const pt::RefTime start = m_nextStart;
    if (start > currentStop() - currentStart())
        return S_FALSE;
    std::lock_guard lock(m_frameMutex);
    if (m_cell && m_cell->version() != m_version) {
        // The clip changed while it plays: this frame shows the newest caption.
        m_version = m_cell->version();
        m_frame = render(*m_cell->current(), m_width, m_height);
    }
    const size_t row = size_t(m_width) * 4;
    const size_t size = row * size_t(m_height);
    if (size == 0 || size_t(sample->size()) < size || m_frame.size() != size)
        return E_FAIL; // never write past the sample's buffer
    // Top-down rows into the bottom-up sample.
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(sample->data() + size_t(m_height - 1 - y) * row, m_frame.data() + size_t(y) * row, row);
    const pt::RefTime end = start + m_frameTime;
    sample->setActualDataLength(static_cast<int32_t>(size));
    sample->setTime(start, end);
    sample->setSyncPoint(true);
    m_nextStart = end;
    return S_OK;
}
