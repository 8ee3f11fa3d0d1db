// The media files a project reads, and the check the converter makes before an export so that a
// file that has gone missing since it was added is named in one line (with the input exit code)
// instead of failing somewhere inside the export.
//
// The project is borrowed; nothing is changed. Thread: the one thread that uses TavoData.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ITavoProject;

namespace pictavo::render {

// Every file the project reads, in project order without repeats: the sources of the clips on
// every video and audio track, the background picture and the caption textures that are set.
std::vector<std::filesystem::path> projectMediaFiles(ITavoProject* project);

// One line naming the first of those files that is missing, a folder, or unreadable; empty when
// every file can be read.
std::string missingMediaProblem(ITavoProject* project);

} // namespace pictavo::render
