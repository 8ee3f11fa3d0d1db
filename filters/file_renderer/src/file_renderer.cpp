#include "file_renderer.h"

#include <algorithm>
#include <cstring>

#include "component/text.h"
#include "filters_common/module_engine.h"

using pt::MediaType;
using pt::RefTime;
using pt::render::Input;
using pt::render::RunState;

namespace {

constexpr int32_t kVideoPin = 0;
constexpr int32_t kAudioPin = 1;

template <size_t N>
void copyText(char (&to)[N], const char* from, size_t fromSize) {
    const size_t n = strnlen(from, std::min(fromSize, N - 1));
    std::memcpy(to, from, n);
    to[n] = 0;
}

const pt::DispatchTable<ITavoFileRenderer>& fileRendererTable() {
    static const pt::DispatchTable<ITavoFileRenderer> table{
        pt::dispProperty(kPropOutputFile, &ITavoFileRenderer::get_OutputFile, &ITavoFileRenderer::put_OutputFile),
        pt::dispProperty(kPropMediaFormat, &ITavoFileRenderer::get_MediaFormat, &ITavoFileRenderer::put_MediaFormat),
    };
    return table;
}

Input inputOf(pt::RendererInputPin* pin) { return pin->index() == kVideoPin ? Input::Video : Input::Audio; }

std::string seconds(RefTime t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(t) / 1e7);
    return text;
}

} // namespace

FFEncodeParams encodeParamsOf(const MediaFormat& f) {
    FFEncodeParams p{};
    p.size = sizeof p;
    p.streamMask = f.audioOnly ? kFFStreamAudio : (kFFStreamVideo | kFFStreamAudio);
    copyText(p.formatName, f.formatName, sizeof f.formatName);
    copyText(p.videoCodecName, f.videoCodecName, sizeof f.videoCodecName);
    p.bpp32 = 1;
    p.width = f.width;
    p.height = f.height;
    p.videoBitRate = f.videoBitRate;
    p.frameRate1000 = f.frameRate1000;
    copyText(p.audioCodecName, f.audioCodecName, sizeof f.audioCodecName);
    p.sampleRate = f.sampleRate;
    p.audioBitRate = f.audioBitRate;
    p.channels = f.channels;
    copyText(p.extra, f.extra, sizeof f.extra);
    return p;
}

class CTavoFileRenderer::Automation final : public CPtDispatchBase<ITavoFileRenderer> {
public:
    explicit Automation(CTavoFileRenderer* filter) : CPtDispatchBase(filter, fileRendererTable()), m_filter(filter) {}
    HRESULT get_OutputFile(const char16_t** value) override { return m_filter->getOutputFile(value); }
    HRESULT put_OutputFile(const char16_t* value) override { return m_filter->putOutputFile(value); }
    HRESULT get_MediaFormat(int64_t* value) override { return m_filter->getMediaFormat(value); }
    HRESULT put_MediaFormat(int64_t value) override { return m_filter->putMediaFormat(value); }

private:
    CTavoFileRenderer* m_filter;
};

CTavoFileRenderer::CTavoFileRenderer()
    : RendererFilter(CLSID_TavoFileRenderer), m_automation(std::make_unique<Automation>(this)),
      m_engine(PtModuleEngine()) {
    m_config.size = sizeof m_config;
    addInputPin(u"Tavo FileR Video Output");
    addInputPin(u"Tavo FileR Audio Output");
    setPositionPin(kAudioPin); // the reported position follows the sound
}

CTavoFileRenderer::~CTavoFileRenderer() {
    stop();
    closeEncoder();
}

HRESULT CTavoFileRenderer::queryExtraInterface(const IID& iid, void** out) {
    if (m_automation->answer(iid, out) == S_OK)
        return S_OK;
    return RendererFilter::queryExtraInterface(iid, out);
}

// ---- properties ----

HRESULT CTavoFileRenderer::getOutputFile(const char16_t** value) {
    if (!value)
        return E_POINTER;
    *value = m_path.c_str();
    return S_OK;
}

HRESULT CTavoFileRenderer::putOutputFile(const char16_t* value) {
    if (!value)
        return E_POINTER;
    std::lock_guard lock(filterLock());
    std::u16string path(value);
    if (path.size() > size_t(kMaxPath))
        path.resize(size_t(kMaxPath));
    m_path = std::move(path);
    if (!m_path.empty() && m_format != 0)
        return openEncoder();
    return S_OK;
}

HRESULT CTavoFileRenderer::getMediaFormat(int64_t* value) {
    if (!value)
        return E_POINTER;
    *value = m_format.load();
    return S_OK;
}

HRESULT CTavoFileRenderer::putMediaFormat(int64_t value) {
    if (value == 0)
        return E_POINTER;
    std::lock_guard lock(filterLock());
    m_format = value;
    if (!m_encoder)
        m_config = encodeParamsOf(*reinterpret_cast<const MediaFormat*>(static_cast<intptr_t>(value)));
    if (!m_path.empty())
        return openEncoder();
    return S_OK;
}

HRESULT CTavoFileRenderer::openEncoder() {
    if (m_encoder)
        return S_OK;
    const std::string path = pt::toUtf8(m_path);
    IFFEncodeEngine* encoder = nullptr;
    if (m_engine.CreateEncodeEngine(&encoder) != 0 || !encoder)
        return E_FAIL;
    if (encoder->Open(path.c_str(), &m_config) != 0) {
        encoder->Destroy();
        return E_FAIL;
    }
    m_encoder = encoder;
    if (m_config.streamMask & kFFStreamVideo)
        m_flip.assign(size_t(std::max(0, m_config.width)) * size_t(std::max(0, m_config.height)) * 4, 0);
    return S_OK;
}

void CTavoFileRenderer::closeEncoder() {
    if (!m_encoder)
        return;
    m_encoder->Close();
    m_encoder->Destroy();
    m_encoder = nullptr;
}

// ---- types ----

HRESULT CTavoFileRenderer::checkMediaType(pt::RendererInputPin* pin, const MediaType& type) {
    if (!type.hasFormat())
        return S_FALSE;
    // Video frames may come as variable-size samples (the editing group's type): each frame's
    // length is checked against the output size when it is written.
    if (pin->index() == kVideoPin)
        return type.majorType == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_ARGB32 &&
                       type.formatType == FORMAT_VideoInfo
                   ? S_OK
                   : S_FALSE;
    return type.fixedSizeSamples && type.majorType == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM &&
                   type.formatType == FORMAT_WaveFormatEx
               ? S_OK
               : S_FALSE;
}

HRESULT CTavoFileRenderer::getMediaType(pt::RendererInputPin* pin, int32_t position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    const auto* format = reinterpret_cast<const MediaFormat*>(static_cast<intptr_t>(m_format.load()));
    if (position > 0 || !format)
        return PT_S_NO_MORE_ITEMS;
    if (pin->index() == kVideoPin) {
        const RefTime perFrame = format->frameRate1000 > 0 ? 10'000'000'000LL / format->frameRate1000 : 0;
        *type = pt::makeVideoType(format->width, format->height, perFrame, true);
    } else {
        *type = pt::makeAudioType(static_cast<uint16_t>(format->channels), static_cast<uint32_t>(format->sampleRate), 16);
    }
    return S_OK;
}

// ---- state ----

HRESULT CTavoFileRenderer::pause() {
    std::lock_guard lock(filterLock());
    if (state() == pt::FilterState::Stopped)
        m_pacer.beginRun(inputPin(kVideoPin)->isConnected(), inputPin(kAudioPin)->isConnected());
    m_pacer.setState(RunState::Paused);
    return RendererFilter::pause();
}

HRESULT CTavoFileRenderer::run(RefTime start) {
    std::lock_guard lock(filterLock());
    if (state() == pt::FilterState::Stopped) {
        const HRESULT hr = pause();
        if (FAILED(hr))
            return hr;
    }
    {
        std::lock_guard encoderLock(m_encoderLock);
        if (!m_runBegun && m_encoder) {
            m_runBegun = true;
            if (m_encoder->BeginEncode() != 0)
                fail(E_FAIL, "the encoder cannot begin writing " + pt::toUtf8(m_path));
        }
    }
    // An end of stream that came while paused completes the export now.
    if (m_pacer.setState(RunState::Running))
        finishRun();
    return RendererFilter::run(start);
}

HRESULT CTavoFileRenderer::stop() {
    std::lock_guard lock(filterLock());
    m_pacer.setState(RunState::Stopped); // releases every thread waiting for its turn
    const HRESULT hr = RendererFilter::stop();
    finishRun();
    return hr;
}

void CTavoFileRenderer::onBeginFlush(pt::RendererInputPin* pin) { m_pacer.beginFlush(inputOf(pin)); }

void CTavoFileRenderer::onEndFlush(pt::RendererInputPin* pin) { m_pacer.endFlush(inputOf(pin)); }

HRESULT CTavoFileRenderer::lastFailure(std::string* why) const {
    if (why)
        *why = m_pacer.failureText();
    return m_pacer.failure();
}

void CTavoFileRenderer::fail(HRESULT hr, std::string why) {
    if (m_pacer.recordFailure(hr, std::move(why)))
        notifyEvent(EC_ERRORABORT, FAILED(hr) ? hr : E_FAIL, 0);
}

void CTavoFileRenderer::finishRun() {
    std::lock_guard lock(m_encoderLock);
    if (!m_runBegun || !m_encoder)
        return;
    m_runBegun = false;
    if (SUCCEEDED(m_pacer.failure())) {
        m_encoder->EndEncode();
        // The encoder says whether the file was finished and put under its name.
        if (m_encoder->GetEncodeResult() != 1)
            fail(E_FAIL, "the encoder could not finish " + pt::toUtf8(m_path));
        return;
    }
    // After a failure the unfinished file is discarded; the encoder is opened again so that a
    // later run can write the file anew.
    m_encoder->Close();
    if (m_encoder->Open(pt::toUtf8(m_path).c_str(), &m_config) != 0) {
        m_encoder->Destroy();
        m_encoder = nullptr;
    }
}

// ---- streaming ----

HRESULT CTavoFileRenderer::renderSample(pt::RendererInputPin* pin, pt::Sample* sample) {
    if (!m_encoder)
        return S_OK; // no encoder: samples are taken and dropped
    return pin->index() == kVideoPin ? renderVideo(pin, sample) : renderAudio(pin, sample);
}

HRESULT CTavoFileRenderer::renderVideo(pt::RendererInputPin*, pt::Sample* sample) {
    RefTime start = 0, stop = 0;
    if (FAILED(sample->getTime(&start, &stop)))
        return S_OK;
    if (!m_pacer.waitTurn(Input::Video, start))
        return S_FALSE; // stopping or flushing
    const int32_t length = sample->actualDataLength();
    if (length == 0)
        return S_OK;
    {
        std::lock_guard lock(m_encoderLock);
        const int32_t w = m_config.width, h = m_config.height;
        const size_t row = size_t(std::max(0, w)) * 4;
        if (SUCCEEDED(m_pacer.failure()) && m_encoder && m_runBegun) {
            if (size_t(length) != row * size_t(std::max(0, h)) || m_flip.size() != size_t(length)) {
                // Reading a frame of another size row by row would run past its buffer.
                fail(E_FAIL, "a video frame of " + std::to_string(length) + " bytes at " + seconds(start) +
                                 " does not match the output size " + std::to_string(w) + " x " + std::to_string(h));
            } else {
                // Bottom-up rows in, top-down rows out.
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(m_flip.data() + size_t(y) * row, sample->data() + size_t(h - 1 - y) * row, row);
                if (m_encoder->WriteVideo(m_flip.data(), length, start, stop - start) < 0)
                    fail(E_FAIL, "writing the video frame at " + seconds(start) + " into " + pt::toUtf8(m_path) + " failed");
            }
        }
    }
    m_pacer.written(Input::Video, stop);
    return S_OK;
}

HRESULT CTavoFileRenderer::renderAudio(pt::RendererInputPin*, pt::Sample* sample) {
    RefTime start = 0, stop = 0;
    if (FAILED(sample->getTime(&start, &stop)))
        return S_OK;
    if (!m_pacer.waitTurn(Input::Audio, start))
        return S_FALSE;
    const int32_t length = sample->actualDataLength();
    if (length == 0)
        return S_OK;
    {
        std::lock_guard lock(m_encoderLock);
        if (SUCCEEDED(m_pacer.failure()) && m_encoder && m_runBegun &&
            m_encoder->WriteAudio(sample->data(), length, start, stop - start) < 0)
            fail(E_FAIL, "writing the sound at " + seconds(start) + " into " + pt::toUtf8(m_path) + " failed");
    }
    m_pacer.written(Input::Audio, stop);
    return S_OK;
}

void CTavoFileRenderer::onEndOfStream(pt::RendererInputPin* pin) {
    // Runs before the base class reports completion: the file is finished first, so a failure to
    // finish it reaches the graph before the completion does.
    if (m_pacer.endOfStream(inputOf(pin)))
        finishRun();
}
