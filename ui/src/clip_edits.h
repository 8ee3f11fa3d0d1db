// Clip edits: every change a person makes to a clip's or transition's timing, crop, caption box or
// values is one request here. A request reads what it needs once, computes every value of the
// result, checks the result as a whole against the rules of the object's kind (the property
// monitors' ranges and partner limits, the timing rules of the project model) and applies it as one
// batch: one notification to the views and one step of the undo history. A refused request
// changes nothing. The views and panels call these requests; none of them orders property writes.
//
// Two layers: the pure operations (TimeState in, Times out; FrameValid) have no project and are
// tested as tables; the requests (Request*) read the object, run the pure operation and apply.
//
// Threads: the user-interface thread only (the requests read and write the project model).
#pragma once

#include "data/project.h"
#include "settings/keys.h"

#include <optional>
#include <string>
#include <vector>

namespace tavoui::edits {

using pt::settings::Key;

// The smallest side of a crop rectangle and of a caption box, fractions of the frame (both axes).
constexpr double kMinCropSize = 0.01;
constexpr double kMinLayoutSize = 0.1;
// Sums of two fractions that should be exactly 1 may land a rounding step above it.
constexpr double kSumTolerance = 1e-9;

// A clip's or transition's timing and what its limits depend on, read at one moment. Times in
// 100-ns units.
struct TimeState {
    uint32_t classCode = 0; // kTavoKind…Clip or kTavoKindTransition
    uint32_t mediaKind = 0; // TavoMediaKind
    int64_t start = 0, duration = 0, trimStart = 0, trimEnd = 0, source = 0;
    int64_t transitions = 0;          // video-track clips: incoming plus outgoing transition lengths
    std::optional<int64_t> prevEnd;   // text and audio clips: where the clip before ends
    std::optional<int64_t> nextStart; // audio clips: where the clip after starts
    int64_t maxLength = 0;            // transitions: the longest the clips on both sides allow
};

// The four timing values an edit may change.
struct Times {
    int64_t start = 0, duration = 0, trimStart = 0, trimEnd = 0;
    friend bool operator==(const Times&, const Times&) = default;
};

enum class Edge { Left, Right };

Times TimesOf(const TimeState& state);
// Whether the times satisfy the rules of the object's kind: video clips keep 0 <= trim start,
// trim end <= source and a trimmed length of at least one second and of the transitions at their
// ends; picture clips a length of at least one second and of their transitions; captions at least
// one second, starting at or after the caption before (and at 0 or later); audio clips the trim
// rules of video clips, starting between the end of the clip before and the start of the clip
// after; transitions between one second and maxLength.
bool TimesValid(const TimeState& state, const Times& times);

// The pure operations: the result, or nothing when the rules refuse it.
// Drags an edge to time t (the timeline's edge drags). Left edges of audio and captions keep
// their end; right edges keep their start. A video or audio right edge lengthens the trim end and,
// past the source's end, takes the rest from the trim start.
std::optional<Times> TrimEdge(const TimeState& state, Edge edge, int64_t t);
// Moves a caption or audio clip to start at t, its length kept.
std::optional<Times> MoveTo(const TimeState& state, int64_t t);
// Sets the length: a picture's, a caption's or a transition's duration; a video or audio clip's
// trim end (trim start + length).
std::optional<Times> SetLength(const TimeState& state, int64_t length);
// Sets a video or audio clip's trim start (Left) or trim end (Right) to t (the trim editor's marks).
std::optional<Times> SetMark(const TimeState& state, Edge mark, int64_t t);

// A crop rectangle or caption box, fractions of the frame from its top-left corner.
struct Frame {
    double left = 0, top = 0, width = 1, height = 1;
    friend bool operator==(const Frame&, const Frame&) = default;
};
// Every side between minSize and 1 and the rectangle inside the frame, on both axes.
bool FrameValid(const Frame& frame, double minSize);

// ---- requests ----

// One value of a request, by key; the key's table type says which member is used.
struct Change {
    Change() = default;
    Change(Key k, int64_t i = 0, double n = 0, std::u16string t = {})
        : key(k), integer(i), number(n), text(std::move(t)) {}
    Key key = Key::Count;
    int64_t integer = 0;
    double number = 0;
    std::u16string text;
};

// What a request reads of an object (zeros for a null or unknown object).
TimeState ReadTimeState(uint32_t classCode, void* object);
Frame ReadFrame(uint32_t classCode, void* object);

// Checks changes as a whole against the rules of the object's kind. S_OK, E_FAIL when refused,
// E_INVALIDARG for a key the object's schema lacks or a value of the wrong type.
HRESULT Check(uint32_t classCode, void* object, const std::vector<Change>& changes);
// Checks and applies changes in one batch (one notification, one undo step); values equal to the
// stored ones are left out. S_OK when applied, S_FALSE when nothing changes, E_FAIL when refused
// (nothing changed), E_POINTER for a null object.
HRESULT Request(uint32_t classCode, void* object, const std::vector<Change>& changes);

HRESULT RequestTrimEdge(uint32_t classCode, void* object, Edge edge, int64_t t);
HRESULT RequestMove(uint32_t classCode, void* object, int64_t t);
HRESULT RequestLength(uint32_t classCode, void* object, int64_t length);
HRESULT RequestMark(uint32_t classCode, void* object, Edge mark, int64_t t);
// The crop of a video or picture clip, the caption box of a text clip.
HRESULT RequestFrame(uint32_t classCode, void* object, const Frame& frame);
HRESULT RequestCaption(ITavoTextClip* clip, const std::u16string& text);
// A transition's effect, parameters and length together (the transition panel's Apply).
HRESULT RequestTransition(ITavoVideoTrans* transition, int64_t duration, const char16_t* action,
                          ITavoDataParams* params);

} // namespace tavoui::edits
