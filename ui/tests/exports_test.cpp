// The library's exports as a host calls them: the transition presets from a fresh start, transition
// icons by action and "MaskNum", the time text and media-kind tables, and the configuration reader
// (its stopping rule and a language reload). This program must start with an untouched preset
// counter, so nothing else here adds clips before the preset test.
#include "data/tavo_data.h"
#include "settings/keys.h"
#include "test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <memory>

using namespace uitest;

namespace {

// The library and its configuration are loaded once per suite, using the exports a host calls.
class Exports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        InitTavoUILib();
        work = scratch(QStringLiteral("exports-work"));
        ASSERT_EQ(LoadTavoUIConfig(u16(shippedConfig()).c_str(), u16(work).c_str()), S_OK);
    }
    static QString work;
};
// Set by SetUpTestSuite and shared by every test, including ConfigReader's TearDown.
QString Exports::work;

struct ProjectCloser {
    // CloseTavoProject takes the pointer's address, so a local copy is passed.
    void operator()(ITavoProject* p) const { CloseTavoProject(&p); }
};
using ProjectPtr = std::unique_ptr<ITavoProject, ProjectCloser>;

// A project made from the shipped template (one video track).
ProjectPtr templateProject() {
    ITavoProject* p = nullptr;
    EXPECT_EQ(CreateTavoProject(&p), S_OK);
    // EXPECT rather than ASSERT, so the pointer is returned, and later closed, even when loading
    // fails.
    EXPECT_EQ(LoadTavoProject(p, u16(skinFolder() + QStringLiteral("/Template.ptprj")).c_str()), S_OK);
    return ProjectPtr(p);
}

// A picture clip (the file is not read) followed by a transition with the given action and
// parameters; returns the transition.
ITavoVideoTrans* addTransition(ITavoProject* project, const std::u16string& action, ITavoDataParams* params) {
    ITavoVideoGroup* group = nullptr;
    EXPECT_EQ(project->GetVideoGroup(&group), S_OK);
    // The times are in 100 ns units, like desc.duration in the preset test (25000000 = 2.5 s).
    // 50000000 is 5 s and 20000000 is 2 s.
    TavoImageInfo image{sizeof(TavoImageInfo), 64, 48, 50000000};
    TavoTransDesc desc{};
    // The copy has no terminator. It relies on desc being zeroed by {} and the action fitting the
    // array.
    std::copy(action.begin(), action.end(), desc.action);
    desc.duration = 20000000;
    ITavoVideoClip* clip = nullptr;
    // The clip goes into track 0, so without any track nothing can be added.
    if (group->GetTrackCount() == 0)
        return nullptr;
    EXPECT_EQ(group->InsertPictureClip(0, -1, u"/nowhere/picture.png", &image, &desc, params, &clip), S_OK);
    ITavoVideoTrans* transition = nullptr;
    // The transition that the insert attached after the clip is returned.
    EXPECT_EQ(clip->GetNextTransition(&transition), S_OK);
    return transition;
}

QString iconOf(ITavoVideoTrans* transition) {
    // The buffer starts as "unchanged", so a call that writes nothing can be told apart. It holds
    // 1024 characters.
    char16_t path[1024] = u"unchanged";
    EXPECT_EQ(GetTransitionIcon(transition, path), S_OK);
    return qs(path);
}

TEST_F(Exports, PresetsCycleThroughTheCatalogueFromBarn) {
    // Twenty-two presets are expected in sequence. The last one equals the first, so the catalogue
    // wraps around.
    const char16_t* expected[] = {
        u"{EC9BA17D-60B5-462B-A6D8-14B89057E22A}", u"{9A4A4A51-FB3A-4F4B-9B57-A2912A289769}",
        u"{B3EE7802-8224-4787-A1EA-F0DE16DEABD3}", u"{16B280C5-EE70-11D1-9066-00C04FD9189D}",
        u"{B96F67A2-30C2-47E8-BD85-70A2C948B50F}", u"{76F363F2-7E9F-4ED7-A6A7-EE30351B6628}",
        u"{049F2CE6-D996-4721-897A-DB15CE9EB73D}", u"{4CCEA634-FBE0-11d1-906A-00C04FD9189D}",
        u"{164484A9-35D9-4FB7-9FAB-48273B96AA1D}", u"{2E7700B7-27C4-437F-9FBF-1E8BE2817566}",
        u"{F7F4A1B6-8E87-452f-A2D7-3077F508DBC0}", u"{D1C5A1E7-CC47-4E32-BDD2-4B3C5FC50AF5}",
        u"{4A03DCB9-6E17-4A39-8845-4EE7DC5331A5}", u"{F088DE73-BDD0-4E3C-81F8-6D32F4FE9D28}",
        u"{63A4B1FC-259A-4A5B-8129-A83B8C9E6F4F}", u"{5AE1DAE0-1461-11d2-A484-00C04F8EFB69}",
        u"{23E26328-3928-40F2-95E5-93CAD69016EB}", u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}",
        u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}", u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}",
        u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}", u"{EC9BA17D-60B5-462B-A6D8-14B89057E22A}"};
    // MaskNum for presets 18 to 21, one value from each SMPTEWipe icon family in the next test.
    const int32_t masks[] = {1, 101, 201, 301};
    for (int i = 0; i < 22; ++i) {
        ITavoDataParams* params = nullptr;
        ASSERT_EQ(CreateTavoParams(&params), S_OK);
        TavoTransDesc desc{};
        desc.duration = 25000000; // 2.5 s
        ASSERT_EQ(MakeTransitionPreset(&desc, params), S_OK);
        EXPECT_EQ(qs(desc.action), qs(expected[i])) << "preset " << i + 1;
        // 2.5 s becomes a Duration of 2, not 3.
        EXPECT_EQ(params->GetLongValue(u"Duration", nullptr), 2) << "preset " << i + 1;
        if (i == 0) {
            EXPECT_EQ(qs(params->GetStringValue(u"Orientation", nullptr)), QStringLiteral("Horizontal"));
            EXPECT_EQ(qs(params->GetStringValue(u"Motion", nullptr)), QStringLiteral("Out"));
        }
        if (i == 2) {
            EXPECT_EQ(params->GetLongValue(u"squaresX", nullptr), 2);
        }
        if (i == 18) {
            EXPECT_DOUBLE_EQ(params->GetDoubleValue(u"ScaleY", nullptr), 1.0);
        }
        if (i >= 17 && i <= 20) {
            EXPECT_EQ(params->GetLongValue(u"MaskNum", nullptr), masks[i - 17]);
        }
        RemoveTavoParams(&params);
    }
    // Null arguments are refused before the preset counter is used.
    EXPECT_EQ(MakeTransitionPreset(nullptr, nullptr), E_POINTER);
}

TEST_F(Exports, TransitionIconsByActionAndMaskFamily) {
    ProjectPtr project = templateProject();
    const QString icons = skinFolder() + QStringLiteral("/Images/Transitions/");
    ITavoDataParams* params = nullptr;
    ASSERT_EQ(CreateTavoParams(&params), S_OK);

    // The action is compared without regard to letter case.
    ITavoVideoTrans* barn = addTransition(project.get(), u"{ec9ba17d-60b5-462b-a6d8-14b89057e22a}", params);
    ASSERT_NE(barn, nullptr);
    EXPECT_EQ(iconOf(barn), icons + QStringLiteral("Barn.png"));
    EXPECT_TRUE(QFile::exists(iconOf(barn)));

    const struct {
        bool set;
        int32_t mask;
        const char* icon;
    } families[] = {{true, 1, "SMPTEWipe1"},   {true, 100, "SMPTEWipe1"}, {true, 101, "SMPTEWipe2"},
                    {true, 200, "SMPTEWipe2"}, {true, 201, "SMPTEWipe3"}, {true, 300, "SMPTEWipe3"},
                    {true, 301, "SMPTEWipe4"}, {true, 0, "SMPTEWipe4"},   {true, -5, "SMPTEWipe4"},
                    {false, 0, "SMPTEWipe4"}};
    ITavoVideoTrans* wipe = addTransition(project.get(), u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}", params);
    ASSERT_NE(wipe, nullptr);
    for (const auto& f : families) {
        // Clears the parameters so that each case starts without any MaskNum.
        wipe->GetParams()->Clear();
        if (f.set)
            wipe->GetParams()->SetLong(u"MaskNum", f.mask);
        EXPECT_EQ(iconOf(wipe), icons + QLatin1String(f.icon) + QStringLiteral(".png"))
            << "MaskNum " << f.mask;
    }

    // An action outside the catalogue: no icon, no failure, the text untouched.
    ITavoVideoTrans* other = addTransition(project.get(), u"{00000000-0000-0000-0000-000000000001}", params);
    // An unknown action returns S_OK but leaves the buffer untouched.
    EXPECT_EQ(iconOf(other), QStringLiteral("unchanged"));
    char16_t path[1024];
    EXPECT_EQ(GetTransitionIcon(nullptr, path), E_POINTER);
    RemoveTavoParams(&params);
}

TEST(SharedUtilities, TimeTexts) {
    const struct {
        int64_t time;
        int32_t ms, dropHours;
        const char16_t* text;
    } cases[] = {
        {0, 1, 1, u"00:00.000"},
        {0, 0, 0, u"00:00:00"},
        {36005000000, 1, 1, u"01:00:00.500"},
        {36005000000, 1, 0, u"01:00:00.500"},
        {36005000000, 0, 1, u"01:00:00"},
        {754320000, 1, 1, u"01:15.432"},
        {754320000, 0, 0, u"00:01:15"},
        {5990000000, 0, 1, u"09:59"},
        {3600000000000, 0, 1, u"100:00:00"},
    };
    for (const auto& c : cases) {
        char16_t text[256];
        ASSERT_EQ(FormatTimeText(c.time, c.ms, c.dropHours, text), S_OK);
        EXPECT_EQ(qs(text), qs(c.text)) << c.time;
    }
    EXPECT_EQ(FormatTimeText(0, 0, 0, nullptr), E_POINTER);
}

TEST(SharedUtilities, MediaKindsByExtension) {
    const struct {
        const char16_t* path;
        int32_t kind;
    } cases[] = {
        {u"/a/b.JPEG", 1}, {u"/a/b.jpeg", 1},    {u"/a/b.Jpeg", 1}, {u"/a/b.jfif", 1},      {u"/a/b.tiff", 1},
        {u"/a/b.png", 1},  {u"/a/b.MP4", 2},     {u"/a/b.m2ts", 2}, {u"/a/b.mjpeg", 2},     {u"/a/b.mov", 2},
        {u"/a/b.Mp3", 3},  {u"/a/b.flac", 3},    {u"/a/b.nut", 3},  {u"/a/b.txt", 0},       {u"/a/b", 0},
        {u"/a.jpg/b", 0},  {u"/a/b.tar.png", 1}, {u"", 0},          {u"/a/é \"x\".wav", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMediaKind(c.path), c.kind) << qs(c.path).toStdString();
    // A null path gives kind 0 rather than an error code.
    EXPECT_EQ(GetMediaKind(nullptr), 0);
}

// Configuration files made from the shipped one: with a section removed, with another sample
// text and icon folder.
class ConfigReader : public Exports {
protected:
    // Writes an edited copy of the shipped configuration into its own scratch folder, with the
    // template copied beside it. Pictures are not copied, so tests compare only icon paths.
    static QString variant(const QString& name, const std::function<void(QString&)>& edit) {
        QFile in(shippedConfig());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        edit(text);
        const QString dir = scratch(QStringLiteral("config-") + name);
        const QString path = dir + QStringLiteral("/config.xml");
        EXPECT_TRUE(writeFile(path, text.toUtf8()));
        QFile::copy(skinFolder() + QStringLiteral("/Template.ptprj"),
                    dir + QStringLiteral("/Template.ptprj"));
        return path;
    }
    static void removeElement(QString& text, const QString& name) {
        // Removes from the first "<name>" through the next "</name>" after it. The start tag must
        // have no attributes.
        const qsizetype from = text.indexOf(QStringLiteral("<") + name + QStringLiteral(">"));
        const QString end = QStringLiteral("</") + name + QStringLiteral(">");
        const qsizetype to = text.indexOf(end, from);
        ASSERT_GE(from, 0);
        text.remove(from, to + end.size() - from);
    }
    // Reloads the shipped configuration after each test, so later tests see its values again.
    void TearDown() override {
        EXPECT_EQ(UpdateTavoUILanguage(u16(shippedConfig()).c_str(), u16(work).c_str()), S_OK);
    }
    // Returns the icon path the current configuration gives one fixed action, or an empty string
    // when it gives none.
    static QString icon() {
        ProjectPtr project = templateProject();
        ITavoDataParams* params = nullptr;
        CreateTavoParams(&params);
        const QString path =
            iconOf(addTransition(project.get(), u"{16B280C5-EE70-11D1-9066-00C04FD9189D}", params));
        RemoveTavoParams(&params);
        return path;
    }
};

TEST_F(ConfigReader, StopsAtTheFirstMissingSection) {
    // Without the timeline's section the transition icons, read later, stay empty.
    const QString noTimeline = variant(QStringLiteral("no-timeline"),
                                       [](QString& t) { removeElement(t, QStringLiteral("TimelineWnd")); });
    // The error is reported, and sections read after the missing one stay empty.
    EXPECT_LT(UpdateTavoUILanguage(u16(noTimeline).c_str(), u16(work).c_str()), 0);
    EXPECT_EQ(icon(), QString());

    // A missing sub-section stops the read as well.
    const QString noTrim =
        variant(QStringLiteral("no-trim"), [](QString& t) { removeElement(t, QStringLiteral("TrimEdit")); });
    EXPECT_LT(UpdateTavoUILanguage(u16(noTrim).c_str(), u16(work).c_str()), 0);
    EXPECT_EQ(icon(), QString());

    // Without the last section everything before it is read, and the failure is still reported.
    const QString noCtrl = variant(QStringLiteral("no-ctrl"),
                                   [](QString& t) { removeElement(t, QStringLiteral("TavoUICtrl")); });
    EXPECT_LT(UpdateTavoUILanguage(u16(noCtrl).c_str(), u16(work).c_str()), 0);
    // Sections before the missing last one are read, so the fixed action's icon is Fade.png.
    EXPECT_TRUE(icon().endsWith(QStringLiteral("/Images/Transitions/Fade.png")));

    // A missing entry inside a section does not fail the read.
    const QString noFadeIcon =
        variant(QStringLiteral("no-fade"), [](QString& t) { removeElement(t, QStringLiteral("Fade")); });
    // With the Fade entry gone the read succeeds, but the icon it named is empty.
    EXPECT_EQ(UpdateTavoUILanguage(u16(noFadeIcon).c_str(), u16(work).c_str()), S_OK);
    EXPECT_EQ(icon(), QString());

    // A missing file, a file cut in half and null paths each fail.
    EXPECT_LT(UpdateTavoUILanguage(u"/nowhere/config.xml", u16(work).c_str()), 0);
    const QString broken = variant(QStringLiteral("broken"), [](QString& t) { t.truncate(t.size() / 2); });
    EXPECT_LT(UpdateTavoUILanguage(u16(broken).c_str(), u16(work).c_str()), 0);
    EXPECT_EQ(UpdateTavoUILanguage(nullptr, u"/tmp"), E_POINTER);
    EXPECT_EQ(LoadTavoUIConfig(u"/x", nullptr), E_POINTER);
}

TEST_F(ConfigReader, LanguageReloadReplacesValues) {
    // Another language's file in another folder: its pictures are found beside it.
    const QString other = variant(QStringLiteral("other-language"), [](QString& t) {
        t.replace(QStringLiteral("Your caption here"), QStringLiteral("Ihr Text hier"));
    });
    ASSERT_EQ(UpdateTavoUILanguage(u16(other).c_str(), u16(work).c_str()), S_OK);
    // Icon paths are taken relative to the loaded file's own folder.
    EXPECT_EQ(icon(), QFileInfo(other).absolutePath() + QStringLiteral("/Images/Transitions/Fade.png"));

    IPictavoCtrl* ctrl = nullptr;
    ASSERT_EQ(CreateTavoUIPictavoCtrl(&ctrl), S_OK);
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    // The sample text is taken from the reloaded configuration, so it reads "Ihr Text hier".
    ASSERT_EQ(ctrl->AddSampleText(0, -1), S_OK);
    ITavoProject* project = nullptr;
    ctrl->GetProject(&project);
    ITavoTextGroup* text = nullptr;
    project->GetTextGroup(&text);
    ITavoTextClip* clip = nullptr;
    ASSERT_EQ(text->GetClipAt(0, 0, &clip), S_OK);
    EXPECT_EQ(
        qs(clip->GetPropertyBag()->GetStringValue(pt::settings::path(pt::settings::Key::Caption), nullptr)),
        QStringLiteral("Ihr Text hier"));
    // Release here returns S_OK.
    EXPECT_EQ(ctrl->Release(), S_OK);
}

} // namespace
