/*
 * Classifies files by extension against three fixed tables and turns the same tables into
 * file-dialog patterns. It builds cache paths for projects and clips under the configured work
 * folder, and formats times for the exported C functions. Every project and clip identifier passes
 * through SafeFileNamePart, so the layout is the work folder, then one folder per project, then
 * "<id>.jpg" thumbnails and "<id>_Poster.jpg" posters of video clips. The path helpers read the
 * library's configuration at each call.
 */
#include "ui_util.h"

#include "settings/keys.h"
#include "ui/tavo_ui.h"
#include "ui_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <array>
#include <string_view>

namespace tavoui {
namespace {

// The tables hold upper-case extensions without the dot. contains compares without regard to case,
// so "mkv" and "MKV" match alike, and PatternsOf lowers them for the patterns.
constexpr std::array<std::string_view, 9> kPictures = {"BMP", "JPG", "JPEG", "JPE", "JFIF",
                                                       "GIF", "TIF", "TIFF", "PNG"};
constexpr std::array<std::string_view, 29> kVideos = {
    "TS",  "MTS",  "M2TS", "MPG", "MPEG", "MPEG2", "VOB", "DAT",  "MP4",  "M4V",
    "RM",  "RMVB", "WMV",  "ASF", "MKV",  "AVI",   "3GP", "3G2",  "FLV",  "SWF",
    "MPV", "MOD",  "TOD",  "QT",  "MOV",  "DV",    "DIF", "MJPG", "MJPEG"};
constexpr std::array<std::string_view, 16> kAudio = {"MP3",  "MP2", "AAC",  "AC3", "WAV", "WMA",
                                                     "M4A",  "RA",  "RAM",  "OGG", "AU",  "AIF",
                                                     "AIFF", "APE", "FLAC", "NUT"};

template <size_t N> bool contains(const std::array<std::string_view, N>& table, const QString& ext) {
    return std::any_of(table.begin(), table.end(), [&](std::string_view e) {
        // Builds the Latin-1 view from pointer and length because a string_view need not end with
        // a terminator.
        return ext.compare(QLatin1String(e.data(), static_cast<qsizetype>(e.size())), Qt::CaseInsensitive) ==
               0;
    });
}

// Gives empty text when the bag is null, the lookup fails or it yields a null string, so callers
// can build paths without checking.
QString bagText(IPtDataPropertyBag* bag, const char16_t* path) {
    const char16_t* text = nullptr;
    if (!bag || FAILED(bag->GetString(path, &text)) || !text)
        return {};
    return QString::fromUtf16(text);
}

} // namespace

int32_t MediaKindOf(const QString& path) {
    // The extension is what follows the last '.' of the file name (not of a folder).
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return TavoFileNone;
    // A trailing dot leaves an empty extension, which no table holds.
    const QString ext = name.mid(dot + 1);
    // The tables are tried picture, video, audio; no extension appears in two of them, so the
    // order does not change the result.
    if (contains(kPictures, ext))
        return TavoFilePicture;
    if (contains(kVideos, ext))
        return TavoFileVideo;
    if (contains(kAudio, ext))
        return TavoFileAudio;
    return TavoFileNone;
}

QString PatternsOf(int32_t fileKind) {
    QStringList patterns;
    const auto add = [&](const auto& table) {
        for (std::string_view e : table)
            patterns << QStringLiteral("*.") +
                            QString::fromLatin1(e.data(), static_cast<qsizetype>(e.size())).toLower();
    };
    // Any other kind gives an empty string.
    if (fileKind == TavoFilePicture)
        add(kPictures);
    else if (fileKind == TavoFileVideo)
        add(kVideos);
    else if (fileKind == TavoFileAudio)
        add(kAudio);
    return patterns.join(u';');
}

QString SafeFileNamePart(const QString& id) {
    // Plain means 1 to 64 characters, each an ASCII letter or digit, '{', '}' or '-'. "{0A1B-22}"
    // passes unchanged, while "../x", an empty id or a 65-character id becomes "id-" followed by
    // the 40 hex digits of the SHA-1 digest of its UTF-8 bytes.
    const bool plain = !id.isEmpty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'{' || c == u'}' || c == u'-';
    });
    if (plain)
        return id;
    return QStringLiteral("id-") +
           QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString ProjectCacheFolder(ITavoProject* project) {
    if (!project)
        return {};
    // A null identifier becomes empty text, which SafeFileNamePart hashes, so the result still
    // names one folder below the work folder.
    const char16_t* id = project->GetID();
    return TavoUIConfig().workFolder + SafeFileNamePart(id ? QString::fromUtf16(id) : QString()) + u'/';
}

HRESULT CreateProjectCacheFolder(ITavoProject* project) {
    const QString folder = ProjectCacheFolder(project);
    if (folder.isEmpty())
        return E_FAIL;
    // mkpath creates missing parents and also succeeds when the folder already exists.
    return QDir().mkpath(folder) ? S_OK : E_FAIL;
}

ITavoProject* ProjectOfClip(ITavoVideoClip* clip) {
    ITavoVideoTrack* track = nullptr;
    ITavoVideoGroup* group = nullptr;
    ITavoProject* project = nullptr;
    // Walks clip, track, group, project; any failed or null step yields null.
    if (!clip || FAILED(clip->GetTrack(&track)) || !track || FAILED(track->GetGroup(&group)) || !group ||
        FAILED(group->GetProject(&project)))
        return nullptr;
    return project;
}

HRESULT ClipThumbnailPath(ITavoVideoClip* clip, QString* path) {
    if (!clip || !path)
        return E_POINTER;
    // A picture clip needs no project: its own source file serves as the thumbnail, and S_OK comes
    // back even when the bag has no source file and the path is empty.
    if (clip->GetMediaKind() == kTavoMediaPicture) {
        *path = bagText(clip->GetPropertyBag(), pt::settings::path(pt::settings::Key::SourceFile));
        return S_OK;
    }
    // Audio and other kinds fail and leave *path unchanged.
    if (clip->GetMediaKind() != kTavoMediaVideo)
        return E_FAIL;
    ITavoProject* project = ProjectOfClip(clip);
    if (!project)
        return E_FAIL;
    *path = ProjectCacheFolder(project) +
            SafeFileNamePart(bagText(clip->GetPropertyBag(), pt::settings::path(pt::settings::Key::Id))) +
            QLatin1String(".jpg");
    return S_OK;
}

HRESULT ClipPosterPath(ITavoVideoClip* clip, QString* path) {
    if (!clip || !path)
        return E_POINTER;
    ITavoProject* project = ProjectOfClip(clip);
    if (!project)
        return E_FAIL;
    *path = ProjectCacheFolder(project) +
            SafeFileNamePart(bagText(clip->GetPropertyBag(), pt::settings::path(pt::settings::Key::Id))) +
            QLatin1String("_Poster.jpg");
    return S_OK;
}

QString DefaultWorkFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QLatin1String("/Pictavo/Projects/");
}

} // namespace tavoui

PT_EXTERN_C int32_t GetMediaKind(const char16_t* path) {
    return path ? tavoui::MediaKindOf(QString::fromUtf16(path)) : TavoFileNone;
}

PT_EXTERN_C HRESULT FormatTimeText(int64_t time, int32_t withMilliseconds, int32_t dropZeroHours,
                                   char16_t* text) {
    if (!text)
        return E_POINTER;
    // Time counts 10,000,000 units per second. 37,123,450,000 gives s = 3712, so h = 1, m = 1, sec
    // = 52, and ms = 3,712,345 % 1000 = 345; it prints "01:01:52.345", or "01:01:52" without
    // milliseconds.
    const int64_t s = time / 10000000;
    const long long h = s / 3600, m = (s / 60) % 60, sec = s % 60, ms = (time / 10000) % 1000;
    char buf[256];
    // Hours are dropped only when they are zero: with dropZeroHours, 59 minutes prints "59:00",
    // but 3712 seconds still prints with hours.
    if (dropZeroHours && h == 0) {
        if (withMilliseconds)
            std::snprintf(buf, sizeof buf, "%02lld:%02lld.%03lld", m, sec, ms);
        else
            std::snprintf(buf, sizeof buf, "%02lld:%02lld", m, sec);
    } else if (withMilliseconds) {
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", h, m, sec, ms);
    } else {
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, sec);
    }
    // Copies byte by byte, widening to char16_t; at most 255 characters plus the terminator are
    // written, so text needs room for the formatted length plus one.
    size_t i = 0;
    for (; buf[i] && i < 255; ++i)
        text[i] = static_cast<char16_t>(buf[i]);
    text[i] = 0;
    return S_OK;
}
