// The project control through the library's exports, with two recording views, as the storyboard,
// timeline and preview will use it: the notification order of selection changes, removals and
// project changes; the property monitors' limits and reactions; additions from real media made by
// ffmpeg with their thumbnails and posters; copies, removals and positions.
#include "data/tavo_data.h"
#include "material_fake.h"
#include "media/tavo_media.h"
#include "settings/keys.h"
#include "test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <memory>
#include <string>
#include <vector>

using pt::settings::Key;

using namespace uitest;

namespace {

// One notification as a recording view heard it. The defaulted == compares all five fields, so a
// test can compare whole vectors of events with one EXPECT_EQ.
struct Event {
    std::string view;
    ITavoUISyncView* sender;
    uint32_t cls;
    uint32_t event;
    void* object;
    bool operator==(const Event&) const = default;
};

// Lets gtest print mismatching Events readably. Class and event are written in hex, and std::dec
// switches the stream back so the object pointer and later output are not printed in hex.
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.view << " sender=" << e.sender << " class=0x" << std::hex << e.cls << " event=0x"
              << e.event << std::dec << " object=" << e.object << "}";
}

// Shared by both recording views, so A's and B's notifications interleave in the exact order the
// control delivered them. The ordering tests rely on that.
struct Log {
    std::vector<Event> events;
    void clear() { events.clear(); }
};

// A view that records what it hears.
class RecordingView : public ITavoUISyncView {
public:
    // Keeps a reference to the log, so the log must outlive the view. In Hub, log is declared
    // before a and b, so it already exists when their initialisers bind it.
    RecordingView(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    // Records every notification except SyncCommitPending and always answers S_OK. Because of that
    // filter, the counts checked below, such as two events per property change, never include
    // commit requests.
    HRESULT OnSyncNotify(ITavoUISyncView* sender, uint32_t cls, uint32_t event, void* object) override {
        if (event == SyncCommitPending)
            return S_OK; // a request to in-place editors, of which this view has none
        m_log.events.push_back({m_name, sender, cls, event, object});
        return S_OK;
    }
    // Counts language-change callbacks. ViewRegistrationAndLanguage expects one call after
    // UpdateLanguage.
    HRESULT OnLanguageChanged() override {
        ++languageChanges;
        return S_OK;
    }
    int languageChanges = 0;

private:
    std::string m_name;
    Log& m_log;
};

// Deleter for the unique_ptr holding the control, so reset() and destruction call Release instead
// of delete.
struct CtrlReleaser {
    void operator()(IPictavoCtrl* c) const { c->Release(); }
};

// Fixture with one project control per test and two recording views, A registered before B. Every
// pair of events therefore shows A's copy first and B's second.
class Hub : public ::testing::Test {
protected:
    // Runs once for the whole suite: it starts the libraries and loads the shipped config with a
    // work folder ending in '/'. That makes the cache folder of a project exactly work + its ID.
    // An ASSERT failure here only leaves this static function early.
    static void SetUpTestSuite() {
        app();
        InitTavoUILib();
        InitTavoMediaLib();
        work = scratch(QStringLiteral("hub-work")) + u'/';
        ASSERT_EQ(LoadTavoUIConfig(u16(shippedConfig()).c_str(), u16(work).c_str()), S_OK);
        media = scratch(QStringLiteral("hub-media"));
    }

    // Makes a fresh control, registers A then B, and opens a new project. It clears the log last,
    // so the notifications from setup never reach a test's expectations.
    void SetUp() override {
        IPictavoCtrl* raw = nullptr;
        ASSERT_EQ(CreateTavoUIPictavoCtrl(&raw), S_OK);
        ctrl.reset(raw);
        ASSERT_EQ(ctrl->AddSyncView(&a), S_OK);
        ASSERT_EQ(ctrl->AddSyncView(&b), S_OK);
        ASSERT_EQ(ctrl->NewProject(), S_OK);
        ASSERT_EQ(ctrl->GetProject(&project), S_OK);
        ASSERT_NE(project, nullptr);
        log.clear();
    }

    // Unregisters both views and releases the control. This runs before the fixture's members,
    // including a and b, are destroyed.
    void TearDown() override {
        ctrl->RemoveSyncView(&a);
        ctrl->RemoveSyncView(&b);
        ctrl.reset();
    }

    // Each of these three helpers reads a clip by index from the current project member. After any
    // open or new project, a test must refresh project before calling them.
    ITavoTextClip* textAt(int32_t index) { return textClipAt(project, index); }
    ITavoVideoClip* videoAt(int32_t index) { return videoClipAt(project, index); }
    ITavoAudioClip* audioAt(int32_t index) { return audioClipAt(project, index); }
    // Clip count of the video track at level 0, or -1 if that track is missing. The result of
    // GetVideoGroup is not checked, so a project must be open.
    int32_t videoCount() {
        ITavoVideoGroup* g = nullptr;
        ITavoVideoTrack* t = nullptr;
        project->GetVideoGroup(&g);
        return g->GetTrackByLevel(0, &t) == S_OK ? t->GetClipCount() : -1;
    }
    // Same as videoCount for the audio group's level-0 track.
    int32_t audioCount() {
        ITavoAudioGroup* g = nullptr;
        ITavoAudioTrack* t = nullptr;
        project->GetAudioGroup(&g);
        return g->GetTrackByLevel(0, &t) == S_OK ? t->GetClipCount() : -1;
    }
    // Lists plain and hidden files in the current project's cache folder. Tests use it to see
    // whether thumbnails and posters were written.
    QStringList cacheFiles() {
        return QDir(work + qs(project->GetID())).entryList(QDir::Files | QDir::Hidden);
    }
    // Builds an expected Event. A null sender means the control itself originated the notification
    // rather than relaying a view's.
    Event ev(const char* view, ITavoUISyncView* sender, uint32_t cls, uint32_t event, void* object) {
        return {view, sender, cls, event, object};
    }

    // Shared by all tests; the definitions follow the class.
    static QString work, media;
    // Declared before a and b so the views' references bind to a constructed log.
    Log log;
    RecordingView a{"A", log}, b{"B", log};
    std::unique_ptr<IPictavoCtrl, CtrlReleaser> ctrl;
    // Not owned. Tests reassign it through GetProject whenever the control opens, creates or
    // closes a project.
    ITavoProject* project = nullptr;
};
QString Hub::work, Hub::media;

// ---- fixtures made with ffmpeg ----

// A picture of w × h, copied to a file name with a new line, quotes and non-ASCII letters.
QString picture(const QString& name, int w = 320, int h = 240) {
    // Has ffmpeg render one testsrc frame of w × h, with the size in the file name so each size
    // gets its own fixture. The frame is then copied under the given name. The old copy is removed
    // first because QFile::copy refuses to overwrite an existing file.
    const std::string made = fixtures::make(
        "hub-picture-" + std::to_string(w) + "x" + std::to_string(h) + ".png",
        {"-f", "lavfi", "-i", "testsrc=s=" + std::to_string(w) + "x" + std::to_string(h), "-frames:v", "1"});
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/ui-test/") + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(made), path));
    return path;
}

// A 330 Hz sine at 22050 Hz lasting the given number of seconds, one fixture file per length.
QString sineWav(int seconds) {
    return QString::fromStdString(fixtures::make(
        "hub-sine-" + std::to_string(seconds) + "s.wav",
        {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=22050:duration=" + std::to_string(seconds)}));
}

// 12 s of numbered frames (the frame number is readable from the picture).
QString longNumberedVideo() {
    // 12 s at 25 frames a second gives 300 numbered frames of 160 × 96. The low x264 quantiser
    // keeps the number bars sharp enough for readNumber.
    return QString::fromStdString(
        fixtures::make("hub-numbered-12s.mp4", {"-f", "lavfi", "-i", "color=black:s=160x96:r=25:d=12", "-vf",
                                                fixtures::numberBars(160), "-c:v", "libx264", "-preset",
                                                "ultrafast", "-qp", "10", "-pix_fmt", "yuv420p"}));
}

// Reads the frame number drawn into a JPEG, or returns -1 if the file cannot be loaded. Rows are
// copied as width × 3 bytes each, which drops any scanline padding so readNumber gets tightly
// packed RGB.
int frameNumberOf(const QString& jpeg) {
    const QImage image = QImage(jpeg).convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return -1;
    std::vector<unsigned char> rows;
    for (int y = 0; y < image.height(); ++y)
        rows.insert(rows.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 3);
    return fixtures::readNumber(rows.data(), image.width(), image.height(), 3);
}

// ---- notifications ----

TEST_F(Hub, SelectionChangesDeselectFirstAndSkipTheSender) {
    // With -1, each new caption is appended, so the second one below is read back at index 1.
    ASSERT_EQ(ctrl->AddText(0, -1, u"first"), S_OK);
    ITavoTextClip* first = textAt(0);
    const uint32_t cls = kTavoKindTextClip;
    // The first addition gives an Added pair and then a Selected pair, all from the control (null
    // sender). There is no deselection because nothing was selected.
    EXPECT_EQ(log.events, (std::vector<Event>{ev("A", nullptr, cls, SyncAdded, first),
                                              ev("B", nullptr, cls, SyncAdded, first),
                                              ev("A", nullptr, cls, SyncSelected, first),
                                              ev("B", nullptr, cls, SyncSelected, first)}));
    ASSERT_EQ(ctrl->AddText(0, -1, u"second"), S_OK);
    ITavoTextClip* second = textAt(1);
    // Adding selects the new clip: the first is deselected before the second is announced.
    EXPECT_EQ(log.events[4], ev("A", nullptr, cls, SyncAdded, second));
    EXPECT_EQ(log.events[6], ev("A", nullptr, cls, SyncDeselected, first));
    EXPECT_EQ(log.events[7], ev("B", nullptr, cls, SyncDeselected, first));
    EXPECT_EQ(log.events[8], ev("A", nullptr, cls, SyncSelected, second));

    // Reselecting the selection: nothing at all.
    log.clear();
    // A selects the clip that is already selected, so the control stays silent.
    EXPECT_EQ(ctrl->Notify(&a, cls, SyncSelected, second), S_OK);
    EXPECT_TRUE(log.events.empty());

    // View A selects the first clip: both views hear the deselection, only B the selection.
    EXPECT_EQ(ctrl->Notify(&a, cls, SyncSelected, first), S_OK);
    EXPECT_EQ(log.events, (std::vector<Event>{ev("A", nullptr, cls, SyncDeselected, second),
                                              ev("B", nullptr, cls, SyncDeselected, second),
                                              ev("B", &a, cls, SyncSelected, first)}));

    // A deselection from a view passes to the others and ends the selection: the next change of
    // the clip's values is not reported.
    log.clear();
    // B's deselection is relayed to A alone. The control adds nothing of its own.
    EXPECT_EQ(ctrl->Notify(&b, cls, SyncDeselected, first), S_OK);
    EXPECT_EQ(log.events, (std::vector<Event>{ev("A", &b, cls, SyncDeselected, first)}));
    log.clear();
    // The clip is no longer selected, so no SyncPropertyChanged arrives. Compare
    // TimingChangesNormaliseAndReportTimeChanged, where the selected clip's caption change is
    // reported to both views.
    EXPECT_EQ(first->GetPropertyBag()->SetString(pt::settings::path(Key::Caption), u"changed"), S_OK);
    EXPECT_TRUE(log.events.empty());

    // Relayed events go to every view but the sender and leave the selection alone.
    EXPECT_EQ(ctrl->Notify(&b, kTavoKindProject, SyncPlayStarted, project), S_OK);
    EXPECT_EQ(ctrl->Notify(nullptr, 0, SyncFullScreenOn, nullptr), S_OK);
    EXPECT_EQ(log.events, (std::vector<Event>{ev("A", &b, kTavoKindProject, SyncPlayStarted, project),
                                              ev("A", nullptr, 0, SyncFullScreenOn, nullptr),
                                              ev("B", nullptr, 0, SyncFullScreenOn, nullptr)}));
}

TEST_F(Hub, RemovingTheSelectedClipDeselectsItFirst) {
    // The added caption becomes the selection, which is why removing it starts with a deselection.
    ASSERT_EQ(ctrl->AddText(0, -1, u"gone soon"), S_OK);
    ITavoTextClip* clip = textAt(0);
    log.clear();
    // Order: Deselected pair, Removing pair (still carrying the clip), then a Removed pair with a
    // null object.
    EXPECT_EQ(ctrl->RemoveTextClip(0, 0), S_OK);
    const uint32_t cls = kTavoKindTextClip;
    EXPECT_EQ(log.events,
              (std::vector<Event>{
                  ev("A", nullptr, cls, SyncDeselected, clip), ev("B", nullptr, cls, SyncDeselected, clip),
                  ev("A", nullptr, cls, SyncRemoving, clip), ev("B", nullptr, cls, SyncRemoving, clip),
                  ev("A", nullptr, cls, SyncRemoved, nullptr), ev("B", nullptr, cls, SyncRemoved, nullptr)}));
    // No clip at the place: nothing happens.
    log.clear();
    // Removing where no clip exists still returns S_OK and sends no notification.
    EXPECT_EQ(ctrl->RemoveTextClip(0, 0), S_OK);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(Hub, OpeningAndClosingProjectsClearTheSelection) {
    ASSERT_EQ(ctrl->AddText(0, -1, u"caption"), S_OK);
    ITavoTextClip* clip = textAt(0);
    // Saved in the media scratch folder, under a name containing a space.
    const QString saved = media + QStringLiteral("/saved project.ptprj");
    ASSERT_EQ(ctrl->SaveProject(u16(saved).c_str()), S_OK);
    log.clear();
    ASSERT_EQ(ctrl->OpenProject(u16(saved).c_str()), S_OK);
    ITavoProject* reopened = nullptr;
    ctrl->GetProject(&reopened);
    // Six events: a Deselected pair for the caption, a ProjectClosing pair for the old project,
    // and a ProjectOpened pair for the new one. Only A's copies at even indices are checked.
    ASSERT_EQ(log.events.size(), 6u);
    EXPECT_EQ(log.events[0], ev("A", nullptr, kTavoKindTextClip, SyncDeselected, clip));
    EXPECT_EQ(log.events[2], ev("A", nullptr, kTavoKindProject, SyncProjectClosing, project));
    EXPECT_EQ(log.events[4], ev("A", nullptr, kTavoKindProject, SyncProjectOpened, reopened));
    // The old project is closed, so the helper member must point at the reopened one before textAt
    // is used.
    project = reopened;
    EXPECT_EQ(qs(textAt(0)->GetPropertyBag()->GetStringValue(pt::settings::path(Key::Caption), nullptr)),
              QStringLiteral("caption"));

    // Two new projects never share a cache folder.
    const QString firstId = qs(project->GetID());
    // A new project right away gets its own cache folder under work, with a new ID.
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    ctrl->GetProject(&project);
    EXPECT_NE(qs(project->GetID()), firstId);
    EXPECT_TRUE(QFileInfo(work + qs(project->GetID())).isDir());

    log.clear();
    // Nothing is selected after NewProject, so closing sends only the ProjectClosing pair and
    // nothing opens.
    EXPECT_EQ(ctrl->CloseProject(), S_OK);
    EXPECT_EQ(log.events,
              (std::vector<Event>{ev("A", nullptr, kTavoKindProject, SyncProjectClosing, project),
                                  ev("B", nullptr, kTavoKindProject, SyncProjectClosing, project)}));
    // A second close returns S_FALSE and leaves no project, so adding a caption fails with E_FAIL.
    EXPECT_EQ(ctrl->CloseProject(), S_FALSE);
    ctrl->GetProject(&project);
    EXPECT_EQ(project, nullptr);
    EXPECT_EQ(ctrl->AddText(0, -1, u"x"), E_FAIL);
    // A missing file and an unparsable file both give E_FAIL, while a null path gives E_POINTER.
    EXPECT_EQ(ctrl->OpenProject(u"/nowhere/missing.ptprj"), E_FAIL);
    const QString garbage = QString::fromStdString(fixtures::folder()) + QStringLiteral("/not-a-project.ptprj");
    ASSERT_TRUE(writeFile(garbage, "this is not a project"));
    EXPECT_EQ(ctrl->OpenProject(u16(garbage).c_str()), E_FAIL) << "a file that does not parse is no project";
    EXPECT_EQ(ctrl->OpenProject(nullptr), E_POINTER);
}

TEST_F(Hub, ViewRegistrationAndLanguage) {
    // Adding an already registered view returns S_FALSE and does not register it twice. A null
    // view gives E_POINTER.
    EXPECT_EQ(ctrl->AddSyncView(&a), S_FALSE);
    EXPECT_EQ(ctrl->AddSyncView(nullptr), E_POINTER);
    // Returns S_FALSE, yet each registered view is still told once; that is what A's counter
    // shows.
    EXPECT_EQ(ctrl->UpdateLanguage(), S_FALSE);
    EXPECT_EQ(a.languageChanges, 1);
    // The first removal returns S_OK and the second S_FALSE, because B is gone.
    EXPECT_EQ(ctrl->RemoveSyncView(&b), S_OK);
    EXPECT_EQ(ctrl->RemoveSyncView(&b), S_FALSE);
    ctrl->AddText(0, -1, u"only A hears");
    for (const Event& e : log.events)
        EXPECT_EQ(e.view, "A");
}

// A material control that records which project control it serves.
using FakeMaterialCtrl = RecordingMaterialCtrl;

// SetMaterialCtrl points the new material control at this project control and clears the old one's
// pointer. Releasing the control clears the current one's pointer too.
TEST_F(Hub, MaterialControlNeverKeepsAStaleControl) {
    FakeMaterialCtrl first, second;
    EXPECT_EQ(ctrl->SetMaterialCtrl(&first), S_OK);
    EXPECT_EQ(first.served, ctrl.get());
    EXPECT_EQ(ctrl->SetMaterialCtrl(&second), S_OK);
    EXPECT_EQ(first.served, nullptr);
    EXPECT_EQ(second.served, ctrl.get());
    // Unregisters the views as TearDown would, since TearDown only sees the replacement control.
    ctrl->RemoveSyncView(&a);
    ctrl->RemoveSyncView(&b);
    ctrl.reset(); // Release
    EXPECT_EQ(second.served, nullptr);
    // A fresh control so TearDown has something to call RemoveSyncView on and release. It has no
    // views, and the results of those calls are not checked.
    IPictavoCtrl* raw = nullptr;
    ASSERT_EQ(CreateTavoUIPictavoCtrl(&raw), S_OK);
    ctrl.reset(raw); // for TearDown
}

// ---- additions ----

TEST_F(Hub, VideoClipGetsItsFrameThumbnailAndPoster) {
    // SourceDuration uses 100 ns units: 4 s × 10,000,000 = 40,000,000. AudioContained is 1 because
    // the file has sound.
    const QString video = QString::fromStdString(fixtures::numberedMp4()); // 4 s, 320 × 240, with sound
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(video).c_str(), 0), S_OK);
    ITavoVideoClip* clip = videoAt(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetMediaKind(), kTavoMediaVideo);
    EXPECT_EQ(clip->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::SourceDuration), nullptr),
              40000000);
    EXPECT_EQ(clip->GetPropertyBag()->GetULongValue(pt::settings::path(Key::AudioContained), nullptr), 1u);
    const QString id = qs(clip->GetPropertyBag()->GetStringValue(pt::settings::path(Key::Id), nullptr));
    const QString folder = work + qs(project->GetID()) + u'/';
    // The thumbnail is the frame at half of a 4-second video, at the video's size.
    const QString thumbnail = folder + id + QStringLiteral(".jpg");
    // The thumbnail keeps the video's 320 × 240 and shows frame 50, the one at the 2-second
    // midpoint.
    EXPECT_EQ(QImageReader(thumbnail).size(), QSize(320, 240));
    EXPECT_EQ(frameNumberOf(thumbnail), 50);
    // The poster is 200 × 150. The picture test below gets the same size from a 640 × 360 source.
    EXPECT_EQ(QImageReader(folder + id + QStringLiteral("_Poster.jpg")).size(), QSize(200, 150));
    // Exactly the thumbnail and the poster.
    EXPECT_EQ(cacheFiles().size(), 2);
    // Index 1 is B's Added. There is no deselection before the selection because the project was
    // empty.
    EXPECT_EQ(log.events[0].event, uint32_t(SyncAdded));
    EXPECT_EQ(log.events[2].event, uint32_t(SyncSelected));
    EXPECT_EQ(log.events[2].object, clip);

    // A longer video: the frame at 10 seconds.
    ASSERT_EQ(ctrl->AddFile(0, -1, u16(longNumberedVideo()).c_str(), 0), S_OK);
    ITavoVideoClip* second = videoAt(1);
    EXPECT_EQ(
        frameNumberOf(folder +
                      qs(second->GetPropertyBag()->GetStringValue(pt::settings::path(Key::Id), nullptr)) +
                      QStringLiteral(".jpg")),
        250);
}

// Fault: a video whose thumbnail frame cannot be decoded was not added at all; a failed thumbnail
// does not undo the addition (the views draw a placeholder).
TEST_F(Hub, AVideoWhoseFrameCannotBeDecodedIsAddedWithoutPictures) {
    // The header (with its duration) first, then only the beginning of the frames' data.
    const QString whole = QString::fromStdString(fixtures::make(
        "hub-cut-source.mp4", {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=8", "-c:v", "libx264", "-preset",
                               "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
    // +faststart places the header before the frame data, so keeping everything up to the first
    // "mdat" plus 2000 bytes leaves the duration readable but the frames cut short.
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const qsizetype mdat = bytes.indexOf("mdat");
    // indexOf returns -1 when "mdat" is absent, so a result above 0 also proves the header comes
    // first.
    ASSERT_GT(mdat, 0);
    const QString cut = media + QStringLiteral("/cut.mp4");
    ASSERT_TRUE(writeFile(cut, bytes.left(mdat + 4 + 2000)));
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(cut).c_str(), 0), S_OK);
    ITavoVideoClip* clip = videoAt(0);
    ASSERT_NE(clip, nullptr);
    // 8 s of testsrc, so 80,000,000 in 100 ns units.
    EXPECT_EQ(clip->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::SourceDuration), nullptr),
              80000000);
    // Neither a thumbnail nor a poster was written, but the clip is in the project.
    EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(u' ').toStdString();
}

TEST_F(Hub, PictureTextAndAudioAdditions) {
    // A path with a new line, quotes and letters outside ASCII works like any other.
    const QString pic = picture(QStringLiteral("Mère \"Noël\"\nsecond line.png"), 640, 360);
    // A picture given to AddFile becomes a video-track clip of picture kind, with a 5-second
    // render length (50,000,000).
    ASSERT_EQ(ctrl->AddFile(0, -1, u16(pic).c_str(), 0), S_OK);
    ITavoVideoClip* clip = videoAt(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetMediaKind(), kTavoMediaPicture);
    EXPECT_EQ(clip->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderDuration), nullptr),
              50000000);
    // The stored source path is exactly the one passed in, new line and quotes included.
    EXPECT_EQ(qs(clip->GetPropertyBag()->GetStringValue(pt::settings::path(Key::SourceFile), nullptr)), pic);
    const QString poster = work + qs(project->GetID()) + u'/' +
                           qs(clip->GetPropertyBag()->GetStringValue(pt::settings::path(Key::Id), nullptr)) +
                           QStringLiteral("_Poster.jpg");
    EXPECT_EQ(QImageReader(poster).size(), QSize(200, 150));
    // A picture gets a poster only, no thumbnail, hence one file.
    EXPECT_EQ(cacheFiles().size(), 1);
    // Its transition got a preset and the 2-second length.
    ITavoVideoTrans* transition = nullptr;
    // The clip's following transition lasts 2 s, seen both as 20,000,000 in 100 ns units and as
    // the preset parameter Duration 2.
    ASSERT_EQ(clip->GetNextTransition(&transition), S_OK);
    EXPECT_EQ(transition->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderDuration), nullptr),
              20000000);
    EXPECT_EQ(transition->GetParams()->GetLongValue(u"Duration", nullptr), 2);
    // Zeroed buffer that GetTransitionIcon fills with a path, which must point to an existing
    // file.
    char16_t icon[1024] = {};
    EXPECT_EQ(GetTransitionIcon(transition, icon), S_OK);
    EXPECT_TRUE(QFile::exists(qs(icon)));

    // The text added with first argument 1 is read back through GetClipAt(1, 0). The lines after
    // pin its default style values.
    ASSERT_EQ(ctrl->AddText(1, -1, u"Hello"), S_OK);
    ITavoTextGroup* texts = nullptr;
    ITavoTextClip* text = nullptr;
    project->GetTextGroup(&texts);
    ASSERT_EQ(texts->GetClipAt(1, 0, &text), S_OK);
    IPtDataPropertyBag* bag = text->GetPropertyBag();
    EXPECT_EQ(bag->GetInt64Value(pt::settings::path(Key::RenderDuration), nullptr), 50000000);
    EXPECT_EQ(qs(bag->GetStringValue(pt::settings::path(Key::FontName), nullptr)), QStringLiteral("Arial"));
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::FontSize), nullptr), 28u);
    // 65280 is 0x00FF00. The background value 2105376 below is 0x202020.
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::ForegroundColor), nullptr), 65280u);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::ForegroundOpacity), nullptr), 255u);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::HaloSize), nullptr), 2u);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::ShadowEnable), nullptr), 1u);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::ShadowColor), nullptr), 0xFF8000u);
    EXPECT_DOUBLE_EQ(bag->GetDoubleValue(pt::settings::path(Key::ShadowOffsetX), nullptr), 0.008);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::ShadowTransparency), nullptr), 127u);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::BackgroundEnable), nullptr), 0u);
    EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::BackgroundColor), nullptr), 2105376u);

    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(sineWav(3)).c_str(), 0), S_OK);
    ITavoAudioClip* audio = audioAt(0);
    ASSERT_NE(audio, nullptr);
    // A 3-second sine is expected near 30,000,000, within 200,000 (20 ms), since the decoded
    // length need not be exact.
    EXPECT_NEAR(
        double(audio->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::SourceDuration), nullptr)),
        30000000.0, 200000.0);
    // The sound of a video file goes to the audio group as well.
    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(QString::fromStdString(fixtures::numberedMp4())).c_str(), 0),
              S_OK);
    EXPECT_EQ(audioCount(), 2);
    EXPECT_EQ(ctrl->AddAudioFile(0, -1, u16(pic).c_str(), 0), E_FAIL);
}

// The add-to-library flag: files added with it also go to "My Video" or "My Audio"; without it,
// or when the addition fails, the library is left alone.
TEST_F(Hub, FilesAddedWithTheLibraryFlagAlsoGoToTheLibrary) {
    // With flag 0 below, the library stays untouched. With flag 1, video and picture go to the
    // video list and the wav and the video's sound go to the audio list.
    RecordingMaterialCtrl material;
    ASSERT_EQ(ctrl->SetMaterialCtrl(&material), S_OK);
    const QString pic = picture(QStringLiteral("library.png"));
    const QString wav = sineWav(2);
    const QString video = QString::fromStdString(fixtures::numberedMp4());
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(pic).c_str(), 0), S_OK);
    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(wav).c_str(), 0), S_OK);
    EXPECT_TRUE(material.video.added.isEmpty());
    EXPECT_TRUE(material.audio.added.isEmpty());

    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(pic).c_str(), 1), S_OK);
    ASSERT_EQ(ctrl->AddFile(0, -1, u16(video).c_str(), 1), S_OK);
    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(wav).c_str(), 1), S_OK);
    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(video).c_str(), 1), S_OK); // the sound of a video
    EXPECT_EQ(material.video.added, (QStringList{pic, video}));
    EXPECT_EQ(material.audio.added, (QStringList{wav, video}));

    // The failed addition adds nothing to the audio list, which stays at two.
    EXPECT_EQ(ctrl->AddAudioFile(0, -1, u16(pic).c_str(), 1), E_FAIL); // a picture has no sound
    EXPECT_EQ(material.audio.added.size(), 2);

    // A material control without windows: the project still gets the file.
    RecordingMaterialCtrl windowless(false);
    ASSERT_EQ(ctrl->SetMaterialCtrl(&windowless), S_OK);
    const int32_t before = videoCount();
    EXPECT_EQ(ctrl->AddVisualFile(0, -1, u16(pic).c_str(), 1), S_OK);
    EXPECT_EQ(videoCount(), before + 1);
    // Detaches the local material control before it goes out of scope.
    ctrl->SetMaterialCtrl(nullptr);
}

TEST_F(Hub, FilesThatCannotBeAddedLeaveNothingBehind) {
    const QString broken = media + QStringLiteral("/broken.mp4");
    // Each of these inputs must fail. The three checked with EXPECT_LT accept any failure code,
    // while the others require a specific one.
    ASSERT_TRUE(writeFile(broken, QByteArray("this is not a video", 19)));
    const QString zero = QString::fromStdString(
        fixtures::make("hub-zero.wav", {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-frames:a", "0"}));
    const QString text = media + QStringLiteral("/notes.txt");
    ASSERT_TRUE(writeFile(text, "notes"));
    const QString brokenPicture = media + QStringLiteral("/broken.png");
    ASSERT_TRUE(writeFile(brokenPicture, QByteArray("\x89PNG\r\n\x1a\n truncated", 19)));

    EXPECT_LT(ctrl->AddVisualFile(0, -1, u16(broken).c_str(), 0), 0);
    EXPECT_LT(ctrl->AddVisualFile(0, -1, u16(brokenPicture).c_str(), 0), 0);
    EXPECT_LT(ctrl->AddAudioFile(0, -1, u16(zero).c_str(), 0), 0);
    EXPECT_EQ(ctrl->AddFile(0, -1, u16(text).c_str(), 0), E_FAIL);
    EXPECT_EQ(ctrl->AddVisualFile(0, -1, u"/nowhere/missing.jpg", 0), E_FAIL);
    EXPECT_EQ(ctrl->AddVisualFile(0, -1, nullptr, 0), E_POINTER);
    // No clip, no notification and no cache file may remain after any of the failures.
    EXPECT_EQ(videoCount(), 0);
    EXPECT_EQ(audioCount(), 0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(u' ').toStdString();
}

TEST_F(Hub, CopiesAndRemovalsOfVideoClips) {
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(picture(QStringLiteral("copy source.png"))).c_str(), 0), S_OK);
    ITavoVideoClip* source = videoAt(0);
    log.clear();
    // The copy is appended at index 1, announced first and selected last, exactly as a new
    // addition would be.
    EXPECT_EQ(ctrl->InsertVideoCopy(0, -1, source), S_OK);
    ITavoVideoClip* copy = videoAt(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(log.events.front(), ev("A", nullptr, kTavoKindVideoClip, SyncAdded, copy));
    EXPECT_EQ(log.events.back(), ev("B", nullptr, kTavoKindVideoClip, SyncSelected, copy));

    // Removing a clip whose transition is selected deselects the transition first.
    ITavoVideoTrans* transition = nullptr;
    ASSERT_EQ(copy->GetNextTransition(&transition), S_OK);
    // View A selects the copy's following transition, so the clip's removal must deselect it
    // first.
    ctrl->Notify(&a, kTavoKindTransition, SyncSelected, transition);
    log.clear();
    // The first event deselects the transition, and the last is B's Removed with a null object.
    // One clip remains.
    EXPECT_EQ(ctrl->RemoveVideoClip(0, 1), S_OK);
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], ev("A", nullptr, kTavoKindTransition, SyncDeselected, transition));
    EXPECT_EQ(log.events.back(), ev("B", nullptr, kTavoKindVideoClip, SyncRemoved, nullptr));
    EXPECT_EQ(videoCount(), 1);

    ASSERT_EQ(ctrl->AddText(0, -1, u"text"), S_OK);
    // After copying at position 0, the caption at index 0 still reads "text" and a second caption
    // exists at index 1.
    EXPECT_EQ(ctrl->InsertTextCopy(0, 0, textAt(0)), S_OK);
    EXPECT_EQ(qs(textAt(0)->GetPropertyBag()->GetStringValue(pt::settings::path(Key::Caption), nullptr)),
              QStringLiteral("text"));
    EXPECT_NE(textAt(1), nullptr);
}

TEST_F(Hub, StartAndPlayPositionsStayInsideTheProject) {
    int64_t position = -1, duration = -1;
    // With no length, any position returns S_FALSE.
    EXPECT_EQ(ctrl->SetPlayPosition(0), S_FALSE); // an empty project lasts no time
    ASSERT_EQ(ctrl->AddText(0, -1, u"five seconds"), S_OK);
    const int64_t length = project->GetRenderDuration();
    ASSERT_GT(length, 0);
    // Positions run from 0 to the project length inclusive: length is accepted, while length + 1
    // and -1 fail.
    EXPECT_EQ(ctrl->SetPlayPosition(length), S_OK);
    EXPECT_EQ(ctrl->SetPlayPosition(length + 1), E_FAIL);
    EXPECT_EQ(ctrl->SetPlayPosition(-1), E_FAIL);
    EXPECT_EQ(ctrl->GetPlayPosition(&position, &duration), S_OK);
    EXPECT_EQ(position, length);
    EXPECT_EQ(duration, length);
    // The start position follows the same bound and is kept apart from the play position.
    EXPECT_EQ(ctrl->SetStartPosition(length / 2), S_OK);
    EXPECT_EQ(ctrl->SetStartPosition(length + 1), E_FAIL);
    EXPECT_EQ(ctrl->GetStartPosition(), length / 2);
    // A null position pointer gives E_POINTER even when duration is valid.
    EXPECT_EQ(ctrl->GetPlayPosition(nullptr, &duration), E_POINTER);

    // Fault: positions were not clamped when the project got shorter, so Play could start past
    // the end. A second caption makes the project longer; removing it leaves both positions inside.
    ASSERT_EQ(ctrl->AddText(0, -1, u"five more"), S_OK);
    const int64_t longer = project->GetRenderDuration();
    ASSERT_GT(longer, length);
    ASSERT_EQ(ctrl->SetPlayPosition(longer), S_OK);
    ASSERT_EQ(ctrl->SetStartPosition(longer - 1), S_OK);
    // Removing the second caption brings the length back, and both the play and the start position
    // become exactly length.
    ASSERT_EQ(ctrl->RemoveTextClip(0, 1), S_OK);
    ASSERT_EQ(project->GetRenderDuration(), length);
    EXPECT_EQ(ctrl->GetPlayPosition(&position, &duration), S_OK);
    EXPECT_EQ(position, length);
    EXPECT_EQ(ctrl->GetStartPosition(), length);
    // With no project, setting the start position returns S_FALSE.
    ctrl->CloseProject();
    EXPECT_EQ(ctrl->SetStartPosition(0), S_FALSE);
}

// ---- property monitors ----

struct Range {
    // An inclusive range for one monitored property.
    const char16_t* path;
    int64_t min, max;
};

// Sets min and max, and each must be stored and reported by exactly two events, one per view, the
// first being SyncPropertyChanged. Then min - 1 and max + 1 must fail, leave max (the last
// accepted value) in place and send nothing. For BlurRadius, 0 and 255 are taken, while -1 and 256
// are refused and 255 stays. Events only arrive because the bag's object is the current selection.
template <class Set, class Get>
void checkRange(IPtDataPropertyBag* bag, const Range& r, Set set, Get get, Log& log) {
    SCOPED_TRACE(qs(r.path).toStdString());
    for (int64_t v : {r.min, r.max}) {
        log.clear();
        EXPECT_EQ(set(bag, r.path, v), S_OK) << v;
        EXPECT_EQ(get(bag, r.path), v);
        ASSERT_EQ(log.events.size(), 2u);
        EXPECT_EQ(log.events[0].event, uint32_t(SyncPropertyChanged));
    }
    for (int64_t v : {r.min - 1, r.max + 1}) {
        log.clear();
        EXPECT_LT(set(bag, r.path, v), 0) << v;
        EXPECT_EQ(get(bag, r.path), r.max); // a refused value leaves the stored one
        EXPECT_TRUE(log.events.empty());
    }
}

// Narrows to int32 for SetLong. The ranges checked with it fit comfortably.
const auto setLong = [](IPtDataPropertyBag* bag, const char16_t* p, int64_t v) {
    return bag->SetLong(p, static_cast<int32_t>(v));
};
const auto getLong = [](IPtDataPropertyBag* bag, const char16_t* p) -> int64_t {
    return bag->GetLongValue(p, nullptr);
};
const auto setULong = [](IPtDataPropertyBag* bag, const char16_t* p, int64_t v) {
    return v < 0 ? E_FAIL + 0 * bag->SetULong(p, 0xFFFFFFFFu) : bag->SetULong(p, static_cast<uint32_t>(v));
};
const auto getULong = [](IPtDataPropertyBag* bag, const char16_t* p) -> int64_t {
    return bag->GetULongValue(p, nullptr);
};

// Effect ranges shared by video and picture clips, for example TintHue from -180 to 180.
const Range kEffects[] = {
    {pt::settings::path(Key::BlurRadius), 0, 255},       {pt::settings::path(Key::SharpenRadius), 0, 255},
    {pt::settings::path(Key::SharpenAmount), 0, 100},    {pt::settings::path(Key::TintHue), -180, 180},
    {pt::settings::path(Key::TintAmount), -100, 100},    {pt::settings::path(Key::Brightness), -255, 255},
    {pt::settings::path(Key::Contrast), -100, 100},      {pt::settings::path(Key::HslHue), -180, 180},
    {pt::settings::path(Key::HslSaturation), -100, 100}, {pt::settings::path(Key::HslLightness), -100, 100},
    {pt::settings::path(Key::CyanRed), -100, 100},       {pt::settings::path(Key::MagentaGreen), -100, 100},
    {pt::settings::path(Key::YellowBlue), -100, 100},    {pt::settings::path(Key::LevelsHighlight), 0, 100},
    {pt::settings::path(Key::LevelsShadow), 0, 100},     {pt::settings::path(Key::LevelsMidtone), -100, 100},
};

TEST_F(Hub, MonitorRangesAtTheirEdges) {
    // The just-added video is selected, so its bag reports changes. The same holds for each object
    // added below.
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(QString::fromStdString(fixtures::numberedMp4())).c_str(), 0),
              S_OK);
    IPtDataPropertyBag* video = videoAt(0)->GetPropertyBag();
    for (const Range& r : kEffects)
        checkRange(video, r, setLong, getLong, log);
    checkRange(video, {pt::settings::path(Key::Volume), -100, 100}, setLong, getLong, log);

    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(picture(QStringLiteral("ranges.png"))).c_str(), 0), S_OK);
    IPtDataPropertyBag* pic = videoAt(1)->GetPropertyBag();
    for (const Range& r : kEffects)
        checkRange(pic, r, setLong, getLong, log);

    ASSERT_EQ(ctrl->AddText(0, -1, u"ranges"), S_OK);
    IPtDataPropertyBag* text = textAt(0)->GetPropertyBag();
    // These text properties are unsigned with a minimum of 0, so only max + 1 can be tried as out
    // of range. Two accepted sets make 4 events, and the refusal leaves min stored.
    for (const Range& r : {Range{pt::settings::path(Key::ForegroundOpacity), 0, 255},
                           Range{pt::settings::path(Key::HaloSize), 0, 10},
                           Range{pt::settings::path(Key::ShadowTransparency), 0, 255},
                           Range{pt::settings::path(Key::BackgroundTransparency), 0, 255}}) {
        SCOPED_TRACE(qs(r.path).toStdString());
        log.clear();
        EXPECT_EQ(text->SetULong(r.path, static_cast<uint32_t>(r.max)), S_OK);
        EXPECT_EQ(text->SetULong(r.path, static_cast<uint32_t>(r.min)), S_OK);
        EXPECT_LT(text->SetULong(r.path, static_cast<uint32_t>(r.max + 1)), 0);
        EXPECT_EQ(text->GetULongValue(r.path, nullptr), uint32_t(r.min));
        EXPECT_EQ(log.events.size(), 4u);
    }

    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(sineWav(3)).c_str(), 0), S_OK);
    checkRange(audioAt(0)->GetPropertyBag(), {pt::settings::path(Key::Volume), -100, 100}, setLong, getLong,
               log);
}

// Both axes and every partner pair, for the crop of a picture and the box of a caption: the size
// has its floor, the position and its own axis's size together stay within the frame, and the other
// axis's size is no partner.
TEST_F(Hub, CropAndLayoutKeepInsideThePictureOnBothAxes) {
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(picture(QStringLiteral("crop.png"))).c_str(), 0), S_OK);
    ASSERT_EQ(ctrl->AddText(0, -1, u"layout"), S_OK);
    // One axis of a rectangle: its position and size keys, the other axis's keys, and the size
    // floor.
    struct Axis {
        const char* name;
        IPtDataPropertyBag* bag;
        Key pos, size, otherPos, otherSize;
        double min;
    };
    // Adding the caption moved the selection away from the picture, so each axis loop reselects
    // its object first.
    IPtDataPropertyBag* crop = videoAt(0)->GetPropertyBag();
    IPtDataPropertyBag* box = textAt(0)->GetPropertyBag();
    const Axis axes[] = {
        {"crop x", crop, Key::CropLeft, Key::CropWidth, Key::CropTop, Key::CropHeight, 0.01},
        {"crop y", crop, Key::CropTop, Key::CropHeight, Key::CropLeft, Key::CropWidth, 0.01},
        {"box x", box, Key::LayoutLeft, Key::LayoutWidth, Key::LayoutTop, Key::LayoutHeight, 0.1},
        {"box y", box, Key::LayoutTop, Key::LayoutHeight, Key::LayoutLeft, Key::LayoutWidth, 0.1},
    };
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.name);
        // Selecting the object attaches its monitor.
        ctrl->Notify(nullptr, a.bag == crop ? kTavoKindVideoClip : kTavoKindTextClip, SyncSelected,
                     a.bag == crop ? static_cast<void*>(videoAt(0)) : static_cast<void*>(textAt(0)));
        const auto set = [&](Key key, double v) { return a.bag->SetDouble(pt::settings::path(key), v); };
        const auto get = [&](Key key) { return a.bag->GetDoubleValue(pt::settings::path(key), nullptr); };
        // Starts from a full-frame rectangle on both axes.
        ASSERT_EQ(set(a.otherPos, 0.0), S_OK);
        ASSERT_EQ(set(a.otherSize, 1.0), S_OK);
        ASSERT_EQ(set(a.pos, 0.0), S_OK);
        ASSERT_EQ(set(a.size, 1.0), S_OK);
        // Sizes below the floor are refused. At the floor, the position may go up to 1 - min, so
        // position + size is exactly 1.
        EXPECT_LT(set(a.size, a.min * 0.9), 0);
        EXPECT_EQ(set(a.size, a.min), S_OK);
        EXPECT_EQ(set(a.pos, 1.0 - a.min), S_OK);
        // Crop: 0.99 + 0.02 = 1.01, so the size is refused and stays at the floor. Box: 0.9 + 0.11
        // = 1.01.
        EXPECT_LT(set(a.size, a.min + 0.01), 0) << "position + size within 1";
        EXPECT_DOUBLE_EQ(get(a.size), a.min);
        ASSERT_EQ(set(a.pos, 0.0), S_OK);
        ASSERT_EQ(set(a.size, 0.5), S_OK);
        // With size 0.5, position 0.6 would end at 1.1 and is refused, leaving 0. Position 0.5
        // ends at 1.0 and is taken.
        EXPECT_LT(set(a.pos, 0.6), 0);
        EXPECT_DOUBLE_EQ(get(a.pos), 0.0);
        EXPECT_EQ(set(a.pos, 0.5), S_OK);
        // The other axis's size is no partner: with it small, a position too far for this axis's
        // own size is still refused; with it large, a position that fits this axis is taken.
        ASSERT_EQ(set(a.pos, 0.0), S_OK);
        ASSERT_EQ(set(a.otherSize, 0.3), S_OK);
        // 0.7 + 0.3 would fit if the other size counted, but 0.7 + 0.5 exceeds 1, so it is
        // refused.
        EXPECT_LT(set(a.pos, 0.7), 0);
        ASSERT_EQ(set(a.otherPos, 0.0), S_OK);
        ASSERT_EQ(set(a.otherSize, 1.0), S_OK);
        ASSERT_EQ(set(a.size, 0.2), S_OK);
        // With size 0.2, 0.8 reaches exactly 1 and is taken, although the other size is 1.0.
        EXPECT_EQ(set(a.pos, 0.8), S_OK);
        EXPECT_LT(set(a.pos, -0.01), 0);
        EXPECT_LT(set(a.size, 1.01), 0);
        // Restores the full frame so the next axis starts from a known state.
        ASSERT_EQ(set(a.pos, 0.0), S_OK);
        ASSERT_EQ(set(a.size, 1.0), S_OK);
    }
}

TEST_F(Hub, FadeLengthsFitTheSource) {
    // Both iterations use the same project. Each adds its own clip, and audioAt(audioCount() - 1)
    // reads the newest one.
    for (const auto& [seconds, accepted] : {std::pair{9, false}, std::pair{10, true}}) {
        SCOPED_TRACE(seconds);
        ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(sineWav(seconds)).c_str(), 0), S_OK);
        IPtDataPropertyBag* bag = audioAt(audioCount() - 1)->GetPropertyBag();
        // 0 and 11 are refused as fade-in lengths.
        EXPECT_LT(bag->SetULong(pt::settings::path(Key::FadeInLength), 0), 0);
        EXPECT_LT(bag->SetULong(pt::settings::path(Key::FadeInLength), 11), 0);
        ASSERT_EQ(bag->SetULong(pt::settings::path(Key::FadeInLength), 1), S_OK);
        ASSERT_EQ(bag->SetULong(pt::settings::path(Key::FadeOutLength), 5), S_OK);
        log.clear();
        // With fade-out 5, a fade-in of 5 needs 10 s of source: accepted for the 10-second sine,
        // refused for the 9-second one. A refusal leaves 1 stored and sends nothing.
        EXPECT_EQ(bag->SetULong(pt::settings::path(Key::FadeInLength), 5) == S_OK, accepted);
        EXPECT_EQ(bag->GetULongValue(pt::settings::path(Key::FadeInLength), nullptr), accepted ? 5u : 1u);
        EXPECT_EQ(log.events.empty(), !accepted);
    }
}

TEST_F(Hub, TimingChangesNormaliseAndReportTimeChanged) {
    ASSERT_EQ(ctrl->AddText(0, -1, u"first"), S_OK);
    ASSERT_EQ(ctrl->AddText(0, -1, u"second"), S_OK);
    ITavoTextClip* first = textAt(0);
    ITavoTextClip* second = textAt(1);
    // Selecting the first caption makes its bag report changes.
    ctrl->Notify(nullptr, kTavoKindTextClip, SyncSelected, first);
    IPtDataPropertyBag* bag = first->GetPropertyBag();

    log.clear();
    ASSERT_EQ(bag->SetString(pt::settings::path(Key::Caption), u"renamed"), S_OK);
    EXPECT_EQ(log.events,
              (std::vector<Event>{ev("A", nullptr, kTavoKindTextClip, SyncPropertyChanged, first),
                                  ev("B", nullptr, kTavoKindTextClip, SyncPropertyChanged, first)}));

    // A longer first caption pushes the second one back once the track is normalised.
    const int64_t before =
        second->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderStart), nullptr);
    log.clear();
    // 8 s (80,000,000) replaces the 5-second default. A timing key is reported as SyncTimeChanged
    // rather than SyncPropertyChanged.
    ASSERT_EQ(bag->SetInt64(pt::settings::path(Key::RenderDuration), 80000000), S_OK);
    EXPECT_EQ(log.events, (std::vector<Event>{ev("A", nullptr, kTavoKindTextClip, SyncTimeChanged, first),
                                              ev("B", nullptr, kTavoKindTextClip, SyncTimeChanged, first)}));
    // The track is normalised after the change, so the second caption now starts later.
    EXPECT_GT(second->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderStart), nullptr), before);

    // The object's own check refuses what it cannot take; nothing is sent.
    log.clear();
    // A zero length is refused by the clip itself before any monitor or notification.
    EXPECT_LT(bag->SetInt64(pt::settings::path(Key::RenderDuration), 0), 0);
    EXPECT_TRUE(log.events.empty());
}

} // namespace
