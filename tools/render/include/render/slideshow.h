// Building a slideshow project from a folder of pictures and videos, the way the editing controls'
// add commands build one: every picture shows for 5 seconds (the project data gives successive
// pictures successive motion styles), every video plays whole with its sound, each clip is
// followed by a 2-second transition from the catalogue's preset cycle, and the music goes on the
// audio track (cut to the length of the pictures and videos when it is longer, so the movie does
// not end on black; its fade-out then closes the show). Captions become text clips with the
// default caption look: the first starts with the first clip, further ones are spread evenly over
// the following clips (caption k starts with clip k * clips / captions); each shows for 5 seconds
// or until the next caption begins.
//
// Before calling: TavoData's schemas are loaded (LoadTavoDataInfoLib) and TavoMedia is started
// (InitTavoMediaLib). The caller owns the returned project (closed by ProjectPtr). Thread: the one
// thread that uses TavoData.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/tavo_data.h"
#include "settings/clip_settings.h"

namespace pictavo::render {

// Closes a project through TavoData.
struct ProjectCloser {
    void operator()(ITavoProject* project) const {
        if (project)
            CloseTavoProject(&project);
    }
};
using ProjectPtr = std::unique_ptr<ITavoProject, ProjectCloser>;

// 1 picture, 2 video, 3 audio, 0 anything else, by the file's extension (any letter case).
int mediaKindOf(const std::filesystem::path& file);

// The pictures and videos directly inside folder (hidden files left out), ordered by file name
// (letter case ignored, then exact). Empty when the folder cannot be read. Pictures of a kind this
// system has no reader for (WebP, HEIC without Qt's plugin) and files that are no picture or video
// are left out, each with a line "left out 'NAME': why" in *skipped when given.
std::vector<std::filesystem::path> slideshowFiles(const std::filesystem::path& folder,
                                                  std::vector<std::string>* skipped = nullptr);

// The project every build starts from: one video track, three caption tracks, one audio track.
std::string emptyProjectXml();

struct SlideshowRequest {
    std::filesystem::path folder;
    std::filesystem::path music; // empty: no music
    std::u16string caption;       // the first caption; empty: none
    int64_t pictureDuration = 0;  // 100-ns units; 0: kPictureDuration
    std::vector<std::u16string> moreCaptions{}; // captions after the first, in order; empty texts are skipped
    // How every picture and video takes the frame's shape (--fit); by default as a person's new
    // clips do: fitted on a blurred fill.
    pt::settings::FitMode fit = pt::settings::FitMode::BlurFill;
};

struct SlideshowBuild {
    ProjectPtr project;                 // null on failure
    std::string error;                  // one line, set on failure
    std::vector<std::string> warnings;  // files of the folder that were left out, and why
};

// Builds the project. Fails (null project, error set) when the folder cannot be read or holds no
// usable picture or video, when the music cannot be read or has no sound, or when TavoData refuses
// an insertion. A picture or video of the folder that cannot be inspected is left out with a warning.
SlideshowBuild buildSlideshow(const SlideshowRequest& request);

// The look every new caption gets.
TavoTextStyle defaultCaptionStyle();

// Durations, in 100-ns units.
inline constexpr int64_t kPictureDuration = 50000000;
inline constexpr int64_t kTransitionDuration = 20000000;
inline constexpr int64_t kCaptionDuration = 50000000;

} // namespace pictavo::render
