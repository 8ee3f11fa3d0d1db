// The transition panel as the main window uses it: the plug-in module loaded from PlugDll, created
// by name, a real project's transition, and a preview stand-in that records every call.
#include "data/tavo_data.h"
#include "plug/plug.h"
#include "test_env.h"
#include "test_util.h"
#include "transition_panel/i_material_ui.h"
#include "ui/tavo_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <dlfcn.h>
#include <map>
#include <variant>

namespace {

using uitest::app;

using tavotest::kSec;

// Action texts as the presets store them. The panel compares these texts exactly, letter case
// included.
constexpr const char16_t* kFade = u"{16B280C5-EE70-11D1-9066-00C04FD9189D}";
constexpr const char16_t* kIris = u"{049F2CE6-D996-4721-897A-DB15CE9EB73D}";
constexpr const char16_t* kSmpte = u"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}";
constexpr const char16_t* kGradient = u"{B96F67A2-30C2-47E8-BD85-70A2C948B50F}";

using Value = std::variant<std::u16string, int32_t, uint32_t, int64_t, double>;
using ParamMap = std::map<std::pair<std::u16string, int32_t>, Value>; // (name, type) → value

// Keys every parameter by name and type, so one name stored under two types would show up as two
// entries. If ResetEnum refuses, the result is an empty map. Any type other than the four listed
// is read as a double.
ParamMap snapshot(ITavoDataParams* params) {
    ParamMap out;
    if (!params->ResetEnum())
        return out;
    const char16_t* n = nullptr;
    int32_t type = 0;
    const void* v = nullptr;
    // Each value is copied into the map as soon as Next yields it, so the snapshot does not change
    // when the set changes later.
    while (params->Next(&n, &type, &v) == S_OK) {
        Value value;
        switch (type) {
        case kTavoTypeString:
            value = std::u16string(static_cast<const char16_t*>(v));
            break;
        case kTavoTypeLong:
            value = *static_cast<const int32_t*>(v);
            break;
        case kTavoTypeULong:
            value = *static_cast<const uint32_t*>(v);
            break;
        case kTavoTypeInt64:
            value = *static_cast<const int64_t*>(v);
            break;
        default:
            value = *static_cast<const double*>(v);
            break;
        }
        out[{n, type}] = value;
    }
    return out;
}

// Stands in for the preview window: records what it is asked to play.
class RecordingPreview final : public IPtPreviewCtrl {
public:
    // One preview request: the action text and a copy of the parameters taken at that moment, so
    // later edits do not alter a recorded call.
    struct Call {
        std::u16string action;
        ParamMap params;
    };
    std::vector<Call> calls;

    // The window operations only return failure or nothing; PreviewTransition is the only call
    // that records anything.
    HRESULT Create(uint32_t, const pt::Rect*, QWidget*, uint32_t) override { return E_FAIL; }
    HRESULT Destroy() override { return E_FAIL; }
    QWidget* GetHwnd() override { return nullptr; }
    HRESULT Refresh() override { return E_FAIL; }
    HRESULT SetWindowPos(QWidget*, int32_t, int32_t, int32_t, int32_t, uint32_t) override { return E_FAIL; }
    HRESULT Release() override { return S_OK; }
    HRESULT SetPictavoCtrl(IPictavoCtrl*) override { return S_OK; }
    HRESULT DetachPictavoCtrl() override { return S_OK; }
    // A null action or parameter set is refused with E_POINTER and not recorded, so calls.size()
    // counts only complete requests.
    HRESULT PreviewTransition(const char16_t* id, ITavoDataParams* params) override {
        if (!id || !params)
            return E_POINTER;
        calls.push_back({id, snapshot(params)});
        return S_OK;
    }
    HRESULT SetAspectRatio(int32_t) override { return S_OK; }
    int32_t GetAspectRatio() override { return 0; }
    HRESULT StartPlayback() override { return S_OK; }
    HRESULT StopPlayback() override { return S_OK; }
};

// Refuses every duration written into the bag it watches.
class DurationVeto final : public IPtDataPropertyEventNotify {
public:
    HRESULT OnPathEventA(const char16_t*) override { return S_OK; }
    HRESULT OnPathEventB(const char16_t*) override { return S_OK; }
    HRESULT OnStringChanging(const char16_t*, const char16_t*) override { return S_OK; }
    HRESULT OnLongChanging(const char16_t*, int32_t) override { return S_OK; }
    HRESULT OnULongChanging(const char16_t*, uint32_t) override { return S_OK; }
    // Only 64-bit integer writes are refused. The tests read the transition's length from the bag
    // with GetInt64Value, so the length is the value this veto blocks, while string, long,
    // unsigned and double writes go through.
    HRESULT OnInt64Changing(const char16_t*, int64_t) override { return E_INVALIDARG; }
    HRESULT OnDoubleChanging(const char16_t*, double) override { return S_OK; }
    HRESULT OnStringChanged(const char16_t*, const char16_t*) override { return S_OK; }
    HRESULT OnLongChanged(const char16_t*, int32_t) override { return S_OK; }
    HRESULT OnULongChanged(const char16_t*, uint32_t) override { return S_OK; }
    HRESULT OnInt64Changed(const char16_t*, int64_t) override { return S_OK; }
    HRESULT OnDoubleChanged(const char16_t*, double) override { return S_OK; }
};

// Each test gets a fresh panel from the plug-in and a two-picture project whose transition between
// the clips starts as Fade. The module stays loaded for the whole suite.
class TransitionPanel : public ::testing::Test {
protected:
    // Runs once before all tests: it creates the application object, loads the data schema, then
    // loads the plug-in module with RTLD_LOCAL. SetUp creates the plug by name only after this
    // load, and the module is never closed.
    static void SetUpTestSuite() {
        app();
        ASSERT_EQ(LoadTavoDataInfoLib(tavotest::shippedSchemaFolder().c_str()), S_OK);
        s_module = dlopen(PICTAVO_APP_DIR "/PlugDll/libPictavoMaterialUI.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << dlerror();
    }

    void SetUp() override {
        // The static_cast takes the plug named MaterialUI to be an I_MaterialUI.
        I_Plug* plug = Plug::CreatePlug("MaterialUI");
        ASSERT_NE(plug, nullptr);
        m_plug = static_cast<I_MaterialUI*>(plug);
        ASSERT_TRUE(m_plug->CreatePanel(&app(), &m_host, &m_form));
        ASSERT_NE(m_form, nullptr);
        ASSERT_TRUE(m_plug->SetPreviewCtrl(&m_preview));
        // A fixed size and show() run the panel's showEvent and resizeEvent before any test acts
        // on it.
        m_form->resize(245, 528);
        m_form->show();
        m_list = m_form->findChild<QListWidget*>(QStringLiteral("ListView1"));
        ASSERT_NE(m_list, nullptr);

        m_project = std::make_unique<tavotest::ProjectHolder>();
        ITavoVideoTrack* track = m_project->videoTrack();
        ASSERT_NE(track, nullptr);
        // Two ten-second pictures, each described with a one-second Fade transition. The tests use
        // the transition that follows the first clip.
        const auto image = tavotest::imageInfo(10 * kSec);
        const auto desc = tavotest::transDesc(kSec, kFade);
        ITavoVideoClip* first = nullptr;
        ITavoVideoClip* second = nullptr;
        ASSERT_EQ(track->InsertPictureClip(-1, u"/media/a.jpg", &image, &desc, nullptr, &first), S_OK);
        ASSERT_EQ(track->InsertPictureClip(-1, u"/media/b.jpg", &image, &desc, nullptr, &second), S_OK);
        ASSERT_EQ(first->GetNextTransition(&m_trans), S_OK);
        ASSERT_NE(m_trans, nullptr);
    }

    // DestroyPanel must clear the form pointer. The project goes after the panel, because the
    // panel borrows the project's transition.
    void TearDown() override {
        if (m_plug) {
            EXPECT_TRUE(m_plug->DestroyPanel(&m_form));
            EXPECT_EQ(m_form, nullptr);
            m_plug->Release();
        }
        m_project.reset();
    }

    // A missing child is recorded as a failure without stopping the test.
    template <class W> W* child(const char* name) {
        auto* w = m_form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // If a combo box has the row's name, its text is used; otherwise the row is taken to be a spin
    // box and its value is shown as a number.
    QString rowText(const char* row) {
        if (auto* list = m_form->findChild<QComboBox*>(QString::fromLatin1(row)))
            return list->currentText();
        return QString::number(child<QSpinBox>(row)->value());
    }
    // Grid items carry their row name as Qt::UserRole data in column 0. A row that is not in the
    // grid counts as hidden.
    bool rowShown(const char* row) {
        auto* grid = child<QTreeWidget>("VGTrans");
        for (int i = 0; i < grid->topLevelItemCount(); ++i)
            if (grid->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(row))
                return !grid->topLevelItem(i)->isHidden();
        return false;
    }
    // Loads a transition holding this action and these parameters into the panel.
    void load(const char16_t* action, const std::function<void(ITavoDataParams*)>& fill) {
        // The parameters go in through a temporary set that is removed after SetParams. The action
        // string is written next, and ShowTransition comes last, so the panel sees both together.
        ITavoDataParams* params = nullptr;
        ASSERT_EQ(CreateTavoParams(&params), S_OK);
        fill(params);
        ASSERT_EQ(m_trans->SetParams(params), S_OK);
        RemoveTavoParams(&params);
        ASSERT_EQ(m_trans->GetPropertyBag()->PutString(u"/Transition/Action", action), S_OK);
        ASSERT_TRUE(m_plug->ShowTransition(m_trans));
    }
    ITavoDataParams* transParams() { return m_trans->GetParams(); }

    // Shared by the whole suite and never closed.
    static inline void* s_module = nullptr;
    // Declared first, so it is destroyed last, after TearDown has already destroyed the panel made
    // with it as parent.
    QWidget m_host;
    I_MaterialUI* m_plug = nullptr;
    QWidget* m_form = nullptr;
    QListWidget* m_list = nullptr;
    // Kept in the fixture so that every panel a test creates can report to the same recorder.
    RecordingPreview m_preview;
    std::unique_ptr<tavotest::ProjectHolder> m_project;
    ITavoVideoTrans* m_trans = nullptr;
};

TEST_F(TransitionPanel, ChoosingAnEffectStoresItsDefaultsShowsThemAndPreviews) {
    // Choosing an item writes its defaults together with Duration 2 (kDurationDefault) and
    // previews exactly once.
    m_list->setCurrentRow(3); // Fade
    ASSERT_EQ(m_preview.calls.size(), 1u);
    const auto& call = m_preview.calls.back();
    EXPECT_EQ(call.action, kFade);
    EXPECT_EQ(std::get<double>(call.params.at({u"overlap", kTavoTypeDouble})), 0.25);
    EXPECT_EQ(std::get<int32_t>(call.params.at({u"Duration", kTavoTypeLong})), 2);
    EXPECT_EQ(rowText("overlap"), "0.25"); // the stored value, not the reset 0.0
    EXPECT_TRUE(rowShown("overlap"));
    EXPECT_TRUE(rowShown("Duration"));
    EXPECT_FALSE(rowShown("Orientation1"));

    // The item's MaskNum default, 201, is shown as the name of code 201, which is not the row's
    // reset text.
    m_list->setCurrentRow(19); // SMPTEWipe_3
    EXPECT_EQ(m_preview.calls.back().action, kSmpte);
    EXPECT_EQ(std::get<int32_t>(m_preview.calls.back().params.at({u"MaskNum", kTavoTypeLong})), 201);
    EXPECT_EQ(rowText("DirectShowGrp3"), "Radial, 12 o'clock"); // code 201, as stored
    EXPECT_FALSE(rowShown("overlap"));
    // Switching items drops the previous item's parameters from the set, so overlap is gone.
    EXPECT_EQ(m_preview.calls.back().params.count({u"overlap", kTavoTypeDouble}), 0u);
    // The four mask rows offer the 134 standard wipes between them.
    EXPECT_EQ(child<QComboBox>("DirectShowGrp1")->count(), 34);
    EXPECT_EQ(child<QComboBox>("DirectShowGrp2")->count(), 26);
    EXPECT_EQ(child<QComboBox>("DirectShowGrp3")->count(), 39);
    EXPECT_EQ(child<QComboBox>("DirectShowGrp4")->count(), 35);
    EXPECT_EQ(child<QComboBox>("DirectShowGrp3")->itemText(0), "Radial, 3 o'clock");
}

TEST_F(TransitionPanel, AnEditReplacesTheStoredValueOfItsNameAndPreviews) {
    m_list->setCurrentRow(4); // GradientWipe stores GradientSize as the integer 1
    EXPECT_EQ(std::get<int32_t>(m_preview.calls.back().params.at({u"GradientSize", kTavoTypeLong})), 1);
    // The stored integer 1 appears as the list entry "1.0".
    EXPECT_EQ(rowText("GradientSize"), "1.0");
    // setCurrentText runs the row's edit handler as a user's choice would. The Real row then
    // stores a double under the same name, replacing the integer instead of adding a second entry
    // beside it.
    child<QComboBox>("GradientSize")->setCurrentText("0.5");
    ASSERT_EQ(m_preview.calls.size(), 2u);
    const ParamMap& after = m_preview.calls.back().params;
    EXPECT_EQ(after.count({u"GradientSize", kTavoTypeLong}), 0u); // one name, one value
    EXPECT_EQ(std::get<double>(after.at({u"GradientSize", kTavoTypeDouble})), 0.5);
    EXPECT_EQ(std::get<std::u16string>(after.at({u"Motion", kTavoTypeString})), u"Forward");
    EXPECT_EQ(m_preview.calls.back().action, kGradient);

    // A name chosen in a mask row is stored as its code from the name table: Heart becomes 130,
    // which lies in group 2's range.
    child<QComboBox>("DirectShowGrp2")->setCurrentText("Heart");
    EXPECT_EQ(std::get<int32_t>(m_preview.calls.back().params.at({u"MaskNum", kTavoTypeLong})), 130);
    // Spin rows preview too, and the Duration parameter follows the box.
    child<QSpinBox>("Duration")->setValue(7);
    EXPECT_EQ(std::get<int32_t>(m_preview.calls.back().params.at({u"Duration", kTavoTypeLong})), 7);
}

TEST_F(TransitionPanel, LoadingASmpteWipePicksTheItemOfItsMaskCode) {
    struct Case {
        int32_t code;
        int item;
        const char* row;
        const char* shown;
    };
    // The item comes from wipeGroupOf. 128 → group 2 → item 18, and 207 → group 3 → item 19. 0 and
    // 500 → group 4 → item 20, whose list holds neither code, so its row shows empty text.
    for (const Case& c :
         {Case{128, 18, "DirectShowGrp2", "5-point star"}, Case{0, 20, "DirectShowGrp4", ""},
          Case{500, 20, "DirectShowGrp4", ""}, Case{207, 19, "DirectShowGrp3", "Radial, 4-way"}}) {
        SCOPED_TRACE(c.code);
        const size_t before = m_preview.calls.size();
        load(kSmpte, [&](ITavoDataParams* p) {
            p->PutLong(u"MaskNum", c.code);
            p->PutLong(u"Duration", 4);
        });
        EXPECT_EQ(m_list->currentRow(), c.item);
        EXPECT_TRUE(m_list->currentItem()->isSelected());
        EXPECT_EQ(rowText(c.row), c.shown);
        EXPECT_TRUE(rowShown(c.row));
        // The transition made in SetUp is one second long, so the row shows 1 even though the
        // parameters hold Duration 4.
        EXPECT_EQ(rowText("Duration"), "1"); // the transition's own length, not the preset's
        EXPECT_EQ(m_preview.calls.size(), before); // loading neither resets nor previews
        // Loading leaves the transition's two parameters, MaskNum and Duration, untouched.
        EXPECT_EQ(snapshot(transParams()).size(), 2u);
    }
}

TEST_F(TransitionPanel, AnActionTextThatDiffersInLetterCaseMatchesNothing) {
    m_list->setCurrentRow(6); // Iris
    child<QComboBox>("Motion1")->setCurrentText("In");
    // Only the hex letters A–F are lowered, so the two texts differ in letter case alone.
    std::u16string lower(kFade);
    for (char16_t& ch : lower)
        if (ch >= u'A' && ch <= u'F')
            ch = char16_t(ch - u'A' + u'a');
    load(lower.c_str(), [](ITavoDataParams* p) { p->PutDouble(u"overlap", 0.75); });
    EXPECT_EQ(m_list->currentRow(), 6); // list and grid stay as they are
    EXPECT_EQ(rowText("Motion1"), "In");
    // Applying writes the transition's own action and parameters back.
    m_form->findChild<QAbstractButton*>(QStringLiteral("BtnApply"))->click();
    EXPECT_EQ(std::u16string(m_trans->GetPropertyBag()->GetStringValue(u"/Transition/Action", nullptr)),
              lower);
    // The loaded overlap value survives Apply, even though the grid still shows Iris's rows.
    EXPECT_EQ(transParams()->GetDoubleValue(u"overlap", nullptr), 0.75);
}

// Fault: Apply reset the transition's length to the preset's "Duration" parameter (2 s) after the
// user had set 5 s on the storyboard. The Duration row shows and applies the real length.
TEST_F(TransitionPanel, ApplyRightAfterLoadingWritesBackWhatWasLoaded) {
    // The length is set to five seconds before loading, so it differs from both the default of 2
    // and the parameter Duration 3.
    ASSERT_EQ(m_trans->GetPropertyBag()->PutInt64(u"/Time/Render/Duration", 5 * kSec), S_OK);
    load(kIris, [](ITavoDataParams* p) {
        p->PutString(u"Motion", u"In");
        p->PutString(u"IrisStyle", u"Star");
        p->PutLong(u"Duration", 3);
    });
    EXPECT_EQ(m_list->currentRow(), 6);
    EXPECT_EQ(rowText("IrisStyle"), "Star");
    // Taken before Apply; an Apply right after a load must write back exactly this set.
    const ParamMap loaded = snapshot(transParams());
    m_form->findChild<QAbstractButton*>(QStringLiteral("BtnApply"))->click();
    IPtDataPropertyBag* bag = m_trans->GetPropertyBag();
    // The row shows the transition's length in seconds: 5 * kSec → 5.
    EXPECT_EQ(rowText("Duration"), "5");
    EXPECT_EQ(bag->GetInt64Value(u"/Time/Render/Duration", nullptr), 5 * kSec);
    EXPECT_EQ(std::u16string(bag->GetStringValue(u"/Transition/Action", nullptr)), kIris);
    EXPECT_EQ(snapshot(transParams()), loaded);

    // A choice then Apply writes the new effect and its defaults.
    m_list->setCurrentRow(15); // Wheel
    // Spokes is an Integer row, so choosing 10 stores a long, which is read back with
    // GetLongValue.
    child<QComboBox>("Spokes")->setCurrentText("10");
    m_form->findChild<QAbstractButton*>(QStringLiteral("BtnApply"))->click();
    EXPECT_EQ(std::u16string(bag->GetStringValue(u"/Transition/Action", nullptr)),
              u"{5AE1DAE0-1461-11d2-A484-00C04F8EFB69}");
    EXPECT_EQ(transParams()->GetLongValue(u"Spokes", nullptr), 10);
    // The choice changed the action and the parameters, but the transition's length stays at 5 s.
    EXPECT_EQ(bag->GetInt64Value(u"/Time/Render/Duration", nullptr), 5 * kSec);

    // Fault: typing into the Duration box did nothing (not even Backspace). A typed length counts.
    auto* spin = child<QSpinBox>("Duration");
    // Focus and select-all make the keystrokes replace the text as typing would. Backspace clears
    // it, 3 is entered, and Apply must then use the typed value, 3 s.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QTest::keyClicks(spin, "3");
    m_form->findChild<QAbstractButton*>(QStringLiteral("BtnApply"))->click();
    EXPECT_EQ(bag->GetInt64Value(u"/Time/Render/Duration", nullptr), 3 * kSec);
}

TEST_F(TransitionPanel, ARefusedDurationIsReportedAndChangesNothing) {
    load(kIris, [](ITavoDataParams* p) { p->PutString(u"Motion", u"In"); });
    m_list->setCurrentRow(3); // Fade, not yet applied
    child<QSpinBox>("Duration")->setValue(3); // a new length, which the bag refuses
    IPtDataPropertyBag* bag = m_trans->GetPropertyBag();
    DurationVeto veto;
    // The observer is added only after the edits, so only Apply's write of the length meets the
    // veto.
    ASSERT_EQ(bag->AddObserver(&veto), S_OK);
    QString shown;
    // The error box is modal and blocks click(). A 10 ms timer polls for the box, keeps its text
    // and accepts it, so that click() returns.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start(10);
    m_form->findChild<QAbstractButton*>(QStringLiteral("BtnApply"))->click();
    closer.stop();
    bag->RemoveObserver(&veto);
    // Apply stops at the refused length: the action stays Iris and its parameters stay as loaded,
    // so the Fade choice is never written.
    EXPECT_EQ(shown, "The Duration is invalid");
    EXPECT_EQ(std::u16string(bag->GetStringValue(u"/Transition/Action", nullptr)), kIris);
    EXPECT_EQ(std::u16string(transParams()->GetStringValue(u"Motion", nullptr)), u"In");
}

TEST_F(TransitionPanel, WithoutAPanelTheOperationsRefuse) {
    // With no panel, each operation that needs one returns false, and CreatePanel also refuses a
    // null out pointer.
    EXPECT_TRUE(m_plug->DestroyPanel(&m_form));
    EXPECT_FALSE(m_plug->SetPreviewCtrl(&m_preview));
    EXPECT_FALSE(m_plug->ShowTransition(m_trans));
    EXPECT_FALSE(m_plug->CreatePanel(&app(), &m_host, nullptr));
    // A second panel replaces the first in the plug-in's memory.
    QWidget* a = nullptr;
    QWidget* b = nullptr;
    ASSERT_TRUE(m_plug->CreatePanel(&app(), &m_host, &a));
    ASSERT_TRUE(m_plug->CreatePanel(&app(), &m_host, &b));
    EXPECT_TRUE(m_plug->SetPreviewCtrl(&m_preview));
    // Item 5 is Inset. It has no parameter rows, yet choosing it still previews once, through b's
    // preview window.
    b->findChild<QListWidget*>(QStringLiteral("ListView1"))->setCurrentRow(5);
    EXPECT_EQ(m_preview.calls.size(), 1u);
    a->findChild<QListWidget*>(QStringLiteral("ListView1"))->setCurrentRow(5);
    EXPECT_EQ(m_preview.calls.size(), 1u); // the first panel has no preview window
    m_plug->DestroyPanel(&a);
    m_plug->DestroyPanel(&b);
}

} // namespace
