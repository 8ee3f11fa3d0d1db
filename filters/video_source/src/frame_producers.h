// The frame producers behind the video source's output pin: CPtImageDecoder makes the frames of a
// picture clip (the picture decoded once, then a pan-and-zoom view of it per frame) and
// CPtVideoDecoder those of a video clip (each frame decoded by the codec engine). Both apply the
// clip's visual effects, rotation and flips, cut out the crop rectangle and lay it into the
// output frame by the clip's fit mode (stretched, fitted, filling, or fitted on a blurred fill;
// frame_compose.h): 32-bit pixels, rows bottom-up. Crop and motion act on the picture before it
// is fitted, so its shape is kept while it zooms and pans.
//
// The producers work from the clip's settings cell only (settings/frozen_clip.h): open takes the
// current snapshot; each frame first takes a newer snapshot when one was published (the user
// changed the clip while an edit preview plays), so crop and effects follow at once. The video
// producer does so in edit-preview mode only; the picture producer, whose source is never given
// the flag, whenever there is one.
//
// Threads: open runs on the thread that sets the filter's properties; start, stop and fill on the
// stream's worker; the change notifications while the worker is stopped. No locks of their own
// (taking a snapshot from the cell swaps a pointer under the cell's short lock).
#pragma once

#include "codec/ff_engine.h"
#include "codec/ff_engine_wrapper.h"
#include "frame_compose.h"
#include "frame_geometry.h"
#include "graph/graph.h"
#include "imaging/bitmap.h"
#include "settings/frozen_clip.h"
#include "visual_effects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pt::video {

// What a producer needs from its stream: the output size and frame time fixed at open, the
// seeking positions and the edit-preview flag. Any thread.
class IFrameStream {
public:
    virtual int32_t outputWidth() const = 0;
    virtual int32_t outputHeight() const = 0;
    virtual RefTime frameTime() const = 0;
    virtual RefTime currentStart() const = 0;
    virtual RefTime currentStop() const = 0;
    virtual bool editPreview() const = 0;

protected:
    ~IFrameStream() = default;
};

} // namespace pt::video

// A frame producer. The operations are in a fixed order; see the header comment for threads.
class CPtBaseDecoder {
public:
    virtual ~CPtBaseDecoder() = default;
    // Takes the clip's settings from its cell (kept, to follow newer snapshots) and prepares the
    // frames. False when the clip cannot be produced.
    virtual bool open(const pt::settings::CellPtr& cell) = 0;
    virtual void close() = 0;
    // The worker thread was created / is being destroyed.
    virtual HRESULT start() = 0;
    virtual void stop() = 0;
    // The one type the pin offers, and whether a proposed type is acceptable (S_OK or E_INVALIDARG).
    virtual HRESULT getMediaType(pt::MediaType* type) = 0;
    virtual HRESULT checkMediaType(const pt::MediaType& type) = 0;
    // Fills one sample: S_OK, S_FALSE at the end of the stream, a failure on an error.
    virtual HRESULT fill(pt::Sample* sample) = 0;
    virtual void startChanged() = 0;
    virtual void stopChanged() = 0;
    virtual void rateChanged() = 0;

protected:
    // Keeps the cell and returns its current snapshot (null for a null cell).
    pt::settings::SettingsPtr adopt(const pt::settings::CellPtr& cell);
    // The cell's newest snapshot when one was published since the last taken; null otherwise.
    pt::settings::SettingsPtr newerSnapshot();

private:
    pt::settings::CellPtr m_cell;
    uint64_t m_version = 0;
};

namespace pt::video {

// The accepted output type: video, ARGB32, fixed-size samples, video-info format with a block.
HRESULT checkVideoType(const pt::MediaType& type);
// The offered output type: width × height × 32 bits, bottom-up, the given time per frame.
pt::MediaType outputVideoType(int32_t width, int32_t height, RefTime timePerFrame);
// The sample's whole frame (width × height × 4 bytes), or null when the sample is smaller.
uint8_t* frameBuffer(pt::Sample* sample, int32_t width, int32_t height);

class CPtImageDecoder final : public CPtBaseDecoder {
public:
    explicit CPtImageDecoder(const IFrameStream& stream) : m_stream(stream) {}
    ~CPtImageDecoder() override { close(); }

    bool open(const pt::settings::CellPtr& cell) override;
    void close() override;
    HRESULT start() override { return S_OK; }
    void stop() override {}
    HRESULT getMediaType(pt::MediaType* type) override;
    HRESULT checkMediaType(const pt::MediaType& type) override { return checkVideoType(type); }
    HRESULT fill(pt::Sample* sample) override;
    void startChanged() override { m_nextStart = 0; }
    void stopChanged() override {}
    void rateChanged() override {}

    // The cropped picture the frames are cut from (rows bottom-up, opaque: transparent parts lie on
    // black), decoded first when it has not been yet; null when the file did not load or the crop
    // leaves nothing (fill then fails with PT_E_MEDIA_UNREADABLE, _UNDECODABLE or _EMPTY_CROP).
    // The streaming thread's (or, before streaming, the owner's).
    const pt::imaging::Bitmap& cropped();

private:
    // Decodes and prepares the picture once (the first frame does it, on the streaming thread).
    void load();
    // Takes a snapshot's values; the picture is prepared again when file, crop or effects changed.
    void apply(const pt::settings::ClipSettings& settings);

    const IFrameStream& m_stream;
    bool m_opened = false;
    bool m_loaded = false;
    HRESULT m_failure = S_OK; // why the picture could not be prepared (the stream fails with it)
    bool m_hasFile = false;
    std::u16string m_file;
    CropFractions m_crop{};
    VisualEffectParams m_effects{};
    pt::imaging::Bitmap m_cropped;
    pt::settings::FitMode m_fit = pt::settings::FitMode::Stretch;
    pt::imaging::Bitmap m_fill; // the blurred fill behind a fitted picture, made once with it
    RefTime m_renderDuration = 0;
    uint32_t m_motionStyle = 0;
    RefTime m_nextStart = 0;
};

class CPtVideoDecoder final : public CPtBaseDecoder {
public:
    CPtVideoDecoder(const IFrameStream& stream, CFFEngineWrapper& engine)
        : m_stream(stream), m_engine(engine) {}
    ~CPtVideoDecoder() override { close(); }

    bool open(const pt::settings::CellPtr& cell) override;
    void close() override;
    HRESULT start() override;
    void stop() override;
    HRESULT getMediaType(pt::MediaType* type) override;
    HRESULT checkMediaType(const pt::MediaType& type) override { return checkVideoType(type); }
    HRESULT fill(pt::Sample* sample) override;
    void startChanged() override;
    void stopChanged() override {}
    void rateChanged() override { m_nextStart = 0; }

    // The source frame's length in 100-ns units (the stream's frame time when the file has no rate).
    RefTime sourceFrameTime() const;

private:
    RefTime stopLimit() const;

    const IFrameStream& m_stream;
    CFFEngineWrapper& m_engine;
    IFFDecodeEngine* m_decoder = nullptr;
    std::string m_path;
    FFStreamInfo m_info{};
    FFDecodeParams m_params{};
    RefTime m_duration = 0; // of the stream, 100-ns; 0 when the file does not tell
    RefTime m_nextStart = 0;
    std::vector<uint8_t> m_frame; // source width × height × 4
    VisualEffectParams m_effects;
    CropFractions m_crop{};
    pt::settings::FitMode m_fit = pt::settings::FitMode::Stretch;
};

// A snapshot's crop, clamped.
CropFractions cropOf(const pt::settings::ClipSettings& settings);

} // namespace pt::video
