// The procedures that add a file to the library: inspect it, describe it, write the material, make
// its poster (and for a video its snapshot) and hand it to the window's list.
#include <QImage>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "component/text.h"
#include "material/tavo_material_ctrl.h"
#include "material_text.h"
#include "media/tavo_media.h"

namespace {

constexpr int kPosterSide = 96;

struct MediaDetCloser {
    void operator()(ITavoMediaDet* det) const { CloseTavoMediaDet(&det); }
};
struct ImageDetCloser {
    void operator()(ITavoImageDet* det) const { CloseTavoImageDet(&det); }
};
using MediaDetPtr = std::unique_ptr<ITavoMediaDet, MediaDetCloser>;
using ImageDetPtr = std::unique_ptr<ITavoImageDet, ImageDetCloser>;

MediaDetPtr openMedia(std::u16string_view path) {
    ITavoMediaDet* det = nullptr;
    if (FAILED(CreateTavoMediaDet(&det)) || !det)
        return nullptr;
    MediaDetPtr owned(det);
    if (FAILED(owned->Open(std::u16string(path).c_str())))
        return nullptr;
    return owned;
}

ImageDetPtr openImage(std::u16string_view path) {
    ITavoImageDet* raw = nullptr;
    if (FAILED(CreateTavoImageDet(&raw)) || !raw)
        return nullptr;
    ImageDetPtr owned(raw);
    if (FAILED(owned->Open(std::u16string(path).c_str())))
        return nullptr;
    return owned;
}

TavoStreamInfo streamRequest(int32_t kind) {
    TavoStreamInfo info{};
    info.size = sizeof info;
    info.streamIndex = -1;
    info.kind = kind;
    return info;
}

std::u16string intText(int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The poster frame of a video, upright, or a null image when it cannot be decoded.
QImage posterFrame(ITavoMediaDet& det, const TavoStreamInfo& video) {
    const auto width = static_cast<int32_t>(video.width);
    const auto height = static_cast<int32_t>(video.height);
    if (width <= 0 || height <= 0 || FAILED(det.SelectStream(static_cast<uint32_t>(video.streamIndex))))
        return {};
    const int64_t time = material::posterFrameTime(video.duration);
    int32_t size = 0;
    if (FAILED(det.GetFrame(time, &size, nullptr, width, height, 0)) ||
        size != static_cast<int64_t>(width) * height * 3)
        return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(size));
    if (FAILED(det.GetFrame(time, &size, pixels.data(), width, height, 0)))
        return {};
    // The frame comes bottom-up in blue, green, red order, rows packed without padding.
    const QImage bottomUp(pixels.data(), width, height, width * 3, QImage::Format_BGR888);
    return bottomUp.mirrored(false, true); // a deep copy, so `pixels` may go
}

bool saveJpeg(const QImage& image, int width, int height, const std::u16string& path) {
    const QImage scaled = (image.width() == width && image.height() == height)
                              ? image
                              : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.save(QString::fromStdU16String(path), "JPEG");
}

} // namespace

HRESULT CTavoMaterialCtrl::AddVisualFile(int32_t groupId, std::u16string_view path) {
    const material::MediaKind kind = material::mediaKindOf(path);
    if (kind != material::kPicture && kind != material::kVideo)
        return E_FAIL;
    if (MaterialExists(groupId, path))
        return E_FAIL;

    MaterialRecord material;
    material.name = material::fileNameOf(path);
    material.file = path;
    material.groupId = groupId;
    material.buildIn = 0;

    std::error_code ec;
    std::filesystem::create_directories(pt::toUtf8(m_tempFolder), ec);

    if (kind == material::kVideo) {
        MediaDetPtr det = openMedia(path);
        if (!det)
            return S_OK; // unreadable: nothing is added
        TavoStreamInfo video = streamRequest(1);
        if (FAILED(det->GetStreamInfo(-1, &video)) || video.duration == 0)
            return S_OK;
        TavoStreamInfo audio = streamRequest(2);
        const bool hasAudio = SUCCEEDED(det->GetStreamInfo(-1, &audio));
        material.description = material::videoDescription(video, hasAudio ? &audio : nullptr);
        if (!AddMaterial(material))
            return E_FAIL;

        const std::u16string snapshot = m_tempFolder + intText(material.id) + u".jpg";
        const std::u16string poster = m_tempFolder + intText(material.id) + u"_Poster.jpg";
        const QImage frame = posterFrame(*det, video);
        det.reset();
        // A poster or snapshot that could not be made is left unset rather than pointing nowhere.
        if (!frame.isNull()) {
            if (saveJpeg(frame, static_cast<int>(video.width), static_cast<int>(video.height), snapshot) &&
                SetSnapshot(snapshot, material.id))
                material.snapshot = snapshot;
            if (saveJpeg(frame, kPosterSide, kPosterSide, poster) && SetPoster(poster, material.id))
                material.poster = poster;
        }
        tellViews(1, material);
        return S_OK;
    }

    ImageDetPtr det = openImage(path);
    TavoImageInfo info{};
    info.size = sizeof info;
    if (!det || FAILED(det->GetImageInfo(&info)))
        return S_OK;
    material.description = material::pictureDescription(info.width, info.height);
    if (!AddMaterial(material))
        return E_FAIL;
    const std::u16string poster = m_tempFolder + intText(material.id) + u"_Poster.jpg";
    const bool saved = SUCCEEDED(det->SaveThumbnail(poster.c_str(), TavoImageJpeg, kPosterSide, kPosterSide));
    det.reset();
    if (saved && SetPoster(poster, material.id))
        material.poster = poster;
    tellViews(1, material);
    return S_OK;
}

HRESULT CTavoMaterialCtrl::AddAudioFile(int32_t groupId, std::u16string_view path) {
    const material::MediaKind kind = material::mediaKindOf(path);
    if (kind != material::kAudio && kind != material::kVideo)
        return E_FAIL;
    if (MaterialExists(groupId, path))
        return E_FAIL;

    MaterialRecord material;
    material.name = material::fileNameOf(path);
    material.file = path;
    material.groupId = groupId;
    material.buildIn = 0;
    material.poster = m_audioPoster;

    MediaDetPtr det = openMedia(path);
    if (!det)
        return S_OK;
    TavoStreamInfo audio = streamRequest(2);
    if (FAILED(det->GetStreamInfo(-1, &audio)) || audio.duration == 0)
        return S_OK;
    det.reset();
    material.description = material::audioDescription(audio);
    if (!AddMaterial(material))
        return E_FAIL;
    tellViews(2, material);
    return S_OK;
}

bool CTavoMaterialCtrl::RemakePoster(int32_t materialId, std::u16string& poster) {
    MaterialRecord material;
    if (!GetMaterial(materialId, material) || material.id != materialId)
        return false;
    const std::u16string file = ResolvePath(material, material.file);
    const material::MediaKind kind = material::mediaKindOf(file);
    if (kind != material::kPicture && kind != material::kVideo)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(pt::toUtf8(m_tempFolder), ec);
    const std::u16string target = m_tempFolder + intText(material.id) + u"_Poster.jpg";
    bool made = false;
    if (kind == material::kVideo) {
        MediaDetPtr det = openMedia(file);
        TavoStreamInfo video = streamRequest(1);
        if (det && SUCCEEDED(det->GetStreamInfo(-1, &video))) {
            const QImage frame = posterFrame(*det, video);
            made = !frame.isNull() && saveJpeg(frame, kPosterSide, kPosterSide, target);
        }
    } else if (ImageDetPtr det = openImage(file)) {
        made = SUCCEEDED(det->SaveThumbnail(target.c_str(), TavoImageJpeg, kPosterSide, kPosterSide));
    }
    if (!made)
        return false;
    // A built-in material keeps its stored (shipped) poster path; the new picture serves this run.
    if (material.buildIn == 0 && !SetPoster(target, material.id))
        return false;
    poster = target;
    return true;
}
