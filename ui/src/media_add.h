// Preparing a media file for the project: inspection, and the thumbnail and poster pictures written
// under temporary names in the project's cache folder. Nothing here touches the project, so the
// work can run on a worker thread; the project control inserts the clip on the user-interface
// thread and then moves the pictures to their final names (PreparedMedia::commitPictures), or
// removes them when the clip is not added (the destructor).
//
// Threads: PrepareMedia may run on any thread (it makes its own inspection objects); a
// PreparedMedia is handed to the user-interface thread as a whole and used there.
#pragma once

#include "component/hresult.h"
#include "data/media_records.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace tavoui {

enum class MediaRole { Visual, Audio };

// 10 seconds, or half the duration of a shorter video.
int64_t ThumbnailFrameTime(int64_t duration);

class PreparedMedia {
public:
    PreparedMedia() = default;
    PreparedMedia(PreparedMedia&& other) noexcept;
    PreparedMedia& operator=(PreparedMedia&& other) noexcept;
    ~PreparedMedia(); // removes temporary pictures that were not committed

    HRESULT result = E_FAIL;
    QString path;
    QString error;        // one line for the user when result failed
    int32_t fileKind = 0; // TavoFileKind
    TavoStreamInfo video{};
    TavoStreamInfo audio{};
    bool hasAudio = false;
    TavoImageInfo image{};
    QString tempThumbnail; // video clips only
    QString tempPoster;    // picture and video clips

    // Moves the temporary pictures to their final paths (an atomic rename each). False when a
    // rename failed; the pictures are then removed.
    bool commitPictures(const QString& thumbnail, const QString& poster);

private:
    void removeTemporaries();
};

// Inspects path for the role (Visual: a picture or video clip; Audio: the sound of an audio or
// video file) and, for visual media, writes its pictures under temporary names in cacheFolder.
// cancel (may be null) is looked at between the steps (opening, reading the streams, decoding the
// thumbnail's frame): once set, the work stops at the next one with E_ABORT.
PreparedMedia PrepareMedia(const QString& path, MediaRole role, const QString& cacheFolder,
                           const std::atomic<bool>* cancel = nullptr);

} // namespace tavoui
