// CTavoAudioSource: the source filter of the sound of one clip (an audio clip, or a video or picture
// clip whose file carries sound). Its one output pin (CTavoAudioStream, "Tavo Audio Output")
// delivers 16-bit stereo PCM at the file's own sample rate, decoded by the codec engine, with
// sample times from 0 within each segment, and ends at the file's end or at the stop limit (the
// stream's duration less the segment start). The engine hands it the clip ("SourceData") and the
// output format ("MediaFormat") through ITavoAudioSource; once both are known the stream opens.
//
// Ownership: the clip and the record are borrowed. Threads: properties and seeking on the graph's
// owner thread; samples on the stream's worker, which is stopped during seeks.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "codec/ff_engine.h"
#include "component/dispatch.h"
#include "data/media_format.h"
#include "filters_common/dispatch_base.h"
#include "codec/ff_engine_wrapper.h"
#include "filters_common/filter_ids.h"
#include "graph/graph.h"

class IPtDataPropertyBag;

struct ITavoAudioSource : IDispatch {
    static constexpr IID kIid = IID_ITavoAudioSource;
    using Base = IDispatch;
    virtual HRESULT get_SourceData(int64_t* value) = 0;
    virtual HRESULT put_SourceData(int64_t value) = 0;
    virtual HRESULT get_MediaFormat(int64_t* value) = 0;
    virtual HRESULT put_MediaFormat(int64_t value) = 0;

protected:
    ~ITavoAudioSource() = default;
};

class CTavoAudioStream final : public pt::SourceStream {
public:
    CTavoAudioStream(pt::BaseFilter* filter, CFFEngineWrapper& engine);
    ~CTavoAudioStream() override;

    // Opens the clip's file and its audio stream; S_OK at once when already open. `clip` is the
    // "SourceData" object: an ITavoAudioClip or an ITavoVideoClip, told apart by its GetType.
    // E_FAIL for an object of another kind, an unreadable file or a file without sound.
    HRESULT open(void* clip);
    bool isOpen() const { return m_decoder != nullptr; }
    int32_t sampleRate() const { return m_info.sampleRate; }

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* type) override;
    HRESULT checkMediaType(const pt::MediaType& type) override;
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties* request) override;
    HRESULT fillBuffer(pt::Sample* sample) override;
    HRESULT onThreadCreate() override;
    HRESULT onThreadDestroy() override;
    HRESULT onStartChanged() override;

private:
    pt::RefTime stopLimit() const;

    CFFEngineWrapper& m_engine;
    IFFDecodeEngine* m_decoder = nullptr;
    std::string m_path;
    FFStreamInfo m_info{};
    FFDecodeParams m_params{};
    pt::RefTime m_duration = 0; // 100-ns; 0 when the file does not tell
    pt::RefTime m_nextStart = 0;
};

class CTavoAudioSource : public pt::SourceFilter {
public:
    CTavoAudioSource();
    ~CTavoAudioSource() override;

    HRESULT getSourceData(int64_t* value);
    HRESULT putSourceData(int64_t value);
    HRESULT getMediaFormat(int64_t* value);
    HRESULT putMediaFormat(int64_t value);

protected:
    HRESULT queryExtraInterface(const IID& iid, void** out) override;

private:
    class Automation;
    HRESULT openIfReady();

    std::unique_ptr<Automation> m_automation;
    CTavoAudioStream* m_stream;
    std::atomic<int64_t> m_clip{0};
    std::atomic<int64_t> m_format{0};
};
