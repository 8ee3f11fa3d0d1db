#include "render/project_media.h"

#include "component/text.h"
#include "data/project.h"
#include "settings/clip_settings.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

using pt::settings::Key;

namespace pictavo::render {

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
                    add(pt::toUtf8(pt::settings::readVideoClip(clip)->text(Key::SourceFile)));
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
                    add(pt::toUtf8(pt::settings::readTextClip(clip)->text(Key::ForegroundTexture)));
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
                    add(pt::toUtf8(pt::settings::readAudioClip(clip)->text(Key::SourceFile)));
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
