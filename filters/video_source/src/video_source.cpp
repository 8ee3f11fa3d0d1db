#include "video_source.h"

#include "data/project.h"
#include "filters_common/module_engine.h"

using pt::MediaType;
using pt::RefTime;

pt::RefTime frameTimeOf(const MediaFormat& format) {
    return format.frameRate1000 > 0 ? 10'000'000'000LL / format.frameRate1000 : 400'000;
}

// ---- automation ----

namespace {
const pt::DispatchTable<ITavoVideoSource>& videoSourceTable() {
    static const pt::DispatchTable<ITavoVideoSource> table{
        pt::dispProperty(kPropSourceData, &ITavoVideoSource::get_SourceData,
                         &ITavoVideoSource::put_SourceData),
        pt::dispProperty(kPropMediaFormat, &ITavoVideoSource::get_MediaFormat,
                         &ITavoVideoSource::put_MediaFormat),
        pt::dispProperty(kPropEditPreviewMode, &ITavoVideoSource::get_EditPreviewMode,
                         &ITavoVideoSource::put_EditPreviewMode),
    };
    return table;
}
} // namespace

class CTavoVideoSource::Automation final : public CPtClipSourceAutomation<ITavoVideoSource> {
public:
    explicit Automation(CTavoVideoSource* filter)
        : CPtClipSourceAutomation(filter, videoSourceTable()), m_video(filter) {}

    HRESULT get_EditPreviewMode(int32_t* value) override {
        if (!value)
            return E_POINTER;
        *value = m_video->stream()->editPreviewFlag();
        return S_OK;
    }
    HRESULT put_EditPreviewMode(int32_t value) override {
        m_video->stream()->setEditPreview(value);
        return S_OK;
    }

private:
    CTavoVideoSource* m_video;
};

// ---- filter ----

CTavoVideoSource::CTavoVideoSource()
    : CPtClipSourceFilter(CLSID_TavoVideoSource), m_automation(std::make_unique<Automation>(this)) {
    m_stream = addPin(std::make_unique<CTavoVideoStream>(this));
}

CTavoVideoSource::~CTavoVideoSource() = default;

HRESULT CTavoVideoSource::queryExtraInterface(const IID& iid, void** out) {
    if (m_automation->answer(iid, out) == S_OK)
        return S_OK;
    return SourceFilter::queryExtraInterface(iid, out);
}

HRESULT CTavoVideoSource::openSource(const pt::settings::CellPtr& cell, const MediaFormat& format) {
    return m_stream->open(cell, format);
}

// ---- stream ----

CTavoVideoStream::CTavoVideoStream(CTavoVideoSource* filter) : SourceStream(filter, u"Tavo Video Output") {}

CTavoVideoStream::~CTavoVideoStream() = default;

HRESULT CTavoVideoStream::open(const pt::settings::CellPtr& cell, const MediaFormat& format) {
    if (m_decoder)
        return S_OK;
    if (!cell)
        return E_FAIL;
    const pt::settings::SettingsPtr settings = cell->current();
    if (settings->kind() != pt::settings::Kind::Video && settings->kind() != pt::settings::Kind::Picture)
        return E_FAIL;
    m_width = format.width;
    m_height = format.height;
    m_frameTime = frameTimeOf(format);
    if (m_width <= 0 || m_height <= 0)
        return E_FAIL;
    std::unique_ptr<CPtBaseDecoder> decoder;
    switch (settings->mediaKind()) {
    case kTavoMediaVideo:
        decoder = std::make_unique<pt::video::CPtVideoDecoder>(*this, PtModuleEngine());
        break;
    case kTavoMediaPicture:
        decoder = std::make_unique<pt::video::CPtImageDecoder>(*this);
        break;
    default:
        return E_FAIL;
    }
    if (!decoder->open(cell))
        return E_FAIL;
    m_decoder = std::move(decoder);
    return S_OK;
}

HRESULT CTavoVideoStream::getMediaType(int32_t position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !m_decoder)
        return PT_S_NO_MORE_ITEMS;
    return m_decoder->getMediaType(type);
}

HRESULT CTavoVideoStream::checkMediaType(const MediaType& type) {
    return m_decoder ? m_decoder->checkMediaType(type) : E_INVALIDARG;
}

HRESULT CTavoVideoStream::decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties*) {
    const pt::VideoInfo* info = mediaType().videoInfo();
    if (!info)
        return E_FAIL;
    pt::AllocatorProperties want{2, static_cast<int32_t>(info->header.imageSize), 1, 0};
    pt::AllocatorProperties got;
    const HRESULT hr = allocator->setProperties(want, &got);
    if (FAILED(hr))
        return hr;
    return got.buffers < want.buffers || got.bufferSize < want.bufferSize ? E_FAIL : S_OK;
}

HRESULT CTavoVideoStream::fillBuffer(pt::Sample* sample) {
    return m_decoder ? m_decoder->fill(sample) : E_FAIL;
}

HRESULT CTavoVideoStream::onThreadCreate() {
    return m_decoder ? m_decoder->start() : E_FAIL;
}

HRESULT CTavoVideoStream::onThreadDestroy() {
    if (m_decoder)
        m_decoder->stop();
    return S_OK;
}

HRESULT CTavoVideoStream::onStartChanged() {
    if (m_decoder)
        m_decoder->startChanged();
    return S_OK;
}

HRESULT CTavoVideoStream::onStopChanged() {
    if (m_decoder)
        m_decoder->stopChanged();
    return S_OK;
}

HRESULT CTavoVideoStream::onRateChanged() {
    if (m_decoder)
        m_decoder->rateChanged();
    return S_OK;
}
