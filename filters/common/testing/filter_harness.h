// Running a filter module in the filter tests: the module is registered and its filter created by
// class id, as the engine does, and connected in a graph without a clock to a capture renderer that
// keeps a copy of every sample and logs segments, flushes and ends of stream.
#pragma once

#include "component/dispatch.h"
#include "component/registry.h"
#include "graph/graph.h"

#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

// fontconfig keeps a few allocations of its configuration unreachable at exit; that is the
// library's own. Only read by the leak checker of sanitizer builds. (Define it once per program:
// include this header from one source file.)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace filtertest {

using namespace std::chrono_literals;

// The codec engine stays loaded for the whole test program. Filter modules are loaded and unloaded
// many times here (each registration loads and frees its module, and with it the engine); some of
// the engine's own libraries allocate in their start-up code and lose that memory when unloaded,
// which the leak checker would report against every test.
inline const bool kEnginePinned =
    dlopen((std::string(PICTAVO_APP_DIR) + "/libFFEngine.so").c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;

constexpr CLSID kClsidCapture =
    PT_GUID(0x6D1C0E55, 0x4B8B, 0x4E0A, 0x9B, 0x36, 0x0B, 0x7C, 0x61, 0x2F, 0x55, 0x01);

struct Captured {
    pt::RefTime start = 0;
    pt::RefTime stop = 0;
    bool sync = false;
    std::vector<uint8_t> data;
};

// Accepts video (ARGB32) or audio (PCM) and keeps what it receives.
class CaptureRenderer : public pt::RendererFilter {
public:
    explicit CaptureRenderer(bool audio = false) : RendererFilter(kClsidCapture), m_audio(audio) {
        addInputPin(u"In");
    }

    std::vector<Captured> samples() {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    std::vector<std::string> log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_samples.clear();
        m_log.clear();
    }
    // Waits until the stream has ended (true) or the limit passes (false).
    bool waitForEnd(std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return !m_log.empty() && m_log.back() == "eos"; });
    }
    bool waitForSamples(size_t n, std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_samples.size() >= n; });
    }
    pt::MediaType connectionType() { return inputPin(0)->mediaType(); }

protected:
    HRESULT checkMediaType(pt::RendererInputPin*, const pt::MediaType& t) override {
        if (m_audio)
            return t.majorType == MEDIATYPE_Audio && t.subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
        return t.majorType == MEDIATYPE_Video && t.subtype == MEDIASUBTYPE_ARGB32 ? S_OK : S_FALSE;
    }
    HRESULT renderSample(pt::RendererInputPin*, pt::Sample* sample) override {
        Captured c;
        sample->getTime(&c.start, &c.stop);
        c.sync = sample->isSyncPoint();
        c.data.assign(sample->data(), sample->data() + sample->actualDataLength());
        push([&] { m_samples.push_back(std::move(c)); });
        return S_OK;
    }
    void onEndOfStream(pt::RendererInputPin*) override {
        push([&] { m_log.push_back("eos"); });
    }
    void onNewSegment(pt::RendererInputPin*, pt::RefTime s, pt::RefTime e, double) override {
        push([&] { m_log.push_back("segment " + std::to_string(s) + " " + std::to_string(e)); });
    }
    void onBeginFlush(pt::RendererInputPin*) override {
        push([&] { m_log.push_back("flush"); });
    }

private:
    template <class F> void push(F f) {
        {
            std::lock_guard lock(m_mutex);
            f();
        }
        m_cv.notify_all();
    }
    bool m_audio;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Captured> m_samples;
    std::vector<std::string> m_log;
};

// Registers the module of the application folder and creates its filter by class id.
inline pt::ComPtr<pt::IFilter> createFilter(const char* module, const CLSID& clsid) {
    const std::string path = std::string(PICTAVO_APP_DIR) + "/" + module;
    EXPECT_EQ(pt::registerServerModule(path), S_OK) << pt::lastComponentError();
    pt::ComPtr<pt::IFilter> filter;
    EXPECT_EQ(pt::createInstance(clsid, filter), S_OK) << pt::lastComponentError();
    return filter;
}

inline HRESULT put(pt::IFilter* filter, const char16_t* name, const pt::Variant& value) {
    return pt::putProperty(filter, name, value);
}
inline int64_t pointerValue(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

// A graph without a clock holding a source filter and a capture renderer, connected.
struct GraphRun {
    pt::ComPtr<pt::FilterGraph> graph = pt::FilterGraph::create();
    pt::ComPtr<CaptureRenderer> renderer;
    pt::IFilter* source = nullptr;

    GraphRun(pt::IFilter* src, bool audio = false) : renderer(pt::make<CaptureRenderer>(audio)), source(src) {
        graph->setSyncSource(nullptr);
        graph->addFilter(src, u"source");
        graph->addFilter(renderer.get(), u"capture");
    }
    ~GraphRun() { graph->stop(); }
    HRESULT connect() { return graph->renderStream(source, renderer.get()); }
    HRESULT seek(pt::RefTime start, pt::RefTime stop) {
        return graph->setPositions(&start, pt::kSeekAbsolute, &stop, pt::kSeekAbsolute);
    }
    // The failure code of the first EC_ERRORABORT queued so far (S_OK when none); reads the events.
    HRESULT abortCode() {
        pt::GraphEvent e;
        while (graph->getEvent(&e, 0) == S_OK)
            if (e.code == EC_ERRORABORT)
                return HRESULT(e.param1);
        return S_OK;
    }
    // Runs until the stream ends; the captured samples.
    std::vector<Captured> runToEnd() {
        EXPECT_EQ(graph->run(), S_OK);
        EXPECT_TRUE(renderer->waitForEnd());
        graph->stop();
        return renderer->samples();
    }
};

// Pixel (x, y) of a bottom-up 32-bit frame of the given width and height, with y from the top of
// the picture: bytes blue, green, red, alpha.
inline const uint8_t* topDownPixel(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
    return frame.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
}

} // namespace filtertest
