// CTavoVideoSource: the source filter of picture and video clips, with one output pin
// (CTavoVideoStream, "Tavo Video Output") whose frames come from a frame producer. The engine hands
// it the clip ("SourceData") and the output format ("MediaFormat") through its automation
// interface ITavoVideoSource; once both are known the stream opens (once) from the clip's settings
// cell and the pin offers its type (filters_common/clip_source.h).
//
// Ownership: the format record is borrowed from the engine and must outlive the filter's use of
// it; the settings cell is shared. Threads: properties and seeking on the graph's owner thread;
// frames on the stream's worker.
#pragma once

#include "component/dispatch.h"
#include "data/media_format.h"
#include "filters_common/clip_source.h"
#include "frame_producers.h"
#include "graph/graph.h"

#include <atomic>
#include <memory>

struct ITavoVideoSource : IDispatch {
    static constexpr IID kIid = IID_ITavoVideoSource;
    using Base = IDispatch;
    // The clip pointer as stored; E_POINTER for a null out.
    virtual HRESULT get_SourceData(int64_t* value) = 0;
    // E_POINTER for 0. Stores the clip; opens the stream when the format is known (E_FAIL when
    // that fails).
    virtual HRESULT put_SourceData(int64_t value) = 0;
    virtual HRESULT get_MediaFormat(int64_t* value) = 0;
    virtual HRESULT put_MediaFormat(int64_t value) = 0;
    virtual HRESULT get_EditPreviewMode(int32_t* value) = 0;
    // Always S_OK.
    virtual HRESULT put_EditPreviewMode(int32_t value) = 0;

protected:
    ~ITavoVideoSource() = default;
};

class CTavoVideoSource;

class CTavoVideoStream final : public pt::SourceStream, public pt::video::IFrameStream {
public:
    explicit CTavoVideoStream(CTavoVideoSource* filter);
    ~CTavoVideoStream() override;

    // Opens the producer for the clip's settings with the record's size and frame rate; S_OK at
    // once when already open. E_FAIL for a clip of another kind or a producer that cannot open it.
    HRESULT open(const pt::settings::CellPtr& cell, const MediaFormat& format);
    bool isOpen() const { return m_decoder != nullptr; }
    void setEditPreview(int32_t on) { m_editPreview = on; }
    int32_t editPreviewFlag() const { return m_editPreview; }

    // IFrameStream
    int32_t outputWidth() const override { return m_width; }
    int32_t outputHeight() const override { return m_height; }
    pt::RefTime frameTime() const override { return m_frameTime; }
    pt::RefTime currentStart() const override { return SourceStream::currentStart(); }
    pt::RefTime currentStop() const override { return SourceStream::currentStop(); }
    bool editPreview() const override { return m_editPreview != 0; }

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* type) override;
    HRESULT checkMediaType(const pt::MediaType& type) override;
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties* request) override;
    HRESULT fillBuffer(pt::Sample* sample) override;
    HRESULT onThreadCreate() override;
    HRESULT onThreadDestroy() override;
    HRESULT onStartChanged() override;
    HRESULT onStopChanged() override;
    HRESULT onRateChanged() override;

private:
    int32_t m_width = 320;
    int32_t m_height = 240;
    pt::RefTime m_frameTime = 666'666;
    std::atomic<int32_t> m_editPreview{0};
    std::unique_ptr<CPtBaseDecoder> m_decoder;
};

class CTavoVideoSource : public CPtClipSourceFilter {
public:
    CTavoVideoSource();
    ~CTavoVideoSource() override;

    CTavoVideoStream* stream() { return m_stream; }

protected:
    HRESULT queryExtraInterface(const IID& iid, void** out) override;
    HRESULT openSource(const pt::settings::CellPtr& cell, const MediaFormat& format) override;

private:
    class Automation;

    std::unique_ptr<Automation> m_automation;
    CTavoVideoStream* m_stream;
};

// The frame time the filters use for a record's frame rate (25 frames a second when it has none).
pt::RefTime frameTimeOf(const MediaFormat& format);
