// CTavoTextSource: the source filter of a caption. It renders the text clip once into a 32-bit
// frame with alpha and repeats that frame over the clip's interval on its one output pin
// (CTavoTextStream, "Tavo Text Output"). The engine hands it the clip ("SourceData") and the output
// format ("MediaFormat") through ITavoTextSource; whenever both are known after a put, the caption
// is rendered again from the clip's settings cell (filters_common/clip_source.h). When a newer
// snapshot is published into the cell (an edit preview following the user's changes), the next
// frame renders the caption again first.
//
// Ownership: the record is borrowed from the engine, the cell shared. Threads: properties and
// seeking on the graph's owner thread; samples on the stream's worker (the rendered frame is
// guarded by a mutex, so a late put cannot tear a frame being copied).
#pragma once

#include "component/dispatch.h"
#include "data/media_format.h"
#include "filters_common/clip_source.h"
#include "graph/graph.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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

    // Renders the caption of the cell's snapshot for the record's size and frame rate. S_OK for a
    // text clip's cell, E_FAIL for any other.
    HRESULT open(const pt::settings::CellPtr& cell, const MediaFormat& format);
    // The rendered frame, rows top-down (a copy).
    std::vector<uint8_t> renderedFrame() const;

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* type) override;
    HRESULT checkMediaType(const pt::MediaType& type) override;
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties* request) override;
    HRESULT fillBuffer(pt::Sample* sample) override;
    HRESULT onStartChanged() override;

private:
    // The caption of a snapshot in a transparent frame of the given size, rows top-down.
    static std::vector<uint8_t> render(const pt::settings::ClipSettings& settings, int32_t width,
                                       int32_t height);

    mutable std::mutex m_frameMutex;
    pt::settings::CellPtr m_cell;
    uint64_t m_version = 0;
    int32_t m_width = 320;
    int32_t m_height = 240;
    pt::RefTime m_frameTime = 666'666;
    std::vector<uint8_t> m_frame; // width × height × 4, top-down
    pt::RefTime m_nextStart = 0;
};

class CTavoTextSource : public CPtClipSourceFilter {
public:
    CTavoTextSource();
    ~CTavoTextSource() override;

protected:
    HRESULT queryExtraInterface(const IID& iid, void** out) override;
    HRESULT openSource(const pt::settings::CellPtr& cell, const MediaFormat& format) override;

private:
    class Automation;

    std::unique_ptr<Automation> m_automation;
    CTavoTextStream* m_stream;
};
