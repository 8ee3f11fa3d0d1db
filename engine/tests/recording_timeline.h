// A timeline that only records what a builder puts into it, so tests can read back every group,
// track, source, transition and effect with its settings (the real timeline keeps its nodes to
// itself). Nodes answer the interfaces of their kind only, as the real ones do.
#pragma once

#include <string>
#include <vector>

#include "component/unknown.h"
#include "editing/timeline.h"

namespace enginetest {

using pt::ComPtr;
using pt::RefTime;
using pt::editing::NodeType;

class RecNode final : public pt::Implements<IAMTimelineObj, IAMTimelineGroup, IAMTimelineComp, IAMTimelineTrack,
                                            IAMTimelineSrc, IAMTimelineTrans, IAMTimelineTransable,
                                            IAMTimelineEffectable> {
public:
    explicit RecNode(NodeType type) : type(type) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        bool ok = iid == IUnknown::kIid || iid == IAMTimelineObj::kIid;
        switch (type) {
        case NodeType::Group: ok = ok || iid == IAMTimelineGroup::kIid || iid == IAMTimelineComp::kIid; break;
        case NodeType::Track: ok = ok || iid == IAMTimelineTrack::kIid || iid == IAMTimelineTransable::kIid; break;
        case NodeType::Source: ok = ok || iid == IAMTimelineSrc::kIid || iid == IAMTimelineEffectable::kIid; break;
        case NodeType::Transition: ok = ok || iid == IAMTimelineTrans::kIid; break;
        default: break;
        }
        return ok ? Implements::QueryInterface(iid, out) : E_NOINTERFACE;
    }

    HRESULT GetTimelineType(NodeType* t) override { return *t = type, S_OK; }
    HRESULT SetStartStop(RefTime a, RefTime b) override {
        if (a < 0 || b < a)
            return E_INVALIDARG;
        start = a, stop = b, timed = true;
        return S_OK;
    }
    HRESULT GetStartStop(RefTime* a, RefTime* b) override { return *a = start, *b = stop, S_OK; }
    HRESULT SetSubObjectGUID(const GUID& g) override { return clsid = g, S_OK; }
    HRESULT GetSubObjectGUID(GUID* g) override { return *g = clsid, S_OK; }
    HRESULT SetPropertySetter(IPropertySetter* s) override { return setter = s, S_OK; }
    HRESULT GetPropertySetter(IPropertySetter** s) override { return *s = ComPtr<IPropertySetter>(setter).detach(), S_OK; }

    HRESULT SetMediaType(const pt::MediaType* t) override { return mediaType = *t, S_OK; }
    HRESULT GetMediaType(pt::MediaType* t) override { return *t = mediaType, S_OK; }
    HRESULT SetOutputFPS(double f) override { return fps = f, S_OK; }
    HRESULT GetOutputFPS(double* f) override { return *f = fps, S_OK; }
    HRESULT SetPreviewMode(bool p) override { return preview = p ? 1 : 0, S_OK; }
    HRESULT GetPreviewMode(bool* p) override { return *p = preview == 1, S_OK; }

    HRESULT VTrackInsBefore(IAMTimelineObj* track, int32_t priority) override {
        auto* n = static_cast<RecNode*>(track);
        if (n->type != NodeType::Track || n->placed)
            return E_INVALIDARG;
        n->placed = true;
        if (priority < 0 || size_t(priority) > children.size())
            priority = int32_t(children.size());
        children.insert(children.begin() + priority, ComPtr<RecNode>(n));
        return S_OK;
    }
    HRESULT VTrackGetCount(int32_t* c) override { return *c = int32_t(children.size()), S_OK; }
    HRESULT GetVTrack(IAMTimelineObj** t, int32_t p) override {
        return *t = ComPtr<IAMTimelineObj>(children.at(p).get()).detach(), S_OK;
    }

    HRESULT SrcAdd(IAMTimelineObj* source) override { return place(source, NodeType::Source, children); }
    HRESULT GetSourcesCount(int32_t* c) override { return *c = int32_t(children.size()), S_OK; }

    HRESULT SetMediaTimes(RefTime a, RefTime b) override { return mediaStart = a, mediaStop = b, S_OK; }
    HRESULT GetMediaTimes(RefTime* a, RefTime* b) override { return *a = mediaStart, *b = mediaStop, S_OK; }
    HRESULT SetMediaName(const char16_t* n) override { return mediaName = n ? n : u"", S_OK; }
    HRESULT GetMediaName(const char16_t** n) override { return *n = mediaName.c_str(), S_OK; }
    HRESULT SetDefaultFPS(double f) override { return defaultFps = f, S_OK; }
    HRESULT GetDefaultFPS(double* f) override { return *f = defaultFps, S_OK; }

    HRESULT SetSwapInputs(bool s) override { return swap = s, S_OK; }
    HRESULT GetSwapInputs(bool* s) override { return *s = swap, S_OK; }

    HRESULT TransAdd(IAMTimelineObj* t) override { return place(t, NodeType::Transition, transitions); }
    HRESULT TransGetCount(int32_t* c) override { return *c = int32_t(transitions.size()), S_OK; }

    HRESULT EffectInsBefore(IAMTimelineObj* e, int32_t) override { return place(e, NodeType::Effect, effects); }
    HRESULT EffectGetCount(int32_t* c) override { return *c = int32_t(effects.size()), S_OK; }

    // The values of property `name` of the node's setter (empty when absent).
    std::vector<pt::editing::PropertyValue> prop(const std::u16string& name) const {
        int32_t n = 0;
        if (!setter || FAILED(setter->GetPropCount(&n)))
            return {};
        for (int32_t i = 0; i < n; ++i) {
            const char16_t* pn = nullptr;
            const pt::editing::PropertyValue* values = nullptr;
            int32_t count = 0;
            if (SUCCEEDED(setter->GetProp(i, &pn, &values, &count)) && pn && name == pn)
                return {values, values + count};
        }
        return {};
    }
    int32_t propCount() const {
        int32_t n = 0;
        return setter && SUCCEEDED(setter->GetPropCount(&n)) ? n : 0;
    }

    NodeType type;
    bool placed = false, timed = false, swap = false;
    RefTime start = 0, stop = 0, mediaStart = -1, mediaStop = -1;
    GUID clsid{};
    ComPtr<IPropertySetter> setter;
    pt::MediaType mediaType;
    double fps = -1, defaultFps = -1;
    int preview = -1;
    std::u16string mediaName;
    std::vector<ComPtr<RecNode>> children, transitions, effects;

private:
    HRESULT place(IAMTimelineObj* node, NodeType kind, std::vector<ComPtr<RecNode>>& into) {
        auto* n = static_cast<RecNode*>(node);
        if (!n || n->type != kind || n->placed)
            return E_INVALIDARG;
        n->placed = true;
        into.push_back(ComPtr<RecNode>(n));
        return S_OK;
    }
};

class RecTimeline final : public pt::Implements<IAMTimeline> {
public:
    HRESULT CreateEmptyNode(IAMTimelineObj** node, NodeType type) override {
        if (type == NodeType::Composite)
            return E_INVALIDARG;
        *node = pt::make<RecNode>(type).detach();
        return S_OK;
    }
    HRESULT AddGroup(IAMTimelineObj* group) override {
        auto* n = static_cast<RecNode*>(group);
        if (n->type != NodeType::Group || n->placed)
            return E_INVALIDARG;
        n->placed = true;
        groups.push_back(ComPtr<RecNode>(n));
        return S_OK;
    }
    HRESULT GetGroupCount(int32_t* c) override { return *c = int32_t(groups.size()), S_OK; }
    HRESULT GetGroup(IAMTimelineObj** g, int32_t i) override {
        return *g = ComPtr<IAMTimelineObj>(groups.at(i).get()).detach(), S_OK;
    }
    HRESULT GetDuration(RefTime* d) override { return *d = 0, S_OK; }

    std::vector<ComPtr<RecNode>> groups;
};

} // namespace enginetest
