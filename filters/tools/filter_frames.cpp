// pictavo-filter-frames: runs each source filter module into a capture renderer and writes a few of
// its frames as PNG files, to look at by eye.
//
//   pictavo-filter-frames <output folder> [picture file] [video file]
//
// Writes picture-*.png (a picture zooming in, in grey with vertical blinds), video-*.png (a video
// clip cropped to its middle and turned a quarter clockwise) and caption.png (a caption with shadow
// and halo on a transparent frame). Without files the shipped samples are used.
#include "component/dispatch.h"
#include "component/registry.h"
#include "component/text.h"
#include "data/media_format.h"
#include "data/project.h"
#include "filters_common/filter_ids.h"
#include "graph/graph.h"
#include "imaging/bitmap.h"
#include "settings/keys.h"
#include "testing/fake_clip.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using pt::settings::Key;
using pt::settings::path;

// RefTime counts units of a ten-millionth of a second, so 2 * kSecond is two seconds, and
// double(t) / kSecond prints seconds.
constexpr pt::RefTime kSecond = 10'000'000;
constexpr CLSID kClsidSnapshot =
    PT_GUID(0x2B7F00D1, 0x7C42, 0x4A55, 0x9E, 0x10, 0x33, 0x21, 0x64, 0x0F, 0x1A, 0x02);

// Keeps a copy of the frames whose start times are asked for.
class SnapshotRenderer : public pt::RendererFilter {
public:
    // The wanted start times are fixed here, before the graph runs, and the renderer has a single
    // input pin.
    explicit SnapshotRenderer(std::set<pt::RefTime> wanted)
        : RendererFilter(kClsidSnapshot), m_wanted(std::move(wanted)) {
        addInputPin(u"In");
    }
    // It returns a copy taken under the lock, since renderSample may write from the streaming
    // thread. The keys come out in ascending time, which is the order the files are numbered in.
    std::map<pt::RefTime, std::vector<uint8_t>> frames() {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

protected:
    // Only ARGB32 video is accepted, so renderStream can connect only if the source offers that
    // type.
    HRESULT checkMediaType(pt::RendererInputPin*, const pt::MediaType& t) override {
        return t.majorType == MEDIATYPE_Video && t.subtype == MEDIASUBTYPE_ARGB32 ? S_OK : S_FALSE;
    }
    // Each wanted time that falls in the sample's half-open range [start, stop) copies the
    // sample's bytes. A later sample covering the same time overwrites it, and a time no sample
    // covers yields no file.
    HRESULT renderSample(pt::RendererInputPin*, pt::Sample* s) override {
        pt::RefTime start = 0, stop = 0;
        s->getTime(&start, &stop);
        for (pt::RefTime t : m_wanted)
            if (t >= start && t < stop) {
                // The lock is held only while the map is written, because frames() reads it from
                // another thread.
                std::lock_guard lock(m_mutex);
                m_frames[t].assign(s->data(), s->data() + s->actualDataLength());
            }
        return S_OK;
    }

private:
    std::set<pt::RefTime> m_wanted;
    std::mutex m_mutex;
    std::map<pt::RefTime, std::vector<uint8_t>> m_frames;
};

// absolute() resolves argv[0] against the current directory; the folder is where the source
// modules are looked for.
std::string appFolder(const char* argv0) {
    return std::filesystem::absolute(argv0).parent_path().string();
}

// It returns false so that callers can write `return fail(...)` from a bool function.
bool fail(const std::string& what) {
    std::fprintf(stderr, "pictavo-filter-frames: %s\n", what.c_str());
    return false;
}

// Runs the filter of `module` over the clip from `start` to `stop` and saves the frames at `times`.
bool snapshot(const std::string& app, const char* module, const CLSID& clsid, void* clip,
              const MediaFormat& format, pt::RefTime start, pt::RefTime stop,
              const std::vector<pt::RefTime>& times, const std::string& out, const std::string& prefix) {
    const std::string path = app + "/" + module;
    // The module is registered first so that createInstance can find the class id it provides.
    if (FAILED(pt::registerServerModule(path)))
        return fail(pt::lastComponentError());
    pt::ComPtr<pt::IFilter> source;
    if (FAILED(pt::createInstance(clsid, source)))
        return fail(pt::lastComponentError());
    // The format and clip are handed over as addresses packed into 64-bit integers. Both stay
    // alive because snapshot returns only after graph->stop().
    if (FAILED(
            pt::putProperty(source.get(), kPropMediaFormat, int64_t(reinterpret_cast<intptr_t>(&format)))) ||
        FAILED(pt::putProperty(source.get(), kPropSourceData, int64_t(reinterpret_cast<intptr_t>(clip)))))
        return fail(std::string(module) + " cannot open its clip");
    auto renderer = pt::make<SnapshotRenderer>(std::set<pt::RefTime>(times.begin(), times.end()));
    auto graph = pt::FilterGraph::create();
    // With no sync source, samples are rendered as fast as they are produced, not at playback
    // pace.
    graph->setSyncSource(nullptr);
    graph->addFilter(source.get(), u"source");
    graph->addFilter(renderer.get(), u"snapshots");
    if (FAILED(graph->renderStream(source.get(), renderer.get())))
        return fail(std::string(module) + " does not connect to the renderer");
    graph->setPositions(&start, pt::kSeekAbsolute, &stop, pt::kSeekAbsolute);
    graph->run();
    pt::GraphEvent e;
    // The loop ends on completion, on an error abort, or when getEvent returns anything other than
    // S_OK (such as a timeout of 60000 per call).
    while (graph->getEvent(&e, 60000) == S_OK && e.code != EC_COMPLETE && e.code != EC_ERRORABORT) {
    }
    graph->stop();
    // Only an error abort fails; any other ending saves whatever frames were caught.
    if (e.code == EC_ERRORABORT)
        return fail(std::string(module) + " stopped with an error");
    // Each row is read as width × 4 bytes with no padding, which is the layout the renderer
    // accepted.
    const int w = format.width, h = format.height;
    int k = 0;
    // k counts saved frames, not wanted times, so a time that caught no frame shifts the later
    // numbers down by one.
    for (const auto& [t, bytes] : renderer->frames()) {
        pt::imaging::Bitmap picture(w, h);
        for (int y = 0; y < h; ++y) // bottom-up frame, top-down picture
            std::memcpy(picture.bits() + size_t(y) * size_t(picture.stride()),
                        bytes.data() + size_t(h - 1 - y) * w * 4, size_t(w) * 4);
        const std::string file =
            out + "/" + prefix + (times.size() > 1 ? "-" + std::to_string(k++) : "") + ".png";
        std::string why;
        if (FAILED(picture.save(std::string_view(file), "image/png", &why)))
            return fail(why);
        std::printf("%s (%.2f s)\n", file.c_str(), double(t) / kSecond);
    }
    return true;
}

// Paths and text are stored in the clip's bag as UTF-16.
std::u16string u16(const std::string& s) {
    return pt::toUtf16(s);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pictavo-filter-frames <output folder> [picture file] [video file]\n");
        return 2;
    }
    const std::string out = argv[1];
    // This throws std::filesystem::filesystem_error if the folder cannot be made.
    std::filesystem::create_directories(out);
    const std::string samples = std::string(PICTAVO_SOURCE_DIR) + "/resources/samples";
    const std::string picture = argc > 2 ? argv[2] : samples + "/Sunrise.jpg";
    const std::string video = argc > 3 ? argv[3] : samples + "/Countdown.mp4";
    const std::string app = appFolder(argv[0]);
    bool ok = true;

    MediaFormat format = DefaultMediaFormat();
    format.width = 640;
    format.height = 360;
    format.frameRate1000 = 25000;

    // A picture zooming in over 4 s, in grey with vertical blinds.
    filtertest::FakeVideoClip still(kTavoMediaPicture);
    still.bag.set(path(Key::SourceFile), u16(picture));
    // The render duration equals the 4 s stop, so motionPosition reaches 1 at the last frame.
    still.bag.set(path(Key::RenderDuration), int64_t(4 * kSecond));
    // Style 1 in motionRect narrows the view from the whole picture at p = 0 to its centred 87.5 %
    // at p = 1.
    still.bag.set(path(Key::MotionStyle), uint32_t(1));
    still.bag.set(path(Key::CropWidth), 1.0);
    still.bag.set(path(Key::CropHeight), 1.0);
    still.bag.set(path(Key::GrayEnable), uint32_t(1));
    still.bag.set(path(Key::VertBlindsEnable), uint32_t(1));
    still.bag.set(path(Key::VertBlindsWidth), int32_t(24));
    still.bag.set(path(Key::VertBlindsOpacity), int32_t(40));
    still.bag.set(path(Key::VertBlindsColor), uint32_t(0x203060));
    // The times 0, 2 s and 4 s give motion positions 0, 0.5 and 1.
    ok &= snapshot(app, kVideoSourceModule, CLSID_TavoVideoSource, static_cast<ITavoVideoClip*>(&still),
                   format, 0, 4 * kSecond, {0, 2 * kSecond, 4 * kSecond}, out, "picture");

    // A video clip: its middle 80 %, turned a quarter clockwise.
    filtertest::FakeVideoClip moving(kTavoMediaVideo);
    moving.bag.set(path(Key::SourceFile), u16(video));
    // Left and top 0.1 with width and height 0.8 keep the middle 80 % on each axis.
    moving.bag.set(path(Key::CropLeft), 0.1);
    moving.bag.set(path(Key::CropTop), 0.1);
    moving.bag.set(path(Key::CropWidth), 0.8);
    moving.bag.set(path(Key::CropHeight), 0.8);
    // A rotation of 90 with no flips gives rotate-flip type 1, which swaps width and height.
    moving.bag.set(path(Key::RotateDegree), uint32_t(90));
    // Both times, 0.5 s and 1.5 s, lie inside the 0–2 s run.
    ok &= snapshot(app, kVideoSourceModule, CLSID_TavoVideoSource, static_cast<ITavoVideoClip*>(&moving),
                   format, 0, 2 * kSecond, {kSecond / 2, 3 * kSecond / 2}, out, "video");

    // A caption with shadow and halo.
    filtertest::FakeTextClip caption;
    caption.bag.set(path(Key::Caption), std::u16string(u"Pictavo\nfilters"));
    caption.bag.set(path(Key::HAlign), std::u16string(u"Center"));
    caption.bag.set(path(Key::VAlign), std::u16string(u"Middle"));
    caption.bag.set(path(Key::FontName), std::u16string(u"DejaVu Sans"));
    caption.bag.set(path(Key::FontSize), uint32_t(36));
    caption.bag.set(path(Key::FontBold), uint32_t(1));
    caption.bag.set(path(Key::LayoutLeft), 0.1);
    caption.bag.set(path(Key::LayoutTop), 0.1);
    caption.bag.set(path(Key::LayoutWidth), 0.8);
    caption.bag.set(path(Key::LayoutHeight), 0.8);
    caption.bag.set(path(Key::ForegroundColor), uint32_t(0xFFD040));
    caption.bag.set(path(Key::ShadowEnable), uint32_t(1));
    caption.bag.set(path(Key::ShadowColor), uint32_t(0x000000));
    caption.bag.set(path(Key::ShadowTransparency), uint32_t(160));
    caption.bag.set(path(Key::ShadowOffsetX), 0.01);
    caption.bag.set(path(Key::ShadowOffsetY), 0.015);
    caption.bag.set(path(Key::HaloEnable), uint32_t(1));
    caption.bag.set(path(Key::HaloColor), uint32_t(0xC02020));
    caption.bag.set(path(Key::HaloSize), uint32_t(3));
    // Start and stop are both 0, so only the frame at time 0 is wanted.
    ok &= snapshot(app, kTextSourceModule, CLSID_TavoTextSource, static_cast<ITavoTextClip*>(&caption),
                   format, 0, 0, {0}, out, "caption");
    // `&=` always evaluates its right side, so every snapshot runs even after an earlier one
    // fails; any failure makes the exit code 1.
    return ok ? 0 : 1;
}
