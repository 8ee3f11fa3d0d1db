#include "media_check.h"

#include "component/text.h"
#include "data/project.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pt::engine {

namespace {

// Empty when the file can be read, else why not.
std::string unreadable(const std::string& path) {
    if (path.empty())
        return "has no file";
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return "is missing";
    if (fs::is_directory(status))
        return "is a folder, not a file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

bool checkClip(const pt::settings::ClipSettings& clip, const char* kind, std::string* why) {
    const std::string path = toUtf8(clip.text(pt::settings::Key::SourceFile));
    const std::string problem = unreadable(path);
    if (problem.empty())
        return true;
    if (why)
        *why = std::string("the ") + kind + " file '" + path + "' " + problem;
    return false;
}

} // namespace

bool forEachMediaClip(ITavoProject* project,
                      const std::function<bool(const pt::settings::ClipSettings&, const char*)>& visit) {
    if (!project)
        return true;
    ITavoVideoGroup* video = nullptr;
    ITavoVideoTrack* videoTrack = nullptr;
    if (SUCCEEDED(project->GetVideoGroup(&video)) && video && SUCCEEDED(video->ResetTrackEnum()) &&
        video->NextTrack(&videoTrack) == S_OK && videoTrack) {
        videoTrack->ResetClipEnum();
        ITavoVideoClip* clip = nullptr;
        while (videoTrack->NextClip(&clip) == S_OK && clip)
            if (!visit(*pt::settings::readVideoClip(clip),
                       clip->GetMediaKind() == kTavoMediaVideo ? "video" : "picture"))
                return false;
    }
    ITavoAudioGroup* audio = nullptr;
    ITavoAudioTrack* audioTrack = nullptr;
    if (SUCCEEDED(project->GetAudioGroup(&audio)) && audio && SUCCEEDED(audio->ResetTrackEnum()) &&
        audio->NextTrack(&audioTrack) == S_OK && audioTrack) {
        audioTrack->ResetClipEnum();
        ITavoAudioClip* clip = nullptr;
        while (audioTrack->NextClip(&clip) == S_OK && clip)
            if (!visit(*pt::settings::readAudioClip(clip), "audio"))
                return false;
    }
    return true;
}

bool checkProjectMedia(ITavoProject* project, std::string* why) {
    return forEachMediaClip(project, [why](const pt::settings::ClipSettings& clip, const char* kind) {
        return checkClip(clip, kind, why);
    });
}

} // namespace pt::engine
