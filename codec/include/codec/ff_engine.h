// The codec engine: the contract between libFFEngine.so and the modules that load it at run time
// (media inspection, the video and audio sources, the file renderer).
//
// The engine module exports four C functions, resolved by name with dlsym (see CFFEngineWrapper in
// filters_common/ff_engine_wrapper.h), and hands out two kinds of objects whose operations are
// called through the abstract classes below. The slot order of the operations and the layout of
// the three records are a binary contract between separately built modules: do not reorder,
// insert or resize anything.
//
// Units: stream durations are counts in the stream's time base (seconds = count × timeBaseNum ÷
// timeBaseDen); decode start and seek positions are microseconds from the start of the stream;
// encoder times and durations are 100-ns units. Texts are UTF-8, NUL-terminated.
//
// Threads: an engine object is used by one thread at a time (the caller serialises); different
// objects may be used from different threads at once. The exports may be called from any thread,
// but Initialize/Uninitialize pair up like a reference count.
#pragma once

#include <cstddef>
#include <cstdint>

// Media types of FFStreamInfo / FFDecodeParams.
constexpr int32_t kFFMediaVideo = 1;
constexpr int32_t kFFMediaAudio = 2;

// Stream bits of FFEncodeParams::streamMask.
constexpr int32_t kFFStreamVideo = 1;
constexpr int32_t kFFStreamAudio = 2;

// Description of one stream (IFFDecodeEngine::GetStreamInfo). All fields little-endian int32 unless
// noted. The caller sets size, streamIndex and mediaType; the engine fills the rest.
struct FFStreamInfo {
    int32_t size;           // in: always 64
    int32_t streamIndex;    // in/out: stream to describe; -1 lets the engine choose the best stream
                            // of mediaType and report its index here
    int32_t mediaType;      // in/out: 1 video, 2 audio, 0 any other (out: the stream's type)
    int32_t frameRateDen;   // out, video: frame-rate denominator (0 when unknown)
    int32_t frameRateNum;   // out, video: frame-rate numerator; a frame lasts Den ÷ Num seconds
    int32_t timeBaseNum;    // out: time-base numerator
    int32_t timeBaseDen;    // out: time-base denominator
    int32_t reserved;       // not written
    int64_t duration;       // out: in time-base units (0 when even a scan of the file finds none)
    int32_t width;          // out, video: upright picture width in pixels (rotation applied)
    int32_t height;         // out, video: upright picture height in pixels
    int32_t audioValue;     // out, audio: the stream's channel count (informational)
    int32_t sampleRate;     // out, audio: samples per second
    int32_t bitsPerSample;  // out, audio: the stream's own sample width in bits (0 when the codec
                            // has none, e.g. compressed formats without a raw sample width)
    int32_t maxAudioFrames; // out, audio: most sample frames one ReadFrame call will deliver
};
static_assert(sizeof(FFStreamInfo) == 64);
static_assert(offsetof(FFStreamInfo, frameRateDen) == 12);
static_assert(offsetof(FFStreamInfo, timeBaseNum) == 20);
static_assert(offsetof(FFStreamInfo, reserved) == 28);
static_assert(offsetof(FFStreamInfo, duration) == 32);
static_assert(offsetof(FFStreamInfo, width) == 40);
static_assert(offsetof(FFStreamInfo, audioValue) == 48);
static_assert(offsetof(FFStreamInfo, bitsPerSample) == 56);
static_assert(offsetof(FFStreamInfo, maxAudioFrames) == 60);

// A decode request (IFFDecodeEngine::StartDecode). Fields of the other media type stay zero.
struct FFDecodeParams {
    int32_t size;          // always 56
    int32_t streamIndex;   // the index GetStreamInfo reported
    int32_t mediaType;     // 1 video, 2 audio
    int32_t reserved;      // zero
    int64_t startTime;     // microseconds from the start of the stream: where decoding begins
    int64_t endTime;       // always 0
    int32_t bpp32;         // video: nonzero 32-bit pixels (B, G, R, A=255), zero 24-bit (B, G, R)
    int32_t width;         // video: output frame width
    int32_t height;        // video: output frame height
    int32_t channels;      // audio: output channel count
    int32_t bitsPerSample; // audio: output sample width (16)
    int32_t sampleRate;    // audio: output sample rate
};
static_assert(sizeof(FFDecodeParams) == 56);
static_assert(offsetof(FFDecodeParams, startTime) == 16);
static_assert(offsetof(FFDecodeParams, endTime) == 24);
static_assert(offsetof(FFDecodeParams, bpp32) == 32);
static_assert(offsetof(FFDecodeParams, channels) == 44);
static_assert(offsetof(FFDecodeParams, sampleRate) == 52);

// An encode configuration (IFFEncodeEngine::Open), filled from the output format record. Note the
// order: frame rate follows the video bit rate, channels follow the audio bit rate.
struct FFEncodeParams {
    int32_t size;              // always 648
    int32_t streamMask;        // bit 0 video, bit 1 audio
    char formatName[32];       // container: FFmpeg muxer names ("mp4", "matroska", "webm" …) or "wmv"
    char videoCodecName[32];   // FFmpeg encoder or codec names ("libx264", "h264" …) or "wmv3_dmo"
    int32_t bpp32;             // nonzero: WriteVideo frames have 32-bit pixels; zero: 24-bit
    int32_t width;             // frame width
    int32_t height;            // frame height
    int32_t videoBitRate;      // bits per second (0: the encoder's default)
    int32_t frameRate1000;     // frames per second × 1000 (0: 25 frames per second)
    char audioCodecName[32];   // FFmpeg encoder or codec names ("aac", "libopus" …) or "wmapro_dmo"
    int32_t sampleRate;        // Hz, of the PCM handed to WriteAudio
    int32_t audioBitRate;      // bits per second (0: the encoder's default)
    int32_t channels;          // channel count of the PCM handed to WriteAudio
    char extra[512];           // encoder options, see ff_engine's README (may be empty)
};
static_assert(sizeof(FFEncodeParams) == 648);
static_assert(offsetof(FFEncodeParams, formatName) == 8);
static_assert(offsetof(FFEncodeParams, videoCodecName) == 40);
static_assert(offsetof(FFEncodeParams, bpp32) == 72);
static_assert(offsetof(FFEncodeParams, videoBitRate) == 84);
static_assert(offsetof(FFEncodeParams, frameRate1000) == 88);
static_assert(offsetof(FFEncodeParams, audioCodecName) == 92);
static_assert(offsetof(FFEncodeParams, sampleRate) == 124);
static_assert(offsetof(FFEncodeParams, audioBitRate) == 128);
static_assert(offsetof(FFEncodeParams, channels) == 132);
static_assert(offsetof(FFEncodeParams, extra) == 136);

// A decoder for one file. Created by CreateFFDecodeEngine, freed by Destroy (after Close). Not
// thread-safe: one thread at a time. Results: 0 or positive success, negative failure.
class IFFDecodeEngine {
public:
    // Slot 0. Frees the object (closing the file first if the caller did not).
    virtual void Destroy() = 0;
    // Slot 1. Opens a local file (UTF-8 path). 0: open and describable. Closes an earlier file.
    virtual int Open(const char* path) = 0;
    // Slot 2. Closes the file; any decoding in progress ends.
    virtual void Close() = 0;
    // Slot 3. Number of streams of the open file (0 when none is open).
    virtual int GetStreamCount() = 0;
    // Slot 4. Describes a stream into *info. 0: filled; negative: no such stream / no file.
    virtual int GetStreamInfo(FFStreamInfo* info) = 0;
    // Slot 5. Starts a decode run at params->startTime. 0: later ReadFrame calls deliver units in
    // the requested format. An earlier run ends first.
    virtual int StartDecode(FFDecodeParams* params) = 0;
    // Slot 6. Ends the decode run.
    virtual void StopDecode() = 0;
    // Slot 7. Repositions the run to a time in microseconds from the start of the stream: video
    // continues with the frame shown at that time, audio with the sample at that time.
    // Negative: failure (no run, or the file cannot seek there).
    virtual int Seek(int64_t microseconds) = 0;
    // Slot 8. The next unit: positive = its size in bytes, *data points into the engine (valid until
    // the next call on this object); 0 = end of stream; negative = error. *time (may be null)
    // receives the unit's time in microseconds from the start of the stream, *flag (may be null)
    // the media type. Video units are width × height frames, rows top-down, packed. Video is
    // delivered at the stream's nominal frame rate: each call advances one frame duration
    // (frames of variable-rate files are repeated or skipped to keep that pace). Audio units are
    // interleaved signed 16-bit PCM, at most maxAudioFrames sample frames.
    virtual int ReadFrame(void** data, int64_t* time, int* flag) = 0;

protected:
    ~IFFDecodeEngine() = default;
};

// An encoder writing one output file. Created by CreateFFEncodeEngine, freed by Destroy (after
// Close). WriteVideo/WriteAudio may come from two threads but never at the same time (the caller
// serialises them); every other call from one thread at a time.
class IFFEncodeEngine {
public:
    // Slot 0. Frees the object (an unfinished file is discarded).
    virtual void Destroy() = 0;
    // Slot 1. Checks the configuration (container, encoders, sizes) for the output path. 0: ready.
    // Unknown names fail with a line in the log. Nothing is written yet.
    virtual int Open(const char* outputPath, const FFEncodeParams* params) = 0;
    // Slot 2. Releases the file; a run that did not end is discarded (no file is left behind).
    virtual void Close() = 0;
    // Slot 3. Starts writing: creates the unfinished file beside the target (its name is the
    // target's with kFFEnginePartSuffix appended) and writes the header.
    virtual int BeginEncode() = 0;
    // Slot 4. Flushes the encoders, writes the trailer and renames the finished file to the
    // target. On failure the partial file is removed (see the log).
    virtual void EndEncode() = 0;
    // Slot 5. One frame, rows top-down packed (width × height × 3 or 4 bytes), start and duration
    // in 100-ns units. Negative: failure.
    virtual int WriteVideo(const void* frame, int size, int64_t start, int64_t duration) = 0;
    // Slot 6. Interleaved signed 16-bit PCM at the configured rate and channels. Negative: failure.
    virtual int WriteAudio(const void* pcm, int size, int64_t start, int64_t duration) = 0;
    // Slot 7. What the last EndEncode did: 1 when it finished the file and renamed it to the
    // target; 0 when it could not (nothing is left under either name; the log says why); -1 when
    // no run has ended since Open or BeginEncode.
    virtual int GetEncodeResult() = 0;

protected:
    ~IFFEncodeEngine() = default;
};

// The four exports of libFFEngine.so, resolved by these names.
extern "C" {
// Starts the engine; logPath (UTF-8) names the log file, null or empty for no log. The file is kept
// private to the user and bounded (turned over to "<log>.1" past 1 MB); when it cannot be written,
// or is not a regular file of this user, there is no log. 0 on success. Calls nest: each successful
// call needs one FFEngineUninitialize.
using PFN_FFEngineInitialize = int (*)(const char* logPath);
using PFN_FFEngineUninitialize = void (*)();
// A new engine object through *out (owned by the caller, freed with Destroy). 0 on success.
using PFN_CreateFFDecodeEngine = int (*)(IFFDecodeEngine** out);
using PFN_CreateFFEncodeEngine = int (*)(IFFEncodeEngine** out);
}

// The engine module's file name, looked up beside the executable.
constexpr const char* kFFEngineModuleName = "libFFEngine.so";
constexpr const char* kFFEngineLogName = "FFEngine.log";
// The encoder writes "<target><suffix>" and renames it to the target once the file is complete.
constexpr const char* kFFEnginePartSuffix = ".part";
