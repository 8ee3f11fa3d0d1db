#include "filters_common/clip_source.h"

#include "data/project.h"

HRESULT CPtClipSourceFilter::getSourceData(int64_t* value) {
    if (!value)
        return E_POINTER;
    *value = m_clip.load();
    return S_OK;
}

HRESULT CPtClipSourceFilter::getMediaFormat(int64_t* value) {
    if (!value)
        return E_POINTER;
    *value = m_format.load();
    return S_OK;
}

HRESULT CPtClipSourceFilter::putSourceData(int64_t value) {
    if (value == 0)
        return E_POINTER;
    std::lock_guard lock(filterLock());
    m_clip = value;
    return openIfReady();
}

HRESULT CPtClipSourceFilter::putMediaFormat(int64_t value) {
    if (value == 0)
        return E_POINTER;
    std::lock_guard lock(filterLock());
    m_format = value;
    return openIfReady();
}

HRESULT CPtClipSourceFilter::openIfReady() {
    if (m_clip == 0 || m_format == 0)
        return S_OK;
    const auto* format = reinterpret_cast<const MediaFormat*>(static_cast<intptr_t>(m_format.load()));
    return openSource(cellOfValue(m_clip.load()), *format);
}

// Every clip interface has GetType in its first slot, so the kind is asked through one of them
// before the object's own interface is known; the sanitizer's dynamic-type check does not apply to
// that one call.
__attribute__((no_sanitize("vptr"))) uint32_t CPtClipSourceFilter::clipKind(int64_t value) {
    return value ? reinterpret_cast<ITavoVideoClip*>(static_cast<intptr_t>(value))->GetType() : 0;
}

pt::settings::CellPtr CPtClipSourceFilter::cellOfValue(int64_t value) {
    void* object = reinterpret_cast<void*>(static_cast<intptr_t>(value));
    switch (clipKind(value)) {
    case kTavoKindVideoClip:
        return pt::settings::cellOf(static_cast<ITavoVideoClip*>(object));
    case kTavoKindTextClip:
        return pt::settings::cellOf(static_cast<ITavoTextClip*>(object));
    case kTavoKindAudioClip:
        return pt::settings::cellOf(static_cast<ITavoAudioClip*>(object));
    default:
        return nullptr;
    }
}
