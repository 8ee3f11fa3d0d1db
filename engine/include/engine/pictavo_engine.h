// The engine library (libTavoEngine.so): turns a project, one clip or a transition preview into a
// running media graph, either a preview shown in a widget of the caller's or an export that writes
// the output file.
//
// Callers use the four exported functions and IPictavoEngine only. Typical export:
//   InitTavoEngineLib(); CreatePictavoEngine(&e); e->SetSource(project); e->SetMediaFormat(&fmt);
//   e->Export(u"/path/out.mp4", 0, window, nullptr, &rect);
//   then, from the caller's event loop, poll GetPosition / GetState until the state is 0 again,
//   ask GetLastError whether the export failed, and finish with Stop, ClearSource and
//   ClosePictavoEngine(&e).
//
// Windows are QWidget pointers (a headless caller creates a QApplication, on the offscreen platform
// when there is no display, and passes a widget it never shows); rectangles are pt::Rect (four int32, right and bottom
// exclusive). Every operation is for the thread that created the engine, which must run a Qt event
// loop: the graph's events (the end of the movie, errors) reach the engine there.
//
// Ownership: the source objects (project, clips, transition, parameter set) are borrowed, not
// reference-counted; the caller keeps them alive while the engine uses them. The engine copies the
// MediaFormat record and the three transition-preview strings.
#pragma once

#include <cstdint>

#include "component/export.h"
#include "component/hresult.h"
#include "data/media_format.h"
#include "graph/media_type.h"

class QWidget;
class QPainter;
class ITavoProject;
class ITavoVideoClip;
class ITavoVideoTrans;
class ITavoTextClip;
class ITavoAudioClip;
class ITavoDataParams;

// Play states reported by GetState.
enum PictavoPlayState : int32_t { kPlayStopped = 0, kPlayPaused = 1, kPlayRunning = 2 };

class IPictavoEngine {
public:
    // Slot 0: exactly SetProject.
    virtual HRESULT SetSource(ITavoProject* project) = 0;
    // Slots 1-5: the source of the next Build or Export (mode 5, 4, 3, 2, 1). Null: E_POINTER.
    // The graph is not touched (callers Stop first). SetTransitionPreview copies the three strings
    // and the parameter set (a null set leaves the engine's own set empty).
    virtual HRESULT SetAudioClip(ITavoAudioClip* clip) = 0;
    virtual HRESULT SetTextClip(ITavoTextClip* clip) = 0;
    virtual HRESULT SetTransitionPreview(ITavoVideoTrans* transition, const char16_t* firstPicture,
                                         const char16_t* secondPicture, const char16_t* transitionId,
                                         ITavoDataParams* params) = 0;
    virtual HRESULT SetVideoClip(ITavoVideoClip* clip) = 0;
    virtual HRESULT SetProject(ITavoProject* project) = 0;
    // Slot 6: no source (mode 0); the graph is not touched.
    virtual HRESULT ClearSource() = 0;
    // Slot 7: copies the 660-byte record. Null: E_POINTER.
    virtual HRESULT SetMediaFormat(const MediaFormat* format) = 0;
    // Slot 8: builds the preview graph inside parent (video letterboxed into destination) and runs
    // it. Null destination: E_POINTER; no source: E_FAIL; a failing build's result unchanged.
    virtual HRESULT Build(QWidget* parent, const pt::Rect* source, const pt::Rect* destination) = 0;
    // Slot 9: running -> paused; stopped or paused -> running. S_OK, nothing without a graph.
    virtual HRESULT PlayPause() = 0;
    // Slot 10: stops and releases the whole graph. S_OK.
    virtual HRESULT Stop() = 0;
    // Slot 11: the play state (PictavoPlayState). Null: E_POINTER.
    virtual HRESULT GetState(int32_t* state) = 0;
    // Slots 12-14: forwarded to the video renderer; E_FAIL when there is none.
    virtual HRESULT DisplayModeChanged() = 0;
    virtual HRESULT RepaintVideo(QWidget* window, QPainter* painter) = 0;
    virtual HRESULT SetVideoPosition(const pt::Rect* source, const pt::Rect* destination) = 0;
    // Slot 15: absolute seek (100-ns units), stop unchanged. E_FAIL without a graph.
    virtual HRESULT Seek(int64_t position) = 0;
    // Slot 16: current position and length of what was built (100-ns). Null: E_POINTER; E_FAIL
    // without a graph.
    virtual HRESULT GetPosition(int64_t* current, int64_t* length) = 0;
    // Slots 17-18: playback rate. E_FAIL without a graph.
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    // Slots 19-20: volume 0…100 (set as −(100 − v)² hundredths of a decibel; read back as
    // V / 100 + 100). E_INVALIDARG outside 0…100.
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT GetVolume(int32_t* volume) = 0;
    // Slot 21: steps one frame (pausing first when running).
    virtual HRESULT StepFrame() = 0;
    // Slot 22: builds the file-writing graph for the project (mode 1 only, else E_FAIL) and runs it,
    // optionally also showing the video in parent. Null path or parent: E_POINTER; showVideo
    // without destination: E_INVALIDARG. A media file of the project that is missing or unreadable
    // fails the call before anything is built (see GetLastError for its name).
    virtual HRESULT Export(const char16_t* outputPath, int32_t showVideo, QWidget* parent,
                           const pt::Rect* source, const pt::Rect* destination) = 0;
    // After the last slot: the first failure of the current or last graph (an error event, a
    // failed Export check, an encoder or disk failure), S_OK when there was none. message (may be
    // null) receives a pointer to one line of UTF-16 text naming what failed (the missing file, the
    // encoder, the disk), or null when there was none. Kept through Stop; cleared by the next Build
    // or Export; the text stays valid until then.
    virtual HRESULT GetLastError(const char16_t** message) = 0;

protected:
    ~IPictavoEngine() = default;
};

PT_EXTERN_C HRESULT InitTavoEngineLib();
PT_EXTERN_C HRESULT UninitTavoEngineLib();
PT_EXTERN_C HRESULT CreatePictavoEngine(IPictavoEngine** engine);
PT_EXTERN_C HRESULT ClosePictavoEngine(IPictavoEngine** engine);

// How many frame steps (StepFrame) of the engine's graphs have ended so far: a step runs on after
// StepFrame returns, and its end reaches the engine through the event loop. For callers that wait
// for a step before reading the position (the tests). Null: E_POINTER; an engine this library did
// not make: E_FAIL.
PT_EXTERN_C HRESULT GetTavoEngineStepsEnded(IPictavoEngine* engine, int32_t* ended);
