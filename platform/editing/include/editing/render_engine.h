// The render engine: turns a timeline into the front end of a media graph, one output pin per group
// (the video group first when there is one, then the others in timeline order). A video group's pin
// delivers one composited 32-bit frame every output frame time, an audio group's pin mixed 16-bit
// PCM; both start at the render range's start and end at its stop.
//
// Use: SetTimelineObject, SetFilterGraph, ConnectFrontEnd (adds the front-end filter, "Editing
// Front End", to the graph), GetGroupOutputPin for each group to connect it onwards, optionally
// SetRenderRange, then run the graph. Seeking and rates go through the graph as usual. ScrapIt
// removes the front end from the graph and forgets the snapshot.
//
// Sources are created through the component layer only while they play (or are about to: see the
// look-ahead), given their property setter's first values as automation properties, and released
// after their stop. A source that cannot be created, opened or connected leaves its interval black
// or silent and queues one EC_EDIT_SOURCE_ERROR on the graph.
//
// Threads: every operation on the application thread (the graph's owner). The group pins produce
// on their own streaming threads.
#pragma once

#include <string>
#include <vector>

#include "editing/timeline.h"
#include "graph/filter_graph.h"

// A source of the timeline could not be created, opened or connected, or failed while streaming.
// param1: the failure's HRESULT; param2: the source's start on the timeline (100-ns units).
constexpr int32_t EC_EDIT_SOURCE_ERROR = 0x0A01;
// Queued just before each EC_EDIT_SOURCE_ERROR, for the same source: param1 the value of its
// "SourceData" property (what the timeline's owner handed the source; 0 without one), param2 its
// start. Tells sources apart that start at the same time.
constexpr int32_t EC_EDIT_SOURCE_DATA = 0x0A02;

struct PT_EXPORT IRenderEngine : IUnknown {
    static constexpr IID kIid = PT_GUID(0x1B6E3F30, 0x84C5, 0x4E6A, 0x9A, 0x4E, 0x5D, 0x60, 0x2B, 0x31, 0x7C, 0x10);
    // The engine keeps a reference on the timeline. Null: E_POINTER.
    virtual HRESULT SetTimelineObject(IAMTimeline* timeline) = 0;
    virtual HRESULT GetTimelineObject(IAMTimeline** timeline) = 0;
    // The engine keeps a reference on the graph. Null: E_POINTER.
    virtual HRESULT SetFilterGraph(pt::FilterGraph* graph) = 0;
    // Snapshots the timeline and adds the front-end filter to the graph. E_UNEXPECTED without a
    // timeline or graph; E_INVALIDARG when the timeline has no group; PT_E_NOT_STOPPED when the
    // graph is not stopped. A second call replaces the front end.
    virtual HRESULT ConnectFrontEnd() = 0;
    // Output pin of group `group` (borrowed while the front end lives). E_INVALIDARG for an index
    // with no group, E_UNEXPECTED before ConnectFrontEnd.
    virtual HRESULT GetGroupOutputPin(int32_t group, pt::IPin** pin) = 0;
    // The part of the timeline the pins play (stop −1: to the timeline's end). E_INVALIDARG when
    // stop < start (stop ≠ −1) or start < 0. Applies from the next ConnectFrontEnd or, when the
    // front end exists and the graph is stopped, at once.
    virtual HRESULT SetRenderRange(pt::RefTime start, pt::RefTime stop) = 0;
    // Removes the front end from the graph (stopping it first) and releases every source.
    virtual HRESULT ScrapIt() = 0;
    // How far ahead of its start a source is created and started (default 1 second).
    virtual HRESULT SetLookAhead(pt::RefTime lookAhead) = 0;

protected:
    ~IRenderEngine() = default;
};

namespace pt::editing {

inline constexpr CLSID CLSID_RenderEngine = PT_GUID(0x5D3F2A10, 0x6B1E, 0x4C2F, 0x8E, 0x55, 0x0A, 0x1B, 0x7C, 0x3D, 0x90, 0x12);

// A new render engine (one reference).
PT_EXPORT ComPtr<IRenderEngine> createRenderEngine();

// The messages of the source errors the engine's front ends have met in this process, oldest
// first, one line each ("source {CLSID} at 2.000 s cannot be created: ..."). Any thread.
PT_EXPORT std::vector<std::string> sourceErrorLog();

} // namespace pt::editing
