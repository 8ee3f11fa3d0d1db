// A video renderer that records what it showed, for tests that follow frames one by one.
#pragma once

#include "renderers/video_renderer.h"
#include "test_sources.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace rtest {

struct Shown {
    int frame = -1;       // the frame number read from the picture
    bool upright = false; // top half and bottom half where they belong, opaque
};

class RecordingVideoRenderer : public pt::VideoRenderer {
public:
    RecordingVideoRenderer() = default;

    std::vector<Shown> shown() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    // Waits (real time, generous) until `count` frames were shown; false on timeout.
    bool waitShown(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_shown.size() >= count; });
    }

protected:
    HRESULT renderSample(pt::RendererInputPin* pin, pt::Sample* sample) override {
        const int64_t before = framesRendered();
        const HRESULT hr = VideoRenderer::renderSample(pin, sample);
        if (hr == S_OK && framesRendered() > before) {
            const QImage image = lastFrame();
            Shown s;
            s.frame = qRed(image.pixel(0, 0));
            s.upright =
                image.format() == QImage::Format_RGB32 &&
                image.pixel(0, 0) == (0xFF000000u | topColour(s.frame)) &&
                image.pixel(image.width() - 1, image.height() - 1) == (0xFF000000u | bottomColour(s.frame));
            {
                std::lock_guard lock(m_mutex);
                m_shown.push_back(s);
            }
            m_cv.notify_all();
        }
        return hr;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Shown> m_shown;
};

// A clock that moves only when told to.
class ManualClock : public pt::Implements<pt::IReferenceClock> {
public:
    pt::RefTime getTime() override { return now.load(); }
    double rate() override { return 1.0; }
    std::atomic<pt::RefTime> now{0};
};

// Waits for the graph's event with `code` (real time, generous); other events are passed over.
inline bool waitEvent(pt::FilterGraph* graph, int32_t code, pt::GraphEvent* got = nullptr,
                      int timeoutMs = 10000) {
    pt::GraphEvent e;
    while (graph->getEvent(&e, timeoutMs) == S_OK) {
        if (e.code == code) {
            if (got)
                *got = e;
            return true;
        }
    }
    return false;
}

} // namespace rtest
