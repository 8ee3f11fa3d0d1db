#include "source_slot.h"

#include <cmath>
#include <cstring>

#include "component/dispatch.h"
#include "component/registry.h"
#include "component/text.h"
#include "imaging/bitmap.h"

namespace pt::editing {

using namespace std::chrono_literals;

namespace {
// A source that delivers nothing for this long while it is needed is given up.
constexpr auto kStallLimit = 20s;
const CLSID kSinkClsid = PT_GUID(0x5D3F2A10, 0x6B1E, 0x4C2F, 0x8E, 0x55, 0x0A, 0x1B, 0x7C, 0x3D, 0x90, 0x20);
} // namespace

class SinkFilter final : public BaseFilter {
public:
    explicit SinkFilter(bool video) : BaseFilter(kSinkClsid) { pin = addPin(std::make_unique<SinkPin>(this, video)); }
    SinkPin* pin;
};

// ---- sink pin ----

SinkPin::SinkPin(BaseFilter* filter, bool video) : InputPin(filter, u"Editing Input"), m_video(video) {}

HRESULT SinkPin::checkMediaType(const MediaType& type) {
    if (m_video) {
        const VideoInfo* vi = type.videoInfo();
        return type.majorType == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_ARGB32 && vi &&
                       vi->header.width > 0 && vi->header.height != 0 && vi->header.bitCount == 32
                   ? S_OK
                   : S_FALSE;
    }
    const WaveFormat* wf = type.waveFormat();
    return type.majorType == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM && wf && wf->bitsPerSample == 16 &&
                   wf->channels > 0 && wf->samplesPerSec > 0
               ? S_OK
               : S_FALSE;
}

HRESULT SinkPin::receive(Sample* sample) {
    std::lock_guard receiveLock(m_receiveLock);
    HRESULT hr = InputPin::receive(sample);
    if (hr != S_OK)
        return hr;
    std::lock_guard lock(m_queueMutex);
    if (m_closed)
        return S_FALSE;
    m_queue.emplace_back(sample);
    m_queueCv.notify_all();
    return S_OK;
}

HRESULT SinkPin::endOfStream() {
    std::lock_guard receiveLock(m_receiveLock);
    InputPin::endOfStream();
    std::lock_guard lock(m_queueMutex);
    m_streamEnded = true;
    m_queueCv.notify_all();
    return S_OK;
}

HRESULT SinkPin::beginFlush() {
    InputPin::beginFlush();
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_queueCv.notify_all();
    return S_OK;
}

HRESULT SinkPin::endFlush() {
    InputPin::endFlush();
    std::lock_guard lock(m_queueMutex);
    m_streamEnded = false;
    return S_OK;
}

void SinkPin::close() {
    std::deque<ComPtr<Sample>> dropped;
    std::lock_guard lock(m_queueMutex);
    m_closed = true;
    dropped.swap(m_queue);
    m_queueCv.notify_all();
}

ComPtr<Sample> SinkPin::take(bool* ended) {
    std::lock_guard lock(m_queueMutex);
    *ended = m_streamEnded && m_queue.empty();
    if (m_queue.empty())
        return nullptr;
    ComPtr<Sample> s = std::move(m_queue.front());
    m_queue.pop_front();
    return s;
}

void SinkPin::wait(const std::atomic<bool>& abort, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_queueMutex);
    // Short slices, so that an abort set by the application thread is seen promptly.
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (m_queue.empty() && !m_streamEnded && !m_closed && !abort.load() &&
           std::chrono::steady_clock::now() < until)
        m_queueCv.wait_for(lock, 5ms);
}

// ---- slot ----

SourceSlot::SourceSlot(const SourceSpec& desc, bool video, int width, int height, int rate, int channels)
    : m_spec(desc), m_video(video), m_width(width), m_height(height), m_rate(rate), m_channels(channels) {}

SourceSlot::~SourceSlot() { close(); }

void loadStills(Snapshot& snapshot) {
    for (GroupSpec& g : snapshot.groups) {
        if (!g.video)
            continue;
        const int width = g.type.videoInfo()->header.width, height = std::abs(g.type.videoInfo()->header.height);
        for (TrackSpec& t : g.tracks)
            for (SourceSpec& s : t.sources) {
                if (s.clsid != GUID{} || s.mediaName.empty())
                    continue;
                imaging::Bitmap picture;
                std::string reason;
                if (FAILED(imaging::Bitmap::loadAtLeast(s.mediaName, width, height, picture, &reason))) {
                    s.stillError = reason.empty() ? "picture " + toUtf8(s.mediaName) + " cannot be loaded" : reason;
                    continue;
                }
                imaging::Bitmap sized = picture.shrunk(width, height);
                if (sized.isNull()) {
                    s.stillError = "picture " + toUtf8(s.mediaName) + " cannot be scaled";
                    continue;
                }
                auto frame = std::make_shared<std::vector<uint8_t>>(size_t(width) * height * 4);
                const size_t row = size_t(width) * 4;
                for (int y = 0; y < height; ++y)
                    std::memcpy(frame->data() + size_t(height - 1 - y) * row, sized.bits() + size_t(y) * sized.stride(), row);
                s.still = std::move(frame);
            }
    }
}

HRESULT SourceSlot::open(RefTime t0, std::string& why) {
    const RefTime length = m_spec.stop - m_spec.start;
    const RefTime mediaLength = m_spec.mediaStop - m_spec.mediaStart;
    m_scale = length > 0 && mediaLength > 0 ? double(length) / double(mediaLength) : 1.0;
    m_base = std::max(t0, m_spec.start);

    if (m_spec.clsid == GUID{}) {
        if (!m_video || m_spec.mediaName.empty()) {
            why = "has neither a class id nor a picture file";
            return E_INVALIDARG;
        }
        if (!m_spec.still) {
            why = m_spec.stillError;
            return E_FAIL;
        }
        m_still = true;
        m_frame = m_spec.still->data();
        return S_OK;
    }

    HRESULT hr = createInstance(m_spec.clsid, m_source);
    if (FAILED(hr)) {
        why = "cannot be created: " + lastComponentError();
        return hr;
    }
    for (const auto& [name, value] : m_spec.props) {
        hr = putProperty(m_source.get(), name.c_str(), value);
        // A property the source does not have is not its concern; anything else is a refusal.
        if (FAILED(hr) && hr != DISP_E_UNKNOWNNAME && hr != E_NOINTERFACE) {
            why = "refused its property " + toUtf8(name) + " (it cannot open what it was given)";
            m_source = nullptr;
            return hr;
        }
    }
    m_output = findUnconnectedPin(m_source.get(), PinDirection::Output);
    if (!m_output) {
        why = "has no output pin";
        m_source = nullptr;
        return E_FAIL;
    }
    m_sink = make<SinkFilter>(m_video);
    m_pin = m_sink->pin;
    hr = m_output->connect(m_pin, nullptr);
    if (FAILED(hr)) {
        why = m_video ? "offers no 32-bit picture to connect" : "offers no 16-bit sound to connect";
        m_output = nullptr;
        m_source = nullptr;
        return hr;
    }
    MediaType type;
    m_pin->connectionMediaType(&type);
    if (m_video) {
        const VideoInfo* vi = type.videoInfo();
        m_srcWidth = vi->header.width;
        m_srcHeight = std::abs(vi->header.height);
        m_srcBottomUp = vi->header.height > 0;
        if (vi->avgTimePerFrame > 0)
            m_srcFrameTime = vi->avgTimePerFrame;
        if (m_srcWidth != m_width || m_srcHeight != m_height) {
            m_scaler = std::make_unique<FrameScaler>(m_srcWidth, m_srcHeight, m_width, m_height);
            m_converted.resize(size_t(m_width) * m_height * 4);
        } else if (!m_srcBottomUp) {
            m_converted.resize(size_t(m_width) * m_height * 4);
        }
    } else {
        const WaveFormat* wf = type.waveFormat();
        m_srcChannels = wf->channels;
        m_resampler = std::make_unique<Resampler>(int(wf->samplesPerSec), wf->channels, m_rate, m_channels);
        if (!m_resampler->valid()) {
            why = "sound of " + std::to_string(wf->samplesPerSec) + " Hz cannot be converted";
            close();
            return E_FAIL;
        }
        m_fifoIndex = std::llround(double(m_base) * m_rate / double(kUnitsPerSecond));
    }

    m_events = make<SlotEvents>();
    m_source->joinGraph(m_events.get(), u"Editing Source");
    RefTime mediaPos = m_spec.mediaStart + RefTime(double(m_base - m_spec.start) / m_scale);
    RefTime mediaStop = std::max(m_spec.mediaStop, mediaPos);
    if (auto seeking = queryInterface<IMediaSeeking>(m_output))
        seeking->setPositions(&mediaPos, kSeekAbsolute, &mediaStop, kSeekAbsolute);
    m_source->setSyncSource(nullptr);
    m_sink->setSyncSource(nullptr);
    m_sink->pause();
    m_sink->run(0);
    hr = m_source->pause();
    if (SUCCEEDED(hr))
        hr = m_source->run(0);
    if (FAILED(hr)) {
        why = "cannot start";
        close();
        return hr;
    }
    return S_OK;
}

void SourceSlot::close() {
    m_current = nullptr;
    m_pending = nullptr;
    m_frame = m_still ? m_frame : nullptr;
    if (m_pin)
        m_pin->close();
    if (m_source) {
        m_source->stop();
        if (m_output)
            m_output->disconnect();
        m_source->joinGraph(nullptr, nullptr);
    }
    if (m_sink) {
        m_sink->stop();
        m_pin->disconnect();
    }
    m_output = nullptr;
    m_source = nullptr;
    m_sink = nullptr;
    m_pin = nullptr;
}

bool SourceSlot::nextVideoSample(const std::atomic<bool>& abort, bool mayWait) {
    if (m_pending)
        return true;
    auto waitedFrom = std::chrono::steady_clock::now();
    for (;;) {
        bool ended = false;
        m_pending = m_pin->take(&ended);
        if (m_pending)
            return true;
        if (ended) {
            m_ended = true;
            return false;
        }
        if (!mayWait || abort.load() || streamError() != S_OK)
            return false;
        if (m_current) {
            // Waiting while holding a buffer could starve a source with a single buffer: keep a copy.
            const size_t bytes = size_t(m_width) * m_height * 4;
            if (m_frame != m_converted.data()) {
                m_converted.resize(bytes);
                std::memcpy(m_converted.data(), m_frame, bytes);
                m_frame = m_converted.data();
            }
            m_current = nullptr;
        }
        m_pin->wait(abort, 50ms);
        if (std::chrono::steady_clock::now() - waitedFrom > kStallLimit) {
            m_stalled = true;
            return false;
        }
    }
}

void SourceSlot::adoptVideoSample(ComPtr<Sample> sample) {
    RefTime s = 0, e = 0;
    if (SUCCEEDED(sample->getTime(&s, &e))) {
        m_curStart = m_base + RefTime(double(s) * m_scale);
        m_curStop = m_base + RefTime(double(std::max(e, s + 1)) * m_scale);
    } else {
        m_curStart = m_haveCurrent ? m_curStop : m_base;
        m_curStop = m_curStart + RefTime(double(m_srcFrameTime) * m_scale);
    }
    m_haveCurrent = true;
    m_current = std::move(sample);
    m_frame = makeFrame();
}

const uint8_t* SourceSlot::makeFrame() {
    const uint8_t* data = m_current->data();
    const int srcRow = m_srcWidth * 4;
    if (m_current->actualDataLength() < srcRow * m_srcHeight)
        return m_frame; // a short sample: keep what was shown
    if (m_scaler) {
        // Scale bottom-up to bottom-up; a top-down source is read from its last row upwards.
        const uint8_t* src = m_srcBottomUp ? data : data + size_t(srcRow) * (m_srcHeight - 1);
        m_scaler->scale(src, m_srcBottomUp ? srcRow : -srcRow, m_converted.data(), m_width * 4);
        m_current = nullptr;
        return m_converted.data();
    }
    if (!m_srcBottomUp) {
        const size_t row = size_t(m_width) * 4;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(m_converted.data() + size_t(m_height - 1 - y) * row, data + size_t(y) * row, row);
        m_current = nullptr;
        return m_converted.data();
    }
    return data; // used in place while m_current is held
}

const uint8_t* SourceSlot::frameAt(RefTime t, const std::atomic<bool>& abort) {
    if (m_still)
        return m_frame;
    if (!m_source)
        return nullptr;
    // Take every sample that starts at or before t: the last of them covers t (frames in between
    // are dropped; a frame that lasts longer than an output frame is shown again).
    while (!m_haveCurrent || t >= m_curStop) {
        if (!nextVideoSample(abort, true))
            break;
        RefTime s = 0, e = 0;
        const RefTime pendingStart =
            SUCCEEDED(m_pending->getTime(&s, &e)) ? m_base + RefTime(double(s) * m_scale) : (m_haveCurrent ? m_curStop : m_base);
        if (m_haveCurrent && pendingStart > t)
            break; // a gap in the source: keep the last frame
        adoptVideoSample(std::move(m_pending));
    }
    // Samples already queued that also start by t replace the current one without waiting.
    while (m_haveCurrent && nextVideoSample(abort, false)) {
        RefTime s = 0, e = 0;
        if (FAILED(m_pending->getTime(&s, &e)) || m_base + RefTime(double(s) * m_scale) > t)
            break;
        adoptVideoSample(std::move(m_pending));
    }
    return m_frame;
}

bool SourceSlot::fillAudio(size_t framesWanted, const std::atomic<bool>& abort) {
    auto waitedFrom = std::chrono::steady_clock::now();
    std::vector<int16_t> converted;
    while ((m_fifo.size() - m_fifoPos) / size_t(m_channels) < framesWanted) {
        if (m_flushed)
            return false;
        bool ended = false;
        ComPtr<Sample> sample = m_pin->take(&ended);
        if (sample) {
            const int frames = sample->actualDataLength() / (2 * m_srcChannels);
            m_resampler->convert(reinterpret_cast<const int16_t*>(sample->data()), frames, m_fifo);
            waitedFrom = std::chrono::steady_clock::now();
            continue;
        }
        if (ended || streamError() != S_OK) {
            m_resampler->flush(m_fifo);
            m_flushed = true;
            continue;
        }
        if (abort.load())
            return false;
        m_pin->wait(abort, 50ms);
        if (std::chrono::steady_clock::now() - waitedFrom > kStallLimit) {
            m_stalled = true;
            m_flushed = true;
            return false;
        }
    }
    return true;
}

} // namespace pt::editing
