// Checking, before an export, that the media files a project uses are still there and readable.
#pragma once

#include <string>

class ITavoProject;

namespace pt::engine {

// True when every picture, video and audio file that an export of the project reads (the clips of
// the first video track and of the first audio track) exists and can be opened for reading.
// Otherwise false, with one line naming the first file that cannot, and why, in *why.
bool checkProjectMedia(ITavoProject* project, std::string* why);

} // namespace pt::engine
