// CTavoFileRenderer: the renderer of an export. Its video input (pin 0, "Tavo FileR Video Output",
// 32-bit frames of the record's size) and audio input (pin 1, "Tavo FileR Audio Output", 16-bit PCM
// at the record's rate and channels) hand every frame and block of sound to the codec engine's
// encoder, which writes the movie. The two inputs pace each other (StreamPacer: audio at most one
// second ahead of video), streaming threads are held while the graph is paused, and the export is
// complete when both connected inputs have ended: the renderer then finishes the file and only
// afterwards reports completion.
//
// Failures: the first failure of a run (the encoder refusing to begin, a write, a frame of the
// wrong size, finishing the file) is kept and reported to the graph at once as EC_ERRORABORT with
// the failure code; the unfinished file is then discarded, never finished to look complete.
// lastFailure() tells the reason.
//
// Automation (ITavoFileRenderer): "OutputFile" (text) and "MediaFormat" (pointer to the engine's
// record, borrowed); the encoder opens once both are known, in either order.
//
// Threads: properties and state changes on the graph's owner thread; receive and end of stream on
// one streaming thread per input; one lock serialises every call into the encoder.
#pragma once

#include "codec/ff_engine.h"
#include "codec/ff_engine_wrapper.h"
#include "component/dispatch.h"
#include "data/media_format.h"
#include "filters_common/dispatch_base.h"
#include "filters_common/filter_ids.h"
#include "graph/graph.h"
#include "stream_pacer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ITavoFileRenderer : IDispatch {
    static constexpr IID kIid = IID_ITavoFileRenderer;
    using Base = IDispatch;
    // A pointer to the renderer's own path text (valid until the next put); E_POINTER for null.
    virtual HRESULT get_OutputFile(const char16_t** value) = 0;
    // E_POINTER for null. Keeps at most 1024 characters; opens the encoder when a format is known
    // and the path is not empty (E_FAIL when that fails).
    virtual HRESULT put_OutputFile(const char16_t* value) = 0;
    virtual HRESULT get_MediaFormat(int64_t* value) = 0;
    // E_POINTER for 0. Takes the encoder settings from the record; opens the encoder when a path
    // is known.
    virtual HRESULT put_MediaFormat(int64_t value) = 0;

protected:
    ~ITavoFileRenderer() = default;
};

// The encoder settings of an output format record (frame pixels 32 bits).
FFEncodeParams encodeParamsOf(const MediaFormat& format);

class CTavoFileRenderer : public pt::RendererFilter {
public:
    static constexpr int32_t kMaxPath = 1024;

    CTavoFileRenderer();
    ~CTavoFileRenderer() override;

    HRESULT getOutputFile(const char16_t** value);
    HRESULT putOutputFile(const char16_t* value);
    HRESULT getMediaFormat(int64_t* value);
    HRESULT putMediaFormat(int64_t value);

    HRESULT stop() override;
    HRESULT pause() override;
    HRESULT run(pt::RefTime start) override;

    // The first failure of the current (or last) run: S_OK when none, and its reason.
    HRESULT lastFailure(std::string* why = nullptr) const;

protected:
    HRESULT checkMediaType(pt::RendererInputPin* pin, const pt::MediaType& type) override;
    HRESULT getMediaType(pt::RendererInputPin* pin, int32_t position, pt::MediaType* type) override;
    HRESULT renderSample(pt::RendererInputPin* pin, pt::Sample* sample) override;
    void onEndOfStream(pt::RendererInputPin* pin) override;
    void onBeginFlush(pt::RendererInputPin* pin) override;
    void onEndFlush(pt::RendererInputPin* pin) override;
    HRESULT queryExtraInterface(const IID& iid, void** out) override;

private:
    class Automation;
    HRESULT openEncoder();
    void closeEncoder();
    void fail(HRESULT hr, std::string why);
    // Ends the run: finishes the file, or discards it after a failure. Encoder lock not held.
    void finishRun();
    HRESULT renderVideo(pt::RendererInputPin* pin, pt::Sample* sample);
    HRESULT renderAudio(pt::RendererInputPin* pin, pt::Sample* sample);

    std::unique_ptr<Automation> m_automation;
    CFFEngineWrapper& m_engine;
    FFEncodeParams m_config{};
    std::u16string m_path;
    std::atomic<int64_t> m_format{0};
    IFFEncodeEngine* m_encoder = nullptr;
    std::vector<uint8_t> m_flip; // one frame, rows top-down
    std::mutex m_encoderLock;    // every call into the encoder while streaming
    bool m_runBegun = false;     // under m_encoderLock
    pt::render::StreamPacer m_pacer;
};
