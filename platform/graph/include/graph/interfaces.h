// The media-graph interfaces: filters, pins, seeking, clocks and the graph's event sink.
//
// A filter owns its pins; a pin's AddRef/Release count on its filter, so a pin pointer stays valid
// while its filter lives. Operations returning `IPin*` or `IFilter*` hand out borrowed pointers
// (valid while the owning filter or graph keeps the object); operations returning ComPtr hand out a
// reference. Which thread may call what is stated per operation:
//   "application thread": the graph's owner (state changes, connections, seeking);
//   "streaming thread":   a source's worker thread that delivers samples downstream.
#pragma once

#include <cstdint>

#include "component/unknown.h"
#include "graph/media_type.h"
#include "graph/sample.h"

// Event codes of the graph's event queue (param1, param2 as documented per code).
// EC_COMPLETE: a renderer sends it to the graph when all its inputs have ended (param1 S_OK,
// param2 the renderer's IFilter pointer); the graph queues one (S_OK, 0) once every renderer has.
constexpr int32_t EC_COMPLETE = 0x01;
constexpr int32_t EC_USERABORT = 0x02;  // the user ended playback
constexpr int32_t EC_ERRORABORT = 0x03; // streaming stopped on an error; param1 the HRESULT
// EC_STEP_COMPLETE: a frame step (IFrameStep::step) ended; param1 0 when every frame was shown, 1
// when the step was cancelled (run, stop, seek, end of stream); param2 the stream time (sample
// start) of the last frame the step showed, −1 when it showed none.
constexpr int32_t EC_STEP_COMPLETE = 0x24;

namespace pt {

struct IFilter;
struct IReferenceClock;
struct IEventSink;

// Filter and play states; the numbers are the play-state codes the engine reports.
enum class FilterState : int32_t { Stopped = 0, Paused = 1, Running = 2 };

enum class PinDirection : int32_t { Input = 0, Output = 1 };

struct PT_EXPORT IPin : IUnknown {
    static constexpr IID kIid = PT_GUID(0x4350B36F, 0xA0CE, 0x41F5, 0x96, 0x4A, 0x40, 0x7F, 0x69, 0x6F, 0x36, 0xC3);

    // Output pins: connects to `receiver`, negotiating a type (a partially filled `proposed` type
    // restricts the candidates; null: any) and the allocator. Application thread, filters stopped.
    virtual HRESULT connect(IPin* receiver, const MediaType* proposed) = 0;
    // Input pins: accepts or refuses a connection from `connector` with `type`.
    virtual HRESULT receiveConnection(IPin* connector, const MediaType& type) = 0;
    // Drops this side of the connection (the graph disconnects both sides). S_FALSE when unconnected.
    virtual HRESULT disconnect() = 0;
    // The pin at the other end (a reference), or null. The connection queries may be called from
    // any thread; connections change only while the filter is stopped.
    virtual ComPtr<IPin> connectedTo() = 0;
    // The type of the connection; PT_E_NOT_CONNECTED when unconnected.
    virtual HRESULT connectionMediaType(MediaType* type) = 0;
    virtual bool isConnected() = 0;

    virtual PinDirection direction() = 0;
    // The pin's name, borrowed for the pin's life.
    virtual const char16_t* name() = 0;
    // The owning filter, borrowed.
    virtual IFilter* filter() = 0;

    // The type at `position` that the pin prefers: S_OK, PT_S_NO_MORE_ITEMS past the end,
    // E_INVALIDARG for a negative position.
    virtual HRESULT enumMediaType(int32_t position, MediaType* type) = 0;
    // S_OK when the pin would accept `type`, S_FALSE (or a failure) otherwise.
    virtual HRESULT queryAccept(const MediaType& type) = 0;

    // Stream control, sent downstream on the input pins by the upstream output pin. endOfStream
    // and newSegment come from the streaming thread (in order with the samples); beginFlush and
    // endFlush from the thread that seeks or stops (application thread): beginFlush makes every
    // blocked or later receive return at once (S_FALSE) until endFlush.
    virtual HRESULT endOfStream() = 0;
    virtual HRESULT beginFlush() = 0;
    virtual HRESULT endFlush() = 0;
    virtual HRESULT newSegment(RefTime start, RefTime stop, double rate) = 0;

    // Input pins: the allocator the pin offers (a reference), and the one the connection settled on.
    virtual HRESULT getAllocator(ComPtr<Allocator>& out) = 0;
    virtual HRESULT notifyAllocator(Allocator* allocator, bool readOnly) = 0;
    // Input pins, streaming thread: takes a sample. S_OK to go on, S_FALSE when the pin does not
    // want more (flushing, stopped, ended), a failure to stop streaming with an error.
    virtual HRESULT receive(Sample* sample) = 0;

protected:
    ~IPin() = default;
};

struct PT_EXPORT IReferenceClock : IUnknown {
    static constexpr IID kIid = PT_GUID(0x4AD42A12, 0xC9A2, 0x4BA5, 0xBB, 0x16, 0x87, 0xF9, 0x12, 0x45, 0xEF, 0xC7);
    // The clock's time (monotonic, 100-ns units). Any thread.
    virtual RefTime getTime() = 0;
    // How many clock units pass per real unit (1.0 normally). Any thread.
    virtual double rate() = 0;

protected:
    ~IReferenceClock() = default;
};

// Where filters report events: the graph. Any thread.
struct PT_EXPORT IEventSink : IUnknown {
    static constexpr IID kIid = PT_GUID(0x2F0166A2, 0x7EBA, 0x458E, 0x9E, 0xCE, 0x52, 0x36, 0x5D, 0x81, 0xE6, 0x48);
    virtual HRESULT notifyEvent(int32_t code, int64_t param1, int64_t param2) = 0;

protected:
    ~IEventSink() = default;
};

struct PT_EXPORT IFilter : IUnknown {
    static constexpr IID kIid = PT_GUID(0xE088DDF4, 0xD42C, 0x4FA8, 0xA2, 0xE0, 0x49, 0x3B, 0x84, 0xCF, 0xD9, 0x54);

    virtual CLSID classId() = 0;
    // The name given by the graph (empty outside a graph), borrowed.
    virtual const char16_t* name() = 0;
    virtual int32_t pinCount() = 0;
    // Pin `index` (borrowed), null outside 0 … pinCount() − 1.
    virtual IPin* pin(int32_t index) = 0;
    // The pin with that name (exact match), borrowed, or null.
    virtual IPin* findPin(const char16_t* name) = 0;

    // Called by the graph when the filter is added (sink and name) or removed (null, null). The
    // filter does not hold a reference on the sink.
    virtual HRESULT joinGraph(IEventSink* sink, const char16_t* name) = 0;
    // State changes, application thread. run's start is the clock time that stream time 0 maps to.
    virtual HRESULT stop() = 0;
    virtual HRESULT pause() = 0;
    virtual HRESULT run(RefTime start) = 0;
    virtual FilterState state() = 0;
    // The clock to pace against, or null for none (run as fast as possible).
    virtual HRESULT setSyncSource(IReferenceClock* clock) = 0;
    // True for filters that end streams (renderers): the graph waits for their completion.
    virtual bool isRenderer() = 0;

protected:
    ~IFilter() = default;
};

// Seeking capabilities.
enum SeekingCaps : uint32_t {
    kCanSeekAbsolute = 0x1,
    kCanSeekForwards = 0x2,
    kCanSeekBackwards = 0x4,
    kCanGetCurrentPos = 0x8,
    kCanGetStopPos = 0x10,
    kCanGetDuration = 0x20,
    kCanChangeRate = 0x40,
};

// How a position given to setPositions is read.
enum SeekFlags : uint32_t {
    kSeekNoPositioning = 0x0,  // leave this position unchanged
    kSeekAbsolute = 0x1,       // the value is the new position
    kSeekRelative = 0x2,       // the value is added to the current position
    kSeekToKeyFrame = 0x4,     // a hint; sources may snap to a key frame
    kSeekPositioningMask = 0x3,
};

// Seeking, answered by source output pins (which act on it) and passed upstream by renderers and
// tees. Application thread.
struct PT_EXPORT IMediaSeeking : IUnknown {
    static constexpr IID kIid = PT_GUID(0xCA95F604, 0x46B7, 0x4D8E, 0xB9, 0x89, 0x7D, 0x32, 0x8F, 0x55, 0x0D, 0xF3);

    virtual HRESULT getCapabilities(uint32_t* caps) = 0;
    // Only TIME_FORMAT_MEDIA_TIME is supported (E_INVALIDARG otherwise).
    virtual HRESULT setTimeFormat(const GUID& format) = 0;
    virtual HRESULT getDuration(RefTime* duration) = 0;
    virtual HRESULT getCurrentPosition(RefTime* current) = 0;
    virtual HRESULT getStopPosition(RefTime* stop) = 0;
    // Either pointer may be null (or its flags kSeekNoPositioning) to leave that position.
    virtual HRESULT setPositions(const RefTime* current, uint32_t currentFlags, const RefTime* stop,
                                 uint32_t stopFlags) = 0;
    virtual HRESULT setRate(double rate) = 0;
    virtual HRESULT getRate(double* rate) = 0;

protected:
    ~IMediaSeeking() = default;
};

// The sound volume of an audio renderer, in hundredths of a decibel: 0 is full volume, −10000
// silence. Application thread.
struct PT_EXPORT IBasicAudio : IUnknown {
    static constexpr IID kIid = PT_GUID(0x92CDA53C, 0x15CE, 0x4D9B, 0xA2, 0xD8, 0x01, 0x06, 0xE5, 0x8D, 0x3F, 0x50);
    // E_INVALIDARG outside −10000 … 0.
    virtual HRESULT setVolume(int32_t volume) = 0;
    virtual HRESULT getVolume(int32_t* volume) = 0;

protected:
    ~IBasicAudio() = default;
};

// Frame stepping of a renderer: while the graph is paused, let a number of frames through one
// after another and hold again. Answered by renderers that can step (the video renderer).
// Application thread.
struct PT_EXPORT IFrameStep : IUnknown {
    static constexpr IID kIid = PT_GUID(0x7B1E4C52, 0x9D0A, 0x4F3B, 0x8E, 0x61, 0x2C, 0x55, 0xA9, 0x13, 0x70, 0xDE);

    // S_OK when the renderer can step `frames` frames (its stepping input is connected), S_FALSE
    // when it cannot now; E_INVALIDARG for frames < 1.
    virtual HRESULT canStep(int32_t frames) = 0;
    // Paused only (PT_E_NOT_PAUSED otherwise): shows the next `frames` frames one after another,
    // then holds again and sends EC_STEP_COMPLETE. Returns at once; a step in progress is replaced.
    // S_FALSE (and EC_STEP_COMPLETE, cancelled) when the input has already ended.
    virtual HRESULT step(int32_t frames) = 0;
    // Ends a step in progress (EC_STEP_COMPLETE, cancelled). S_FALSE when none was in progress.
    virtual HRESULT cancelStep() = 0;
    // The stream time (sample start) of the last frame shown by a step since the filter paused,
    // sought or started a new segment; −1 when none. Any thread.
    virtual RefTime steppedTime() = 0;

protected:
    ~IFrameStep() = default;
};

} // namespace pt
