// The file renderer through its module, fed by synthetic sources in a graph without a clock:
// properties and open order, a whole export (one completion, a playable file with both streams),
// an audio-only export, a failing write (reported, no file left), stop while both inputs wait for
// each other, and an end of stream during a pause.
#include "../../../codec/tests/fixtures.h"
#include "codec/ff_engine.h"
#include "data/media_format.h"
#include "filters_common/filter_ids.h"
#include "testing/filter_harness.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>

using namespace filtertest;

namespace {

constexpr pt::RefTime kSecond = 10'000'000;
constexpr CLSID kClsidSynth = PT_GUID(0x1F0A7F3C, 0x5E21, 0x4D7B, 0x8B, 0x55, 0x2C, 0x11, 0x90, 0x3A, 0x6E, 0x01);

// Frames of w × h (a grey level rising with the frame number) or blocks of PCM (0.1 s of a quiet
// square wave), `count` of them, the first starting at `offset`.
class SynthStream : public pt::SourceStream {
public:
    SynthStream(pt::BaseFilter* f, pt::MediaType type, int count, pt::RefTime offset)
        : SourceStream(f, u"Output"), m_type(std::move(type)), m_count(count), m_offset(offset) {}

protected:
    bool audio() const { return m_type.majorType == MEDIATYPE_Audio; }
    int32_t bytes() const {
        if (!audio())
            return int32_t(m_type.videoInfo()->header.imageSize);
        const pt::WaveFormat* w = m_type.waveFormat();
        return int32_t(w->samplesPerSec / 10 * w->blockAlign);
    }
    pt::RefTime length() const { return audio() ? kSecond / 10 : 400'000; }
    HRESULT getMediaType(int32_t position, pt::MediaType* t) override {
        if (position > 0)
            return PT_S_NO_MORE_ITEMS;
        *t = m_type;
        return S_OK;
    }
    HRESULT checkMediaType(const pt::MediaType& t) override { return t == m_type ? S_OK : E_INVALIDARG; }
    HRESULT decideBufferSize(pt::Allocator* a, pt::AllocatorProperties*) override {
        pt::AllocatorProperties want{2, bytes(), 1, 0}, got;
        return a->setProperties(want, &got);
    }
    HRESULT onStartChanged() override {
        m_next = 0;
        return S_OK;
    }
    HRESULT fillBuffer(pt::Sample* s) override {
        if (m_next >= m_count)
            return S_FALSE;
        const int32_t n = bytes();
        if (audio()) {
            auto* pcm = reinterpret_cast<int16_t*>(s->data());
            for (int32_t i = 0; i < n / 2; ++i)
                pcm[i] = ((i / 100) % 2) ? 2000 : -2000;
        } else {
            std::memset(s->data(), 40 + (m_next * 4) % 200, size_t(n));
        }
        s->setActualDataLength(n);
        const pt::RefTime start = m_offset + m_next * length();
        s->setTime(start, start + length());
        s->setSyncPoint(true);
        ++m_next;
        return S_OK;
    }

private:
    pt::MediaType m_type;
    int m_count;
    pt::RefTime m_offset;
    int m_next = 0;
};

class SynthSource : public pt::SourceFilter {
public:
    SynthSource(pt::MediaType type, int count, pt::RefTime offset = 0) : SourceFilter(kClsidSynth) {
        addPin(std::make_unique<SynthStream>(this, std::move(type), count, offset));
    }
};

MediaFormat movieFormat(int w = 32, int h = 24) {
    MediaFormat f = DefaultMediaFormat();
    SetMediaFormatText(f.formatName, "matroska");
    SetMediaFormatText(f.videoCodecName, "mpeg4");
    SetMediaFormatText(f.audioCodecName, "pcm_s16le");
    f.width = w;
    f.height = h;
    f.frameRate1000 = 25000;
    f.sampleRate = 8000;
    f.channels = 2;
    return f;
}

std::string outputPath(const std::string& name) {
    const std::string dir = std::string(PICTAVO_TEST_DIR) + "/file_renderer";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    std::filesystem::remove(path);
    return path;
}

struct Export {
    MediaFormat fmt;
    std::string path;
    pt::ComPtr<pt::IFilter> renderer = createFilter(kFileRendererModule, CLSID_TavoFileRenderer);
    pt::ComPtr<pt::FilterGraph> graph = pt::FilterGraph::create();
    std::vector<pt::ComPtr<pt::IFilter>> sources;

    Export(MediaFormat f, const std::string& name) : fmt(f), path(outputPath(name)) {
        graph->setSyncSource(nullptr);
        const std::u16string p(path.begin(), path.end());
        EXPECT_EQ(put(renderer.get(), kPropOutputFile, pt::Variant(p.c_str())), S_OK);
        EXPECT_EQ(put(renderer.get(), kPropMediaFormat, pointerValue(&fmt)), S_OK);
        graph->addFilter(renderer.get(), u"file renderer");
    }
    ~Export() { graph->stop(); }
    void addSource(pt::MediaType type, int count, int pin, pt::RefTime offset = 0) {
        auto src = pt::make<SynthSource>(std::move(type), count, offset);
        graph->addFilter(src.get(), nullptr);
        EXPECT_EQ(graph->connect(src->pin(0), renderer->pin(pin)), S_OK);
        sources.emplace_back(src.get());
    }
    void addVideo(int frames, int w = 32, int h = 24, pt::RefTime offset = 0) {
        addSource(pt::makeVideoType(w, h, 400'000, true), frames, 0, offset);
    }
    void addAudio(int blocks, pt::RefTime offset = 0) {
        addSource(pt::makeAudioType(2, uint32_t(fmt.sampleRate), 16), blocks, 1, offset);
    }
    // The events up to the first completion or error (or a quiet 20 s).
    std::vector<pt::GraphEvent> eventsUntilDone() {
        std::vector<pt::GraphEvent> events;
        pt::GraphEvent e;
        while (graph->getEvent(&e, 20000) == S_OK) {
            events.push_back(e);
            if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT)
                break;
        }
        return events;
    }
    int countOf(int32_t code, int waitMs) {
        int n = 0;
        pt::GraphEvent e;
        while (graph->getEvent(&e, waitMs) == S_OK)
            n += e.code == code;
        return n;
    }
};

// Stream facts of a file by the ffprobe tool: "codec_type=video" lines and the duration.
std::string probe(const std::string& path) {
    return fixtures::capture({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type:format=duration", "-of",
                              "default=noprint_wrappers=1", path});
}
double probedDuration(const std::string& info) {
    const auto at = info.find("duration=");
    return at == std::string::npos ? -1 : std::atof(info.c_str() + at + 9);
}

} // namespace

TEST(FileRenderer, PinsAndPropertiesInEitherOrder) {
    auto r = createFilter(kFileRendererModule, CLSID_TavoFileRenderer);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->pinCount(), 2);
    EXPECT_EQ(std::u16string(r->pin(0)->name()), u"Tavo FileR Video Output");
    EXPECT_EQ(std::u16string(r->pin(1)->name()), u"Tavo FileR Audio Output");
    EXPECT_EQ(put(r.get(), kPropMediaFormat, int64_t(0)), E_POINTER);
    MediaFormat f = movieFormat(48, 32);
    EXPECT_EQ(put(r.get(), kPropMediaFormat, pointerValue(&f)), S_OK); // no path yet: nothing opens
    pt::MediaType t;
    ASSERT_EQ(r->pin(0)->enumMediaType(0, &t), S_OK);
    ASSERT_NE(t.videoInfo(), nullptr);
    EXPECT_EQ(t.videoInfo()->header.width, 48);
    EXPECT_EQ(t.videoInfo()->avgTimePerFrame, 400'000);
    ASSERT_EQ(r->pin(1)->enumMediaType(0, &t), S_OK);
    ASSERT_NE(t.waveFormat(), nullptr);
    EXPECT_EQ(t.waveFormat()->samplesPerSec, 8000u);
    EXPECT_EQ(t.waveFormat()->blockAlign, 4);
    EXPECT_EQ(r->pin(0)->enumMediaType(1, &t), PT_S_NO_MORE_ITEMS);
    // The editing group's frames are variable-size samples of the same layout; sound is fixed-size.
    EXPECT_EQ(r->pin(0)->queryAccept(pt::makeVideoType(48, 32, 400'000, false)), S_OK);
    pt::MediaType looseAudio = pt::makeAudioType(2, 8000);
    looseAudio.fixedSizeSamples = false;
    EXPECT_NE(r->pin(1)->queryAccept(looseAudio), S_OK);
    EXPECT_EQ(r->pin(1)->enumMediaType(-1, &t), E_INVALIDARG);

    const std::string path = outputPath("props.mkv");
    const std::u16string p(path.begin(), path.end());
    EXPECT_EQ(put(r.get(), kPropOutputFile, pt::Variant(p.c_str())), S_OK); // opens the encoder
    pt::Variant v;
    ASSERT_EQ(pt::getProperty(r.get(), kPropOutputFile, &v), S_OK);
    EXPECT_EQ(v.toText(), p);
    ASSERT_EQ(pt::getProperty(r.get(), kPropMediaFormat, &v), S_OK);
    EXPECT_EQ(v.toI8(), pointerValue(&f));

    // An encoder that cannot be opened (unknown container) fails the put that opens it.
    auto bad = createFilter(kFileRendererModule, CLSID_TavoFileRenderer);
    MediaFormat unknown = movieFormat();
    SetMediaFormatText(unknown.formatName, "no-such-container");
    EXPECT_EQ(put(bad.get(), kPropOutputFile, pt::Variant(p.c_str())), S_OK);
    EXPECT_EQ(put(bad.get(), kPropMediaFormat, pointerValue(&unknown)), E_FAIL);
}

TEST(FileRenderer, WritesBothStreamsAndCompletesOnce) {
    Export x(movieFormat(), "movie.mkv");
    x.addVideo(25);  // 1 s
    x.addAudio(10);  // 1 s
    ASSERT_EQ(x.graph->run(), S_OK);
    const auto events = x.eventsUntilDone();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, EC_COMPLETE);
    EXPECT_EQ(x.countOf(EC_COMPLETE, 300), 0); // only one
    x.graph->stop();
    ASSERT_TRUE(std::filesystem::exists(x.path));
    const std::string info = probe(x.path);
    EXPECT_NE(info.find("codec_type=video"), std::string::npos) << info;
    EXPECT_NE(info.find("codec_type=audio"), std::string::npos) << info;
    EXPECT_NEAR(probedDuration(info), 1.0, 0.1) << info;
}

TEST(FileRenderer, AudioOnlyExportIsNeverHeldBack) {
    MediaFormat f = movieFormat();
    f.audioOnly = 1;
    SetMediaFormatText(f.formatName, "wav");
    Export x(f, "sound.wav");
    x.addAudio(30); // 3 s: far more than the one second audio may lead video by
    ASSERT_EQ(x.graph->run(), S_OK);
    const auto events = x.eventsUntilDone();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, EC_COMPLETE);
    x.graph->stop();
    EXPECT_NEAR(probedDuration(probe(x.path)), 3.0, 0.05);
}

TEST(FileRenderer, AFailedWriteIsReportedAndLeavesNoFile) {
    Export x(movieFormat(32, 24), "failed.mkv");
    x.addVideo(10, 16, 12); // frames of the wrong size: they cannot be written
    x.addAudio(5);
    ASSERT_EQ(x.graph->run(), S_OK);
    const auto events = x.eventsUntilDone();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, EC_ERRORABORT);
    EXPECT_TRUE(FAILED(HRESULT(events.front().param1)));
    x.graph->stop();
    EXPECT_FALSE(std::filesystem::exists(x.path));
    EXPECT_FALSE(std::filesystem::exists(x.path + kFFEnginePartSuffix));
}

TEST(FileRenderer, AnEncoderThatCannotFinishTheFileIsAFailure) {
    // Everything is written, but the finished file cannot be put under its name: a folder has
    // taken the name meanwhile. The folder is new, so no file time could tell this apart.
    Export x(movieFormat(), "unfinished.mkv");
    std::filesystem::create_directory(x.path);
    x.addVideo(5);
    x.addAudio(2);
    ASSERT_EQ(x.graph->run(), S_OK);
    const auto events = x.eventsUntilDone();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, EC_ERRORABORT);
    x.graph->stop();
    EXPECT_TRUE(std::filesystem::is_empty(x.path)) << "the folder is left as it was";
    EXPECT_FALSE(std::filesystem::exists(x.path + kFFEnginePartSuffix));
    std::filesystem::remove(x.path);
}

TEST(FileRenderer, StopReleasesInputsWaitingForEachOther) {
    // Video waits for sound that starts at 1000 s, which waits for video to get there: both
    // streaming threads sit in the pacing waits until the stop.
    Export x(movieFormat(), "stopped.mkv");
    x.addVideo(1000);
    x.addAudio(10, 1000 * kSecond);
    ASSERT_EQ(x.graph->run(), S_OK);
    pt::GraphEvent e;
    EXPECT_EQ(x.graph->getEvent(&e, 300), E_ABORT); // nothing ends by itself
    // The stop releases both waits and returns. The limit only ends a hang quickly; how long a stop
    // takes is not this test's business.
    auto stopped = std::async(std::launch::async, [&] { return x.graph->stop(); });
    if (stopped.wait_for(120s) != std::future_status::ready) {
        std::fprintf(stderr, "the stop did not release the waiting inputs\n");
        std::_Exit(1);
    }
    EXPECT_EQ(stopped.get(), S_OK);
    EXPECT_EQ(x.graph->getEvent(&e, 0), E_ABORT) << "a stop is not an end or an error";
    // A stopped export keeps what was written, finished.
    EXPECT_TRUE(std::filesystem::exists(x.path));
}

TEST(FileRenderer, EndOfStreamDuringAPauseStillFinishes) {
    Export x(movieFormat(), "paused.mkv");
    x.addVideo(0); // ends at once, while the graph is paused
    x.addAudio(5);
    ASSERT_EQ(x.graph->pause(), S_OK);
    pt::GraphEvent e;
    EXPECT_EQ(x.graph->getEvent(&e, 300), E_ABORT);
    ASSERT_EQ(x.graph->run(), S_OK);
    const auto events = x.eventsUntilDone();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, EC_COMPLETE);
    x.graph->stop();
    EXPECT_TRUE(std::filesystem::exists(x.path));
}

TEST(FilterModules, RegisterTheirClassesWithNameAndMerit) {
    struct Module {
        const char* file;
        CLSID clsid;
        const char16_t* name;
    };
    const Module modules[] = {
        {kVideoSourceModule, CLSID_TavoVideoSource, u"Pictavo Video Source"},
        {kTextSourceModule, CLSID_TavoTextSource, u"Pictavo Text Source"},
        {kAudioSourceModule, CLSID_TavoAudioSource, u"Pictavo Audio Source"},
        {kFileRendererModule, CLSID_TavoFileRenderer, u"Pictavo File Renderer"},
    };
    for (const Module& m : modules) {
        const std::string path = std::string(PICTAVO_APP_DIR) + "/" + m.file;
        ASSERT_EQ(pt::registerServerModule(path), S_OK) << pt::lastComponentError();
        const auto reg = pt::findClass(m.clsid);
        ASSERT_TRUE(reg.has_value()) << m.file;
        EXPECT_EQ(reg->name, m.name);
        EXPECT_EQ(reg->merit, MERIT_DO_NOT_USE);
        EXPECT_EQ(std::filesystem::path(reg->modulePath).filename(), m.file);
        pt::ComPtr<pt::IFilter> filter;
        ASSERT_EQ(pt::createInstance(m.clsid, filter), S_OK);
        EXPECT_EQ(filter->classId(), m.clsid);
        EXPECT_TRUE(pt::queryInterface<IDispatch>(filter.get())); // the automation object
        EXPECT_EQ(pt::unregisterServerModule(path), S_OK);
        EXPECT_FALSE(pt::findClass(m.clsid).has_value());
    }
}
