// CPictavoEngine and the four exports of the engine library.
#include "engine/pictavo_engine.h"

#include "component/registry.h"
#include "data/tavo_data.h"
#include "des_player.h"
#include "filters_common/filter_ids.h"

#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Holds the source selected through the Set* calls, together with owned copies of a transition's
// strings and parameters, and hands them to its CPtDESPlayer on Build or Export. Every other call
// is forwarded to the player.
class CPictavoEngine final : public IPictavoEngine {
public:
    // m_params stays null if creation fails. In that case transition parameters are simply not
    // kept.
    CPictavoEngine() { CreateTavoParams(&m_params); }
    virtual ~CPictavoEngine() {
        // The graph is torn down before m_params is released, because a built transition preview
        // was handed m_params.
        m_player.Teardown();
        if (m_params)
            RemoveTavoParams(&m_params);
    }

    HRESULT SetSource(ITavoProject* project) override { return SetProject(project); }

    HRESULT SetAudioClip(ITavoAudioClip* clip) override {
        return selectSource(PtSourceKind::AudioClip, &PtBuildSource::audioClip, clip);
    }

    HRESULT SetTextClip(ITavoTextClip* clip) override {
        return selectSource(PtSourceKind::TextClip, &PtBuildSource::textClip, clip);
    }

    HRESULT SetTransitionPreview(ITavoVideoTrans* transition, const char16_t* firstPicture,
                                 const char16_t* secondPicture, const char16_t* transitionId,
                                 ITavoDataParams* params) override {
        // Each of the four inputs is required; params alone may be null, which leaves the kept
        // parameters empty.
        if (!transition || !firstPicture || !secondPicture || !transitionId)
            return E_POINTER;
        // select resets every source pointer first, so a previous clip or project no longer counts
        // as the source.
        select(PtSourceKind::Transition);
        m_source.transition = transition;
        // The strings are copied into the engine, so the caller's buffers need not outlive this
        // call.
        m_firstPicture = firstPicture;
        m_secondPicture = secondPicture;
        m_transitionId = transitionId;
        if (m_params) {
            m_params->Clear();
            if (params)
                m_params->CopyFrom(params);
        }
        return S_OK;
    }

    HRESULT SetVideoClip(ITavoVideoClip* clip) override {
        return selectSource(PtSourceKind::VideoClip, &PtBuildSource::videoClip, clip);
    }

    HRESULT SetProject(ITavoProject* project) override {
        return selectSource(PtSourceKind::Project, &PtBuildSource::project, project);
    }

    HRESULT ClearSource() override {
        select(PtSourceKind::None);
        return S_OK;
    }

    HRESULT SetMediaFormat(const MediaFormat* format) override {
        if (!format)
            return E_POINTER;
        m_player.SetMediaFormat(*format);
        return S_OK;
    }

    HRESULT Build(QWidget* parent, const pt::Rect* source, const pt::Rect* destination) override {
        if (!destination)
            return E_POINTER;
        if (m_source.kind == PtSourceKind::None)
            return E_FAIL;
        // A copy is built per call, with the string and parameter pointers aimed at the engine's
        // own members. These stay valid as long as the engine does.
        PtBuildSource s = m_source;
        s.firstPicture = m_firstPicture.c_str();
        s.secondPicture = m_secondPicture.c_str();
        s.transitionId = m_transitionId.c_str();
        s.params = m_params;
        return m_player.Build(s, parent, source, destination);
    }

    HRESULT PlayPause() override { return m_player.PlayPause(); }

    HRESULT Stop() override { return m_player.Teardown(); }

    HRESULT GetState(int32_t* state) override {
        if (!state)
            return E_POINTER;
        *state = m_player.state();
        return S_OK;
    }

    HRESULT DisplayModeChanged() override { return m_player.DisplayModeChanged(); }

    HRESULT RepaintVideo(QWidget* window, QPainter* painter) override {
        return m_player.RepaintVideo(window, painter);
    }

    HRESULT SetVideoPosition(const pt::Rect* source, const pt::Rect* destination) override {
        if (!destination)
            return E_POINTER;
        return m_player.SetVideoPosition(source, destination);
    }

    HRESULT Seek(int64_t position) override { return m_player.Seek(position); }

    HRESULT GetPosition(int64_t* current, int64_t* length) override {
        if (!current || !length)
            return E_POINTER;
        if (!m_player.hasGraph())
            return E_FAIL;
        // Without a graph there is no position, so E_FAIL is returned before anything is written.
        const HRESULT hr = m_player.GetPosition(current);
        *length = m_player.length() != 0 ? m_player.length() : sourceDuration();
        return hr;
    }

    HRESULT SetRate(double rate) override { return m_player.SetRate(rate); }

    HRESULT GetRate(double* rate) override {
        if (!rate)
            return E_POINTER;
        return m_player.GetRate(rate);
    }

    HRESULT SetVolume(int32_t volume) override {
        if (volume < 0 || volume > 100)
            return E_INVALIDARG;
        // Maps 0..100 to hundredths of dB on a squared curve. 100 gives 0, 50 gives -(50·50) =
        // -2500, and 0 gives -10000.
        return m_player.SetVolume(-(100 - volume) * (100 - volume));
    }

    HRESULT GetVolume(int32_t* volume) override {
        if (!volume)
            return E_POINTER;
        int32_t v = 0;
        const HRESULT hr = m_player.GetVolume(&v);
        if (FAILED(hr))
            return hr;
        *volume = v / 100 + 100;
        return hr;
    }

    HRESULT StepFrame() override {
        HRESULT hr = m_player.CanStep();
        // An S_FALSE from CanStep is passed on unchanged, so the caller can tell "no frame now"
        // from a failure.
        if (hr != S_OK)
            return hr; // a failure, or S_FALSE: no frame can be stepped now
        // Step needs state 1. From stopped, the first PlayPause only runs the graph, so a second
        // toggle is needed to reach state 1.
        if (m_player.state() != 1) {
            hr = m_player.PlayPause();
            if (FAILED(hr))
                return hr;
            if (m_player.state() != 1)
                m_player.PlayPause(); // from stopped PlayPause runs; one more pauses
        }
        return m_player.Step();
    }

    HRESULT Export(const char16_t* outputPath, int32_t showVideo, QWidget* parent, const pt::Rect* source,
                   const pt::Rect* destination) override {
        // A parent widget is required even when no picture is shown.
        if (!outputPath || !parent)
            return E_POINTER;
        if (showVideo && !destination)
            return E_INVALIDARG;
        // Only a whole project can be exported. A clip or transition source is refused with
        // E_FAIL.
        if (m_source.kind != PtSourceKind::Project)
            return E_FAIL;
        return m_player.Export(m_source.project, outputPath, showVideo != 0, parent, source, destination);
    }

    HRESULT GetLastError(const char16_t** message) override {
        const HRESULT hr = m_player.lastError();
        if (message)
            *message = FAILED(hr) ? m_player.lastErrorText().c_str() : nullptr;
        return hr;
    }

    CPtDESPlayer& player() { return m_player; }

private:
    void select(PtSourceKind kind) {
        // All borrowed pointers are cleared together, so no stale object from a previous source is
        // left behind.
        m_source = PtBuildSource{};
        m_source.kind = kind;
    }

    // The source operations of the clip kinds and the project: a null object is refused, otherwise
    // it becomes the only source.
    template <class T> HRESULT selectSource(PtSourceKind kind, T* PtBuildSource::*slot, T* object) {
        if (!object)
            return E_POINTER;
        select(kind);
        // slot names the member to fill, for example &PtBuildSource::audioClip for SetAudioClip.
        m_source.*slot = object;
        return S_OK;
    }

    // The source object's own duration, reported while what was built has no length.
    int64_t sourceDuration() {
        using namespace pt::settings;
        // Reads the borrowed source object directly, so it must still be alive here. With no
        // source, 0 is returned.
        switch (m_source.kind) {
        case PtSourceKind::Project:
            return m_source.project->GetRenderDuration();
        case PtSourceKind::VideoClip:
            return readVideoClip(m_source.videoClip)->timing().renderDuration;
        case PtSourceKind::Transition:
            return readTransition(m_source.transition)->timing().renderDuration;
        case PtSourceKind::TextClip:
            return readTextClip(m_source.textClip)->timing().renderDuration;
        case PtSourceKind::AudioClip:
            return readAudioClip(m_source.audioClip)->timing().renderDuration;
        default:
            return 0;
        }
    }

    PtBuildSource m_source;
    std::u16string m_firstPicture, m_secondPicture, m_transitionId;
    ITavoDataParams* m_params = nullptr;
    CPtDESPlayer m_player;
};

// The engines this library made (ClosePictavoEngine refuses anything else).
std::mutex g_enginesMutex;
// Every engine made here and not yet closed. The exports cast an IPictavoEngine back to
// CPictavoEngine only after finding it in this set, under g_enginesMutex.
std::set<IPictavoEngine*> g_engines;
bool g_initialised = false;

// The application folder: the parent of the folder holding this library.
fs::path applicationFolder() {
    // dladdr on a function of this library yields the library's own file. canonical resolves links
    // before climbing two levels, so <app>/lib/engine.so gives <app>.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&applicationFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    const fs::path lib = fs::canonical(info.dli_fname, ec);
    return ec ? fs::path() : lib.parent_path().parent_path();
}

// Makes sure the four filters are created from the modules beside this library (the application
// folder), as the desktop application registers them at start-up: a registration that is missing or
// names another module is replaced. A filter module built for another copy of the application need
// not match this one's graph layer.
void registerFilters() {
    const fs::path app = applicationFolder();
    // When the folder cannot be found, nothing is registered and the existing registrations stay
    // as they are.
    if (app.empty())
        return;
    const struct {
        CLSID clsid;
        const char* module;
    } filters[] = {{CLSID_TavoVideoSource, kVideoSourceModule},
                   {CLSID_TavoTextSource, kTextSourceModule},
                   {CLSID_TavoAudioSource, kAudioSourceModule},
                   {CLSID_TavoFileRenderer, kFileRendererModule}};
    for (const auto& f : filters) {
        const fs::path module = app / f.module;
        std::error_code ec;
        // A module that is not beside the library is skipped, so its existing registration is left
        // alone.
        if (!fs::exists(module, ec))
            continue;
        const auto reg = pt::findClass(f.clsid);
        // equivalent compares files rather than spellings. If the comparison fails, it counts as
        // not equal, and the module is registered again.
        if (reg && fs::equivalent(reg->modulePath, module, ec))
            continue;
        pt::registerServerModule(module.string());
    }
}

} // namespace

PT_EXTERN_C HRESULT InitTavoEngineLib() {
    // Taking the lock before the flag check means concurrent first calls register the filters only
    // once.
    std::lock_guard lock(g_enginesMutex);
    if (g_initialised)
        return S_OK;
    registerFilters();
    g_initialised = true;
    return S_OK;
}

PT_EXTERN_C HRESULT UninitTavoEngineLib() {
    std::lock_guard lock(g_enginesMutex);
    // Only the flag is cleared: live engines and registrations stay, and the next
    // InitTavoEngineLib registers again.
    g_initialised = false;
    return S_OK;
}

PT_EXTERN_C HRESULT CreatePictavoEngine(IPictavoEngine** engine) {
    if (!engine)
        return E_POINTER;
    *engine = nullptr;
    try {
        // The engine is built before the lock is taken. If the insert throws bad_alloc, unique_ptr
        // still frees it, and *engine stays null.
        auto made = std::make_unique<CPictavoEngine>();
        std::lock_guard lock(g_enginesMutex);
        g_engines.insert(made.get());
        *engine = made.release();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

PT_EXTERN_C HRESULT ClosePictavoEngine(IPictavoEngine** engine) {
    if (!engine || !*engine)
        return E_POINTER;
    {
        std::lock_guard lock(g_enginesMutex);
        // Erasing under the lock means a second close of the same pointer finds nothing and gets
        // E_FAIL instead of a double delete.
        if (!g_engines.erase(*engine))
            return E_FAIL;
    }
    // The delete runs outside the lock. The cast holds because only CPictavoEngine pointers are
    // ever inserted, and the destructor tears down the graph.
    delete static_cast<CPictavoEngine*>(*engine);
    *engine = nullptr;
    return S_OK;
}

PT_EXTERN_C HRESULT GetTavoEngineStepsEnded(IPictavoEngine* engine, int32_t* ended) {
    if (!engine || !ended)
        return E_POINTER;
    {
        std::lock_guard lock(g_enginesMutex);
        // Membership is checked under the lock, while the count itself is read after the lock is
        // released.
        if (!g_engines.count(engine))
            return E_FAIL;
    }
    *ended = static_cast<CPictavoEngine*>(engine)->player().stepsEnded();
    return S_OK;
}
