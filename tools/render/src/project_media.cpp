#include "render/project_media.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

#include "component/text.h"
#include "data/project.h"

namespace fs = std::filesystem;

namespace pictavo::render {
namespace {

std::string text(IPtDataPropertyBag* bag, const char16_t* name) {
    const char16_t* value = nullptr;
    return bag && SUCCEEDED(bag->GetString(name, &value)) && value ? pt::toUtf8(value) : std::string();
}

} // namespace

std::vector<fs::path> projectMediaFiles(ITavoProject* project) {
    std::vector<fs::path> files;
    auto add = [&files](const std::string& file) {
        if (!file.empty() && std::find(files.begin(), files.end(), fs::path(file)) == files.end())
            files.emplace_back(file);
    };
    if (!project)
        return files;
    ITavoVideoGroup* video = nullptr;
    if (SUCCEEDED(project->GetVideoGroup(&video)) && video) {
        ITavoVideoBackground* background = nullptr;
        if (SUCCEEDED(video->GetBackground(&background)) && background && background->GetFile())
            add(pt::toUtf8(background->GetFile()));
        ITavoVideoTrack* track = nullptr;
        video->ResetTrackEnum();
        while (video->NextTrack(&track) == S_OK && track) {
            for (int32_t i = 0; i < track->GetClipCount(); ++i) {
                ITavoVideoClip* clip = nullptr;
                if (SUCCEEDED(track->GetClipAt(i, &clip)) && clip)
                    add(text(clip->GetPropertyBag(), u"/Source/File"));
            }
        }
    }
    ITavoTextGroup* captions = nullptr;
    if (SUCCEEDED(project->GetTextGroup(&captions)) && captions) {
        ITavoTextTrack* track = nullptr;
        captions->ResetTrackEnum();
        while (captions->NextTrack(&track) == S_OK && track) {
            for (int32_t i = 0; i < track->GetClipCount(); ++i) {
                ITavoTextClip* clip = nullptr;
                if (SUCCEEDED(track->GetClipAt(i, &clip)) && clip)
                    add(text(clip->GetPropertyBag(), u"/Foreground/Texture"));
            }
        }
    }
    ITavoAudioGroup* audio = nullptr;
    if (SUCCEEDED(project->GetAudioGroup(&audio)) && audio) {
        ITavoAudioTrack* track = nullptr;
        audio->ResetTrackEnum();
        while (audio->NextTrack(&track) == S_OK && track) {
            for (int32_t i = 0; i < track->GetClipCount(); ++i) {
                ITavoAudioClip* clip = nullptr;
                if (SUCCEEDED(track->GetClipAt(i, &clip)) && clip)
                    add(text(clip->GetPropertyBag(), u"/Source/File"));
            }
        }
    }
    return files;
}

std::string missingMediaProblem(ITavoProject* project) {
    for (const fs::path& file : projectMediaFiles(project)) {
        std::error_code ec;
        const std::string name = "'" + file.string() + "'";
        if (!fs::exists(file, ec))
            return "the media file " + name + " does not exist";
        if (fs::is_directory(file, ec))
            return "the media file " + name + " is a folder";
        if (::access(file.c_str(), R_OK) != 0)
            return "cannot read the media file " + name;
    }
    return {};
}

} // namespace pictavo::render
