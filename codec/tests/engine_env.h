// Loads the codec engine from the application folder once per test program, through the wrapper
// the product uses, and hands out engine objects that destroy themselves.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codec/ff_engine_wrapper.h"

namespace enginetest {

inline CFFEngineWrapper& wrapper() {
    static CFFEngineWrapper w;
    return w;
}

inline std::string logPath() { return std::string(PICTAVO_TEST_DIR) + "/codec-engine-test.log"; }

inline bool load() {
    const std::u16string dll = u"" PICTAVO_APP_DIR "/libFFEngine.so";
    std::u16string log;
    for (char c : logPath())
        log += static_cast<char16_t>(c);
    return wrapper().Load(dll.c_str(), log.c_str());
}

struct DecodeDeleter {
    void operator()(IFFDecodeEngine* e) const {
        e->Close();
        e->Destroy();
    }
};
struct EncodeDeleter {
    void operator()(IFFEncodeEngine* e) const {
        e->Close();
        e->Destroy();
    }
};
using Decoder = std::unique_ptr<IFFDecodeEngine, DecodeDeleter>;
using Encoder = std::unique_ptr<IFFEncodeEngine, EncodeDeleter>;

inline Decoder decoder() {
    IFFDecodeEngine* e = nullptr;
    if (wrapper().CreateDecodeEngine(&e) != 0)
        return nullptr;
    return Decoder(e);
}

inline Encoder encoder() {
    IFFEncodeEngine* e = nullptr;
    if (wrapper().CreateEncodeEngine(&e) != 0)
        return nullptr;
    return Encoder(e);
}

inline FFStreamInfo streamRequest(int index, int type) {
    FFStreamInfo s{};
    s.size = sizeof s;
    s.streamIndex = index;
    s.mediaType = type;
    return s;
}

inline FFDecodeParams videoRequest(int index, int w, int h, bool bpp32, int64_t startUs = 0) {
    FFDecodeParams p{};
    p.size = sizeof p;
    p.streamIndex = index;
    p.mediaType = kFFMediaVideo;
    p.bpp32 = bpp32;
    p.width = w;
    p.height = h;
    p.startTime = startUs;
    return p;
}

inline FFDecodeParams audioRequest(int index, int rate, int channels = 2, int64_t startUs = 0) {
    FFDecodeParams p{};
    p.size = sizeof p;
    p.streamIndex = index;
    p.mediaType = kFFMediaAudio;
    p.channels = channels;
    p.bitsPerSample = 16;
    p.sampleRate = rate;
    p.startTime = startUs;
    return p;
}

} // namespace enginetest
