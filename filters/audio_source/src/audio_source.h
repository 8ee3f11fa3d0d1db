// CTavoAudioSource: the source filter of the sound of one clip (an audio clip, or a video or picture
// clip whose file carries sound). Its one output pin (CTavoAudioStream, "Tavo Audio Output")
// delivers 16-bit stereo PCM at the file's own sample rate, decoded by the codec engine, with
// sample times from 0 within each segment, and ends at the file's end or at the stop limit (the
// stream's duration less the segment start). The engine hands it the clip ("SourceData") and the
// output format ("MediaFormat") through ITavoAudioSource; once both are known the stream opens from
// the clip's settings (filters_common/clip_source.h).
//
// Ownership: the record is borrowed. Threads: properties and seeking on the graph's owner thread;
// samples on the stream's worker, which is stopped during seeks.
#pragma once

#include "codec/ff_engine.h"
#include "codec/ff_engine_wrapper.h"
#include "component/dispatch.h"
#include "data/media_format.h"
#include "filters_common/clip_source.h"
#include "graph/graph.h"

#include <atomic>
#include <memory>
#include <string>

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

    // Opens the clip's file and its audio stream; S_OK at once when already open. The cell is an
    // audio clip's or a video clip's. E_FAIL for another kind, an unreadable file or a file without
    // sound.
    HRESULT open(const pt::settings::CellPtr& cell);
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

class CTavoAudioSource : public CPtClipSourceFilter {
public:
    CTavoAudioSource();
    ~CTavoAudioSource() override;

protected:
    HRESULT queryExtraInterface(const IID& iid, void** out) override;
    HRESULT openSource(const pt::settings::CellPtr& cell, const MediaFormat& format) override;

private:
    class Automation;

    std::unique_ptr<Automation> m_automation;
    CTavoAudioStream* m_stream;
};
