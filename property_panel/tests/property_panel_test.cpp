// The property panel as the main window uses it: the plug-in loaded from PlugDll, a real project
// control with its monitors, a picture clip added from a file, and a recording view standing in for
// the preview window.
#include "../src/labels.h"
#include "data/tavo_data.h"
#include "media/tavo_media.h"
#include "plug/plug.h"
#include "property_panel/i_property_ui.h"
#include "test_env.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QComboBox>
#include <QTreeWidget>
#include <dlfcn.h>

namespace {

using namespace uitest;

// The brightness path shared by several tests. Both its row and the object names of its slider and
// edit box are derived from it.
constexpr const char16_t* kBrightness = u"/VisualEffect/BrightnessContrast/brightness";

struct Heard {
    uint32_t cls;
    uint32_t event;
};
// Records every notification the control sends, so a test can check that panel edits reach other
// views.
class RecordingPreview final : public ITavoUISyncView {
public:
    HRESULT OnSyncNotify(ITavoUISyncView*, uint32_t cls, uint32_t event, void*) override {
        heard.push_back({cls, event});
        return S_OK;
    }
    HRESULT OnLanguageChanged() override { return S_OK; }
    // Returns true once a property change on a video clip has been heard, wherever it falls among
    // the other events.
    bool heardPropertyChange() const {
        for (const Heard& h : heard)
            if (h.event == SyncPropertyChanged && h.cls == kTavoKindVideoClip)
                return true;
        return false;
    }
    std::vector<Heard> heard;
};

TEST(PropertyLabels, PathsBecomeReadableLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"/VisualEffect/BrightnessContrast/brightness", "Brightness"},
        {"/VisualEffect/ColorBalance/cyanRed", "Cyan red"},
        {"/VisualEffect/HueSaturationLightness", "Hue saturation lightness"},
        {"/VisualEffect/Blur/Enable", "Enabled"},
        {"/Time/Render/Duration", "Duration"},
        {"slideStyle", "Slide style"},
    };
    for (const auto& [path, label] : cases)
        EXPECT_EQ(propui::readableLabel(path), label) << path;
}

TEST(PropertyLabels, TimeTextsParseToHundredsOfNanoseconds) {
    // 7 s plus 250 ms is 7250 ms, and 7250 × 10 000 gives 72 500 000.
    EXPECT_EQ(propui::parseTimeText("00:00:07.250"), 72'500'000);
    // Two fields are read as minutes and seconds: 62 s gives 620 000 000.
    EXPECT_EQ(propui::parseTimeText("01:02"), 620'000'000);
    // ".5" is padded to 500 ms, so 5.5 s is 5500 ms, which gives 55 000 000.
    EXPECT_EQ(propui::parseTimeText("5.5"), 55'000'000);
    // Minutes above 59 are refused when hours are given.
    EXPECT_EQ(propui::parseTimeText("1:75:00"), std::nullopt);
    EXPECT_EQ(propui::parseTimeText("soon"), std::nullopt);
}

class PropertyPanel : public ::testing::Test {
protected:
    // Runs once for the suite. It loads the shipped configuration into a scratch folder and loads
    // the plug-in module, whose registration makes "PropertyUI" available to CreatePlug.
    static void SetUpTestSuite() {
        app();
        InitTavoUILib();
        InitTavoMediaLib();
        const QString work = scratch(QStringLiteral("property-work")) + u'/';
        ASSERT_EQ(LoadTavoUIConfig(u16(shippedConfig()).c_str(), u16(work).c_str()), S_OK);
        s_module = dlopen(PICTAVO_APP_DIR "/PlugDll/libPictavoPropertyUI.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << dlerror();
        s_media = scratch(QStringLiteral("property-media"));
    }

    // Each test gets a new project control and a new panel attached to it, inside a host widget
    // that is shown.
    void SetUp() override {
        ASSERT_EQ(CreateTavoUIPictavoCtrl(&m_ctrl), S_OK);
        ASSERT_EQ(m_ctrl->NewProject(), S_OK);
        m_plug = static_cast<I_PropertyUI*>(Plug::CreatePlug("PropertyUI"));
        ASSERT_NE(m_plug, nullptr);
        ASSERT_TRUE(m_plug->CreatePanel(&app(), &m_host, &m_form));
        ASSERT_TRUE(m_plug->SetPictavoCtrl(m_form, m_ctrl));
        m_form->resize(300, 700);
        m_host.show();
        ASSERT_EQ(m_ctrl->AddSyncView(&m_preview), S_OK);
    }
    void TearDown() override {
        m_ctrl->RemoveSyncView(&m_preview);
        // DestroyPanel must also set the form pointer to null.
        EXPECT_TRUE(m_plug->DestroyPanel(&m_form));
        EXPECT_EQ(m_form, nullptr);
        // The plug-in and the control are released only after the panel is gone, because the panel
        // borrows the control.
        m_plug->Release();
        m_ctrl->Release();
    }

    // Adds a picture clip (which selects it) and returns it.
    ITavoVideoClip* addPicture() {
        // The image is written again for each call, and its file name is what the title check
        // expects.
        const QString path = s_media + QStringLiteral("/meadow.png");
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(QColor(90, 160, 70));
        EXPECT_TRUE(img.save(path));
        EXPECT_EQ(m_ctrl->AddVisualFile(0, -1, u16(path).c_str(), 0), S_OK);
        ITavoProject* project = nullptr;
        ITavoVideoGroup* group = nullptr;
        ITavoVideoClip* clip = nullptr;
        m_ctrl->GetProject(&project);
        project->GetVideoGroup(&group);
        // The new clip is expected as the first clip of the group, since each test starts from a
        // new project.
        EXPECT_EQ(group->GetClipAt(0, 0, &clip), S_OK);
        return clip;
    }
    // Finds a widget of the panel by its object name, and fails the test when the widget is
    // absent.
    template <class W> W* editor(const QString& name) {
        auto* w = m_form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Walks every tree item, matching the path kept in its user data.
    QTreeWidgetItem* rowOf(const char16_t* path) {
        auto* grid = editor<QTreeWidget>(QStringLiteral("PropertyGrid"));
        for (QTreeWidgetItemIterator it(grid); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == QString::fromUtf16(path))
                return *it;
        return nullptr;
    }

    // These are shared by all the tests of the suite, and the module handle is kept for the whole
    // suite.
    static inline void* s_module = nullptr;
    static inline QString s_media;
    QWidget m_host;
    IPictavoCtrl* m_ctrl = nullptr;
    I_PropertyUI* m_plug = nullptr;
    QWidget* m_form = nullptr;
    RecordingPreview m_preview;
};

TEST_F(PropertyPanel, SelectingAPictureShowsItsGroupedEffectRows) {
    // Before any selection, the grid has no rows.
    EXPECT_EQ(rowOf(kBrightness), nullptr);
    addPicture();
    EXPECT_EQ(editor<QLabel>(QStringLiteral("PropertyTitle"))->text(), "Picture: meadow.png");
    QTreeWidgetItem* row = rowOf(kBrightness);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), "Brightness");
    // Group headers carry the readable labels of their group paths.
    EXPECT_EQ(row->parent()->text(0), "Brightness contrast");
    EXPECT_EQ(row->parent()->parent()->text(0), "Visual effect");
    auto* slider = editor<QSlider>(QString::fromUtf16(kBrightness) + "#slider");
    EXPECT_EQ(slider->minimum(), -255); // the monitor's range
    EXPECT_EQ(slider->maximum(), 255);
    ASSERT_NE(rowOf(u"/Time/Render/Duration"), nullptr);
    // A time row shows its stored duration as a time text.
    EXPECT_EQ(editor<QLineEdit>(QStringLiteral("/Time/Render/Duration"))->text(), "00:00:05.000");
}

TEST_F(PropertyPanel, EditsWriteTheBagAndRefusalsSpringBack) {
    ITavoVideoClip* clip = addPicture();
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    m_preview.heard.clear();
    // Moving the slider writes through the monitor, which notifies the other views.
    editor<QSlider>(QString::fromUtf16(kBrightness) + "#slider")->setValue(40);
    EXPECT_EQ(bag->GetLongValue(kBrightness, nullptr), 40);
    EXPECT_TRUE(m_preview.heardPropertyChange());

    auto* edit = editor<QLineEdit>(QString::fromUtf16(kBrightness) + "#edit");
    EXPECT_EQ(edit->text(), "40");
    edit->setFocus();
    edit->selectAll();
    // 300 lies outside the -255 to 255 range the monitor gives brightness, so the write is
    // refused.
    QTest::keyClicks(edit, "300");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bag->GetLongValue(kBrightness, nullptr), 40);
    EXPECT_EQ(edit->text(), "40"); // sprang back at once

    // A time typed into the duration row goes through the picture's own check.
    auto* duration = editor<QLineEdit>(QStringLiteral("/Time/Render/Duration"));
    duration->setText("00:00:07.5");
    QTest::keyClick(duration, Qt::Key_Return);
    // "00:00:07.5" is 7500 ms, which gives 75 000 000. The box then shows the stored time in its
    // full form.
    EXPECT_EQ(bag->GetInt64Value(u"/Time/Render/Duration", nullptr), 75'000'000);
    EXPECT_EQ(duration->text(), "00:00:07.500");
}

TEST_F(PropertyPanel, AChangeMadeElsewhereIsShownAndADeselectionEmptiesThePanel) {
    ITavoVideoClip* clip = addPicture();
    clip->GetPropertyBag()->PutLong(kBrightness, -12); // through the monitor, which notifies
    EXPECT_EQ(editor<QLineEdit>(QString::fromUtf16(kBrightness) + "#edit")->text(), "-12");
    // A deselection of the clip being shown empties the grid.
    m_ctrl->Notify(nullptr, kTavoKindVideoClip, SyncDeselected, clip);
    EXPECT_EQ(rowOf(kBrightness), nullptr);
    EXPECT_FALSE(m_plug->SetPictavoCtrl(&m_host, m_ctrl)); // not a panel of the plug-in
}

// The fit of a picture is a list of its four modes; a choice is one checked edit, and the monitor
// refuses a mode it does not know.
TEST_F(PropertyPanel, TheFitIsAListOfItsFourModes) {
    ITavoVideoClip* clip = addPicture();
    IPtDataPropertyBag* bag = clip->GetPropertyBag();
    QTreeWidgetItem* row = rowOf(u"/Fit/Mode");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parent()->text(0), "Fit");
    auto* list = editor<QComboBox>(QStringLiteral("/Fit/Mode"));
    ASSERT_NE(list, nullptr);
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{"Stretch", "Fit", "Fill", "Fit on a blurred fill"}));
    // Index 2 holds the choice with value 2, "Fill".
    list->setCurrentIndex(2);
    EXPECT_EQ(bag->GetULongValue(u"/Fit/Mode", nullptr), 2u);
    // A value outside the four modes is refused, and the stored mode stays.
    EXPECT_TRUE(FAILED(bag->SetULong(u"/Fit/Mode", 4)));
    EXPECT_EQ(bag->GetULongValue(u"/Fit/Mode", nullptr), 2u);
}

} // namespace
