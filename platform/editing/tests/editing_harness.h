// A timeline of synthetic sources rendered through a render engine into capture renderers, for
// the editing tests, benchmarks and the effect strip tool.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "component/registry.h"
#include "editing/render_engine.h"
#include "graph/graph.h"
#include "transitions/transitions.h"

namespace edtest {

using pt::ComPtr;
using pt::RefTime;
using namespace pt::editing;

constexpr CLSID kColour = PT_GUID(0x7E6A1C01, 0x1111, 0x4A4A, 0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
constexpr CLSID kTone = PT_GUID(0x7E6A1C01, 0x1111, 0x4A4A, 0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
constexpr RefTime kSec = 10'000'000;

inline RefTime ms(int64_t v) { return v * 10'000; }

// Registers the test source module (once per process) in a private registry file.
inline void registerTestSources(const std::string& modulePath, const std::string& registryFile) {
    static bool done = false;
    if (done)
        return;
    pt::setRegistryPath(registryFile);
    pt::registerServerModule(modulePath);
    done = true;
}

struct Counters {
    int (*alive)() = nullptr;
    int (*peak)() = nullptr;
    void (*resetPeak)() = nullptr;
};
inline Counters counters(const std::string& modulePath) {
    Counters c;
    void* h = dlopen(modulePath.c_str(), RTLD_NOW);
    if (h) {
        c.alive = reinterpret_cast<int (*)()>(dlsym(h, "TestSourcesAlive"));
        c.peak = reinterpret_cast<int (*)()>(dlsym(h, "TestSourcesPeak"));
        c.resetPeak = reinterpret_cast<void (*)()>(dlsym(h, "TestSourcesResetPeak"));
    }
    return c;
}

struct Captured {
    RefTime start = 0, stop = 0;
    std::vector<uint8_t> data;
};

// Records what arrives: every sample (copied) and the flushes.
class Capture final : public pt::RendererFilter {
public:
    static ComPtr<Capture> create(bool keepData = true) {
        auto c = pt::make<Capture>();
        c->m_keep = keepData;
        return c;
    }
    Capture() : RendererFilter(PT_GUID(0x7E6A1C01, 0x1111, 0x4A4A, 0x90, 0x01, 0, 0, 0, 0, 0, 0x20)) {
        addInputPin(u"In");
    }
    std::vector<Captured> samples() {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_samples.clear();
    }
    int64_t count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // Waits until n samples have arrived in all (true) or the limit passes (false).
    bool waitForCount(int64_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [&] { return m_count >= n; });
    }

protected:
    HRESULT checkMediaType(pt::RendererInputPin*, const pt::MediaType&) override { return S_OK; }
    HRESULT renderSample(pt::RendererInputPin*, pt::Sample* s) override {
        Captured c;
        s->getTime(&c.start, &c.stop);
        if (m_keep)
            c.data.assign(s->data(), s->data() + s->actualDataLength());
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
            if (m_keep)
                m_samples.push_back(std::move(c));
        }
        m_arrived.notify_all();
        return S_OK;
    }
    void onBeginFlush(pt::RendererInputPin*) override { clear(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Captured> m_samples;
    int64_t m_count = 0;
    bool m_keep = true;
};

struct Builder {
    ComPtr<IAMTimeline> timeline = createTimeline();

    ComPtr<IAMTimelineObj> node(NodeType type) {
        ComPtr<IAMTimelineObj> n;
        timeline->CreateEmptyNode(n.put(), type);
        return n;
    }
    ComPtr<IAMTimelineObj> videoGroup(int w, int h, double fps) {
        auto g = node(NodeType::Group);
        pt::MediaType t = pt::makeVideoType(w, h, RefTime(10'000'000 / fps), false);
        g.as<IAMTimelineGroup>()->SetMediaType(&t);
        g.as<IAMTimelineGroup>()->SetOutputFPS(fps);
        timeline->AddGroup(g.get());
        return g;
    }
    ComPtr<IAMTimelineObj> audioGroup(int rate, int channels) {
        auto g = node(NodeType::Group);
        pt::MediaType t = pt::makeAudioType(uint16_t(channels), uint32_t(rate));
        g.as<IAMTimelineGroup>()->SetMediaType(&t);
        timeline->AddGroup(g.get());
        return g;
    }
    ComPtr<IAMTimelineObj> track(const ComPtr<IAMTimelineObj>& group, int priority) {
        auto t = node(NodeType::Track);
        group.as<IAMTimelineComp>()->VTrackInsBefore(t.get(), priority);
        return t;
    }
    static ComPtr<IPropertySetter> setter(const std::vector<std::pair<std::u16string, pt::Variant>>& props) {
        auto s = createPropertySetter();
        for (const auto& [name, value] : props) {
            PropertyValue v{0, value, Interpolation::Jump};
            s->AddProp(name.c_str(), &v, 1);
        }
        return s;
    }
    ComPtr<IAMTimelineObj> source(const ComPtr<IAMTimelineObj>& track, const CLSID& clsid, RefTime start, RefTime stop,
                                  const std::vector<std::pair<std::u16string, pt::Variant>>& props,
                                  RefTime mediaStart = -1, RefTime mediaStop = -1) {
        auto s = node(NodeType::Source);
        s->SetSubObjectGUID(clsid);
        s->SetStartStop(start, stop);
        if (mediaStart >= 0)
            s.as<IAMTimelineSrc>()->SetMediaTimes(mediaStart, mediaStop);
        s->SetPropertySetter(setter(props).get());
        track.as<IAMTimelineTrack>()->SrcAdd(s.get());
        return s;
    }
    ComPtr<IAMTimelineObj> colour(const ComPtr<IAMTimelineObj>& track, RefTime start, RefTime stop, uint32_t color,
                                  std::vector<std::pair<std::u16string, pt::Variant>> extra = {}) {
        extra.push_back({u"Color", pt::Variant(color)});
        return source(track, kColour, start, stop, extra);
    }
    ComPtr<IAMTimelineObj> transition(const ComPtr<IAMTimelineObj>& track, const CLSID& clsid, RefTime start,
                                      RefTime stop, const std::vector<std::pair<std::u16string, pt::Variant>>& params = {},
                                      bool swap = false) {
        auto t = node(NodeType::Transition);
        t->SetSubObjectGUID(clsid);
        t->SetStartStop(start, stop);
        if (!params.empty())
            t->SetPropertySetter(setter(params).get());
        if (swap)
            t.as<IAMTimelineTrans>()->SetSwapInputs(true);
        track.as<IAMTimelineTransable>()->TransAdd(t.get());
        return t;
    }
};

// A graph with the render engine's front end and one capture renderer per group.
struct Player {
    ComPtr<pt::FilterGraph> graph = pt::FilterGraph::create();
    ComPtr<IRenderEngine> engine = createRenderEngine();
    std::vector<ComPtr<Capture>> captures;

    HRESULT build(IAMTimeline* timeline, bool clock = false, bool keepData = true, RefTime lookAhead = -1) {
        engine->SetTimelineObject(timeline);
        engine->SetFilterGraph(graph.get());
        if (lookAhead >= 0)
            engine->SetLookAhead(lookAhead);
        HRESULT hr = engine->ConnectFrontEnd();
        if (FAILED(hr))
            return hr;
        int32_t groups = 0;
        timeline->GetGroupCount(&groups);
        for (int i = 0; i < groups; ++i) {
            pt::IPin* pin = nullptr;
            engine->GetGroupOutputPin(i, &pin);
            auto c = Capture::create(keepData);
            graph->addFilter(c.get(), nullptr);
            hr = graph->renderStream(pin, c.get());
            if (FAILED(hr))
                return hr;
            captures.push_back(c);
        }
        if (!clock)
            graph->setSyncSource(nullptr);
        return S_OK;
    }
    // Runs to the end; returns the events other than the completion.
    std::vector<pt::GraphEvent> runToEnd(int timeoutMs = 60000) {
        std::vector<pt::GraphEvent> events;
        graph->run();
        for (;;) {
            pt::GraphEvent e;
            if (graph->getEvent(&e, timeoutMs) != S_OK) {
                events.push_back({-1, 0, 0}); // timed out
                break;
            }
            if (e.code == EC_COMPLETE)
                break;
            events.push_back(e);
        }
        graph->stop();
        return events;
    }
    ~Player() {
        graph->stop();
        engine->ScrapIt();
    }
};

// The BGRA pixel at (x, y) from the top of a bottom-up frame.
inline uint32_t pixel(const Captured& f, int width, int height, int x, int y) {
    uint32_t v;
    std::memcpy(&v, f.data.data() + (size_t(height - 1 - y) * width + x) * 4, 4);
    return v;
}

} // namespace edtest
