// What keeps the user's work safe, through the library's exports as the main window uses them:
// undo and redo of every kind of edit (a seeded random walk that must come back byte for byte),
// steps made of drags and of typing, the automatic save and its recovery after the editor was
// killed, the lock that keeps a second editor off, and relinking media that moved.
#include "data/tavo_data.h"
#include "media/tavo_media.h"
#include "settings/keys.h"
#include "editors_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <memory>
#include <random>

using pt::settings::Key;
using namespace uitest;

namespace {

// The lock file beside a project: hidden, named after it.
QString tavoLockOf(const QString& file) {
    // The absolute path keeps the lock in the project's own folder even for a relative path; for
    // example "/w/shared.ptprj" gives "/w/.shared.ptprj.lock". The tests check that this file
    // exists while a project is held, that it is gone after close, and that its first line is the
    // holder's pid.
    const QFileInfo info(file);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

// Lets the event loop run so that a step ends (it ends when the loop is idle).
void settle() {
    // Each pass runs the events queued at the time it is called. Three passes give work queued by
    // an earlier pass a turn before the tests read UndoName or the project's text.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Each test gets its own copy of a generated one-frame 96x64 picture that it may move or rename.
// The pattern picks the lavfi source and is part of the generated fixture's name, so different
// patterns give different pictures. A failed copy is only reported; the path is still returned.
QString pictureFile(const QString& folder, const QString& name, const char* pattern = "testsrc") {
    const std::string made = fixtures::make(std::string("safety-") + pattern + ".png",
                                            {"-f", "lavfi", "-i", std::string(pattern) + "=s=96x64", "-frames:v", "1"});
    const QString path = folder + u'/' + name;
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier seed or test
    // is removed first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromStdString(made), path));
    return path;
}

// A four-second 330 Hz sine at 22050 Hz for the tests that need an audio clip. Its generated path
// is used as it is, not copied into the test folder.
QString soundFile() {
    return QString::fromStdString(fixtures::make(
        "safety-sine.wav", {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=22050:duration=4"}));
}

// Adds lookups of clips and counts by track to EditorsTest, along with a save that returns the
// bytes it wrote and the parsed list of missing media.
class Safety : public EditorsTest {
protected:
    // Runs once for the whole suite. The media library is started here because the tests add
    // pictures and sound.
    static void SetUpTestSuite() {
        setUpEditors(QStringLiteral("safety"));
        InitTavoMediaLib();
    }

    // Calls the given group getter on the current project, then asks that group for the clip at
    // level and index. It yields nullptr when there is no group or GetClipAt does not return S_OK,
    // so callers can test the result inside an if.
    template <class Group, class Clip>
    Clip* clipAt(HRESULT (ITavoProject::*getGroup)(Group**), uint32_t level, int32_t index) {
        Group* g = nullptr;
        Clip* c = nullptr;
        (project()->*getGroup)(&g);
        return g && g->GetClipAt(level, index, &c) == S_OK ? c : nullptr;
    }
    ITavoVideoClip* video(int32_t i) { return clipAt<ITavoVideoGroup, ITavoVideoClip>(&ITavoProject::GetVideoGroup, 0, i); }
    ITavoTextClip* text(uint32_t level, int32_t i) {
        return clipAt<ITavoTextGroup, ITavoTextClip>(&ITavoProject::GetTextGroup, level, i);
    }
    ITavoAudioClip* audio(int32_t i) { return clipAt<ITavoAudioGroup, ITavoAudioClip>(&ITavoProject::GetAudioGroup, 0, i); }
    // Counts only the track at level 0; a missing track counts as zero clips.
    int32_t videoCount() {
        ITavoVideoGroup* g = nullptr;
        ITavoVideoTrack* t = nullptr;
        project()->GetVideoGroup(&g);
        return g->GetTrackByLevel(0, &t) == S_OK ? t->GetClipCount() : 0;
    }
    // Counts the clips on one caption level; the walk uses levels 0 to 2.
    int32_t textCount(uint32_t level) {
        ITavoTextGroup* g = nullptr;
        ITavoTextTrack* t = nullptr;
        project()->GetTextGroup(&g);
        return g->GetTrackByLevel(level, &t) == S_OK ? t->GetClipCount() : 0;
    }
    int32_t audioCount() {
        ITavoAudioGroup* g = nullptr;
        ITavoAudioTrack* t = nullptr;
        project()->GetAudioGroup(&g);
        return g->GetTrackByLevel(0, &t) == S_OK ? t->GetClipCount() : 0;
    }
    // Saves through the control, as the user's Save does, so the modified flag and the automatic
    // save react to it. It then returns the file's bytes for exact comparisons.
    QByteArray saveTo(const QString& path) {
        EXPECT_EQ(ctrl->SaveProject(u16(path).c_str()), S_OK);
        return readAll(path);
    }
    // Collects the paths GetMissingMedia reports, using a zero-filled 4096-character buffer.
    QStringList missing() {
        int32_t count = 0;
        std::u16string buffer(4096, u'\0');
        EXPECT_EQ(safety->GetMissingMedia(buffer.data(), static_cast<int32_t>(buffer.size()), &count), S_OK);
        QStringList list;
        // The buffer holds paths that each end in a NUL, and an empty string ends the list. For
        // example "a\0b\0\0" gives two entries: each pass skips a path and its terminator and
        // stops at the empty one.
        for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1)
            list << QString::fromUtf16(p);
        // The reported count must match the number of entries parsed, which checks the buffer's
        // layout.
        EXPECT_EQ(list.size(), count);
        return list;
    }
};

// ---- undo and redo ----

// A seeded random walk over every kind of edit a user makes through the views. The state after
// every step is recorded as the walk goes (a step that merges into the one before replaces its
// state); undoing step by step gives each recorded state in turn, back to the file saved before the
// first edit byte for byte, and redoing step by step each one again up to the last. An edit not yet
// ended as a step when Undo is called is ended and undone first.
TEST_F(Safety, EveryUndoAndRedoOfARandomWalkGivesTheStateOfItsStep) {
    // The third picture's name has a space and a non-ASCII letter, so such paths go through
    // saving, undo and redo.
    const QString pictures[] = {pictureFile(folder, QStringLiteral("a.png")),
                                pictureFile(folder, QStringLiteral("b.png"), "mandelbrot"),
                                pictureFile(folder, QStringLiteral("c é.png"), "rgbtestsrc")};
    const QString sound = soundFile();
    // Fixed seeds make any failure repeatable, and SCOPED_TRACE tags each failure with the seed
    // that caused it.
    for (unsigned seed : {1u, 7u, 2026u}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(ctrl->NewProject(), S_OK);
        const QString file = folder + QStringLiteral("/walk.ptprj");
        const QString probe = folder + QStringLiteral("/probe.ptprj");
        // One clip and one caption are added before the save and the reopening, so the walk starts
        // from a project with content and an empty history.
        ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(pictures[0]).c_str(), 0), S_OK);
        ASSERT_EQ(ctrl->AddText(0, -1, u"first caption"), S_OK);
        settle();
        EXPECT_EQ(QString::fromUtf16(safety->UndoName()), QStringLiteral("Add Caption"));
        saveTo(file);
        EXPECT_EQ(safety->IsModified(), 0);
        ASSERT_EQ(ctrl->OpenProject(u16(file).c_str()), S_OK);
        EXPECT_EQ(safety->UndoName(), nullptr) << "an opened project starts a new history";
        // These bytes, saved right after opening, are what undoing every step must reproduce
        // exactly.
        const QByteArray before = saveTo(file);

        // The project's text now, written by the data library without touching the history.
        const auto state = [&] {
            // Writing to a separate probe file leaves both the user's file and the modified state
            // alone.
            EXPECT_EQ(SaveTavoProject(project(), u16(probe).c_str()), S_OK);
            return readAll(probe);
        };
        // The states the history should hold, and the merge key of the last step (object and
        // property of a single-property edit): an edit of the same property of the same object
        // right after merges into that step.
        std::vector<QByteArray> states{state()};
        QString lastKey;
        const auto record = [&](const QString& key) {
            const QByteArray now = state();
            // lastKey is not updated here, so an edit that changed nothing does not break a run of
            // merging edits of one property.
            if (now == states.back())
                return; // refused or no change: no step
            // Only the same non-empty key merges. An empty key always starts a new step and clears
            // lastKey. For example, volume of audio 0, then volume of audio 0 gives one state,
            // while volume, add caption, volume gives three.
            if (!key.isEmpty() && key == lastKey)
                states.back() = now;
            else
                states.push_back(now);
            lastKey = key;
        };
        // The key looks like "video/0/2/<Key as int>": kind, level, index and property.
        const auto keyOf = [](const char* kind, int32_t level, int32_t index, Key key) {
            return QStringLiteral("%1/%2/%3/%4").arg(QLatin1String(kind)).arg(level).arg(index).arg(int(key));
        };

        std::mt19937 random(seed);
        // Returns 0 to n-1, and 0 when n is zero or less. So pick(videoCount()) on an empty track
        // asks for index 0, the lookup yields nullptr, and the case does nothing.
        const auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
        // Tells the control that the object is selected, as a view does before one of its
        // properties is edited.
        const auto select = [&](uint32_t cls, void* object) { ctrl->Notify(nullptr, cls, SyncSelected, object); };
        int merged = 0;
        // 240 steps, each choosing one of 13 kinds of edit.
        for (int i = 0; i < 240; ++i) {
            QString key; // single-property edits only
            switch (pick(13)) {
            case 0:
                // The index runs from -1 to count-1; with two clips it is -1, 0 or 1. The -1 is
                // the value the other adds pass.
                ctrl->AddVisualFile(0, pick(videoCount() + 1) - 1, u16(pictures[pick(3)]).c_str(), 0);
                break;
            case 1: ctrl->AddText(static_cast<int32_t>(pick(3)), -1, u"a caption"); break;
            case 2: ctrl->AddAudioFile(0, -1, u16(sound).c_str(), 0); break;
            // Only one state is recorded after settle, so the copy and the removal must end as one
            // step.
            case 3: // a drag that moves a clip: copy, then remove the original
                if (videoCount() > 1) {
                    const int from = pick(videoCount()), to = pick(videoCount());
                    ctrl->InsertVideoCopy(0, to, video(from));
                    // Inserting at to shifts clips at or after it by one. From 0 to 2 leaves the
                    // original at 0; from 2 to 0 moves it to 3, which is then removed.
                    ctrl->RemoveVideoClip(0, from < to ? from : from + 1);
                }
                break;
            case 4:
                // Removals stop at one clip, so the track never empties and the property cases
                // always have a clip to edit.
                if (videoCount() > 1)
                    ctrl->RemoveVideoClip(0, pick(videoCount()));
                break;
            case 5:
                if (const uint32_t level = static_cast<uint32_t>(pick(3)); textCount(level) > 0)
                    ctrl->RemoveTextClip(static_cast<int32_t>(level), pick(textCount(level)));
                break;
            case 6:
                if (audioCount() > 0)
                    ctrl->RemoveAudioClip(0, pick(audioCount()));
                break;
            case 7:
                if (const int32_t index = pick(videoCount()); ITavoVideoClip* c = video(index)) {
                    select(kTavoKindVideoClip, c);
                    // One of nine durations, from 10'000'000 to 90'000'000.
                    c->GetPropertyBag()->SetInt64(pt::settings::path(Key::RenderDuration), (1 + pick(9)) * 10'000'000ll);
                    key = keyOf("video", 0, index, Key::RenderDuration);
                }
                break;
            case 8:
                if (const int32_t index = pick(videoCount()); ITavoVideoClip* c = video(index)) {
                    select(kTavoKindVideoClip, c);
                    IPtDataPropertyBag* bag = c->GetPropertyBag();
                    // The crop width runs from 0.50 to 0.99 and the brightness from -100 to 99.
                    const double crop = 0.5 + pick(50) / 100.0;
                    const int32_t brightness = pick(200) - 100;
                    // Set is skipped when the value is already equal, so each flag shows a real
                    // change. If neither changed, the Brightness key is used, but record finds no
                    // change and makes no step.
                    const bool cropChanged = bag->GetDoubleValue(pt::settings::path(Key::CropWidth), nullptr) != crop &&
                                             bag->SetDouble(pt::settings::path(Key::CropWidth), crop) == S_OK;
                    const bool brightnessChanged =
                        bag->GetLongValue(pt::settings::path(Key::Brightness), nullptr) != brightness &&
                        bag->SetLong(pt::settings::path(Key::Brightness), brightness) == S_OK;
                    // Two properties in one step are never merged; one is merged as a single edit.
                    key = cropChanged && brightnessChanged ? QStringLiteral("crop and brightness %1").arg(i)
                          : cropChanged                    ? keyOf("video", 0, index, Key::CropWidth)
                                                           : keyOf("video", 0, index, Key::Brightness);
                }
                break;
            case 9:
                if (const uint32_t level = static_cast<uint32_t>(pick(3)); textCount(level) > 0) {
                    const int32_t index = pick(textCount(level));
                    ITavoTextClip* t = text(level, index);
                    select(kTavoKindTextClip, t);
                    IPtDataPropertyBag* bag = t->GetPropertyBag();
                    // The step number in the text makes each caption differ from every earlier
                    // one; the start is one of twenty values that are multiples of 5'000'000.
                    const std::u16string caption = u"edit " + QString::number(i).toStdU16String();
                    const int64_t start = pick(20) * 5'000'000ll;
                    bag->SetString(pt::settings::path(Key::Caption), caption.c_str()); // always a change
                    const bool moved = bag->GetInt64Value(pt::settings::path(Key::RenderStart), nullptr) != start &&
                                       bag->SetInt64(pt::settings::path(Key::RenderStart), start) == S_OK;
                    // A caption change combined with a move gets a key unique to this step, so it
                    // never merges.
                    key = moved ? QStringLiteral("caption and start %1").arg(i)
                                : keyOf("text", int32_t(level), index, Key::Caption);
                }
                break;
            case 10:
                if (const int32_t index = pick(audioCount()); ITavoAudioClip* a = audio(index)) {
                    select(kTavoKindAudioClip, a);
                    // The volume is 0 to 99. Picking the same value again is no change, and record
                    // skips it.
                    a->GetPropertyBag()->SetLong(pt::settings::path(Key::Volume), pick(100));
                    key = keyOf("audio", 0, index, Key::Volume);
                }
                break;
            case 11:
                if (const int32_t index = pick(videoCount()); ITavoVideoClip* c = video(index)) {
                    // Only a clip with a transition after it is edited here; for any other clip
                    // the step does nothing.
                    ITavoVideoTrans* tr = nullptr;
                    if (c->GetNextTransition(&tr) == S_OK && tr) {
                        select(kTavoKindTransition, tr);
                        tr->GetPropertyBag()->SetInt64(pt::settings::path(Key::RenderDuration),
                                                       (1 + pick(15)) * 1'000'000ll);
                        key = keyOf("transition", 0, index, Key::RenderDuration);
                    }
                }
                break;
            case 12: // typing into one caption: the second change merges into the first step
                if (const uint32_t level = static_cast<uint32_t>(pick(3)); textCount(level) > 0) {
                    // The first change is recorded as its own step after settle. It merges into an
                    // earlier step only if that step edited this same caption.
                    const int32_t index = pick(textCount(level));
                    ITavoTextClip* t = text(level, index);
                    select(kTavoKindTextClip, t);
                    key = keyOf("text", int32_t(level), index, Key::Caption);
                    const std::u16string typed = u"typed " + QString::number(i).toStdU16String();
                    t->GetPropertyBag()->SetString(pt::settings::path(Key::Caption), typed.c_str());
                    settle();
                    record(key);
                    // The second change is made right after with the same key, so the record after
                    // the switch replaces the state just recorded.
                    t->GetPropertyBag()->SetString(pt::settings::path(Key::Caption), (typed + u"!").c_str());
                    // Counts each time the typing case ran, so the walk can prove that merging was
                    // exercised.
                    ++merged;
                }
                break;
            }
            settle();
            record(key);
        }
        // With these seeds, the typing case must have run on an existing caption at least once.
        ASSERT_GT(merged, 0);
        // One more edit, not yet ended as a step: Undo ends it and undoes it.
        if (ITavoAudioClip* a = audio(0)) {
            select(kTavoKindAudioClip, a);
            a->GetPropertyBag()->SetLong(pt::settings::path(Key::Volume), -42);
            const QByteArray pending = state();
            ASSERT_NE(pending, states.back());
            // The pending edit merges only if the last recorded step was a volume edit of audio
            // clip 0.
            if (keyOf("audio", 0, 0, Key::Volume) == lastKey)
                states.back() = pending;
            else
                states.push_back(pending);
        }
        const QByteArray after = states.back();
        ASSERT_NE(after, states.front());
        // Each successful Undo must move back exactly one state. An extra undo trips ASSERT_GT;
        // too few undos leave pos above 0.
        size_t pos = states.size() - 1;
        while (safety->Undo() == S_OK) {
            ASSERT_GT(pos, 0u);
            --pos;
            ASSERT_EQ(state(), states[pos]) << "after undoing back to state " << pos;
        }
        EXPECT_EQ(pos, 0u);
        // At least 30 distinct steps, so the history checked is long enough for the test.
        EXPECT_GT(states.size(), 30u);
        EXPECT_EQ(saveTo(file), before);
        // Redo must walk forward through the same states up to the last one, including the pending
        // edit that Undo ended.
        while (safety->Redo() == S_OK) {
            ++pos;
            ASSERT_LT(pos, states.size());
            ASSERT_EQ(state(), states[pos]) << "after redoing to state " << pos;
        }
        EXPECT_EQ(pos, states.size() - 1);
        EXPECT_EQ(state(), after);
    }
}

// A drag writes many values while the button is held: one step, named after what it did, and
// undoing it selects the clip again. Typing into one field within a moment is one step too.
TEST_F(Safety, DragsAndTypingAreOneStepAndUndoSelectsTheClip) {
    // Counts the calls the control makes; the test only checks that some arrive once edits are
    // made.
    struct Listener : ITavoUISafetyListener {
        void OnSafetyChanged() override { ++calls; }
        int calls = 0;
    } listener;
    // Records each selection the control sends to views, so the test can see what undo selects.
    struct Selections : ITavoUISyncView {
        HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t cls, uint32_t event, void* object) override {
            if (event == SyncSelected)
                selected.push_back({cls, object});
            return S_OK;
        }
        HRESULT OnLanguageChanged() override { return S_OK; }
        std::vector<std::pair<uint32_t, void*>> selected;
    } view;
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    ASSERT_EQ(ctrl->AddSyncView(&view), S_OK);
    safety->SetListener(&listener);
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(pictureFile(folder, QStringLiteral("p.png"))).c_str(), 0), S_OK);
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(pictureFile(folder, QStringLiteral("q.png"))).c_str(), 0), S_OK);
    settle();
    EXPECT_EQ(QString::fromUtf16(safety->UndoName()), QStringLiteral("Add Clip"));
    EXPECT_EQ(safety->IsModified(), 1);
    EXPECT_GT(listener.calls, 0);

    ITavoVideoClip* first = video(0);
    ctrl->Notify(nullptr, kTavoKindVideoClip, SyncSelected, first);
    const int64_t original = first->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderDuration), nullptr);
    // A plain widget receives the press and release. The test expects the step to stay open while
    // the left button is down and to end on release.
    QWidget surface;
    surface.resize(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &press);
    // Four writes while held; the last, 90'000'000, is the value Redo must restore later.
    for (int64_t d : {6, 7, 8, 9})
        ASSERT_EQ(first->GetPropertyBag()->SetInt64(pt::settings::path(Key::RenderDuration), d * 10'000'000), S_OK);
    settle();
    // Even after settle, a held button keeps the step open, so the name is still the previous
    // step's.
    EXPECT_EQ(QString::fromUtf16(safety->UndoName()), QStringLiteral("Add Clip")) << "still dragging";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(9, 5), QPointF(9, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &release);
    settle();
    EXPECT_EQ(QString::fromUtf16(safety->UndoName()), QStringLiteral("Change Duration"));

    // Typing a caption, letter by letter: one step.
    ASSERT_EQ(ctrl->AddText(0, -1, u""), S_OK);
    settle();
    ITavoTextClip* caption = text(0, 0);
    // Each letter is settled on its own, yet the three writes still make one step.
    for (const char16_t* typed : {u"H", u"Hi", u"Hi!"}) {
        ASSERT_EQ(caption->GetPropertyBag()->SetString(pt::settings::path(Key::Caption), typed), S_OK);
        settle();
    }
    EXPECT_EQ(QString::fromUtf16(safety->UndoName()), QStringLiteral("Edit Caption"));
    ASSERT_EQ(safety->Undo(), S_OK);
    // Undo returns the caption to the empty text AddText made, not to "H" or "Hi".
    EXPECT_EQ(QString::fromUtf16(text(0, 0)->GetPropertyBag()->GetStringValue(pt::settings::path(Key::Caption), nullptr)),
              QString()) << "the whole typing went in one step";
    EXPECT_EQ(QString::fromUtf16(safety->RedoName()), QStringLiteral("Edit Caption"));
    ASSERT_EQ(safety->Undo(), S_OK); // the caption's addition
    // Cleared so that only the selections made by undoing the drag are seen.
    view.selected.clear();
    ASSERT_EQ(safety->Undo(), S_OK); // the drag
    EXPECT_EQ(video(0)->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderDuration), nullptr), original);
    ASSERT_FALSE(view.selected.empty());
    // The last selection sent must be video clip 0 of its kind, which is the clip whose duration
    // the drag changed.
    EXPECT_EQ(view.selected.back(), (std::pair<uint32_t, void*>{kTavoKindVideoClip, video(0)}))
        << "undo selects the clip the step changed";
    ASSERT_EQ(safety->Redo(), S_OK);
    EXPECT_EQ(video(0)->GetPropertyBag()->GetInt64Value(pt::settings::path(Key::RenderDuration), nullptr),
              90'000'000);
    // A new edit drops what could be redone.
    ASSERT_EQ(ctrl->AddText(1, -1, u"new"), S_OK);
    settle();
    EXPECT_EQ(safety->RedoName(), nullptr);
    // The view and the listener are locals, so they are detached before they go out of scope.
    ctrl->RemoveSyncView(&view);
    safety->SetListener(nullptr);
}

// ---- automatic save ----

TEST_F(Safety, AutosaveKeepsChangesAwayFromTheUsersFileAndGoesWithACleanSave) {
    const QString file = folder + QStringLiteral("/mine.ptprj");
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    saveTo(file);
    // The bytes the automatic save must never touch.
    const QByteArray saved = readAll(file);
    ASSERT_EQ(safety->SetAutosaveInterval(150), S_OK);
    // A 150 ms interval is accepted and a 10 ms one is refused.
    EXPECT_EQ(safety->SetAutosaveInterval(10), E_INVALIDARG);
    // GetAutosavePath writes into this buffer, and it stays empty until an automatic save exists.
    char16_t path[1024] = {};
    ASSERT_EQ(ctrl->AddText(0, -1, u"unsaved words"), S_OK);
    QElapsedTimer clock;
    clock.start();
    // Polls for up to ten seconds, in 50 ms turns of the event loop.
    while (!path[0] && clock.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        safety->GetAutosavePath(path);
    }
    ASSERT_TRUE(path[0]) << "an automatic save is written while there are changes";
    const QString autosave = QString::fromUtf16(path);
    // Automatic saves go under the data folder's "Pictavo/autosave".
    EXPECT_TRUE(autosave.startsWith(data + QStringLiteral("/Pictavo/autosave/")));
    EXPECT_TRUE(readAll(autosave).contains("unsaved words"));
    EXPECT_EQ(readAll(file), saved) << "never over the user's own file";
    // The UTF-8 bytes of the project's path must appear in the automatic save.
    EXPECT_TRUE(readAll(autosave).contains(file.toUtf8())) << "it names the project it belongs to";

    // A save with the control deletes the automatic save, clears the modified flag, and leaves
    // nothing to list.
    saveTo(file);
    EXPECT_FALSE(QFileInfo::exists(autosave)) << "a clean save removes it";
    EXPECT_EQ(safety->IsModified(), 0);
    TavoAutosaveInfo list[4];
    int32_t count = -1;
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    EXPECT_EQ(count, 0);
}

// The editor is killed in the middle of its work: the next start finds the automatic save, takes
// over the dead editor's lock, and recovery shows the work as changed without touching the file.
TEST_F(Safety, WorkSurvivesAKilledEditor) {
    const QString file = folder + QStringLiteral("/crash.ptprj");
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    ASSERT_EQ(ctrl->AddText(0, -1, u"saved words"), S_OK);
    const QByteArray saved = saveTo(file);
    // Closing gives up the lock so the child editor can take it.
    ASSERT_EQ(ctrl->CloseProject(), S_OK);

    // The child opens the file, adds "written before the crash" at caption level 1, waits for its
    // automatic save, and prints that save's path.
    QProcess* other = startChild(file, "edit");
    const QString line = waitForLine(other, QStringLiteral("autosaved "));
    ASSERT_FALSE(line.isEmpty());
    TavoAutosaveInfo list[4];
    int32_t count = 0;
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    // The listing holds nothing while the child is alive.
    EXPECT_EQ(count, 0) << "a live editor's automatic save is not offered";
    const QString living = line.mid(QStringLiteral("autosaved ").size()).trimmed();
    // Discarding the live child's automatic save is refused with E_ACCESSDENIED.
    EXPECT_EQ(DiscardTavoUIAutosave(u16(living).c_str()), E_ACCESSDENIED);
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    // Even a new, unsaved project cannot be saved over a file the child holds.
    EXPECT_EQ(ctrl->SaveProject(u16(file).c_str()), E_ACCESSDENIED) << "never saved over a project held elsewhere";
    ::kill(static_cast<pid_t>(other->processId()), SIGKILL);
    ASSERT_TRUE(other->waitForFinished(10'000));
    // SIGKILL leaves no chance to clean up, so the lock file stays behind.
    EXPECT_TRUE(QFileInfo::exists(tavoLockOf(file))) << "the dead editor's lock stays behind";

    // Opening and closing the project without recovering ("Later") leaves the automatic save.
    ASSERT_EQ(ctrl->OpenProject(u16(file).c_str()), S_OK);
    // Opening takes over the dead child's lock. Closing without recovering leaves its automatic
    // save, which is now listed.
    ASSERT_EQ(ctrl->CloseProject(), S_OK);
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(QString::fromUtf16(list[0].projectPath), file);
    // The name is the file's base name without its extension: "crash.ptprj" gives "crash".
    EXPECT_EQ(QString::fromUtf16(list[0].projectName), QStringLiteral("crash"));
    ASSERT_EQ(safety->RecoverAutosave(list[0].autosavePath), S_OK);
    // The child's caption went on level 1, while "saved words" is on level 0.
    EXPECT_EQ(textCount(1), 1) << "the work done before the crash is back";
    EXPECT_EQ(safety->IsModified(), 1);
    EXPECT_EQ(QString::fromUtf16(project()->GetLocation()), file);
    EXPECT_EQ(readAll(file), saved) << "the user's file is untouched until they save";
    // A path that is not an automatic save is refused with E_INVALIDARG.
    EXPECT_EQ(DiscardTavoUIAutosave(u"/etc/passwd"), E_INVALIDARG);
    // Saving writes the recovered words into the user's file and removes the automatic save, so
    // none is listed.
    saveTo(file);
    EXPECT_TRUE(readAll(file).contains("written before the crash"));
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    EXPECT_EQ(count, 0);
}

// Another editor never lists, recovers or discards what belongs to a live one: the automatic save
// of a running editor's unsaved project (only its own lock protects it), and a dead editor's
// automatic save of a project that a live editor holds now (only the project's lock protects it).
TEST_F(Safety, AnotherEditorNeitherListsNorRecoversALiveEditorsAutosave) {
    // An empty project argument with "new" makes the child start an unsaved project, whose
    // automatic save only the child's own lock protects.
    QProcess* unsaved = startChild(QString(), "new");
    const QString line = waitForLine(unsaved, QStringLiteral("autosaved "));
    ASSERT_FALSE(line.isEmpty());
    const QString living = line.mid(QStringLiteral("autosaved ").size()).trimmed();
    TavoAutosaveInfo list[4];
    int32_t count = -1;
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    EXPECT_EQ(count, 0) << "a live editor's automatic save is not listed";
    // Recovery reports the lock, while discarding reports E_ACCESSDENIED.
    EXPECT_EQ(safety->RecoverAutosave(u16(living).c_str()), TAVOUI_E_PROJECT_LOCKED);
    EXPECT_EQ(DiscardTavoUIAutosave(u16(living).c_str()), E_ACCESSDENIED);
    EXPECT_TRUE(QFileInfo::exists(living));
    ::kill(static_cast<pid_t>(unsaved->processId()), SIGKILL);
    ASSERT_TRUE(unsaved->waitForFinished(10'000));
    // After the child is killed, the same automatic save is listed and may be discarded.
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    EXPECT_EQ(count, 1) << "once its editor is gone it is offered";
    ASSERT_EQ(DiscardTavoUIAutosave(u16(living).c_str()), S_OK);

    const QString file = folder + QStringLiteral("/held.ptprj");
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    saveTo(file);
    ASSERT_EQ(ctrl->CloseProject(), S_OK);
    // This child dies after writing an automatic save of held.ptprj, leaving that save behind.
    QProcess* crashed = startChild(file, "edit");
    const QString left = waitForLine(crashed, QStringLiteral("autosaved ")).mid(QStringLiteral("autosaved ").size()).trimmed();
    ASSERT_FALSE(left.isEmpty());
    ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
    ASSERT_TRUE(crashed->waitForFinished(10'000));
    // The "hold" child takes over the dead child's lock and keeps the project.
    QProcess* holder = startChild(file, "hold");
    ASSERT_FALSE(waitForLine(holder, QStringLiteral("opened")).isEmpty());
    ASSERT_EQ(ListTavoUIAutosaves(list, 4, &count), S_OK);
    EXPECT_EQ(count, 0) << "the project is open in a running editor";
    EXPECT_EQ(safety->RecoverAutosave(u16(left).c_str()), TAVOUI_E_PROJECT_LOCKED);
    // The refused recovery leaves the control with no project open; it had none since the close
    // above.
    EXPECT_EQ(project(), nullptr);
}

// ---- one editor per project ----

TEST_F(Safety, ASecondEditorIsRefusedUntilTheHolderIsGone) {
    const QString file = folder + QStringLiteral("/shared.ptprj");
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    saveTo(file);
    ASSERT_EQ(ctrl->CloseProject(), S_OK);
    // Closing removes the lock file.
    EXPECT_FALSE(QFileInfo::exists(tavoLockOf(file))) << "closing gives the lock back";

    QProcess* other = startChild(file, "hold");
    ASSERT_FALSE(waitForLine(other, QStringLiteral("opened")).isEmpty());
    // Opening is refused while the child holds the lock, and no project is left open.
    EXPECT_EQ(ctrl->OpenProject(u16(file).c_str()), TAVOUI_E_PROJECT_LOCKED);
    EXPECT_EQ(project(), nullptr);
    // A read-only open is allowed, but saving over the held file is refused.
    ASSERT_EQ(safety->OpenProjectReadOnly(u16(file).c_str()), S_OK);
    EXPECT_EQ(safety->IsReadOnly(), 1);
    EXPECT_EQ(ctrl->SaveProject(u16(file).c_str()), E_ACCESSDENIED);
    const QString copy = folder + QStringLiteral("/copy.ptprj");
    // Saving under another name ends read-only mode and takes that file's lock.
    EXPECT_EQ(ctrl->SaveProject(u16(copy).c_str()), S_OK) << "a read-only project can be saved elsewhere";
    EXPECT_EQ(safety->IsReadOnly(), 0);
    EXPECT_TRUE(QFileInfo::exists(tavoLockOf(copy)));
    // Closing releases the copy's lock.
    ASSERT_EQ(ctrl->CloseProject(), S_OK);

    ::kill(static_cast<pid_t>(other->processId()), SIGKILL);
    ASSERT_TRUE(other->waitForFinished(10'000));
    EXPECT_EQ(ctrl->OpenProject(u16(file).c_str()), S_OK) << "a dead editor's lock is taken over";
    // The lock's first line is this process's pid followed by a newline.
    EXPECT_TRUE(readAll(tavoLockOf(file)).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
}

// ---- media that moved ----

TEST_F(Safety, MovedMediaIsReportedAndRelinkedFromOneChoice) {
    const QString old = folder + QStringLiteral("/old"), moved = folder + QStringLiteral("/moved");
    QDir().mkpath(old);
    QDir().mkpath(moved);
    // The third name has a space and a non-ASCII letter.
    const QString names[] = {QStringLiteral("one.png"), QStringLiteral("two.png"), QStringLiteral("three é.png")};
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    for (const QString& n : names)
        ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(pictureFile(old, n)).c_str(), 0), S_OK);
    ASSERT_EQ(ctrl->AddAudioFile(0, -1, u16(soundFile()).c_str(), 0), S_OK);
    const QString file = folder + QStringLiteral("/moved.ptprj");
    saveTo(file);
    ASSERT_EQ(ctrl->CloseProject(), S_OK);
    // The pictures are moved after the save, so the project still names the old folder. The sound
    // file is not moved, so it is not missing.
    for (const QString& n : names)
        ASSERT_TRUE(QFile::rename(old + u'/' + n, moved + u'/' + n));

    ASSERT_EQ(ctrl->OpenProject(u16(file).c_str()), S_OK) << "a project with missing media still opens";
    const QStringList gone = missing();
    ASSERT_EQ(gone.size(), 3);
    // The first missing entry is the first picture added.
    EXPECT_EQ(gone[0], old + QStringLiteral("/one.png"));
    int32_t relinked = 0;
    // A target that does not exist fails with E_FAIL.
    EXPECT_EQ(safety->RelinkMedia(u16(gone[0]).c_str(), u16(folder + QStringLiteral("/nothing.png")).c_str(),
                                  &relinked),
              E_FAIL);
    ASSERT_EQ(safety->RelinkMedia(u16(gone[0]).c_str(), u16(moved + QStringLiteral("/one.png")).c_str(), &relinked),
              S_OK);
    // The count covers the chosen file and the two others found under their names in the same
    // folder.
    EXPECT_EQ(relinked, 3) << "the others were found in the same folder by name";
    EXPECT_TRUE(missing().isEmpty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QString::fromUtf16(video(i)->GetPropertyBag()->GetStringValue(pt::settings::path(Key::SourceFile),
                                                                                 nullptr)),
                  moved + u'/' + names[i]);
    // One relink is one undoable step. Undoing it makes all three pictures missing again.
    EXPECT_EQ(QString::fromUtf16(safety->UndoName()), QStringLiteral("Relink Media"));
    ASSERT_EQ(safety->Undo(), S_OK);
    EXPECT_EQ(missing().size(), 3);
}

// The storyboard marks a clip whose media is missing (a red hatch over its poster) until it is
// relinked.
TEST_F(Safety, TheStoryboardMarksMissingMedia) {
    const QString old = folder + QStringLiteral("/old"), moved = folder + QStringLiteral("/moved");
    QDir().mkpath(old);
    QDir().mkpath(moved);
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    const QString gray = pictureFile(old, QStringLiteral("gray.png"), "color"); // black
    ASSERT_EQ(ctrl->AddVisualFile(0, -1, u16(gray).c_str(), 0), S_OK);
    const QString file = folder + QStringLiteral("/marked.ptprj");
    saveTo(file);
    ASSERT_EQ(ctrl->CloseProject(), S_OK);
    // The picture is moved after the close, so the reopened project's only clip is missing.
    ASSERT_TRUE(QFile::rename(gray, moved + QStringLiteral("/gray.png")));
    ASSERT_EQ(ctrl->OpenProject(u16(file).c_str()), S_OK);

    // A storyboard filling a 600x300 parent is created and bound to this control.
    IPtStoryboardCtrl* view = nullptr;
    ASSERT_EQ(CreateTavoUIStoryboardWndCtrl(&view), S_OK);
    QWidget parent;
    parent.resize(600, 300);
    const pt::Rect rect{0, 0, 600, 300};
    ASSERT_EQ(view->Create(0x10000000, &rect, &parent, 1), S_OK);
    ASSERT_EQ(view->SetPictavoCtrl(ctrl.get()), S_OK);
    parent.show();
    // Counts strongly red pixels: red above 150, green and blue below 120. The black poster adds
    // none of them.
    const auto redPixels = [&] {
        const QImage image = view->GetHwnd()->grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                red += qRed(c) > 150 && qGreen(c) < 120 && qBlue(c) < 120;
            }
        return red;
    };
    // Posters are read on a later turn of the event loop: wait for the board to show the state.
    EXPECT_TRUE(waitFor([&] { return redPixels() > 200; }, 10000)) << "the missing picture's cell is marked";
    // A null count pointer is accepted.
    ASSERT_EQ(safety->RelinkMedia(u16(gray).c_str(), u16(moved + QStringLiteral("/gray.png")).c_str(), nullptr),
              S_OK);
    // Refresh makes the board show the relinked state, and the wait then expects no red pixels
    // left.
    view->Refresh();
    EXPECT_TRUE(waitFor([&] { return redPixels() == 0; }, 10000)) << "the mark goes with the relink";
    // The storyboard is detached from the control before it is released.
    view->DetachPictavoCtrl();
    view->Release();
}

} // namespace
