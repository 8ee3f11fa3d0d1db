#include "editing/render_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "component/text.h"
#include "compose.h"
#include "source_slot.h"

namespace pt::editing {

namespace {

const CLSID kFrontEndClsid = PT_GUID(0x5D3F2A10, 0x6B1E, 0x4C2F, 0x8E, 0x55, 0x0A, 0x1B, 0x7C, 0x3D, 0x90, 0x21);
constexpr RefTime kDefaultLookAhead = kUnitsPerSecond;

std::mutex g_logMutex;
std::vector<std::string> g_log;

std::string secondsText(RefTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", double(t) / double(kUnitsPerSecond));
    return buf;
}

} // namespace

std::vector<std::string> sourceErrorLog() {
    std::lock_guard lock(g_logMutex);
    return g_log;
}

class FrontEnd;

// One group's output pin: its worker composes (video) or mixes (audio) the group's tracks.
class GroupStream final : public SourceStream {
public:
    GroupStream(FrontEnd* filter, std::shared_ptr<const Snapshot> snapshot, int group, std::u16string name);
    ~GroupStream() override;

    void setRange(RefTime start, RefTime length);
    void setLookAhead(RefTime lookAhead) { m_lookAhead = lookAhead; }
    // The number of sources and transitions alive now (tests and diagnostics). Any thread.
    int liveSources() const { return m_liveCount.load(); }

    HRESULT setPositions(const RefTime* current, uint32_t currentFlags, const RefTime* stop,
                         uint32_t stopFlags) override;
    HRESULT inactive() override;

protected:
    HRESULT checkMediaType(const MediaType& type) override;
    HRESULT getMediaType(int32_t position, MediaType* type) override;
    HRESULT decideBufferSize(Allocator* allocator, AllocatorProperties* request) override;
    HRESULT fillBuffer(Sample* sample) override;
    HRESULT onThreadCreate() override;
    HRESULT onThreadDestroy() override;
    HRESULT onStartChanged() override;

private:
    const GroupSpec& group() const { return m_snapshot->groups[m_group]; }
    RefTime frameTime(int64_t n) const { return RefTime(std::llround(double(n) * double(kUnitsPerSecond) / m_fps)); }
    int64_t sampleIndex(RefTime t) const { return std::llround(double(t) * m_rate / double(kUnitsPerSecond)); }
    RefTime sampleTime(int64_t n) const { return RefTime(n * kUnitsPerSecond / m_rate); }

    void schedule(RefTime from, RefTime to);
    void closeAll();
    void reportFailure(const SourceSpec& desc, HRESULT hr, const std::string& why);
    SourceSlot* slotFor(const SourceSpec& desc);
    HRESULT fillVideo(Sample* sample);
    HRESULT fillAudio(Sample* sample);

    FrontEnd* m_front;
    std::shared_ptr<const Snapshot> m_snapshot;
    int m_group;
    bool m_video;
    int m_width = 0, m_height = 0;
    double m_fps = 25;
    int m_rate = 0, m_channels = 0;
    RefTime m_rangeStart = 0, m_rangeLength = 0;
    std::atomic<RefTime> m_lookAhead{kDefaultLookAhead};

    std::atomic<bool> m_abort{false};
    std::atomic<int> m_liveCount{0};
    int64_t m_next = 0; // next frame (video) or sample index (audio), relative to the range start
    std::map<int, std::unique_ptr<SourceSlot>> m_slots;
    std::map<int, std::unique_ptr<transitions::Transition>> m_transitions;
    std::set<int> m_failed;
    Compositor m_compositor;
    std::vector<int32_t> m_mix;
};

class FrontEnd final : public SourceFilter {
public:
    FrontEnd(std::shared_ptr<const Snapshot> snapshot, RefTime rangeStart, RefTime rangeLength, RefTime lookAhead)
        : SourceFilter(kFrontEndClsid) {
        for (size_t i = 0; i < snapshot->groups.size(); ++i) {
            const std::u16string name = (snapshot->groups[i].video ? u"Video " : u"Audio ") + toUtf16(std::to_string(i));
            auto stream = std::make_unique<GroupStream>(this, snapshot, int(i), name);
            stream->setRange(rangeStart, rangeLength);
            stream->setLookAhead(lookAhead);
            m_streams.push_back(addPin(std::move(stream)));
        }
    }
    std::vector<GroupStream*> m_streams;
};

// ---- group stream ----

GroupStream::GroupStream(FrontEnd* filter, std::shared_ptr<const Snapshot> snapshot, int group, std::u16string name)
    : SourceStream(filter, std::move(name)), m_front(filter), m_snapshot(std::move(snapshot)), m_group(group) {
    const GroupSpec& g = this->group();
    m_video = g.video;
    if (m_video) {
        const VideoInfo* vi = g.type.videoInfo();
        m_width = vi->header.width;
        m_height = std::abs(vi->header.height);
        m_fps = g.fps > 0 ? g.fps : 25.0;
    } else {
        const WaveFormat* wf = g.type.waveFormat();
        m_rate = int(wf->samplesPerSec);
        m_channels = wf->channels;
    }
}

GroupStream::~GroupStream() { closeAll(); }

void GroupStream::setRange(RefTime start, RefTime length) {
    m_rangeStart = start;
    m_rangeLength = std::max<RefTime>(0, length);
    setDuration(m_rangeLength);
    RefTime stop = m_rangeLength;
    SourceStream::setPositions(nullptr, kSeekNoPositioning, &stop, kSeekAbsolute);
}

HRESULT GroupStream::checkMediaType(const MediaType& type) { return type == group().type ? S_OK : S_FALSE; }

HRESULT GroupStream::getMediaType(int32_t position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return PT_S_NO_MORE_ITEMS;
    *type = group().type;
    return S_OK;
}

HRESULT GroupStream::decideBufferSize(Allocator* allocator, AllocatorProperties*) {
    AllocatorProperties want;
    if (m_video) {
        want.buffers = 3;
        want.bufferSize = m_width * m_height * 4;
    } else {
        want.buffers = 4;
        want.bufferSize = std::max(1, m_rate / 25) * m_channels * 2;
    }
    AllocatorProperties got;
    const HRESULT hr = allocator->setProperties(want, &got);
    if (FAILED(hr))
        return hr;
    return got.buffers < 1 || got.bufferSize < want.bufferSize ? E_FAIL : S_OK;
}

HRESULT GroupStream::setPositions(const RefTime* current, uint32_t currentFlags, const RefTime* stop,
                                  uint32_t stopFlags) {
    // A new start stops the worker, which may be waiting for a source: let it go on without.
    if (current && (currentFlags & kSeekPositioningMask) && threadExists())
        m_abort = true;
    const HRESULT hr = SourceStream::setPositions(current, currentFlags, stop, stopFlags);
    m_abort = false;
    return hr;
}

HRESULT GroupStream::inactive() {
    m_abort = true;
    const HRESULT hr = SourceStream::inactive();
    m_abort = false;
    return hr;
}

HRESULT GroupStream::onThreadCreate() {
    if (m_video)
        m_compositor.reset(m_width, m_height);
    return S_OK;
}

HRESULT GroupStream::onThreadDestroy() {
    closeAll();
    return S_OK;
}

HRESULT GroupStream::onStartChanged() {
    // The worker is stopped: the sources are re-created from the new position as they are needed.
    closeAll();
    m_abort = false;
    const RefTime pos = currentStart();
    if (m_video) {
        int64_t n = int64_t(std::floor(double(pos) * m_fps / double(kUnitsPerSecond)));
        while (n > 0 && frameTime(n) > pos)
            --n;
        while (frameTime(n + 1) <= pos)
            ++n;
        m_next = n;
    } else {
        m_next = sampleIndex(pos);
    }
    return S_OK;
}

void GroupStream::closeAll() {
    m_slots.clear();
    m_transitions.clear();
    m_liveCount = 0;
}

void GroupStream::reportFailure(const SourceSpec& desc, HRESULT hr, const std::string& why) {
    if (!m_failed.insert(desc.index).second)
        return;
    std::string what = desc.clsid == GUID{} ? "picture " + toUtf8(desc.mediaName) : "source " + formatGuid(desc.clsid);
    {
        std::lock_guard lock(g_logMutex);
        g_log.push_back(what + " at " + secondsText(desc.start) + " " + why);
    }
    int64_t sourceData = 0;
    for (const auto& [name, value] : desc.props)
        if (name == u"SourceData")
            sourceData = value.toI8(0);
    m_front->notifyEvent(EC_EDIT_SOURCE_DATA, sourceData, desc.start);
    m_front->notifyEvent(EC_EDIT_SOURCE_ERROR, hr, desc.start);
}

// Makes alive what plays in [from, to) or starts within the look-ahead, and releases the rest.
void GroupStream::schedule(RefTime from, RefTime to) {
    const RefTime ahead = to + m_lookAhead.load();
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        const SourceSpec& s = it->second->desc();
        if (s.stop <= from || s.start >= ahead)
            it = m_slots.erase(it);
        else
            ++it;
    }
    for (auto it = m_transitions.begin(); it != m_transitions.end();) {
        bool keep = false;
        for (const TrackSpec& track : group().tracks)
            for (const TransSpec& t : track.transitions)
                if (t.index == it->first)
                    keep = t.stop > from && t.start < ahead;
        it = keep ? std::next(it) : m_transitions.erase(it);
    }
    for (const TrackSpec& track : group().tracks) {
        for (const SourceSpec& s : track.sources) {
            if (s.start >= ahead)
                break; // sorted by start
            if (s.stop <= from || s.stop <= s.start || m_slots.count(s.index) || m_failed.count(s.index))
                continue;
            auto slot = std::make_unique<SourceSlot>(s, m_video, m_width, m_height, m_rate, m_channels);
            std::string why;
            const HRESULT hr = slot->open(from, why);
            if (FAILED(hr)) {
                reportFailure(s, hr, why);
                continue;
            }
            m_slots.emplace(s.index, std::move(slot));
        }
        if (!m_video)
            continue;
        for (const TransSpec& t : track.transitions) {
            if (t.start >= ahead)
                break;
            if (t.stop <= from || t.key || m_transitions.count(t.index))
                continue;
            auto effect = transitions::createTransition(t.clsid, t.params);
            effect->prepare(m_width, m_height); // masks are built now, not on the first frame
            m_transitions.emplace(t.index, std::move(effect));
        }
    }
    m_liveCount = int(m_slots.size());
}

SourceSlot* GroupStream::slotFor(const SourceSpec& desc) {
    auto it = m_slots.find(desc.index);
    if (it == m_slots.end())
        return nullptr;
    SourceSlot* slot = it->second.get();
    const HRESULT err = slot->streamError();
    if (FAILED(err) || slot->stalled()) {
        reportFailure(desc, FAILED(err) ? err : E_ABORT,
                      FAILED(err) ? "failed while playing" : "stopped delivering and was given up");
        m_slots.erase(it);
        m_liveCount = int(m_slots.size());
        return nullptr;
    }
    return slot;
}

HRESULT GroupStream::fillBuffer(Sample* sample) { return m_video ? fillVideo(sample) : fillAudio(sample); }

HRESULT GroupStream::fillVideo(Sample* sample) {
    const RefTime seekPos = currentStart();
    const RefTime end = std::min(m_rangeLength, currentStop());
    const RefTime at = frameTime(m_next);
    if (at >= end)
        return S_FALSE;
    const RefTime t = m_rangeStart + at;
    schedule(t, t + 1);

    m_compositor.begin();
    for (const TrackSpec& track : group().tracks) {
        const uint8_t* own = nullptr;
        for (auto it = track.sources.rbegin(); it != track.sources.rend(); ++it) {
            if (it->start <= t && t < it->stop) {
                if (!m_failed.count(it->index))
                    if (SourceSlot* slot = slotFor(*it))
                        own = slot->frameAt(t, m_abort);
                if (!own && m_failed.count(it->index))
                    own = m_compositor.black(); // a source that failed leaves its interval black
                break;
            }
        }
        const TransSpec* trans = nullptr;
        for (auto it = track.transitions.rbegin(); it != track.transitions.rend(); ++it)
            if (it->start <= t && t < it->stop) {
                trans = &*it;
                break;
            }
        if (trans) {
            const double p = trans->stop > trans->start ? double(t - trans->start) / double(trans->stop - trans->start) : 1.0;
            if (trans->key) {
                m_compositor.key(own, trans->swap);
            } else {
                auto it = m_transitions.find(trans->index);
                m_compositor.transition(it != m_transitions.end() ? it->second.get() : nullptr, own, trans->swap, p);
            }
        } else if (own) {
            m_compositor.cover(own);
        }
    }
    const int32_t bytes = m_width * m_height * 4;
    if (sample->size() < bytes)
        return E_FAIL;
    m_compositor.finish(sample->data());
    sample->setActualDataLength(bytes);
    const RefTime stopAt = std::min(frameTime(m_next + 1), end);
    sample->setTime(std::max<RefTime>(0, at - seekPos), std::max<RefTime>(0, stopAt - seekPos));
    sample->setSyncPoint(true);
    ++m_next;
    return S_OK;
}

HRESULT GroupStream::fillAudio(Sample* sample) {
    const RefTime seekPos = currentStart();
    const int64_t endIndex = sampleIndex(std::min(m_rangeLength, currentStop()));
    if (m_next >= endIndex)
        return S_FALSE;
    const int blockAlign = m_channels * 2;
    const int frames = int(std::min<int64_t>({int64_t(std::max(1, m_rate / 25)), endIndex - m_next,
                                              int64_t(sample->size() / blockAlign)}));
    const int64_t rangeIndex = sampleIndex(m_rangeStart);
    const int64_t from = rangeIndex + m_next; // absolute timeline sample index
    const RefTime t0 = sampleTime(from), t1 = sampleTime(from + frames);
    schedule(t0, t1);

    m_mix.assign(size_t(frames) * m_channels, 0);
    for (const TrackSpec& track : group().tracks) {
        for (const SourceSpec& s : track.sources) {
            if (s.start >= t1)
                break;
            if (s.stop <= t0)
                continue;
            SourceSlot* slot = slotFor(s);
            if (!slot)
                continue; // failed or absent: silence
            const int64_t first = std::max(from, sampleIndex(s.start));
            const int64_t last = std::min(from + frames, sampleIndex(s.stop));
            if (last <= first)
                continue;
            auto gain = [&](int64_t index) {
                double g = 1.0;
                const RefTime rel = sampleTime(index) - s.start;
                for (const Envelope& e : s.volume)
                    g *= e.at(rel);
                return g;
            };
            slot->mixAudio(first, int(last - first), m_mix.data() + size_t(first - from) * m_channels, gain, m_abort);
        }
    }
    auto* out = reinterpret_cast<int16_t*>(sample->data());
    for (size_t i = 0; i < m_mix.size(); ++i)
        out[i] = int16_t(std::clamp<int32_t>(m_mix[i], -32768, 32767));
    sample->setActualDataLength(frames * blockAlign);
    const RefTime start = sampleTime(from) - m_rangeStart - seekPos;
    const RefTime stop = sampleTime(from + frames) - m_rangeStart - seekPos;
    sample->setTime(std::max<RefTime>(0, start), std::max<RefTime>(0, stop));
    sample->setSyncPoint(true);
    m_next += frames;
    return S_OK;
}

// ---- render engine ----

namespace {

class RenderEngine final : public Implements<IRenderEngine> {
public:
    ~RenderEngine() override { ScrapIt(); }

    HRESULT SetTimelineObject(IAMTimeline* timeline) override {
        if (!timeline)
            return E_POINTER;
        m_timeline = timeline;
        return S_OK;
    }
    HRESULT GetTimelineObject(IAMTimeline** timeline) override {
        if (!timeline)
            return E_POINTER;
        *timeline = ComPtr<IAMTimeline>(m_timeline).detach();
        return S_OK;
    }
    HRESULT SetFilterGraph(FilterGraph* graph) override {
        if (!graph)
            return E_POINTER;
        if (m_front && m_graph.get() != graph)
            ScrapIt();
        m_graph = graph;
        return S_OK;
    }
    HRESULT ConnectFrontEnd() override {
        if (!m_timeline || !m_graph)
            return E_UNEXPECTED;
        if (m_graph->state() != FilterState::Stopped)
            return PT_E_NOT_STOPPED;
        auto snapshot = std::make_shared<Snapshot>();
        HRESULT hr = takeSnapshot(m_timeline.get(), *snapshot);
        if (FAILED(hr))
            return hr;
        loadStills(*snapshot);
        if (m_front)
            ScrapIt();
        m_duration = snapshot->duration;
        auto front = make<FrontEnd>(std::move(snapshot), m_rangeStart, rangeLength(), m_lookAhead);
        hr = m_graph->addFilter(front.get(), u"Editing Front End");
        if (FAILED(hr))
            return hr;
        m_front = std::move(front);
        return S_OK;
    }
    HRESULT GetGroupOutputPin(int32_t group, IPin** pin) override {
        if (!pin)
            return E_POINTER;
        *pin = nullptr;
        if (!m_front)
            return E_UNEXPECTED;
        if (group < 0 || size_t(group) >= m_front->m_streams.size())
            return E_INVALIDARG;
        *pin = m_front->m_streams[group];
        return S_OK;
    }
    HRESULT SetRenderRange(RefTime start, RefTime stop) override {
        if (start < 0 || (stop != -1 && stop < start))
            return E_INVALIDARG;
        m_rangeStart = start;
        m_rangeStop = stop;
        if (m_front && m_graph && m_graph->state() == FilterState::Stopped)
            for (GroupStream* s : m_front->m_streams)
                s->setRange(m_rangeStart, rangeLength());
        return S_OK;
    }
    HRESULT ScrapIt() override {
        if (m_front) {
            if (m_graph)
                m_graph->removeFilter(m_front.get());
            m_front->stop();
            m_front = nullptr;
        }
        return S_OK;
    }
    HRESULT SetLookAhead(RefTime lookAhead) override {
        if (lookAhead < 0)
            return E_INVALIDARG;
        m_lookAhead = lookAhead;
        if (m_front)
            for (GroupStream* s : m_front->m_streams)
                s->setLookAhead(lookAhead);
        return S_OK;
    }

private:
    RefTime rangeLength() const {
        const RefTime stop = m_rangeStop == -1 ? m_duration : m_rangeStop;
        return std::max<RefTime>(0, stop - m_rangeStart);
    }

    ComPtr<IAMTimeline> m_timeline;
    ComPtr<FilterGraph> m_graph;
    ComPtr<FrontEnd> m_front;
    RefTime m_rangeStart = 0, m_rangeStop = -1, m_duration = 0;
    RefTime m_lookAhead = kDefaultLookAhead;
};

} // namespace

ComPtr<IRenderEngine> createRenderEngine() { return ComPtr<IRenderEngine>(make<RenderEngine>()); }

} // namespace pt::editing
