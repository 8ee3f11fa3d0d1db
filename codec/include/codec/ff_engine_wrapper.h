// CFFEngineWrapper: the binding to the codec engine module (libFFEngine.so), loaded at run time.
//
// Every module that decodes or encodes (media inspection, the video and audio sources, the file
// renderer) keeps one static instance, loads it when the module starts and unloads it when the
// module ends. The engine module itself is loaded once per process by the dynamic linker; each
// wrapper holds its own reference and its own FFEngineInitialize/FFEngineUninitialize pair.
//
// Threads: no lock. Load and Unload run while the owning module starts and stops, before and after
// any engine use; CreateDecodeEngine/CreateEncodeEngine may then be called from any thread.
#pragma once

#include <string>

#include "codec/ff_engine.h"

class CFFEngineWrapper {
public:
    CFFEngineWrapper() = default;
    CFFEngineWrapper(const CFFEngineWrapper&) = delete;
    CFFEngineWrapper& operator=(const CFFEngineWrapper&) = delete;
    // Unloads the engine when still loaded.
    virtual ~CFFEngineWrapper();

    // Loads the engine module from dllPath (null: the bare name "libFFEngine.so", found through the
    // run path) and starts it with the log path (null: no log). Returns true when loaded; true at
    // once when already loaded. On any failure nothing stays loaded (FFEngineUninitialize is still
    // called when it was resolved). Paths are UTF-16 and are handed to the engine as UTF-8.
    bool Load(const char16_t* dllPath, const char16_t* logPath);
    // Stops the engine (FFEngineUninitialize when resolved) and frees the module; all fields are
    // zero afterwards. Nothing when not loaded.
    void Unload();
    bool IsLoaded() const { return module != nullptr; }

    // A new decode engine through *out, owned by the caller (Close, then Destroy). Returns the
    // engine's result (0 success) or -1 when the engine is not loaded.
    int CreateDecodeEngine(IFFDecodeEngine** out);
    // Likewise for an encode engine.
    int CreateEncodeEngine(IFFEncodeEngine** out);
    // A new decode engine with `path` (UTF-8) open and the file's first stream of `mediaType`
    // described in *info, owned by the caller (Close, then Destroy); null when the engine cannot be
    // made, the path is longer than the engine's 1023 bytes (cut, it would name another file), the
    // file cannot be opened, or it has no usable stream of that kind (a picture without a size,
    // sound without a sample rate).
    IFFDecodeEngine* OpenDecoder(const std::string& path, int32_t mediaType, FFStreamInfo* info);

    // The folder the engine lives in: the executable's folder when libFFEngine.so is there;
    // otherwise (test programs, tools outside the application folder) the application folder
    // found from this module's own location (the module's folder or its parent). No trailing '/'.
    static std::u16string EngineFolder();
    // EngineFolder() + "/libFFEngine.so".
    static std::u16string DefaultEnginePath();
    // The engine's log in the user's cache folder: $XDG_CACHE_HOME/Pictavo/FFEngine.log, else
    // ~/.cache/Pictavo/FFEngine.log (the home folder from the password database when HOME is unset);
    // empty (no log) when there is no home folder.
    static std::u16string DefaultLogPath();

private:
    void* module = nullptr;
    PFN_FFEngineInitialize initialize = nullptr;
    PFN_FFEngineUninitialize uninitialize = nullptr;
    PFN_CreateFFDecodeEngine createDecode = nullptr;
    PFN_CreateFFEncodeEngine createEncode = nullptr;
};
