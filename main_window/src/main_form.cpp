// The main window: construction, the create handler and the teardown, showing and closing.
// The widgets and their layout are in main_form_layout.cpp, the project commands and the sync
// view's reactions in main_form_project.cpp, create mode in main_form_create.cpp with the
// conversion run in conversion_run.cpp, and what keeps the user's work safe in main_form_safety.cpp.
#include "main_form.h"

#include "component/registry.h"
#include "component/text.h"
#include "component/unknown.h"
#include "conversion_run.h"
#include "filters_common/filter_ids.h"
#include "main_ui_sync.h"
#include "material/i_tavo_material_ctrl.h"
#include "media/tavo_media.h"
#include "safety_ui.h"
#include "skin_button.h"
#include "ui/tavo_ui_safety.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <unistd.h>

namespace {

// Passed as the style of every view and material window created in createViews and
// createMaterialWindows.
constexpr uint32_t kChildVisible = 0x50000000; // child and visible, as the views expect
// closeEvent uses this delay to call close() again while the project control is still adding
// files, so each retry runs the whole close check once more.
constexpr int kCloseRetryMs = 50;              // a close waits this long for stopped additions

// The rectangle starts at the panel's top-left corner and has the panel's current size, so a
// window created with it fills its host panel; a 700×400 panel gives {0, 0, 700, 400}. The panel
// must already be laid out when this is read.
pt::Rect panelRect(const QWidget* panel) {
    return pt::Rect{0, 0, panel->width(), panel->height()};
}

} // namespace

// ---- construction ----

TMainForm::TMainForm(MuiContext& context) : QWidget(nullptr), m_context(context) {
    // The skin folder is set before the build steps below create the skinned widgets.
    setObjectName(QStringLiteral("TMainForm"));
    setWindowIcon(context.icon);
    mainui::setSkinFolder(context.dataFolder + QStringLiteral("Skins/MainUI/"));

    *m_materialUI.fill() = static_cast<I_MaterialUI*>(Plug::CreatePlug("MaterialUI"));
    *m_propertyUI.fill() = static_cast<I_PropertyUI*>(Plug::CreatePlug("PropertyUI"));
    *m_settings.fill() = static_cast<I_PictavoSettings*>(Plug::CreatePlug("PictavoSettings"));

    // buildCreatePanels creates the profile combo boxes and m_run. fillProfileGroups below and the
    // event filter rely on them, so this order matters.
    buildToolRow();
    buildEditPanels();
    buildCreatePanels();
    buildMenus();
    buildModes();

    // Without the settings plug-in no profiles load, and fillProfileGroups leaves both lists
    // empty.
    if (m_settings) {
        m_settings->SetApplication(qApp);
        m_settings->LoadProfiles();
    }
    // Always runs. With no groups the group index becomes -1, and selectGroup returns at once.
    fillProfileGroups();

    // The window starts 20 pixels taller than its minimum height.
    setMinimumSize(1024, 690);
    resize(1024, 710);
    updateTitle();
}

// Teardown returns at once if it has already run, so an explicit earlier call makes this one a
// no-op.
TMainForm::~TMainForm() {
    Teardown();
}

// The action is parented to the window and added to it, so its shortcut works in the window. The
// object name is how tests and the snapshot tool find and trigger the command.
QAction* TMainForm::makeAction(const char* name, const QString& text, void (TMainForm::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
}

// ---- the create handler ----

void TMainForm::registerFilters() {
    // Each module name is appended to the application folder exactly as it stands.
    const std::string app = m_context.applicationFolder.toStdString();
    for (const char* module :
         {kVideoSourceModule, kAudioSourceModule, kTextSourceModule, kFileRendererModule}) {
        const std::string path = app + module;
        // Only modules that can be read are registered; a missing one is skipped without a
        // message.
        if (access(path.c_str(), R_OK) == 0)
            pt::registerServerModule(path); // failures are silent: the check below tells the user
    }
    // Each of the four class IDs is instantiated once as a probe. The ComPtr releases the object
    // at the end of each pass.
    for (const CLSID& clsid :
         {CLSID_TavoFileRenderer, CLSID_TavoVideoSource, CLSID_TavoAudioSource, CLSID_TavoTextSource}) {
        pt::ComPtr<IUnknown> object;
        // A negative result or a null object both count as failure.
        if (pt::createInstance(clsid, IUnknown::kIid, object.putVoid()) < 0 || !object) {
            QMessageBox box(
                QMessageBox::Information, tr("Notice"),
                tr("Create component failed, try to run the \"RegFilters.bat\" under the application "
                   "folder to resolve this problem."),
                QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("NoticeBox"));
            box.exec();
            // At most one notice is shown, however many components fail.
            break;
        }
    }
}

void TMainForm::CreateHandler() {
    // m_created makes the handler run once; a second call returns here.
    if (m_created)
        return;
    m_created = true;
    registerFilters();

    // The four libraries start in this order. Teardown ends the material library first, then UI,
    // engine and media. m_libsStarted is set only after all four, and Teardown checks it before
    // ending any of them.
    InitTavoMediaLib();
    InitTavoEngineLib();
    InitTavoUILib();
    InitTavoMeterialLib();
    m_libsStarted = true;

    LoadTavoUIConfig(
        pt::toUtf16((m_context.dataFolder + QStringLiteral("Skins/TavoUI/config.xml")).toStdString()).c_str(),
        u""); // the per-project caches go to the user's cache folder

    // A new project starts only when creation succeeds and yields a control. Otherwise m_ctrl
    // stays as the call left it, and the later steps that need it check for null.
    if (CreateTavoUIPictavoCtrl(&m_ctrl) >= 0 && m_ctrl)
        m_ctrl->NewProject();
    // The property holds the control's address as an integer (0 when none was made). Teardown
    // clears it.
    setProperty("pictavoCtrl", QVariant::fromValue(reinterpret_cast<quintptr>(m_ctrl)));
    // A failed view creation resets the pointer to null, so createViews and Teardown skip that
    // view.
    if (CreateTavoUIStoryboardWndCtrl(&m_storyboard) < 0)
        m_storyboard = nullptr;
    if (CreateTavoUITimelineWndCtrl(&m_timeline) < 0)
        m_timeline = nullptr;
    if (CreateTavoUIPreviewWndCtrl(&m_preview) < 0)
        m_preview = nullptr;

    // The control is created with an empty string, and only its pointer tells whether it exists.
    CreateTavoMaterialCtrl(&m_materialCtrl, u"");
    if (m_materialCtrl) {
        m_materialCtrl->SetBaseFolder(pt::toUtf16(m_context.dataFolder.toStdString()).c_str());
    }
    // The layout must run before the views and material windows are created, because they take
    // their first rectangle from their host panel's size through panelRect.
    layoutAll();
    createViews();
    createMaterialWindows();
    // The project control gets the material control only when both exist. Teardown detaches it
    // again with nullptr before the material windows are destroyed.
    if (m_ctrl && m_materialCtrl)
        m_ctrl->SetMaterialCtrl(m_materialCtrl);
    createPanels();

    // The sync view is created after the views and panels. It counts as registered only when
    // AddSyncView returns 0, and Teardown removes it only in that case.
    m_sync = std::make_unique<TavoMainUISync>(*this);
    if (m_ctrl)
        m_syncRegistered = m_ctrl->AddSyncView(m_sync.get()) == 0;
    m_sync->fullScreen().SetWindows(this, m_panelPreview);
    setupSafety();

    // After a project is opened at start-up, the modified flag is cleared so the opening does not
    // count as a change. The actions and the title then follow the loaded project.
    if (!m_context.projectToOpen.isEmpty())
        openFrom(m_context.projectToOpen);
    m_modified = false;
    updateActions();
    updateTitle();
}

void TMainForm::createViews() {
    // Each view is paired with the panel that hosts it and a window id of 1 to 3; a view that
    // failed to create is skipped.
    const struct {
        ITavoUIWnd* wnd;
        QWidget* panel;
        uint32_t id;
    } views[] = {{m_storyboard, m_panelStoryboard, 1},
                 {m_timeline, m_panelTimeline, 2},
                 {m_preview, m_panelPreview, 3}};
    for (const auto& v : views) {
        if (!v.wnd)
            continue;
        const pt::Rect r = panelRect(v.panel);
        v.wnd->Create(kChildVisible, &r, v.panel, v.id);
    }
    // The views are attached to the project control only after all of them are created, and only
    // when that control exists.
    if (m_ctrl) {
        if (m_storyboard)
            m_storyboard->SetPictavoCtrl(m_ctrl);
        if (m_timeline)
            m_timeline->SetPictavoCtrl(m_ctrl);
        if (m_preview)
            m_preview->SetPictavoCtrl(m_ctrl);
    }
    applyProfileShape(); // the preview shows the movie of the chosen profile
}

void TMainForm::createMaterialWindows() {
    if (!m_materialCtrl)
        return;
    // Either window may stay null; the loop below skips a null one.
    m_materialCtrl->GetVideoWnd(&m_videoWnd);
    m_materialCtrl->GetAudioWnd(&m_audioWnd);
    const QString audioPoster = m_context.dataFolder + QStringLiteral("Resource/Audio/Audio_Poster.jpg");
    m_materialCtrl->SetAudioPoster(pt::toUtf16(audioPoster.toStdString()).c_str());
    // Builds the UTF-16 path of a file in the MaterialUI skin folder.
    const auto path = [this](const char* relative) {
        return pt::toUtf16(
            (m_context.dataFolder + QStringLiteral("Skins/MaterialUI/") + QLatin1String(relative))
                .toStdString());
    };
    // The video window goes into the first tab panel with id 1, and the audio window into the
    // second with id 2.
    const struct {
        ITavoMaterialWnd* wnd;
        const char16_t* prompt;
        const char16_t* addHint;
        QWidget* panel;
        uint32_t id;
    } windows[] = {{m_videoWnd, u"Search Video", u"Add Video Group", m_tabPanels[0], 1},
                   {m_audioWnd, u"Search Audio", u"Add Audio Group", m_tabPanels[1], 2}};
    for (const auto& w : windows) {
        // Each window is configured in full before Create: glyphs, layout, search box, add and
        // delete buttons, then Relayout. It is refreshed once it exists in its panel.
        if (!w.wnd)
            continue;
        w.wnd->SetGroupGlyphs(path("Plus.gif").c_str(), path("Minus.gif").c_str());
        w.wnd->SetLayout(24, 28, 7, 3, 6, 19, 19, 33, 4, -41, 20);
        w.wnd->SetSearchBox(path("search.png").c_str(), path("lframe.png").c_str(),
                            path("mframe.png").c_str(), path("rframe.png").c_str(), w.prompt);
        w.wnd->SetAddButton(path("+1.png").c_str(), path("+2.png").c_str(), path("+3.png").c_str(),
                            w.addHint);
        w.wnd->SetDeleteButton(path("-1.png").c_str(), path("-2.png").c_str(), path("-3.png").c_str(),
                               u"Delete Selected Group Or Materials");
        w.wnd->Relayout();
        const pt::Rect r = panelRect(w.panel);
        w.wnd->Create(kChildVisible, &r, w.panel, w.id);
        w.wnd->Refresh();
    }
    // The message boxes' titles and texts: the control and both windows read them from this file.
    const std::u16string texts =
        pt::toUtf16((m_context.dataFolder + QStringLiteral("Skins/TavoUI/messagebox.xml")).toStdString());
    m_materialCtrl->SetTextFile(texts.c_str());
    for (ITavoMaterialWnd* w : {m_videoWnd, m_audioWnd})
        if (w)
            w->SetSkinFile(texts.c_str());
}

void TMainForm::createPanels() {
    // The transition panel lives in the third tab. It counts as created only when CreatePanel
    // returns true and delivers a widget. The QPointer becomes null if that widget is deleted
    // elsewhere. The preview control, which may be null, is handed over only on success.
    if (m_materialUI) {
        QWidget* form = nullptr;
        m_transitionFormCreated = m_materialUI->CreatePanel(qApp, m_tabPanels[2], &form) && form;
        m_transitionForm = form;
        if (m_transitionFormCreated) {
            m_materialUI->SetPreviewCtrl(m_preview);
            form->setGeometry(m_tabPanels[2]->rect());
            form->show();
        }
    }
    // The property panel lives in the fourth tab. It gets the project control, possibly null, only
    // after it is shown.
    if (m_propertyUI) {
        QWidget* form = nullptr;
        m_propertyFormCreated = m_propertyUI->CreatePanel(qApp, m_tabPanels[3], &form) && form;
        m_propertyForm = form;
        if (m_propertyFormCreated) {
            form->setGeometry(m_tabPanels[3]->rect());
            form->show();
            m_propertyUI->SetPictavoCtrl(form, m_ctrl);
        }
    }
}

// m_tornDown lets the teardown run once, whether it is called explicitly or by the destructor.
void TMainForm::Teardown() {
    if (m_tornDown)
        return;
    m_tornDown = true;
    // A running conversion is stopped first, while the libraries it uses are still started.
    if (m_run)
        m_run->stop();
    m_settings.reset();
    // Full screen is left before the sync view goes. The view is removed from the project control
    // only if it was registered there.
    if (m_sync) {
        m_sync->fullScreen().LeaveFullScreen();
        if (m_ctrl && m_syncRegistered)
            m_ctrl->RemoveSyncView(m_sync.get());
        m_sync.reset();
    }
    // The material control is detached from the project control before its windows are destroyed,
    // the control is closed and the material library ends.
    if (m_ctrl)
        m_ctrl->SetMaterialCtrl(nullptr);
    if (m_videoWnd)
        m_videoWnd->Destroy();
    if (m_audioWnd)
        m_audioWnd->Destroy();
    m_videoWnd = m_audioWnd = nullptr;
    if (m_materialCtrl)
        CloseTavoMaterialCtrl(&m_materialCtrl);
    // m_libsStarted stays true here, so the remaining libraries are still ended below.
    if (m_libsStarted)
        UninitTavoMeterialLib();
    // Each panel is destroyed through its own plug-in, and only if it was created. The flags are
    // then cleared.
    if (m_materialUI && m_transitionFormCreated) {
        QWidget* form = m_transitionForm;
        m_materialUI->DestroyPanel(&form);
    }
    if (m_propertyUI && m_propertyFormCreated) {
        QWidget* form = m_propertyForm;
        m_propertyUI->DestroyPanel(&form);
    }
    m_transitionFormCreated = m_propertyFormCreated = false;
    // The views are detached from the project control, then destroyed, then released. Their
    // pointers are cleared, so zoomFactor returns 1.0 afterwards.
    if (m_storyboard)
        m_storyboard->DetachPictavoCtrl();
    if (m_timeline)
        m_timeline->DetachPictavoCtrl();
    if (m_preview)
        m_preview->DetachPictavoCtrl();
    for (ITavoUIWnd* w : std::initializer_list<ITavoUIWnd*>{m_storyboard, m_timeline, m_preview})
        if (w)
            w->Destroy();
    if (m_storyboard)
        m_storyboard->Release();
    if (m_timeline)
        m_timeline->Release();
    if (m_preview)
        m_preview->Release();
    m_storyboard = nullptr;
    m_timeline = nullptr;
    m_preview = nullptr;
    // The safety UI is detached while the project control is still open.
    m_safetyUi->detach();
    // The project is closed before the control is released.
    if (m_ctrl) {
        m_ctrl->CloseProject();
        m_ctrl->Release();
        m_ctrl = nullptr;
    }
    // Clearing the property tells its readers that there is no project control any more.
    setProperty("pictavoCtrl", QVariant());
    // The panel plug-ins are released only after the panels they made were destroyed above.
    m_materialUI.reset();
    m_propertyUI.reset();
    // The configuration is unloaded, then the libraries end in the reverse order of their start.
    if (m_libsStarted) {
        UnloadTavoUIConfig();
        UninitTavoUILib();
        UninitTavoEngineLib();
        UninitTavoMediaLib();
        m_libsStarted = false;
    }
}

// ---- showing, layout ----

void TMainForm::showEvent(QShowEvent* event) {
    // The base handler runs on every show; the rest runs only on the first one.
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The first show starts in edit mode on the first tab and the first view. It fills the
    // destination path and lays out all widgets.
    showMode(false);
    showTab(0);
    showView(0);
    prepareOutputPath();
    layoutAll();
    // Work an editor could not save is offered once the window is there.
    if (!qApp->property("pictavo.noRecoveryOffer").toBool())
        QTimer::singleShot(0, this, [this] { OfferRecovery(); });
}

// A resize of the edit panel re-lays it out. A resize of the converting panel moves the run's
// video rectangle, but only once m_run exists. The event is always passed on, never consumed.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panelEdit && event->type() == QEvent::Resize)
        layoutEdit();
    if (watched == m_panelConverting && m_run && event->type() == QEvent::Resize)
        placePreviewImage();
    return QWidget::eventFilter(watched, event);
}

// Exit goes through close(), so the questions in closeEvent apply to it too.
void TMainForm::AppExit() {
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Files being added: their workers read through the libraries this window ends, and the
    // addition's own loop runs below us. They stop; the window closes once they have.
    if (m_ctrl && TavoUIAddingFiles(m_ctrl, 1)) {
        // The close is refused and tried again after kCloseRetryMs. This repeats until no files
        // are being added.
        event->ignore();
        QTimer::singleShot(kCloseRetryMs, this, [this] { close(); });
        return;
    }
    // Both questions come before either answer is acted on: the conversion waits, paused, until
    // the unsaved changes have been answered too.
    const bool converting = m_run->hasEngine();
    bool pausedHere = false;
    if (converting && !askStopConversion(pausedHere)) {
        event->ignore();
        return;
    }
    // When the save question is cancelled, the run is resumed only if askStopConversion paused it.
    // A run the user had paused stays paused.
    if (!maybeSave()) {
        if (pausedHere)
            m_run->resume();
        event->ignore();
        return;
    }
    // The run is stopped only after both answers allowed the close.
    if (converting)
        m_run->stop();
    event->accept();
}

// Each of these three returns false when there is no run.
bool TMainForm::isConverting() const {
    return m_run && m_run->isConverting();
}

bool TMainForm::hasEngine() const {
    return m_run && m_run->hasEngine();
}

bool TMainForm::conversionBusy() const {
    return m_run && m_run->isActive();
}
