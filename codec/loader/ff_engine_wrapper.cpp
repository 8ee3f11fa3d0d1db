#include "codec/ff_engine_wrapper.h"

#include "component/text.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

CFFEngineWrapper::~CFFEngineWrapper() { Unload(); }

bool CFFEngineWrapper::Load(const char16_t* dllPath, const char16_t* logPath) {
    if (module)
        return true;
    const std::string path = dllPath ? pt::toUtf8(dllPath) : std::string(kFFEngineModuleName);
    // The engine stays mapped after dlclose: the libraries under it (FFmpeg and its codecs) are
    // not made to be unloaded and keep process-wide state.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        return false;
    initialize = reinterpret_cast<PFN_FFEngineInitialize>(dlsym(module, "FFEngineInitialize"));
    uninitialize = reinterpret_cast<PFN_FFEngineUninitialize>(dlsym(module, "FFEngineUninitialize"));
    createDecode = reinterpret_cast<PFN_CreateFFDecodeEngine>(dlsym(module, "CreateFFDecodeEngine"));
    createEncode = reinterpret_cast<PFN_CreateFFEncodeEngine>(dlsym(module, "CreateFFEncodeEngine"));
    if (!initialize || !uninitialize || !createDecode || !createEncode) {
        Unload();
        return false;
    }
    // The engine takes a path of at most 1023 bytes; a longer one is cut at a character boundary.
    std::string log;
    if (logPath) {
        log = pt::toUtf8(logPath);
        if (log.size() > 1023) {
            size_t n = 1023;
            while (n > 0 && (static_cast<unsigned char>(log[n]) & 0xC0) == 0x80)
                --n;
            log.resize(n);
        }
    }
    if (initialize(logPath ? log.c_str() : nullptr) != 0) {
        Unload();
        return false;
    }
    return true;
}

void CFFEngineWrapper::Unload() {
    if (!module)
        return;
    if (uninitialize)
        uninitialize();
    dlclose(module);
    module = nullptr;
    initialize = nullptr;
    uninitialize = nullptr;
    createDecode = nullptr;
    createEncode = nullptr;
}

int CFFEngineWrapper::CreateDecodeEngine(IFFDecodeEngine** out) {
    if (!createDecode)
        return -1;
    return createDecode(out);
}

IFFDecodeEngine* CFFEngineWrapper::OpenDecoder(const std::string& path, int32_t mediaType, FFStreamInfo* info) {
    if (!info || path.size() > 1023)
        return nullptr;
    IFFDecodeEngine* decoder = nullptr;
    if (CreateDecodeEngine(&decoder) != 0 || !decoder)
        return nullptr;
    if (decoder->Open(path.c_str()) != 0) {
        decoder->Destroy();
        return nullptr;
    }
    *info = FFStreamInfo{};
    info->size = sizeof *info;
    info->streamIndex = -1;
    info->mediaType = mediaType;
    const bool usable = decoder->GetStreamInfo(info) == 0 &&
                        (mediaType == kFFMediaVideo ? info->width > 0 && info->height > 0 : info->sampleRate > 0);
    if (!usable) {
        decoder->Close();
        decoder->Destroy();
        return nullptr;
    }
    return decoder;
}

int CFFEngineWrapper::CreateEncodeEngine(IFFEncodeEngine** out) {
    if (!createEncode)
        return -1;
    return createEncode(out);
}

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool hasEngine(const std::string& folder) {
    return access((folder + "/" + kFFEngineModuleName).c_str(), R_OK) == 0;
}

} // namespace

std::u16string CFFEngineWrapper::EngineFolder() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string exeFolder = n > 0 ? folderOf(std::string(exe, static_cast<size_t>(n))) : std::string(".");
    if (hasEngine(exeFolder))
        return pt::toUtf16(exeFolder);
    // This code is linked into the module that carries the wrapper: filter modules live in the
    // application folder, libraries in its dll/ subfolder.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CFFEngineWrapper::EngineFolder), &info) && info.dli_fname) {
        char real[PATH_MAX];
        if (realpath(info.dli_fname, real)) {
            const std::string own = folderOf(real);
            if (hasEngine(own))
                return pt::toUtf16(own);
            const std::string parent = folderOf(own);
            if (hasEngine(parent))
                return pt::toUtf16(parent);
        }
    }
    return pt::toUtf16(exeFolder);
}

std::u16string CFFEngineWrapper::DefaultEnginePath() {
    return EngineFolder() + u"/" + pt::toUtf16(kFFEngineModuleName);
}

std::u16string CFFEngineWrapper::DefaultLogPath() {
    // The user's cache folder: never the application folder (shared by every user, and read-only
    // once installed) nor a folder that others can write.
    const std::string base = pt::xdgFolder("XDG_CACHE_HOME", ".cache");
    if (base.empty())
        return {};
    return pt::toUtf16(base + "/Pictavo/" + kFFEngineLogName);
}
