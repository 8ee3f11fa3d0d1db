/*
 * Creates the engine's video and audio outputs. Each factory makes a renderer filter, adds it to
 * the graph under a fixed name and wraps it in a small object that holds it. The video wrapper
 * forwards display-mode changes, repaints and placement to its renderer, while the audio wrapper
 * only exposes its filter. Frame stepping goes straight to the graph, one frame per call.
 */
#include "video_output.h"

#include "renderers/audio_renderer.h"
#include "renderers/video_renderer.h"

namespace pt::engine {

namespace {

class RendererVideoOutput final : public VideoOutput {
public:
    // Takes over the factory's reference, so the renderer lives exactly as long as this wrapper.
    explicit RendererVideoOutput(ComPtr<VideoRenderer> renderer) : m_renderer(std::move(renderer)) {}
    IFilter* filter() override { return m_renderer.get(); }
    HRESULT displayModeChanged() override { return m_renderer->displayModeChanged(); }
    HRESULT repaint(QWidget* window, QPainter* painter) override { return m_renderer->repaintVideo(window, painter); }
    HRESULT setPosition(const Rect* source, const Rect* destination) override {
        return m_renderer->setVideoPosition(source, destination);
    }

private:
    ComPtr<VideoRenderer> m_renderer;
};

class RendererAudioOutput final : public AudioOutput {
public:
    explicit RendererAudioOutput(ComPtr<AudioRenderer> renderer) : m_renderer(std::move(renderer)) {}
    IFilter* filter() override { return m_renderer.get(); }

private:
    ComPtr<AudioRenderer> m_renderer;
};

} // namespace

std::unique_ptr<VideoOutput> VideoOutput::create(FilterGraph* graph, QWidget* parent, const Rect* source,
                                                 const Rect* destination) {
    ComPtr<VideoRenderer> renderer = VideoRenderer::create();
    // A null graph skips registration and the renderer is still configured and wrapped; a failed
    // add drops the renderer and yields null.
    if (!renderer || (graph && FAILED(graph->addFilter(renderer.get(), u"VMR"))))
        return nullptr;
    renderer->setClippingWindow(parent);
    // Placement is skipped when no destination is given; source may be null even when destination
    // is set.
    if (destination)
        renderer->setVideoPosition(source, destination);
    return std::make_unique<RendererVideoOutput>(std::move(renderer));
}

std::unique_ptr<AudioOutput> AudioOutput::create(FilterGraph* graph) {
    ComPtr<AudioRenderer> renderer = AudioRenderer::create();
    // Unlike the video factory, graph must not be null here because it is dereferenced
    // unconditionally.
    if (!renderer || FAILED(graph->addFilter(renderer.get(), u"DirectSound")))
        return nullptr;
    return std::make_unique<RendererAudioOutput>(std::move(renderer));
}

HRESULT canStep(FilterGraph* graph) { return graph->canStep(1); }

HRESULT step(FilterGraph* graph) { return graph->step(1); }

} // namespace pt::engine
