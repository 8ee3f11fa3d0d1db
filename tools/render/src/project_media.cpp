/*
 * Gathers the media files a loaded project refers to and checks that each can be used before
 * rendering. projectMedia walks the background, video, caption and audio groups in that order and
 * keeps one entry per file name, with the role of its first use. projectMediaFiles reduces that
 * list to the non-empty paths. missingMediaProblem first checks that every file exists and is
 * readable. When asked, it then has the media or image detector open each one, and it returns the
 * first problem as text, or empty text when there is none.
 */
#include "render/project_media.h"

#include "component/input_file.h"
#include "component/text.h"
#include "data/project.h"
#include "media/tavo_media.h"
#include "render/render_options.h"
#include "settings/clip_settings.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <unistd.h>

namespace fs = std::filesystem;

using pt::settings::Key;

namespace pictavo::render {
namespace {

using Role = ProjectMedia::Role;

// Whether TavoMedia can open the file as the role needs; empty when it can, else why not.
std::string decodeProblem(const ProjectMedia& m) {
    // Roles that hold still images go through the picture check instead of the media detector.
    if (m.role == Role::Picture || m.role == Role::CaptionTexture || m.role == Role::Background)
        return pictureProblem(m.file);
    const std::u16string path = pt::toUtf16(m.file.string());
    ITavoMediaDet* det = nullptr;
    // When the detector cannot be created no problem is reported, so the file is not rejected on
    // that account.
    if (FAILED(CreateTavoMediaDet(&det)) || !det)
        return {};
    std::string why;
    if (FAILED(det->Open(path.c_str()))) {
        why = "it is not a media file that can be read (damaged, or of an unknown kind)";
    } else {
        TavoStreamInfo info{};
        info.size = sizeof info;
        info.streamIndex = -1;
        // The stream kind asked for follows the role: one value for Video, another for Sound.
        info.kind = m.role == Role::Video ? 1 : 2;
        if (FAILED(det->GetStreamInfo(-1, &info)))
            why = m.role == Role::Video ? "it holds no picture that can be decoded"
                                        : "it holds no sound that can be decoded";
    }
    // Reached on both outcomes of Open, so the detector is always closed once created.
    CloseTavoMediaDet(&det);
    return why;
}

} // namespace

std::string pictureProblem(const fs::path& file) {
    // The size the header claims is checked on its own, so that the message says so.
    if (const int fd = pt::openInputFile(file.c_str()); fd >= 0) {
        QFile device;
        // The descriptor is handed to QFile with AutoCloseHandle, so QFile closes it once opened;
        // only when open fails is it closed here.
        if (device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            // QImageReader reports the size the header claims; an invalid size, as for an unknown
            // kind, falls through to the full check below.
            const QSize claimed = QImageReader(&device).size();
            if (claimed.isValid() && pt::pictureTooLarge(claimed.width(), claimed.height()))
                return pt::pictureTooLargeText(claimed.width(), claimed.height());
        } else {
            ::close(fd);
        }
    }
    ITavoImageDet* det = nullptr;
    // As with media, a detector that cannot be created reports no problem.
    if (FAILED(CreateTavoImageDet(&det)) || !det)
        return {};
    const bool ok = SUCCEEDED(det->Open(pt::toUtf16(file.string()).c_str()));
    CloseTavoImageDet(&det);
    return ok ? std::string() : "it is not a picture that can be read (damaged, or of an unknown kind)";
}

const char* roleName(Role role) {
    switch (role) {
    case Role::Picture:
        return "picture";
    case Role::Video:
        return "video";
    case Role::Sound:
        return "sound file";
    case Role::CaptionTexture:
        return "caption texture";
    case Role::Background:
        return "background picture";
    }
    // Reached only for a value outside the listed roles.
    return "media file";
}

std::vector<ProjectMedia> projectMedia(ITavoProject* project) {
    std::vector<ProjectMedia> files;
    // An empty name is kept only for a required clip, so the check can report it. Duplicates are
    // recognised only among non-empty names, so several empty required entries may remain, and the
    // first role given to a file wins.
    auto add = [&files](const std::string& file, Role role, bool required) {
        if (file.empty() && !required)
            return;
        if (!file.empty() && std::any_of(files.begin(), files.end(),
                                         [&](const ProjectMedia& m) { return m.file == fs::path(file); }))
            return;
        files.push_back({file, role});
    };
    if (!project)
        return files;
    ITavoVideoGroup* video = nullptr;
    if (SUCCEEDED(project->GetVideoGroup(&video)) && video) {
        ITavoVideoBackground* background = nullptr;
        if (SUCCEEDED(video->GetBackground(&background)) && background && background->GetFile())
            add(pt::toUtf8(background->GetFile()), Role::Background, false);
        ITavoVideoTrack* track = nullptr;
        video->ResetTrackEnum();
        // Tracks are enumerated with a reset, then NextTrack until it stops returning S_OK.
        while (video->NextTrack(&track) == S_OK && track) {
            for (int32_t i = 0; i < track->GetClipCount(); ++i) {
                ITavoVideoClip* clip = nullptr;
                if (SUCCEEDED(track->GetClipAt(i, &clip)) && clip)
                    add(pt::toUtf8(pt::settings::readVideoClip(clip)->text(Key::SourceFile)),
                        clip->GetMediaKind() == kTavoMediaVideo ? Role::Video : Role::Picture, true);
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
                    add(pt::toUtf8(pt::settings::readTextClip(clip)->text(Key::ForegroundTexture)), Role::CaptionTexture, false);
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
                    add(pt::toUtf8(pt::settings::readAudioClip(clip)->text(Key::SourceFile)), Role::Sound, true);
            }
        }
    }
    return files;
}

std::vector<fs::path> projectMediaFiles(ITavoProject* project) {
    std::vector<fs::path> files;
    for (const ProjectMedia& m : projectMedia(project))
        if (!m.file.empty())
            files.push_back(m.file);
    return files;
}

std::string missingMediaProblem(ITavoProject* project, bool decode) {
    const std::vector<ProjectMedia> media = projectMedia(project);
    for (const ProjectMedia& m : media) {
        // roleName gives 'sound file', which would read 'a sound file clip', so Sound is named
        // 'sound' here.
        if (m.file.empty())
            return std::string("a ") + (m.role == Role::Sound ? "sound" : roleName(m.role)) +
                   " clip of the project names no file";
        if (const CheckResult r = inputFileProblem(m.file, roleName(m.role)); !r)
            return r.error;
    }
    // Decoding runs only after every file has passed the existence check, so an absent file is
    // reported as missing and not as undecodable.
    if (decode) {
        for (const ProjectMedia& m : media)
            if (const std::string why = decodeProblem(m); !why.empty())
                return std::string("the ") + roleName(m.role) + " '" + m.file.string() +
                       "' cannot be used: " + why;
    }
    return {};
}

} // namespace pictavo::render
