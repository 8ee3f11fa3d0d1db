/*
 * Plays 16-bit PCM through an AudioOutput when it was created for the default device and one
 * exists, and otherwise takes and paces samples silently. The output is opened on the move from
 * Stopped to Paused, suspended on Running to Paused, resumed by run, emptied on a flush and
 * destroyed by stop; m_outputMutex keeps it consistent with the streaming thread. renderSample
 * skips sound at a wrong clock rate or too late and scales the rest by the volume before queuing
 * it.
 */
#include "renderers/audio_renderer.h"

#include "audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pt {

namespace {
// With a device, sound is handed over this far ahead of its time (the device plays from a buffer).
constexpr RefTime kDeviceLead = 100 * kUnitsPerMillisecond;
// Sound later than this is not worth playing any more (after a step or a stall).
constexpr RefTime kLateLimit = 200 * kUnitsPerMillisecond;
} // namespace

ComPtr<AudioRenderer> AudioRenderer::create(Output output) {
    return ComPtr<AudioRenderer>::adopt(new AudioRenderer(output));
}

AudioRenderer::AudioRenderer(Output output) : Extends(CLSID_PtAudioRenderer) {
    addInputPin(u"Audio Input");
    // Decided once here; pause only opens a device when this is true.
    m_hasDevice = output == Output::DefaultDevice && AudioOutput::deviceAvailable();
}

AudioRenderer::~AudioRenderer() = default;

double AudioRenderer::gainOf(int32_t volume) {
    // Volume is in hundredths of a decibel: -2000 gives 10^-1 = 0.1, -10000 gives 0.00001, 0 gives
    // 1.
    return std::pow(10.0, double(volume) / 2000.0);
}

HRESULT AudioRenderer::setVolume(int32_t volume) {
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    m_volume = volume;
    return S_OK;
}

HRESULT AudioRenderer::getVolume(int32_t* volume) {
    if (!volume)
        return E_POINTER;
    *volume = m_volume.load();
    return S_OK;
}

HRESULT AudioRenderer::stop() {
    const HRESULT hr = RendererFilter::stop(); // no streaming thread is inside after this
    // Moved out under the lock and destroyed after it, since the destructor blocks until the
    // output thread has stopped the device.
    std::unique_ptr<AudioOutput> output;
    {
        std::lock_guard lock(m_outputMutex);
        output = std::move(m_output);
    }
    output.reset();
    return hr;
}

HRESULT AudioRenderer::pause() {
    std::lock_guard filterLock(m_filterLock);
    const FilterState from = m_state.load();
    // A device is opened only when leaving Stopped; a failed open leaves m_output null and the
    // render lead at zero, so the stream is paced without sound.
    if (from == FilterState::Stopped && m_hasDevice) {
        MediaType type;
        std::unique_ptr<AudioOutput> output;
        if (inputPin(0)->connectionMediaType(&type) == S_OK && type.waveFormat())
            output = AudioOutput::open(*type.waveFormat()); // null: this stream plays silently
        // With a device, samples are handed over 100 ms before their time so the device buffer is
        // filled when they are due.
        setRenderLead(output ? kDeviceLead : 0);
        std::lock_guard lock(m_outputMutex);
        m_output = std::move(output);
    }
    const HRESULT hr = RendererFilter::pause();
    if (FAILED(hr))
        return hr;
    // Only a pause from Running suspends the device; a freshly opened one is left started.
    if (from == FilterState::Running) {
        std::lock_guard lock(m_outputMutex);
        if (m_output)
            m_output->setPaused(true);
    }
    return hr;
}

HRESULT AudioRenderer::run(RefTime start) {
    std::lock_guard filterLock(m_filterLock);
    const HRESULT hr = RendererFilter::run(start);
    if (SUCCEEDED(hr)) {
        std::lock_guard lock(m_outputMutex);
        if (m_output)
            m_output->setPaused(false);
    }
    return hr;
}

HRESULT AudioRenderer::checkMediaType(RendererInputPin*, const MediaType& type) {
    if (type.majorType != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM)
        return S_FALSE;
    const WaveFormat* wf = type.waveFormat();
    if (!wf || wf->formatTag != kWaveFormatPcm || wf->bitsPerSample != 16 || wf->channels == 0 ||
        wf->channels > 32 || wf->samplesPerSec == 0 || wf->samplesPerSec > 768000 ||
        wf->blockAlign != wf->channels * 2)
        return S_FALSE;
    return S_OK;
}

HRESULT AudioRenderer::renderSample(RendererInputPin* pin, Sample* sample) {
    const WaveFormat* wf = pin->mediaType().waveFormat();
    if (!wf)
        return E_UNEXPECTED;
    // The length is held within the buffer and cut to whole frames; frames are counted even when
    // nothing is heard.
    const int32_t length = std::clamp(sample->actualDataLength(), 0, sample->size());
    const int32_t frames = length / wf->blockAlign;
    m_framesRendered += frames;
    RefTime start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->getTime(&start, &stop));
    if (timed)
        m_lastSampleEnd = stop;

    std::lock_guard lock(m_outputMutex);
    if (!m_output || frames == 0)
        return S_OK; // silent: taken and paced, not heard
    if (ComPtr<IReferenceClock> clk = clock()) {
        // A clock rate more than 1% away from 1 writes nothing.
        if (std::abs(clk->rate() - 1.0) > 0.01)
            return S_OK; // sound at another speed would be wrong sound
        // While running, sound whose stop time is more than 200 ms past is skipped: with runStart
        // 0 and stop 1 s, from clock time 1.2 s on.
        if (timed && m_state.load() == FilterState::Running &&
            clk->getTime() > runStart() + stop + kLateLimit)
            return S_OK;
    }
    const size_t bytes = size_t(frames) * wf->blockAlign;
    const int32_t volume = m_volume.load();
    // At full volume the bytes go out unchanged, with no copy.
    if (volume == 0) {
        m_output->write(sample->data(), bytes);
        return S_OK;
    }
    const double gain = gainOf(volume);
    std::vector<int16_t> scaled(bytes / 2);
    std::memcpy(scaled.data(), sample->data(), bytes);
    for (int16_t& s : scaled)
        s = static_cast<int16_t>(std::clamp<long>(std::lround(s * gain), -32768, 32767));
    m_output->write(reinterpret_cast<const uint8_t*>(scaled.data()), bytes);
    return S_OK;
}

void AudioRenderer::onBeginFlush(RendererInputPin*) {
    // A flush empties the queue so sound taken before it is not played after it.
    std::lock_guard lock(m_outputMutex);
    if (m_output)
        m_output->clear();
}

} // namespace pt
