// Checking, before an export, that the media files a project uses are still there and readable.
#pragma once

#include "settings/clip_settings.h"

#include <functional>
#include <string>

class ITavoProject;

namespace pt::engine {

// True when every picture, video and audio file that an export of the project reads (the clips of
// the first video track and of the first audio track, and the textures of captions) is a regular
// file that exists and can be opened for reading; nothing is opened that could block (a pipe or a
// device). Otherwise false, with one line naming the first file that cannot, and why, in *why.
bool checkProjectMedia(ITavoProject* project, std::string* why);

// The limits a project must keep to be exported: every time and duration within a day (anything
// longer is a damaged or hostile file, and would run for ever), captions of at most
// pt::settings::kMaxCaptionLength characters.
constexpr int64_t kMaxProjectTime = 24LL * 3600 * 10'000'000;

// True when the project can be exported as built: its times are within kMaxProjectTime and never
// negative, its captions within kMaxCaptionLength, and its clips on the first video track (the
// only one a movie shows). Otherwise false, with one line naming the clip and what is wrong.
bool checkProjectLimits(ITavoProject* project, std::string* why);

// Calls visit with the settings and the kind ("video", "picture" or "audio") of every clip an export
// of the project reads: the clips of the first video track, then those of the first audio track.
// Stops early, returning false, when visit returns false; true otherwise. Thread: the project's.
bool forEachMediaClip(ITavoProject* project,
                      const std::function<bool(const pt::settings::ClipSettings&, const char*)>& visit);

} // namespace pt::engine
