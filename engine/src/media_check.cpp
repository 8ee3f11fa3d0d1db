/*
 * Checks a project before an export in two ways: checkProjectMedia confirms that every media file
 * the export reads can be opened, and checkProjectLimits confirms that the project's times,
 * caption lengths and video track layout are within bounds. forEachMediaClip walks the first video
 * track and then the first audio track, handing each clip's settings to a visitor.
 * checkProjectMedia uses it with checkClip, then also checks caption textures on every text track.
 * Both checks stop at the first problem and write one sentence into *why when it is non-null; on
 * success *why is left as it was. unreadable and badTimes report no problem as an empty string,
 * and that is what their callers test.
 */
#include "media_check.h"

#include "component/text.h"
#include "data/project.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pt::engine {

namespace {

// Empty when the file can be read, else why not.
std::string unreadable(const std::string& path) {
    // An empty path is reported before touching the filesystem, so a clip without a file gets its
    // own message rather than "is missing".
    if (path.empty())
        return "has no file";
    std::error_code ec;
    // The error_code overload keeps a status failure (for example a denied parent folder) from
    // throwing; it is reported as a missing file.
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return "is missing";
    if (fs::is_directory(status))
        return "is a folder, not a file";
    // A pipe, device or socket would block the export (or never end): only regular files are media.
    if (!fs::is_regular_file(status))
        return "is not a regular file (a pipe, device or socket cannot be read as media)";
    // The file is only opened to prove it can be read, then closed at once. O_NONBLOCK keeps the
    // open from waiting if the path has turned into a pipe since the status check. O_CLOEXEC keeps
    // the descriptor out of any child process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

bool checkClip(const pt::settings::ClipSettings& clip, const char* kind, std::string* why) {
    // The clip's file is read as UTF-8 so that the same text serves both for opening it and for
    // the message.
    const std::string path = toUtf8(clip.text(pt::settings::Key::SourceFile));
    const std::string problem = unreadable(path);
    if (problem.empty())
        return true;
    // Example message: "the picture file '/x/a.png' is missing". kind comes from forEachMediaClip.
    if (why)
        *why = std::string("the ") + kind + " file '" + path + "' " + problem;
    return false;
}

} // namespace

// Only the first track of each group is visited, because NextTrack is called once per group. A
// missing group, or one whose enumeration fails, is skipped without error.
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
        // The visitor's false ends the whole walk at once, so the audio track is never reached
        // after a video clip fails.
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

namespace {

// A length as hours, minutes and seconds to the 100-ns unit, so that one just over the limit does
// not read as the limit itself ("24:00:00.0000001").
std::string hours(int64_t time) {
    // Times are in 100-ns units, so 10'000'000 units make a second.
    constexpr int64_t kUnits = 10'000'000;
    const int64_t s = time / kUnits, fraction = time % kUnits;
    char text[64];
    // Hours are not wrapped at 24. Example: 900'611'000'000 units give s = 90'061 and fraction =
    // 1'000'000, which prints "25:01:01".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    std::string out = text;
    if (fraction > 0) {
        std::snprintf(text, sizeof text, ".%07lld", static_cast<long long>(fraction));
        out += text;
        // Trailing zeros of the seven-digit fraction are dropped. ".1000000" becomes ".1", giving
        // "25:01:01.1". The loop always stops at a nonzero digit before the dot, because fraction
        // > 0.
        while (out.back() == '0')
            out.pop_back();
    }
    return out;
}

// Empty when the clip's times are sane, else what is wrong with them.
std::string badTimes(const pt::settings::ClipSettings& clip) {
    const pt::settings::Timing t = clip.timing();
    const struct {
        const char* what;
        int64_t value;
    } values[] = {{"starts at", t.renderStart},
                  {"lasts", t.renderDuration},
                  {"is trimmed from", t.trimStart},
                  {"is trimmed to", t.trimEnd},
                  {"has a source of", t.sourceDuration}};
    // The entries are checked in table order and the first bad one is reported, so a negative
    // start hides a too-long duration.
    for (const auto& v : values) {
        if (v.value < 0)
            return std::string(v.what) + " a negative time";
        if (v.value > kMaxProjectTime)
            return std::string(v.what) + " " + hours(v.value) + "; a movie may last at most 24 hours";
    }
    // Each term has already been checked to be within 0..kMaxProjectTime, so the sum is at most
    // twice the limit and cannot overflow.
    if (t.renderStart + t.renderDuration > kMaxProjectTime)
        return "ends after 24 hours; a movie may last at most 24 hours";
    return {};
}

template <class Group, class Track, class Clip, class Read>
bool checkTracks(Group* group, const char* kind, Read read, std::string* why, int32_t* clipsOnLaterTracks,
                 int32_t* clipsOnFirstTrack) {
    if (!group || FAILED(group->ResetTrackEnum()))
        return true;
    Track* track = nullptr;
    // level counts tracks from 0 and is shown 1-based in the message, as is the clip index i.
    for (int32_t level = 0; group->NextTrack(&track) == S_OK && track; ++level) {
        const int32_t count = track->GetClipCount();
        // The first track's count is stored and later tracks' counts are added, which lets the
        // caller spot a layout where only later video tracks hold clips.
        if (clipsOnFirstTrack && level == 0)
            *clipsOnFirstTrack = count;
        if (clipsOnLaterTracks && level > 0)
            *clipsOnLaterTracks += count;
        for (int32_t i = 0; i < count; ++i) {
            Clip* clip = nullptr;
            // A clip that cannot be fetched is skipped rather than failing the check.
            if (FAILED(track->GetClipAt(i, &clip)) || !clip)
                continue;
            const pt::settings::SettingsPtr settings = read(clip);
            std::string problem = badTimes(*settings);
            // The caption length is only checked when the times are sane, so one message describes
            // one problem.
            if (problem.empty() && settings->kind() == pt::settings::Kind::Text &&
                settings->text(pt::settings::Key::Caption).size() > pt::settings::kMaxCaptionLength)
                problem = "is " + std::to_string(settings->text(pt::settings::Key::Caption).size()) +
                          " characters long; a caption may have at most " +
                          std::to_string(pt::settings::kMaxCaptionLength);
            if (!problem.empty()) {
                if (why)
                    *why = std::string(kind) + " " + std::to_string(i + 1) + " of track " +
                           std::to_string(level + 1) + " " + problem;
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool checkProjectLimits(ITavoProject* project, std::string* why) {
    if (!project)
        return true;
    // The groups start as null, and checkTracks treats a null group as having nothing to check, so
    // the Get*Group results can be ignored.
    ITavoVideoGroup* video = nullptr;
    ITavoTextGroup* text = nullptr;
    ITavoAudioGroup* audio = nullptr;
    project->GetVideoGroup(&video);
    project->GetTextGroup(&text);
    project->GetAudioGroup(&audio);
    int32_t laterVideo = 0, firstVideo = 0;
    if (!checkTracks<ITavoVideoGroup, ITavoVideoTrack, ITavoVideoClip>(
            video, "video clip", pt::settings::readVideoClip, why, &laterVideo, &firstVideo) ||
        !checkTracks<ITavoTextGroup, ITavoTextTrack, ITavoTextClip>(
            text, "caption", pt::settings::readTextClip, why, nullptr, nullptr) ||
        !checkTracks<ITavoAudioGroup, ITavoAudioTrack, ITavoAudioClip>(
            audio, "audio clip", pt::settings::readAudioClip, why, nullptr, nullptr))
        return false;
    // Only the first video track is shown in a movie, so clips on later tracks with an empty first
    // track would export nothing visible.
    if (firstVideo == 0 && laterVideo > 0) {
        if (why)
            *why = "the first video track is empty while another video track holds " +
                   std::to_string(laterVideo) + " clips; a movie shows only the first video track";
        return false;
    }
    // The project's own duration is checked last, after every clip has passed.
    if (project->GetRenderDuration() > kMaxProjectTime) {
        if (why)
            *why = "the project lasts " + hours(project->GetRenderDuration()) +
                   "; a movie may last at most 24 hours";
        return false;
    }
    return true;
}

bool checkProjectMedia(ITavoProject* project, std::string* why) {
    // why is captured by value: it is a pointer, so checkClip still writes the caller's string.
    if (!forEachMediaClip(project, [why](const pt::settings::ClipSettings& clip, const char* kind) {
            return checkClip(clip, kind, why);
        }))
        return false;
    // Captions filled with a texture read its picture too.
    ITavoTextGroup* text = nullptr;
    // Unlike the clips, textures are checked on every text track, not only the first one.
    if (!project || FAILED(project->GetTextGroup(&text)) || !text || FAILED(text->ResetTrackEnum()))
        return true;
    ITavoTextTrack* track = nullptr;
    while (text->NextTrack(&track) == S_OK && track) {
        for (int32_t i = 0; i < track->GetClipCount(); ++i) {
            ITavoTextClip* clip = nullptr;
            if (FAILED(track->GetClipAt(i, &clip)) || !clip)
                continue;
            const pt::settings::CaptionStyle style = pt::settings::readTextClip(clip)->caption();
            // Captions without a texture read no file and are skipped.
            if (!style.texture)
                continue;
            const std::string path = toUtf8(style.texturePath);
            if (const std::string problem = unreadable(path); !problem.empty()) {
                if (why)
                    *why = "the caption texture '" + path + "' " + problem;
                return false;
            }
        }
    }
    return true;
}

} // namespace pt::engine
