// CPtClipSourceFilter: what the three source filters share. The engine hands each the clip it
// plays ("SourceData": the clip's interface pointer, in practice a frozen clip, see
// settings/frozen_clip.h) and the output format record ("MediaFormat": a pointer to the engine's
// MediaFormat). After every put, once both are known, the filter takes the clip's settings cell
// and calls openSource with it; the stream works from the cell's snapshots only and never asks
// the clip again, so no streaming thread reaches the project model.
//
// CPtClipSourceAutomation<I> implements the two automation properties of a source's interface I
// by forwarding to the filter.
//
// Ownership: the clip and the record are borrowed (the record must outlive the filter's use; the
// cell is shared and outlives the clip if need be). Threads: the properties are set on the thread
// that builds the sources (the graph's owner or the render engine's group worker), under the
// filter lock; openSource runs there too.
#pragma once

#include "data/media_format.h"
#include "filters_common/dispatch_base.h"
#include "filters_common/filter_ids.h"
#include "graph/graph.h"
#include "settings/frozen_clip.h"

#include <atomic>
#include <cstdint>

class CPtClipSourceFilter : public pt::SourceFilter {
public:
    // The stored pointers; E_POINTER for a null out.
    HRESULT getSourceData(int64_t* value);
    HRESULT getMediaFormat(int64_t* value);
    // E_POINTER for 0. Store the pointer; once both are known, openSource's result.
    HRESULT putSourceData(int64_t value);
    HRESULT putMediaFormat(int64_t value);

protected:
    explicit CPtClipSourceFilter(const CLSID& clsid) : SourceFilter(clsid) {}
    // Opens (or, for a source that renders at once, renders again) from the clip's cell and the
    // record; called under the filter lock after a put once both are known. The cell is null for an
    // object that is no clip.
    virtual HRESULT openSource(const pt::settings::CellPtr& cell, const MediaFormat& format) = 0;

private:
    HRESULT openIfReady();
    // The kind of the object behind a "SourceData" value (its GetType: kTavoKindVideoClip, …).
    static uint32_t clipKind(int64_t value);
    // The settings cell of any of the three clip kinds; null for another kind.
    static pt::settings::CellPtr cellOfValue(int64_t value);

    std::atomic<int64_t> m_clip{0};
    std::atomic<int64_t> m_format{0};
};

template <class I> class CPtClipSourceAutomation : public CPtDispatchBase<I> {
public:
    HRESULT get_SourceData(int64_t* value) override { return m_filter->getSourceData(value); }
    HRESULT put_SourceData(int64_t value) override { return m_filter->putSourceData(value); }
    HRESULT get_MediaFormat(int64_t* value) override { return m_filter->getMediaFormat(value); }
    HRESULT put_MediaFormat(int64_t value) override { return m_filter->putMediaFormat(value); }

    // The table of the two shared properties, for interfaces that have no others.
    static const pt::DispatchTable<I>& sharedTable() {
        static const pt::DispatchTable<I> table{
            pt::dispProperty(kPropSourceData, &I::get_SourceData, &I::put_SourceData),
            pt::dispProperty(kPropMediaFormat, &I::get_MediaFormat, &I::put_MediaFormat),
        };
        return table;
    }

protected:
    CPtClipSourceAutomation(CPtClipSourceFilter* filter, const pt::DispatchTable<I>& table)
        : CPtDispatchBase<I>(filter, table), m_filter(filter) {}

    CPtClipSourceFilter* m_filter;
};
