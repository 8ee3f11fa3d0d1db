// CTavoTextSource: the source filter of a caption. It renders the text clip once into a 32-bit
// frame with alpha and repeats that frame over the clip's interval on its one output pin
// (CTavoTextStream, "Tavo Text Output"). The engine hands it the clip ("SourceData") and the output
// format ("MediaFormat") through ITavoTextSource; whenever both are known after a put, the caption
// is rendered again.
//
// Ownership: clip and record are borrowed from the engine. Threads: properties and seeking on the
// graph's owner thread; samples on the stream's worker (the rendered frame is guarded by a mutex,
// so a late put cannot tear a frame being copied).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "component/dispatch.h"
#include "data/media_format.h"
#include "filters_common/dispatch_base.h"
#include "filters_common/filter_ids.h"
#include "graph/graph.h"

class ITavoTextClip;

struct ITavoTextSource : IDispatch {
    static constexpr IID kIid = IID_ITavoTextSource;
    using Base = IDispatch;
    virtual HRESULT get_SourceData(int64_t* value) = 0;
    virtual HRESULT put_SourceData(int64_t value) = 0;
    virtual HRESULT get_MediaFormat(int64_t* value) = 0;
    virtual HRESULT put_MediaFormat(int64_t value) = 0;

protected:
    ~ITavoTextSource() = default;
};

class CTavoTextStream final : public pt::SourceStream {
public:
    explicit CTavoTextStream(pt::BaseFilter* filter);

    // Renders the caption for the record's size and frame rate. Always S_OK for a clip and record.
    HRESULT open(ITavoTextClip* clip, const MediaFormat* format);
    // The rendered frame, rows top-down (a copy).
    std::vector<uint8_t> renderedFrame() const;

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* type) override;
    HRESULT checkMediaType(const pt::MediaType& type) override;
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties* request) override;
    HRESULT fillBuffer(pt::Sample* sample) override;
    HRESULT onStartChanged() override;

private:
    mutable std::mutex m_frameMutex;
    int32_t m_width = 320;
    int32_t m_height = 240;
    pt::RefTime m_frameTime = 666'666;
    std::vector<uint8_t> m_frame; // width × height × 4, top-down
    pt::RefTime m_nextStart = 0;
};

class CTavoTextSource : public pt::SourceFilter {
public:
    CTavoTextSource();
    ~CTavoTextSource() override;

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
    CTavoTextStream* m_stream;
    std::atomic<int64_t> m_clip{0};
    std::atomic<int64_t> m_format{0};
};
