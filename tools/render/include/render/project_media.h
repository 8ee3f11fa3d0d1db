// The media files a project reads, and the check the converter makes before an export so that a
// file that has gone missing, been replaced by something that is not a regular file, or cannot be
// read as what the clip needs, is named in one line (with the input exit code) instead of failing
// somewhere inside the export or blocking in it.
//
// The project is borrowed; nothing is changed. Thread: the one thread that uses TavoData; the
// decoding check needs TavoMedia started.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ITavoProject;

namespace pictavo::render {

// One file a project reads, and what for.
struct ProjectMedia {
    enum class Role { Picture, Video, Sound, CaptionTexture, Background };
    std::filesystem::path file; // empty when a clip that needs a file names none
    Role role = Role::Picture;
};

// What a role is called in messages ("picture", "video", "sound file", "caption texture",
// "background picture").
const char* roleName(ProjectMedia::Role role);

// Why a picture file cannot be used, in words (a header claiming too many pixels, damaged or of an
// unknown kind); empty when TavoMedia can open it. The file is assumed to be a regular file.
std::string pictureProblem(const std::filesystem::path& file);

// Every file the project reads, in project order without repeats: the sources of the clips on
// every video and audio track (also empty names: a clip without a file), the background picture
// and the caption textures that are set.
std::vector<ProjectMedia> projectMedia(ITavoProject* project);
// The files alone.
std::vector<std::filesystem::path> projectMediaFiles(ITavoProject* project);

// One line naming the first file that is missing, empty, not a regular file or unreadable; with
// decode, also one that TavoMedia cannot open as its role needs (a picture, a video with a picture,
// sound). Empty when every file can be read.
std::string missingMediaProblem(ITavoProject* project, bool decode = false);

} // namespace pictavo::render
