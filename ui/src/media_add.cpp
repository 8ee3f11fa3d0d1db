/*
 * Probes a media file before it is added and writes its pictures to temporary files in the cache
 * folder. PrepareMedia checks that the file exists and, by its kind and role, runs the audio,
 * picture or video path. Each path fills a PreparedMedia with stream or image info, a result code
 * and, on failure, a readable reason. PreparedMedia owns the temporary picture files: moving
 * passes them on, destruction deletes them, and commitPictures renames them to their final names.
 * Only the video path looks at the cancel flag, between its slow steps.
 */
#include "media_add.h"

#include "media/tavo_media.h"
#include "ui/qt_text.h"
#include "ui/tavo_ui.h"
#include "ui_util.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QUuid>
#include <cstdio>
#include <memory>
#include <vector>

namespace tavoui {
namespace {

constexpr int kPosterWidth = 200, kPosterHeight = 150;
constexpr int64_t kThumbnailTime = 100000000; // 10 s

// Deleters for unique_ptr, which never calls them on a null pointer, so a failed create closes
// nothing.
struct MediaDetCloser {
    void operator()(ITavoMediaDet* det) const { CloseTavoMediaDet(&det); }
};
struct ImageDetCloser {
    void operator()(ITavoImageDet* det) const { CloseTavoImageDet(&det); }
};
using MediaDetPtr = std::unique_ptr<ITavoMediaDet, MediaDetCloser>;
using ImageDetPtr = std::unique_ptr<ITavoImageDet, ImageDetCloser>;

using tavoui::u16;

// The folder is joined without a separator, so the file lands inside it only when the folder ends
// in '/'. The random UUID keeps two preparations from sharing a name.
QString tempName(const QString& folder) {
    return folder + QLatin1String(".part-") + QUuid::createUuid().toString(QUuid::Id128) +
           QLatin1String(".jpg");
}

// A failed write removes whatever it may have left, so no half-written file stays behind.
bool writeJpeg(const QImage& image, const QString& path) {
    QImageWriter writer(path, "jpeg");
    if (writer.write(image))
        return true;
    QFile::remove(path);
    return false;
}

PreparedMedia failed(PreparedMedia m, HRESULT hr, const QString& why) {
    m.result = hr;
    m.error = why;
    return m;
}

MediaDetPtr openMedia(const QString& path, HRESULT* hr) {
    ITavoMediaDet* raw = nullptr;
    *hr = CreateTavoMediaDet(&raw);
    MediaDetPtr det(raw);
    if (SUCCEEDED(*hr))
        *hr = det->Open(u16(path));
    return det;
}

void describe(ITavoMediaDet* det, int32_t kind, TavoStreamInfo* info, HRESULT* hr) {
    *info = {};
    info->size = sizeof(TavoStreamInfo);
    info->kind = kind;
    *hr = det->GetStreamInfo(-1, info);
}

void preparePicture(PreparedMedia& m, const QString& cacheFolder) {
    ITavoImageDet* raw = nullptr;
    HRESULT hr = CreateTavoImageDet(&raw);
    ImageDetPtr det(raw);
    if (SUCCEEDED(hr))
        hr = det->Open(u16(m.path));
    m.image = {};
    m.image.size = sizeof(TavoImageInfo);
    if (SUCCEEDED(hr))
        hr = det->GetImageInfo(&m.image);
    if (FAILED(hr)) {
        m = failed(std::move(m), hr, QStringLiteral("the picture cannot be read"));
        return;
    }
    m.image.duration = 50000000; // 5 s
    m.tempPoster = tempName(cacheFolder);
    hr = det->SaveThumbnail(u16(m.tempPoster), TavoImageJpeg, kPosterWidth, kPosterHeight);
    if (FAILED(hr)) {
        // The detector may have created part of the file before failing, so it is removed and the
        // name cleared so the destructor does not try again.
        QFile::remove(m.tempPoster);
        m.tempPoster.clear();
        m = failed(std::move(m), hr, QStringLiteral("its poster cannot be written in the cache folder"));
        return;
    }
    m.result = S_OK;
}

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

void prepareVideo(PreparedMedia& m, const QString& cacheFolder, const std::atomic<bool>* cancel) {
    HRESULT hr = S_OK;
    MediaDetPtr det = openMedia(m.path, &hr);
    // Cancellation is checked only between steps; a slow open or frame read runs to its end.
    if (SUCCEEDED(hr) && cancelled(cancel))
        hr = E_ABORT;
    if (SUCCEEDED(hr))
        describe(det.get(), 1, &m.video, &hr);
    if (hr == E_ABORT) {
        m = failed(std::move(m), hr, QStringLiteral("adding it was cancelled"));
        return;
    }
    if (FAILED(hr)) {
        m = failed(std::move(m), hr, QStringLiteral("no video stream can be read"));
        return;
    }
    if (m.video.duration == 0) {
        m = failed(std::move(m), E_FAIL, QStringLiteral("the video lasts no time"));
        return;
    }
    // A missing or unreadable sound stream is not an error; it only leaves hasAudio false.
    HRESULT audioHr = E_FAIL;
    describe(det.get(), 2, &m.audio, &audioHr);
    m.hasAudio = SUCCEEDED(audioHr);

    const int32_t width = static_cast<int32_t>(m.video.width), height = static_cast<int32_t>(m.video.height);
    hr = det->SelectStream(static_cast<uint32_t>(m.video.streamIndex));
    int32_t size = 0;
    const int64_t at = ThumbnailFrameTime(m.video.duration);
    if (SUCCEEDED(hr) && cancelled(cancel))
        hr = E_ABORT;
    if (SUCCEEDED(hr))
        hr = det->GetFrame(at, &size, nullptr, width, height, 0);
    std::vector<uint8_t> buffer;
    if (SUCCEEDED(hr) && cancelled(cancel)) {
        hr = E_ABORT;
    } else if (SUCCEEDED(hr) && size >= static_cast<int64_t>(width) * height * 3) {
        buffer.resize(static_cast<size_t>(size));
        hr = det->GetFrame(at, &size, buffer.data(), width, height, 0);
    } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    // A cancel noticed even after a good read discards the result, so the caller gets E_ABORT
    // rather than the clip it asked to stop.
    if (hr == E_ABORT || cancelled(cancel)) {
        m = failed(std::move(m), E_ABORT, QStringLiteral("adding it was cancelled"));
        return;
    }
    if (FAILED(hr)) {
        // The clip is added all the same: the views draw a placeholder where its pictures would be.
        m.result = S_OK;
        return;
    }
    // A bottom-up 24-bit bitmap (B, G, R) whose rows are width × 3 bytes: the last row comes first.
    QImage frame(width, height, QImage::Format_RGB888);
    const size_t row = static_cast<size_t>(width) * 3;
    // Example: with height 4, row 0 of the image comes from source row 3, and in each pixel the
    // first and third bytes swap to give R, G, B.
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = buffer.data() + static_cast<size_t>(height - 1 - y) * row;
        uint8_t* dst = frame.scanLine(y);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    m.tempThumbnail = tempName(cacheFolder);
    m.tempPoster = tempName(cacheFolder);
    const QImage poster =
        frame.scaled(kPosterWidth, kPosterHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // If the thumbnail is written but the poster is not, both names stay set and the destructor
    // removes whatever exists.
    if (!writeJpeg(frame, m.tempThumbnail) || !writeJpeg(poster, m.tempPoster)) {
        m = failed(std::move(m), E_FAIL,
                   QStringLiteral("its pictures cannot be written in the cache folder"));
        return;
    }
    m.result = S_OK;
}

void prepareAudio(PreparedMedia& m) {
    HRESULT hr = S_OK;
    MediaDetPtr det = openMedia(m.path, &hr);
    if (SUCCEEDED(hr))
        describe(det.get(), 2, &m.audio, &hr);
    if (FAILED(hr)) {
        m = failed(std::move(m), hr, QStringLiteral("no sound can be read"));
        return;
    }
    if (m.audio.duration == 0) {
        m = failed(std::move(m), E_FAIL, QStringLiteral("the sound lasts no time"));
        return;
    }
    m.hasAudio = true;
    m.result = S_OK;
}

} // namespace

int64_t ThumbnailFrameTime(int64_t duration) {
    // Example: a 6 s video (60,000,000) gives 30,000,000, its middle; any video of 10 s or longer
    // gives the 10 s mark.
    return duration < kThumbnailTime ? duration / 2 : kThumbnailTime;
}

// Delegates to move assignment; the fresh object's picture names are empty, so the removal there
// deletes nothing.
PreparedMedia::PreparedMedia(PreparedMedia&& o) noexcept {
    *this = std::move(o);
}

PreparedMedia& PreparedMedia::operator=(PreparedMedia&& o) noexcept {
    if (this != &o) {
        // This object's own temporaries are deleted before it takes the other's. The other's names
        // are then cleared so its destructor cannot delete the files now owned here.
        removeTemporaries();
        result = o.result;
        path = std::move(o.path);
        error = std::move(o.error);
        fileKind = o.fileKind;
        video = o.video;
        audio = o.audio;
        hasAudio = o.hasAudio;
        image = o.image;
        tempThumbnail = std::move(o.tempThumbnail);
        tempPoster = std::move(o.tempPoster);
        o.tempThumbnail.clear();
        o.tempPoster.clear();
    }
    return *this;
}

PreparedMedia::~PreparedMedia() {
    removeTemporaries();
}

void PreparedMedia::removeTemporaries() {
    if (!tempThumbnail.isEmpty())
        QFile::remove(tempThumbnail);
    if (!tempPoster.isEmpty())
        QFile::remove(tempPoster);
    tempThumbnail.clear();
    tempPoster.clear();
}

bool PreparedMedia::commitPictures(const QString& thumbnail, const QString& poster) {
    bool ok = true;
    // rename() replaces an existing file in one step, so a reader never sees half a picture.
    if (!tempThumbnail.isEmpty() && !thumbnail.isEmpty()) {
        ok = std::rename(QFile::encodeName(tempThumbnail).constData(),
                         QFile::encodeName(thumbnail).constData()) == 0;
        if (ok)
            tempThumbnail.clear();
    }
    if (ok && !tempPoster.isEmpty() && !poster.isEmpty()) {
        ok = std::rename(QFile::encodeName(tempPoster).constData(), QFile::encodeName(poster).constData()) ==
             0;
        if (ok)
            tempPoster.clear();
    }
    // Deletes every temporary that was not renamed, including after a failed rename, so a false
    // result leaves no temporary files.
    removeTemporaries();
    return ok;
}

PreparedMedia PrepareMedia(const QString& path, MediaRole role, const QString& cacheFolder,
                           const std::atomic<bool>* cancel) {
    PreparedMedia m;
    m.path = path;
    m.fileKind = MediaKindOf(path);
    if (!QFileInfo(path).isFile())
        return failed(std::move(m), E_FAIL, QStringLiteral("the file does not exist"));
    if (role == MediaRole::Audio) {
        if (m.fileKind != TavoFileAudio && m.fileKind != TavoFileVideo)
            return failed(std::move(m), E_FAIL, QStringLiteral("it is not an audio or video file"));
        prepareAudio(m);
        return m;
    }
    if (m.fileKind == TavoFilePicture)
        preparePicture(m, cacheFolder);
    else if (m.fileKind == TavoFileVideo)
        prepareVideo(m, cacheFolder, cancel);
    else
        return failed(std::move(m), E_FAIL, QStringLiteral("it is not a picture or video file"));
    return m;
}

} // namespace tavoui
