// The renderers of the engine's graphs: the video renderer that paints into the caller's widget and
// the audio renderer, each wrapped with what the engine forwards to it, and frame stepping.
//
// Ownership: each output holds its renderer filter and has added it to the graph it was made for;
// the graph keeps its own reference. Threads: the graph's owner thread.
#pragma once

#include <memory>

#include "graph/filter_graph.h"

class QWidget;
class QPainter;

namespace pt::engine {

class VideoOutput {
public:
    // A video renderer clipped to parent and placed at destination (source rectangle optional),
    // added to the graph as "VMR" when graph is not null. Null when no renderer can be created.
    static std::unique_ptr<VideoOutput> create(FilterGraph* graph, QWidget* parent, const Rect* source,
                                               const Rect* destination);
    virtual ~VideoOutput() = default;
    // The renderer filter (borrowed while this object lives).
    virtual IFilter* filter() = 0;
    virtual HRESULT displayModeChanged() = 0;
    virtual HRESULT repaint(QWidget* window, QPainter* painter) = 0;
    virtual HRESULT setPosition(const Rect* source, const Rect* destination) = 0;
};

class AudioOutput {
public:
    // An audio renderer added to the graph as "DirectSound"; null when none can be created.
    static std::unique_ptr<AudioOutput> create(FilterGraph* graph);
    virtual ~AudioOutput() = default;
    virtual IFilter* filter() = 0;
};

// Frame stepping of the graph's video renderer: S_OK when it can step; steps `1` frame.
HRESULT canStep(FilterGraph* graph);
HRESULT step(FilterGraph* graph);

} // namespace pt::engine
