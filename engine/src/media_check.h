// Checking, before an export, that the media files a project uses are still there and readable.
#pragma once

#include "settings/clip_settings.h"

#include <functional>
#include <string>

class ITavoProject;

namespace pt::engine {

// True when every picture, video and audio file that an export of the project reads (the clips of
// the first video track and of the first audio track) exists and can be opened for reading.
// Otherwise false, with one line naming the first file that cannot, and why, in *why.
bool checkProjectMedia(ITavoProject* project, std::string* why);

// Calls visit with the settings and the kind ("video", "picture" or "audio") of every clip an export
// of the project reads: the clips of the first video track, then those of the first audio track.
// Stops early, returning false, when visit returns false; true otherwise. Thread: the project's.
bool forEachMediaClip(ITavoProject* project,
                      const std::function<bool(const pt::settings::ClipSettings&, const char*)>& visit);

} // namespace pt::engine
