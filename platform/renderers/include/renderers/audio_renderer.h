// The sound renderer of previews: a renderer filter with one input ("Audio Input") that takes
// integer PCM, 16 bits, any rate and channel count (MEDIATYPE_Audio / MEDIASUBTYPE_PCM /
// FORMAT_WaveFormatEx), paces it by the graph's clock and plays it on the default sound output
// device, at the volume set through IBasicAudio.
//
// Without a sound device (no output device, no application object, or a device that refuses the
// format) the renderer plays silently: it takes and paces every sample by the clock as if it were
// playing, so positions, completion and pacing stay the same. It never fails or hangs for a missing
// or failing device. The device is driven from a thread of its own (the output is not thread-safe);
// the streaming thread hands it the sound through a bounded buffer and never waits for it. Only at
// rate 1 is the sound heard; at other rates the preview plays silently (the clock still paces it).
//
// Threads: state changes and IBasicAudio on the application thread; hasDevice and the counters from
// any thread.
#pragma once

#include "graph/renderer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pt {

constexpr CLSID CLSID_PtAudioRenderer =
    PT_GUID(0x2E9A64C1, 0x3B7F, 0x4D02, 0xB8, 0x5C, 0x71, 0xAF, 0x0E, 0x94, 0x6D, 0x38);

class AudioOutput;

class PT_EXPORT AudioRenderer : public Extends<RendererFilter, IBasicAudio> {
public:
    enum class Output {
        DefaultDevice, // the system's default sound output, when there is one
        None,          // always silent (tests, tools)
    };
    // A new renderer (one reference), not in a graph.
    static ComPtr<AudioRenderer> create(Output output = Output::DefaultDevice);

    // True when a sound output device was found when the renderer was created (it may still refuse
    // a format: then that stream plays silently). Any thread.
    bool hasDevice() const { return m_hasDevice; }

    // IBasicAudio: hundredths of a decibel, −10000 (silent) … 0 (full), applied to the sound as
    // the gain 10^(volume ÷ 2000). E_INVALIDARG outside the range, E_POINTER for a null out.
    HRESULT setVolume(int32_t volume) override;
    HRESULT getVolume(int32_t* volume) override;
    // The gain a volume stands for.
    static double gainOf(int32_t volume);

    // Sound frames (one sample per channel) taken since the renderer was created, whether heard or
    // not; and the stream time reached by the last one (its stop; −1 before any). Any thread.
    int64_t framesRendered() const { return m_framesRendered.load(); }
    RefTime lastSampleEnd() const { return m_lastSampleEnd.load(); }

    HRESULT stop() override;
    HRESULT pause() override;
    HRESULT run(RefTime start) override;

protected:
    explicit AudioRenderer(Output output);
    ~AudioRenderer() override;

    HRESULT checkMediaType(RendererInputPin* pin, const MediaType& type) override;
    HRESULT renderSample(RendererInputPin* pin, Sample* sample) override;
    void onBeginFlush(RendererInputPin* pin) override;

private:
    // The device output while the renderer is paused or running (filter lock for changes; the
    // streaming thread reads it under m_outputMutex).
    std::mutex m_outputMutex;
    std::unique_ptr<AudioOutput> m_output;
    bool m_hasDevice = false;
    std::atomic<int32_t> m_volume{0};
    std::atomic<int64_t> m_framesRendered{0};
    std::atomic<RefTime> m_lastSampleEnd{-1};
};

} // namespace pt
