#include "audio_source.h"

#include "codec/ff_time.h"
#include "component/text.h"
#include "data/project.h"
#include "filters_common/module_engine.h"

#include <algorithm>
#include <cstring>

using pt::MediaType;
using pt::RefTime;

namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr int32_t kBlockAlign = 4;
constexpr int32_t kMinBufferBytes = 192'000;

} // namespace

class CTavoAudioSource::Automation final : public CPtClipSourceAutomation<ITavoAudioSource> {
public:
    explicit Automation(CTavoAudioSource* filter) : CPtClipSourceAutomation(filter, sharedTable()) {}
};

CTavoAudioSource::CTavoAudioSource()
    : CPtClipSourceFilter(CLSID_TavoAudioSource), m_automation(std::make_unique<Automation>(this)) {
    m_stream = addPin(std::make_unique<CTavoAudioStream>(this, PtModuleEngine()));
}

CTavoAudioSource::~CTavoAudioSource() = default;

HRESULT CTavoAudioSource::queryExtraInterface(const IID& iid, void** out) {
    if (m_automation->answer(iid, out) == S_OK)
        return S_OK;
    return SourceFilter::queryExtraInterface(iid, out);
}

HRESULT CTavoAudioSource::openSource(const pt::settings::CellPtr& cell, const MediaFormat&) {
    return m_stream->open(cell);
}

// ---- stream ----

CTavoAudioStream::CTavoAudioStream(pt::BaseFilter* filter, CFFEngineWrapper& engine)
    : SourceStream(filter, u"Tavo Audio Output"), m_engine(engine) {}

CTavoAudioStream::~CTavoAudioStream() {
    if (m_decoder) {
        m_decoder->Close();
        m_decoder->Destroy();
    }
}

HRESULT CTavoAudioStream::open(const pt::settings::CellPtr& cell) {
    if (m_decoder)
        return S_OK;
    if (!cell)
        return E_FAIL;
    const pt::settings::SettingsPtr settings = cell->current();
    using pt::settings::Kind;
    if (settings->kind() != Kind::Audio && settings->kind() != Kind::Video &&
        settings->kind() != Kind::Picture)
        return E_FAIL;
    const std::u16string& file = settings->text(pt::settings::Key::SourceFile);
    if (file.empty())
        return E_FAIL;
    m_path = pt::toUtf8(file);
    FFStreamInfo info{};
    IFFDecodeEngine* decoder = m_engine.OpenDecoder(m_path, kFFMediaAudio, &info);
    if (!decoder)
        return E_FAIL;
    m_decoder = decoder;
    m_info = info;
    m_duration = ff::DurationTo100ns(info.duration, info.timeBaseNum, info.timeBaseDen);
    return S_OK;
}

RefTime CTavoAudioStream::stopLimit() const {
    return m_duration > 0 ? m_duration - currentStart() : pt::kMaxRefTime;
}

HRESULT CTavoAudioStream::getMediaType(int32_t position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !m_decoder)
        return PT_S_NO_MORE_ITEMS;
    *type = pt::makeAudioType(kChannels, static_cast<uint32_t>(m_info.sampleRate), kBits);
    return S_OK;
}

HRESULT CTavoAudioStream::checkMediaType(const MediaType& type) {
    if (type.majorType != MEDIATYPE_Audio || !type.fixedSizeSamples || type.subtype != MEDIASUBTYPE_PCM ||
        type.formatType != FORMAT_WaveFormatEx || !type.hasFormat())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CTavoAudioStream::decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties*) {
    const int64_t unitBytes = int64_t(std::max(0, m_info.maxAudioFrames)) * kBlockAlign;
    pt::AllocatorProperties want{2, static_cast<int32_t>(std::max<int64_t>(kMinBufferBytes, unitBytes)), 1,
                                 0};
    pt::AllocatorProperties got;
    const HRESULT hr = allocator->setProperties(want, &got);
    if (FAILED(hr))
        return hr;
    return got.buffers < want.buffers || got.bufferSize < want.bufferSize ? E_FAIL : S_OK;
}

HRESULT CTavoAudioStream::onThreadCreate() {
    if (!m_decoder)
        return E_FAIL;
    m_params = FFDecodeParams{};
    m_params.size = sizeof m_params;
    m_params.streamIndex = m_info.streamIndex;
    m_params.mediaType = kFFMediaAudio;
    m_params.startTime = ff::ToMicroseconds(currentStart());
    m_params.endTime = 0;
    m_params.channels = kChannels;
    m_params.bitsPerSample = kBits;
    m_params.sampleRate = m_info.sampleRate;
    return m_decoder->StartDecode(&m_params) == 0 ? S_OK : E_FAIL;
}

HRESULT CTavoAudioStream::onThreadDestroy() {
    if (m_decoder)
        m_decoder->StopDecode();
    return S_OK;
}

HRESULT CTavoAudioStream::onStartChanged() {
    m_nextStart = 0;
    if (m_decoder)
        m_decoder->Seek(ff::ToMicroseconds(currentStart()));
    return S_OK;
}

HRESULT CTavoAudioStream::fillBuffer(pt::Sample* sample) {
    if (sample->size() == 0)
        return S_OK;
    if (!m_decoder)
        return E_FAIL;
    void* data = nullptr;
    const int n = m_decoder->ReadFrame(&data, nullptr, nullptr);
    if (n < 0)
        return E_FAIL;
    if (n == 0 || !data)
        return S_FALSE;
    // A unit larger than the buffer would be cut; the buffer is sized from maxAudioFrames, so this
    // only guards against an engine that breaks its promise.
    const int32_t bytes = std::min(n, sample->size()) / kBlockAlign * kBlockAlign;
    const RefTime start = m_nextStart;
    const RefTime end = start + RefTime(bytes) * 10'000'000 / kBlockAlign / m_info.sampleRate;
    if (end > stopLimit() || end > currentStop() - currentStart())
        return S_FALSE;
    std::memcpy(sample->data(), data, size_t(bytes));
    sample->setActualDataLength(bytes);
    sample->setTime(start, end);
    sample->setSyncPoint(true);
    m_nextStart = end;
    return S_OK;
}
