// Filling a project quickly through the project model, for the snapshot tool and the benchmarks of
// the views: pictures, videos, captions and music are inserted as the project control would insert
// them (each visual clip with the next transition preset), without inspecting files. The files
// named need not exist; the views then draw their placeholders. Nothing is announced: the caller
// tells the views afterwards (SyncProjectOpened).
//
// Threads: the user-interface thread (the project's).
#pragma once

#include "data/tavo_data.h"
#include "settings/clip_settings.h"
#include "ui/tavo_ui.h"

#include <QString>
#include <string>

namespace tavoui::sample {

inline std::u16string text(const QString& s) {
    return s.toStdU16String();
}

// The next transition preset, as the project control gives every new visual clip.
struct NextTransition {
    ITavoDataParams* params = nullptr;
    TavoTransDesc desc{};
    NextTransition() {
        CreateTavoParams(&params);
        desc.duration = 20000000;
        MakeTransitionPreset(&desc, params);
    }
    ~NextTransition() { RemoveTavoParams(&params); }
};

inline ITavoVideoClip* addPicture(ITavoProject* project, const QString& file, int64_t duration = 50000000) {
    ITavoVideoGroup* group = nullptr;
    if (FAILED(project->GetVideoGroup(&group)) || !group)
        return nullptr;
    NextTransition transition;
    TavoImageInfo image{sizeof(TavoImageInfo), 1280, 720, duration};
    ITavoVideoClip* clip = nullptr;
    group->InsertPictureClip(0, -1, text(file).c_str(), &image, &transition.desc, transition.params, &clip);
    return clip;
}

inline ITavoVideoClip* addVideo(ITavoProject* project, const QString& file, int64_t duration,
                                bool withSound) {
    ITavoVideoGroup* group = nullptr;
    if (FAILED(project->GetVideoGroup(&group)) || !group)
        return nullptr;
    NextTransition transition;
    TavoStreamInfo video{sizeof(TavoStreamInfo), 0, 1, duration, 25.0, 1280, 720, 0, 0, 0};
    TavoStreamInfo audio{sizeof(TavoStreamInfo), 1, 2, duration, 0.0, 0, 0, 0, 48000, 16};
    ITavoVideoClip* clip = nullptr;
    group->InsertVideoClip(0, -1, text(file).c_str(), &video, withSound ? &audio : nullptr, &transition.desc,
                           transition.params, &clip);
    return clip;
}

inline ITavoTextClip* addCaption(ITavoProject* project, uint32_t level, const QString& caption) {
    ITavoTextGroup* group = nullptr;
    if (FAILED(project->GetTextGroup(&group)) || !group)
        return nullptr;
    const TavoTextStyle style = pt::settings::newCaptionStyle();
    ITavoTextClip* clip = nullptr;
    group->InsertTextClip(level, -1, text(caption).c_str(), &style, &clip);
    return clip;
}

inline ITavoAudioClip* addMusic(ITavoProject* project, const QString& file, int64_t duration) {
    ITavoAudioGroup* group = nullptr;
    if (FAILED(project->GetAudioGroup(&group)) || !group)
        return nullptr;
    TavoStreamInfo audio{sizeof(TavoStreamInfo), 0, 2, duration, 0.0, 0, 0, 0, 48000, 16};
    ITavoAudioClip* clip = nullptr;
    group->InsertAudioClip(0, -1, text(file).c_str(), &audio, &clip);
    return clip;
}

} // namespace tavoui::sample
