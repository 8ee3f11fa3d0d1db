/*
 * Builds a slideshow project from a folder. slideshowFiles picks out the pictures and videos and
 * sorts them. buildSlideshow checks the folder and the optional music, then loads an empty project
 * from a temporary XML file. It appends each visual to video track 0 with a cycling transition,
 * trims the music to the show's length and spreads the captions over the clip starts. Problems
 * with single files become warnings; anything that stops the build becomes an error with the
 * project released. The library's fit mode for new clips is swapped for the build and restored on
 * every return.
 */
#include "render/slideshow.h"

#include "component/text.h"
#include "media/tavo_media.h"
#include "render/project_media.h"
#include "render/transition_presets.h"
#include "settings/clip_settings.h"

#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

using pt::settings::Key;
using pt::settings::path;

namespace pictavo::render {
namespace {

// Lowercases byte by byte through unsigned char, so extension checks ignore ASCII case: ".JPG" and
// ".Jpg" both become ".jpg".
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::u16string u16path(const fs::path& p) {
    return pt::toUtf16(p.string());
}

// Inspection objects, closed when they go out of scope.
struct MediaDet {
    ITavoMediaDet* det = nullptr;
    // If creation fails, det stays null, so every user checks det before calling it, and the
    // destructor closes only a created object.
    MediaDet() { CreateTavoMediaDet(&det); }
    ~MediaDet() {
        if (det)
            CloseTavoMediaDet(&det);
    }
};
struct ImageDet {
    ITavoImageDet* det = nullptr;
    ImageDet() { CreateTavoImageDet(&det); }
    ~ImageDet() {
        if (det)
            CloseTavoImageDet(&det);
    }
};
struct Params {
    ITavoDataParams* set = nullptr;
    Params() { CreateTavoParams(&set); }
    ~Params() {
        if (set)
            RemoveTavoParams(&set);
    }
};

// A temporary file that is removed again.
class TempFile {
public:
    // Creates the file with mkstemp from a pattern in the system temp directory; on any failure
    // path() stays empty, which the caller treats as failure.
    explicit TempFile(const std::string& content) {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "pictavo-project-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            return;
        // The whole content must go out in one write call; otherwise the path is cleared and the
        // file counts as not made.
        const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(fd);
        m_path = pattern;
        if (!ok)
            m_path.clear();
    }
    ~TempFile() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The returned record asks for the first stream of one kind; this file passes 1 for video and 2
// for audio, and GetStreamInfo fills in the rest, such as duration.
TavoStreamInfo streamRecord(int32_t kind) {
    TavoStreamInfo s{};
    s.size = sizeof s;
    s.streamIndex = -1;
    s.kind = kind;
    return s;
}

// Adds one picture or video at the end of the first video track. Returns an empty text or why not.
std::string addVisual(ITavoVideoGroup* video, const fs::path& file, int64_t pictureDuration,
                      TransitionPresetCycle& cycle) {
    const std::u16string path = u16path(file);
    TavoTransDesc desc{};
    desc.reserved = sizeof desc;
    desc.duration = kTransitionDuration;
    Params params;
    if (!params.set)
        return "out of memory";
    ITavoVideoClip* clip = nullptr;
    // Only kind 1 is handled as a picture; every other kind is tried as a video, since
    // slideshowFiles passes on only kinds 1 and 2.
    if (mediaKindOf(file) == 1) {
        ImageDet image;
        if (!image.det || FAILED(image.det->Open(path.c_str()))) {
            // Uses pictureProblem's explanation when it has one, else a generic reason.
            const std::string why = pictureProblem(file);
            return why.empty() ? "not a readable picture" : why;
        }
        TavoImageInfo info{};
        info.size = sizeof info;
        if (FAILED(image.det->GetImageInfo(&info)))
            return "not a readable picture";
        // A still picture has no length of its own, so the requested duration overwrites what
        // GetImageInfo reported.
        info.duration = pictureDuration;
        // The preset is taken just before insertion, so a clip the project then refuses still uses
        // up a preset in the cycle.
        cycle.next(&desc, params.set);
        const HRESULT hr = video->InsertPictureClip(0, -1, path.c_str(), &info, &desc, params.set, &clip);
        return FAILED(hr) ? "the project refused the picture" : "";
    }
    MediaDet media;
    if (!media.det || FAILED(media.det->Open(path.c_str())))
        return "not a readable video";
    TavoStreamInfo v = streamRecord(1);
    // A video stream whose duration is zero or negative counts as having no video.
    if (FAILED(media.det->GetStreamInfo(-1, &v)) || v.duration <= 0)
        return "no video to show";
    TavoStreamInfo a = streamRecord(2);
    // Sound is optional: if no audio stream is found, the clip is inserted without one.
    const bool hasAudio = SUCCEEDED(media.det->GetStreamInfo(-1, &a));
    cycle.next(&desc, params.set);
    const HRESULT hr =
        video->InsertVideoClip(0, -1, path.c_str(), &v, hasAudio ? &a : nullptr, &desc, params.set, &clip);
    return FAILED(hr) ? "the project refused the video" : "";
}

// Pictures of the newer kinds are read by Qt's image plugins, which a system may lack.
bool pictureFormatReadable(const fs::path& file) {
    const std::string ext = lower(file.extension().string());
    // Only .webp, .heic and .heif are checked; any other extension counts as readable. For .heic
    // or .heif, a Qt reader listed as either "heif" or "heic" is enough, while .webp needs "webp".
    const char* format = ext == ".webp" ? "webp" : (ext == ".heic" || ext == ".heif") ? "heif" : nullptr;
    if (!format)
        return true;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(QByteArray(format)) || (ext != ".webp" && formats.contains("heic"));
}

} // namespace

// Classifies by lowercased extension: 1 picture, 2 video, 3 audio, 0 anything else. For example,
// "Clip.MOV" gives ".mov", which is 2; a name without an extension gives 0.
int mediaKindOf(const fs::path& file) {
    static const char* const kPictures[] = {".bmp", ".jpg",  ".jpeg", ".jpe",  ".jfif", ".gif",
                                            ".tif", ".tiff", ".png",  ".webp", ".heic", ".heif"};
    static const char* const kVideos[] = {".ts",  ".mts", ".m2ts", ".mpg",  ".mpeg", ".mpeg2", ".vob", ".dat",
                                          ".mp4", ".m4v", ".rm",   ".rmvb", ".wmv",  ".asf",   ".mkv", ".avi",
                                          ".3gp", ".3g2", ".flv",  ".swf",  ".mpv",  ".mod",   ".tod", ".qt",
                                          ".mov", ".dv",  ".dif",  ".mjpg", ".mjpeg"};
    static const char* const kAudio[] = {".mp3", ".mp2", ".aac", ".ac3", ".wav",  ".wma", ".m4a",  ".ra",
                                         ".ram", ".ogg", ".au",  ".aif", ".aiff", ".ape", ".flac", ".nut"};
    const std::string ext = lower(file.extension().string());
    if (ext.empty())
        return 0;
    auto in = [&](const auto& table) {
        return std::any_of(std::begin(table), std::end(table), [&](const char* e) { return ext == e; });
    };
    return in(kPictures) ? 1 : in(kVideos) ? 2 : in(kAudio) ? 3 : 0;
}

std::vector<fs::path> slideshowFiles(const fs::path& folder, std::vector<std::string>* skipped) {
    std::vector<fs::path> files;
    std::error_code ec;
    // Listing stops quietly at the first directory error, so a failing folder yields fewer files
    // rather than an error; buildSlideshow checks access first.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        // Hidden names and anything that is not a regular file are passed over without a warning.
        if (name.empty() || name[0] == '.' || !it->is_regular_file(ec))
            continue;
        const int kind = mediaKindOf(p);
        std::string why;
        if (kind != 1 && kind != 2)
            why = "not a picture or video";
        else if (kind == 1 && !pictureFormatReadable(p))
            why = "this system has no reader for " + lower(p.extension().string()).substr(1) + " pictures";
        if (why.empty())
            files.push_back(p);
        else if (skipped)
            skipped->push_back("left out '" + name + "': " + why);
    }
    if (skipped)
        std::sort(skipped->begin(), skipped->end());
    // Sorts case-insensitively and breaks ties by exact bytes, so the order is fixed: "b.jpg",
    // "A.jpg", "a.jpg" become "A.jpg", "a.jpg", "b.jpg".
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string na = a.filename().string(), nb = b.filename().string();
        const std::string la = lower(na), lb = lower(nb);
        return la != lb ? la < lb : na < nb;
    });
    return files;
}

// One video track, three text tracks at levels 0 to 2, and one audio track; LoadTavoProject reads
// from a file, so buildSlideshow writes this text to a temporary one.
std::string emptyProjectXml() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Pictavo><Version>1.0</Version><Id></Id><Name/><Location/>"
           "<Video><Background><Id/><File/></Background><Track level=\"0\"/></Video>"
           "<Text><Track level=\"0\"/><Track level=\"1\"/><Track level=\"2\"/></Text>"
           "<Audio><Track level=\"0\"/></Audio></Pictavo>\n";
}

TavoTextStyle defaultCaptionStyle() {
    TavoTextStyle s = pt::settings::newCaptionStyle();
    s.duration = kCaptionDuration;
    return s;
}

SlideshowBuild buildSlideshow(const SlideshowRequest& request) {
    SlideshowBuild out;
    // Every early return drops the project and sets the error, but keeps the warnings gathered so
    // far.
    auto fail = [&out](std::string message) {
        out.project.reset();
        out.error = std::move(message);
        return std::move(out);
    };
    std::error_code ec;
    if (!fs::is_directory(request.folder, ec))
        return fail("'" + request.folder.string() + "' is not a folder");
    // Needs read permission to list the folder and execute permission to reach its entries.
    if (::access(request.folder.c_str(), R_OK | X_OK) != 0)
        return fail("cannot read the folder '" + request.folder.string() + "'");
    const std::vector<fs::path> files = slideshowFiles(request.folder, &out.warnings);
    if (files.empty())
        return fail("no pictures or videos in '" + request.folder.string() + "'");

    // The music is checked first so that a mistyped name fails before any other work.
    TavoStreamInfo music = streamRecord(2);
    if (!request.music.empty()) {
        MediaDet media;
        if (!media.det || FAILED(media.det->Open(u16path(request.music).c_str())))
            return fail("cannot read the music file '" + request.music.string() + "'");
        if (FAILED(media.det->GetStreamInfo(-1, &music)) || music.duration <= 0)
            return fail("the music file '" + request.music.string() + "' has no sound");
    }

    ITavoProject* raw = nullptr;
    if (FAILED(CreateTavoProject(&raw)) || !raw)
        return fail("cannot create a project");
    // From here out owns the project, so each later failure releases it through fail.
    out.project.reset(raw);
    {
        // The temporary file lives only in this block and is removed right after loading.
        TempFile empty(emptyProjectXml());
        if (empty.path().empty() || LoadTavoProject(raw, pt::toUtf16(empty.path()).c_str()) != S_OK)
            return fail("cannot set up an empty project (are the project schemas installed?)");
    }
    ITavoVideoGroup* video = nullptr;
    ITavoTextGroup* text = nullptr;
    ITavoAudioGroup* audio = nullptr;
    if (FAILED(raw->GetVideoGroup(&video)) || FAILED(raw->GetTextGroup(&text)) ||
        FAILED(raw->GetAudioGroup(&audio)))
        return fail("the project has no groups");

    // New clips take the show's fit mode; the library's own choice is given back afterwards.
    struct NewClipFit {
        // The previous fit is read before the new one is set, and the destructor restores it on
        // every return path, including failures.
        uint32_t before = GetTavoNewClipFit();
        explicit NewClipFit(pt::settings::FitMode mode) { SetTavoNewClipFit(uint32_t(mode)); }
        ~NewClipFit() { SetTavoNewClipFit(before); }
        NewClipFit(const NewClipFit&) = delete;
        NewClipFit& operator=(const NewClipFit&) = delete;
    } fit(request.fit);
    TransitionPresetCycle cycle;
    int added = 0;
    for (const fs::path& file : files) {
        const std::string why = addVisual(
            video, file, request.pictureDuration > 0 ? request.pictureDuration : kPictureDuration, cycle);
        if (why.empty())
            ++added;
        else
            out.warnings.push_back("left out '" + file.filename().string() + "': " + why);
    }
    if (added == 0)
        return fail("none of the pictures or videos in '" + request.folder.string() + "' can be read");

    // Taken after all visuals are appended, so it covers the whole show, including transitions as
    // the library counts them.
    const int64_t showLength = video->GetRenderDuration();
    if (!request.music.empty()) {
        ITavoAudioClip* clip = nullptr;
        if (FAILED(audio->InsertAudioClip(0, -1, u16path(request.music).c_str(), &music, &clip)))
            return fail("the project refused the music file '" + request.music.string() + "'");
        // Music is cut only when it is longer than the show and the show lasts at least
        // kTavoOneSecond; shorter music is left as it is.
        if (music.duration > showLength && showLength >= kTavoOneSecond) {
            if (FAILED(clip->GetPropertyBag()->SetInt64(path(Key::TrimEnd), showLength)) ||
                FAILED(clip->Normalize(true)))
                return fail("the project refused to cut the music to the length of the show");
        }
    }

    std::vector<const std::u16string*> captions;
    if (!request.caption.empty())
        captions.push_back(&request.caption);
    for (const std::u16string& c : request.moreCaptions)
        if (!c.empty())
            captions.push_back(&c);
    // Captions are spread over the clips that were actually added, not over the files found.
    const size_t clips = static_cast<size_t>(added);
    ITavoVideoTrack* track = nullptr;
    if (!captions.empty() && FAILED(video->GetTrackByLevel(0, &track)))
        return fail("the project has no video track");
    // Yields 0 when the clip cannot be fetched or its start cannot be read.
    auto clipStart = [&](size_t index) {
        ITavoVideoClip* clip = nullptr;
        int64_t start = 0;
        if (SUCCEEDED(track->GetClipAt(static_cast<int32_t>(index), &clip)))
            clip->GetPropertyBag()->GetInt64(path(Key::RenderStart), &start);
        return start;
    };
    auto captionStart = [&](size_t k) {
        // With more captions than clips, caption k starts at k times kCaptionDuration. Otherwise
        // it starts at clip k*clips/captions: for 10 clips and 3 captions, that is clips 0, 3 and
        // 6.
        if (captions.size() > clips) // more captions than clips: one after another
            return static_cast<int64_t>(k) * kCaptionDuration;
        return clipStart(k * clips / captions.size());
    };
    const TavoTextStyle style = defaultCaptionStyle();
    for (size_t k = 0; k < captions.size(); ++k) {
        const int64_t start = captionStart(k);
        int64_t duration = kCaptionDuration;
        if (k + 1 < captions.size())
            duration = std::clamp(captionStart(k + 1) - start, kTavoOneSecond, kCaptionDuration);
        ITavoTextClip* clip = nullptr;
        // The clip goes in with the style's default timing, then its start and length are
        // overwritten and Normalize is applied.
        if (FAILED(text->InsertTextClip(0, -1, captions[k]->c_str(), &style, &clip)))
            return fail("the project refused the caption");
        IPtDataPropertyBag* bag = clip->GetPropertyBag();
        if (FAILED(bag->SetInt64(path(Key::RenderStart), start)) ||
            FAILED(bag->SetInt64(path(Key::RenderDuration), duration)) || FAILED(clip->Normalize(true)))
            return fail("the project refused the caption's time");
    }
    return out;
}

} // namespace pictavo::render
