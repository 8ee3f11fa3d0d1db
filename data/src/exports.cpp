// The ten exported entry points of TavoData.
#include "data/tavo_data.h"
#include "component/text.h"

#include <memory>
#include <new>
#include <unordered_set>

#include "guard.h"
#include "params.h"
#include "project_file.h"
#include "project_model.h"
#include "property_info.h"

namespace {

// The library has no component runtime to start on Linux; the flag keeps the documented
// init/uninit pairing (a second init is a no-op).
bool g_initialised = false;

std::unordered_set<ITavoDataParams*>& createdParams() {
    static std::unordered_set<ITavoDataParams*> s;
    return s;
}

struct LibraryLifetime {
    LibraryLifetime() { InitTavoDataLib(); }
    ~LibraryLifetime() { UninitTavoDataLib(); }
} g_lifetime;

} // namespace

PT_EXTERN_C HRESULT InitTavoDataLib() {
    g_initialised = true;
    return S_OK;
}

PT_EXTERN_C HRESULT UninitTavoDataLib() {
    g_initialised = false;
    return S_OK;
}

PT_EXTERN_C HRESULT SetTavoNewClipFit(uint32_t mode) {
    return tavo::SetNewClipFit(mode) ? S_OK : E_INVALIDARG;
}

PT_EXTERN_C uint32_t GetTavoNewClipFit() {
    return tavo::NewClipFit();
}

PT_EXTERN_C HRESULT LoadTavoDataInfoLib(const char16_t* folder) {
    return tavo::guard([&] { return tavo::LoadInfoLibrary(folder); });
}

PT_EXTERN_C HRESULT UnloadTavoDataInfoLib() {
    // Clips point into the schema trees: they must not be freed under an open project.
    if (tavo::projectLiveCount() != 0)
        return E_FAIL;
    return tavo::UnloadInfoLibrary();
}

PT_EXTERN_C HRESULT CreateTavoProject(ITavoProject** project) {
    if (!project)
        return E_POINTER;
    try {
        *project = std::make_unique<tavo::CPictavoProject>().release();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

PT_EXTERN_C HRESULT LoadTavoProject(ITavoProject* project, const char16_t* path) {
    if (!project || !path)
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(project))
        return E_FAIL;
    return tavo::guard([&] { return tavo::LoadProjectFile(*static_cast<tavo::CPictavoProject*>(project), path); });
}

PT_EXTERN_C const char16_t* GetTavoProjectLoadProblem() {
    thread_local std::u16string text;
    const std::string& problem = tavo::LastLoadProblem();
    if (problem.empty())
        return nullptr;
    text = pt::toUtf16(problem);
    return text.c_str();
}

PT_EXTERN_C HRESULT SaveTavoProject(ITavoProject* project, const char16_t* path) {
    if (!project || !path)
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(project))
        return E_FAIL;
    return tavo::guard([&] { return tavo::SaveProjectFile(*static_cast<tavo::CPictavoProject*>(project), path); });
}

PT_EXTERN_C HRESULT SaveTavoProjectCopy(ITavoProject* project, const char16_t* path) {
    if (!project || !path)
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(project))
        return E_FAIL;
    return tavo::guard([&] { return tavo::SaveProjectCopy(*static_cast<tavo::CPictavoProject*>(project), path); });
}

PT_EXTERN_C HRESULT SaveTavoProjectText(ITavoProject* project, TavoTextSink sink, void* context) {
    if (!project || !sink)
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(project))
        return E_FAIL;
    return tavo::guard([&] {
        std::string text;
        const HRESULT hr = tavo::SaveProjectText(*static_cast<tavo::CPictavoProject*>(project), text);
        if (hr == S_OK)
            sink(context, text.data(), text.size());
        return hr;
    });
}

PT_EXTERN_C HRESULT LoadTavoProjectText(ITavoProject* project, const char* text, size_t size) {
    if (!project || (!text && size))
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(project))
        return E_FAIL;
    if (static_cast<int64_t>(size) > kTavoMaxProjectFileBytes)
        return S_FALSE;
    return tavo::guard([&] {
        return tavo::LoadProjectText(*static_cast<tavo::CPictavoProject*>(project), std::string_view(text, size));
    });
}

PT_EXTERN_C HRESULT RelinkTavoMedia(ITavoProject* project, const char16_t* oldPath, const char16_t* newPath,
                                    int32_t* count) {
    if (!project || !oldPath || !newPath)
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(project))
        return E_FAIL;
    if (count)
        *count = 0;
    auto& owner = *static_cast<tavo::CPictavoProject*>(project);
    return tavo::guard([&] {
        int32_t changed = 0;
        const std::u16string_view from(oldPath);
        const auto relink = [&](tavo::CTavoItem& item) {
            HRESULT hr = S_OK;
            const char16_t* file = item.GetStringValue(tavo::paths::SourceFile.c_str(), &hr);
            if (FAILED(hr) || !file || from != file)
                return;
            item.SetAccessCheck(false); // the source file is read-only to everybody else
            hr = item.SetString(tavo::paths::SourceFile.c_str(), newPath);
            item.SetAccessCheck(true);
            if (SUCCEEDED(hr))
                ++changed;
        };
        for (const auto& track : owner.video().tracks())
            for (const auto& clip : track->clips())
                relink(*clip);
        for (const auto& track : owner.audio().tracks())
            for (const auto& clip : track->clips())
                relink(*clip);
        if (count)
            *count = changed;
        return S_OK;
    });
}

PT_EXTERN_C HRESULT CloseTavoProject(ITavoProject** project) {
    if (!project || !*project)
        return E_POINTER;
    if (!tavo::CPictavoProject::IsOurs(*project))
        return E_FAIL;
    std::unique_ptr<tavo::CPictavoProject> owned(static_cast<tavo::CPictavoProject*>(*project));
    owned.reset();
    *project = nullptr;
    return S_OK;
}

PT_EXTERN_C HRESULT CreateTavoParams(ITavoDataParams** params) {
    if (!params)
        return E_POINTER;
    try {
        auto p = std::make_unique<tavo::CTavoParams>();
        createdParams().insert(p.get());
        *params = p.release();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

PT_EXTERN_C HRESULT RemoveTavoParams(ITavoDataParams** params) {
    if (!params || !*params)
        return E_POINTER;
    // Only sets made by CreateTavoParams: a transition's own set belongs to its transition.
    auto it = createdParams().find(*params);
    if (it == createdParams().end())
        return E_FAIL;
    createdParams().erase(it);
    std::unique_ptr<tavo::CTavoParams> owned(static_cast<tavo::CTavoParams*>(*params));
    *params = nullptr;
    return S_OK;
}
