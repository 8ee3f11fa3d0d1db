// The main window: construction, the create handler, the layout, modes, tabs and views, and the
// project commands. Create mode and the conversion run are in main_form_create.cpp.
#include "main_form.h"

#include "about_box.h"
#include "component/registry.h"
#include "component/text.h"
#include "component/unknown.h"
#include "filters_common/filter_ids.h"
#include "main_ui_sync.h"
#include "material/i_tavo_material_ctrl.h"
#include "media/tavo_media.h"
#include "option_file.h"
#include "skin_button.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr uint32_t kChildVisible = 0x50000000; // child and visible, as the views expect
constexpr uint32_t kShowWindow = 0x40;
constexpr int kToolHeight = 56;
constexpr int kStripHeight = 25;
constexpr int kSplitter = 5;
constexpr int kTabRow = 39;
constexpr int kMinLeft = 280;
constexpr int kMinRightWidth = 730; // form width − left width − 14
constexpr int kMinPreviewHeight = 400;
constexpr int kMinLower = 216;

// Resolves an export of the editing-control library at run time, so that the window opens (with
// an empty place) when a view is not part of this build.
void* uiExport(const char* name) {
    static void* library = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&InitTavoUILib), &info) && info.dli_fname)
            return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        return static_cast<void*>(nullptr);
    }();
    void* symbol = library ? dlsym(library, name) : nullptr;
    return symbol ? symbol : dlsym(RTLD_DEFAULT, name);
}

template <class View> View* createView(const char* exportName) {
    using Create = HRESULT (*)(View**);
    auto create = reinterpret_cast<Create>(uiExport(exportName));
    View* view = nullptr;
    if (!create || create(&view) < 0)
        return nullptr;
    return view;
}

pt::Rect panelRect(const QWidget* panel) {
    return pt::Rect{0, 0, panel->width(), panel->height()};
}

} // namespace

// The 5-pixel bar between two panels; dragging asks the window to move it.
class SplitterHandle : public QWidget {
public:
    SplitterHandle(TMainForm& form, bool vertical, QWidget* parent, const QString& name)
        : QWidget(parent), m_form(form), m_vertical(vertical) {
        setObjectName(name);
        setCursor(vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: #4C5B6E;"));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        m_start = e->globalPosition().toPoint();
        m_startValue = m_vertical ? m_form.lowerHeight() : m_form.leftWidth();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const QPoint d = e->globalPosition().toPoint() - m_start;
        if (m_vertical)
            m_form.MoveVerticalSplitter(m_startValue - d.y());
        else
            m_form.MoveParallelSplitter(m_startValue + d.x());
    }

private:
    TMainForm& m_form;
    bool m_vertical;
    QPoint m_start;
    int m_startValue = 0;
};

// ---- construction ----

TMainForm::TMainForm(MuiContext& context) : QWidget(nullptr), m_context(context) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowIcon(context.icon);
    mainui::setSkinFolder(context.dataFolder + QStringLiteral("Skins/MainUI/"));

    *m_materialUI.fill() = static_cast<I_MaterialUI*>(Plug::CreatePlug("MaterialUI"));
    *m_propertyUI.fill() = static_cast<I_PropertyUI*>(Plug::CreatePlug("PropertyUI"));
    *m_settings.fill() = static_cast<I_PictavoSettings*>(Plug::CreatePlug("PictavoSettings"));

    buildToolRow();
    buildEditPanels();
    buildCreatePanels();
    buildMenus();

    m_convertTimer.setInterval(1000);
    connect(&m_convertTimer, &QTimer::timeout, this, &TMainForm::ConvertTimer);

    if (m_settings) {
        m_settings->SetApplication(qApp);
        m_settings->LoadProfiles();
    }
    fillProfileGroups();

    setMinimumSize(1024, 690);
    resize(1024, 710);
    updateTitle();
}

TMainForm::~TMainForm() {
    Teardown();
}

QAction* TMainForm::makeAction(const char* name, const QString& text, void (TMainForm::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
}

namespace {
// Ties a button to an action: a click triggers it and the button follows its enabled state.
void bind(SkinButton* button, QAction* action) {
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    if (button->toolTip().isEmpty())
        button->setToolTip(action->text());
}
} // namespace

void TMainForm::buildToolRow() {
    m_panelTool = new SkinPanel(mainui::kToolbar, this, QStringLiteral("PanelTool"));
    m_panelTool->setPicture(QStringLiteral("toolbar.png"), true);
    m_btnEdit = new SkinButton(QStringLiteral("edit.png"), QStringLiteral("edit-1.png"), m_panelTool);
    m_btnEdit->setObjectName(QStringLiteral("ptBtEdit"));
    m_btnEdit->setCheckable(true);
    m_btnEditMenu = new SkinButton(QStringLiteral("edit_menu.png"), {}, m_panelTool);
    m_btnEditMenu->setObjectName(QStringLiteral("ptBtEditMenu"));
    m_btnEditMenu->setToolTip(tr("Project"));
    m_sep1 = new SkinPanel(Qt::transparent, m_panelTool, QStringLiteral("ImgSeparate1"));
    static_cast<SkinPanel*>(m_sep1)->setPicture(QStringLiteral("menu_separate1.png"), true);
    m_btnCreate = new SkinButton(QStringLiteral("create.png"), QStringLiteral("create-1.png"), m_panelTool);
    m_btnCreate->setObjectName(QStringLiteral("ptBtCreate"));
    m_btnCreate->setCheckable(true);
    m_sep2 = new SkinPanel(Qt::transparent, m_panelTool, QStringLiteral("ImgSeparate2"));
    static_cast<SkinPanel*>(m_sep2)->setPicture(QStringLiteral("menu_separate1.png"), true);
    m_btnHelp = new SkinButton(QStringLiteral("help.png"), {}, m_panelTool);
    m_btnHelp->setObjectName(QStringLiteral("btnHelp"));
    m_btnHelp->setToolTip(tr("Help"));

    bind(m_btnEdit, makeAction("PrjEdit", tr("Edit"), &TMainForm::PrjEdit));
    bind(m_btnCreate, makeAction("PrjConvert", tr("Create"), &TMainForm::PrjConvert));
    m_btnEdit->setToolTip(tr("Edit your movie"));
    m_btnCreate->setToolTip(tr("Create the movie file"));
}

void TMainForm::buildEditPanels() {
    m_panelEdit = new SkinPanel(mainui::kFrame, this, QStringLiteral("PanelEdit"));
    m_panelLeft = new SkinPanel(mainui::kFrame, m_panelEdit, QStringLiteral("PanelLeft"));
    m_splitterParallel = new SplitterHandle(*this, false, m_panelEdit, QStringLiteral("SplitterParallel"));
    m_panelRight = new SkinPanel(mainui::kFrame, m_panelEdit, QStringLiteral("PanelRight"));

    m_panelManage = new SkinPanel(mainui::kToolbar, m_panelLeft, QStringLiteral("PanelManage"));
    m_panelHint = new SkinPanel(mainui::kToolbar, m_panelLeft, QStringLiteral("PanelHint"));
    m_panelHint->setPicture(QStringLiteral("hint.png"), false);
    m_panelHint->hide();
    m_btnBackToEdit = new SkinButton(QStringLiteral("back_to_edit.png"), {}, m_panelHint);
    m_btnBackToEdit->setObjectName(QStringLiteral("BtnBackToEdit"));
    m_btnBackToEdit->setToolTip(tr("Stop the preview and go on editing"));
    m_btnStopPreviewAndCreate = new SkinButton(QStringLiteral("stop_and_create.png"), {}, m_panelHint);
    m_btnStopPreviewAndCreate->setObjectName(QStringLiteral("BtnStopPreviewAndCreate"));
    m_btnStopPreviewAndCreate->setToolTip(tr("Stop the preview and create the movie"));
    connect(m_btnBackToEdit, &QAbstractButton::clicked, this, &TMainForm::BtnBackToEdit);
    connect(m_btnStopPreviewAndCreate, &QAbstractButton::clicked, this, &TMainForm::BtnStopPreviewAndCreate);

    struct Tab {
        const char* button;
        const char* picture;
        const char* separator;
        const char* panel;
        QString hint;
    } const tabs[4] = {
        {"ptBtVideo", "video", "ImgSeparate3", "PanelVideo", tr("My Video&Image Collections")},
        {"ptBtAudio", "audio", "ImgSeparate4", "PanelAudio", tr("My Audio Collections")},
        {"ptBtTransfer", "transitions", "ImgSeparate5", "PanelTransfer", tr("Transition")},
        {"ptBtProperty", "properties", "ImgSeparate6", "PanelProperty", tr("Properties")},
    };
    QAction* tabActions[4] = {makeAction("ActBtnVideo", tabs[0].hint, &TMainForm::ActBtnVideo),
                              makeAction("ActBtnAudio", tabs[1].hint, &TMainForm::ActBtnAudio),
                              makeAction("ActBtnTransition", tabs[2].hint, &TMainForm::ActBtnTransition),
                              makeAction("ActBtnProperties", tabs[3].hint, &TMainForm::ActBtnProperties)};
    for (int i = 0; i < 4; ++i) {
        const QString pic = QString::fromLatin1(tabs[i].picture);
        m_tabButtons[i] =
            new SkinButton(pic + QStringLiteral(".png"), pic + QStringLiteral("-1.png"), m_panelManage);
        m_tabButtons[i]->setObjectName(QString::fromLatin1(tabs[i].button));
        m_tabButtons[i]->setCheckable(true);
        m_tabButtons[i]->setToolTip(tabs[i].hint);
        bind(m_tabButtons[i], tabActions[i]);
        auto* sep = new SkinPanel(Qt::transparent, m_panelManage, QString::fromLatin1(tabs[i].separator));
        sep->setPicture(QStringLiteral("menu_separate2.png"), true);
        m_tabSeparators[i] = sep;
        m_tabPanels[i] = new SkinPanel(mainui::kTabPanel, m_panelManage, QString::fromLatin1(tabs[i].panel));
        m_tabPanels[i]->hide();
    }

    m_panelRightManage = new SkinPanel(mainui::kFrame, m_panelRight, QStringLiteral("PanelRightManage"));
    m_panelPreview = new SkinPanel(mainui::kPreviewArea, m_panelRightManage, QStringLiteral("PanelPreview"));
    m_splitterVertical =
        new SplitterHandle(*this, true, m_panelRightManage, QStringLiteral("SplitterVertical"));
    m_panelStoryAndTime =
        new SkinPanel(mainui::kToolbar, m_panelRightManage, QStringLiteral("PanelStoryAndTime"));
    m_storyMenu =
        new SkinPanel(mainui::kToolbar, m_panelStoryAndTime, QStringLiteral("PanelStoryAndTimeMenu"));
    m_storyMenu->setPicture(QStringLiteral("bg-right.png"), true);
    struct Strip {
        const char* name;
        const char* picture;
        QString text;
        void (TMainForm::*slot)();
        const char* action;
    } const strip[5] = {
        {"BtnAddVideo", "add_video.png", tr("Add Videos or Images"), &TMainForm::PrjAddVideo, "PrjAddVideo"},
        {"BtnAddAudio", "add_audio.png", tr("Add Audios"), &TMainForm::PrjAddAudio, "PrjAddAudio"},
        {"BtnAddText", "add_text.png", tr("Add Text"), &TMainForm::PrjAddText, "PrjAddText"},
        {"ZoomIn", "zoom_in.png", tr("Zoom In"), &TMainForm::ZoomIn, "ZoomIn"},
        {"ZoomOut", "zoom_out.png", tr("Zoom Out"), &TMainForm::ZoomOut, "ZoomOut"},
    };
    for (int i = 0; i < 5; ++i) {
        const bool zoom = i >= 3;
        m_stripButtons[i] = new SkinButton(QString::fromLatin1(strip[i].picture), {}, m_storyMenu,
                                           zoom ? QString() : strip[i].text);
        m_stripButtons[i]->setObjectName(QString::fromLatin1(strip[i].name));
        m_stripButtons[i]->setToolTip(strip[i].text);
        bind(m_stripButtons[i], makeAction(strip[i].action, strip[i].text, strip[i].slot));
    }
    m_btnStoryboard =
        new SkinButton(QStringLiteral("storyboard.png"), QStringLiteral("storyboard-1.png"), m_storyMenu);
    m_btnStoryboard->setObjectName(QStringLiteral("BtnStoryboard"));
    m_btnStoryboard->setCheckable(true);
    m_btnStoryboard->setToolTip(tr("Storyboard"));
    m_btnTimeline =
        new SkinButton(QStringLiteral("timeline.png"), QStringLiteral("timeline-1.png"), m_storyMenu);
    m_btnTimeline->setObjectName(QStringLiteral("BtnTimeline"));
    m_btnTimeline->setCheckable(true);
    m_btnTimeline->setToolTip(tr("Timeline"));
    connect(m_btnStoryboard, &QAbstractButton::clicked, this, [this] { showView(0); });
    connect(m_btnTimeline, &QAbstractButton::clicked, this, [this] { showView(1); });
    m_panelStoryboard =
        new SkinPanel(mainui::kTabPanel, m_panelStoryAndTime, QStringLiteral("PanelStoryboard"));
    m_panelTimeline = new SkinPanel(mainui::kTabPanel, m_panelStoryAndTime, QStringLiteral("PanelTimeline"));
    m_panelTimeline->hide();
}

void TMainForm::buildMenus() {
    m_menuEdit = new QMenu(this);
    m_menuEdit->setObjectName(QStringLiteral("PopMenuEdit"));
    m_actUndo = makeAction("ActUndo", tr("Undo"), &TMainForm::Undo);
    m_actRedo = makeAction("ActRedo", tr("Redo"), &TMainForm::Redo);
    m_actUndo->setShortcut(QKeySequence::Undo);
    m_actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_actUndo->setEnabled(false);
    m_actRedo->setEnabled(false);
    m_menuEdit->addAction(m_actUndo);
    m_menuEdit->addAction(m_actRedo);
    m_menuEdit->addSeparator();
    m_menuEdit->addAction(makeAction("PrjNew", tr("New Project"), &TMainForm::PrjNew));
    m_menuEdit->addAction(makeAction("PrjOpen", tr("Open Project"), &TMainForm::PrjOpen));
    m_recentMenu = m_menuEdit->addMenu(tr("Recent Projects"));
    m_recentMenu->setObjectName(QStringLiteral("MenuRecent"));
    m_menuEdit->addAction(makeAction("PrjSave", tr("Save Project"), &TMainForm::PrjSave));
    m_menuEdit->addAction(makeAction("PrjSaveAs", tr("Save Project as"), &TMainForm::PrjSaveAs));
    m_menuEdit->addAction(makeAction("PrjClose", tr("Close Project"), &TMainForm::PrjClose));
    m_menuEdit->addSeparator();
    QMenu* ratio = m_menuEdit->addMenu(tr("Preview Ratio"));
    auto* group = new QActionGroup(this);
    m_ratio43 = makeAction("Ratio43", tr("4:3"), &TMainForm::Ratio43);
    m_ratio169 = makeAction("Ratio169", tr("16:9"), &TMainForm::Ratio169);
    for (QAction* a : {m_ratio43, m_ratio169}) {
        a->setCheckable(true);
        group->addAction(a);
        ratio->addAction(a);
    }
    m_ratio43->setChecked(true);
    m_menuEdit->addSeparator();
    m_menuEdit->addAction(makeAction("AppExit", tr("Exit"), &TMainForm::AppExit));
    findChild<QAction*>(QStringLiteral("PrjNew"))->setShortcut(QKeySequence::New);
    findChild<QAction*>(QStringLiteral("PrjOpen"))->setShortcut(QKeySequence::Open);
    findChild<QAction*>(QStringLiteral("PrjSave"))->setShortcut(QKeySequence::Save);
    findChild<QAction*>(QStringLiteral("AppExit"))->setShortcut(QKeySequence::Quit);
    QAction* fit = makeAction("ZoomToFit", tr("Zoom to Fit the Project"), &TMainForm::ZoomToFit);
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    addAction(fit);

    m_menuHelp = new QMenu(this);
    m_menuHelp->setObjectName(QStringLiteral("PopMenuHelp"));
    m_menuHelp->addAction(makeAction("ActHelpContent", tr("Help Content"), &TMainForm::ActHelpContent));
    m_menuHelp->addAction(makeAction("ActSupport", tr("Support"), &TMainForm::ActSupport));
    m_menuHelp->addSeparator();
    m_menuHelp->addAction(makeAction("ActHomepage", tr("Home Page"), &TMainForm::ActHomepage));
    m_menuHelp->addSeparator();
    m_menuHelp->addAction(makeAction("ActAbout", tr("About"), &TMainForm::ActAbout));

    connect(m_btnEditMenu, &QAbstractButton::clicked, this, [this] {
        // Right-aligned under the button.
        const QPoint corner =
            m_btnEditMenu->mapToGlobal(QPoint(m_btnEditMenu->width(), m_btnEditMenu->height()));
        m_menuEdit->popup(corner - QPoint(m_menuEdit->sizeHint().width(), 0));
    });
    connect(m_btnHelp, &QAbstractButton::clicked, this,
            [this] { m_menuHelp->popup(m_btnHelp->mapToGlobal(QPoint(0, m_btnHelp->height()))); });
}

// ---- the create handler ----

void TMainForm::registerFilters() {
    const std::string app = m_context.applicationFolder.toStdString();
    for (const char* module :
         {kVideoSourceModule, kAudioSourceModule, kTextSourceModule, kFileRendererModule}) {
        const std::string path = app + module;
        if (access(path.c_str(), R_OK) == 0)
            pt::registerServerModule(path); // failures are silent: the check below tells the user
    }
    for (const CLSID& clsid :
         {CLSID_TavoFileRenderer, CLSID_TavoVideoSource, CLSID_TavoAudioSource, CLSID_TavoTextSource}) {
        pt::ComPtr<IUnknown> object;
        if (pt::createInstance(clsid, IUnknown::kIid, object.putVoid()) < 0 || !object) {
            QMessageBox box(
                QMessageBox::Information, tr("Notice"),
                tr("Create component failed, try to run the \"RegFilters.bat\" under the application "
                   "folder to resolve this problem."),
                QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("NoticeBox"));
            box.exec();
            break;
        }
    }
}

void TMainForm::CreateHandler() {
    if (m_created)
        return;
    m_created = true;
    registerFilters();

    InitTavoMediaLib();
    InitTavoEngineLib();
    InitTavoUILib();
    InitTavoMeterialLib();
    m_libsStarted = true;

    LoadTavoUIConfig(
        pt::toUtf16((m_context.dataFolder + QStringLiteral("Skins/TavoUI/config.xml")).toStdString()).c_str(),
        u""); // the per-project caches go to the user's cache folder

    if (CreateTavoUIPictavoCtrl(&m_ctrl) >= 0 && m_ctrl)
        m_ctrl->NewProject();
    setProperty("pictavoCtrl", QVariant::fromValue(reinterpret_cast<quintptr>(m_ctrl)));
    m_storyboard = createView<IPtStoryboardCtrl>("CreateTavoUIStoryboardWndCtrl");
    m_timeline = createView<IPtTimelineCtrl>("CreateTavoUITimelineWndCtrl");
    m_preview = createView<IPtPreviewCtrl>("CreateTavoUIPreviewWndCtrl");

    CreateTavoMaterialCtrl(&m_materialCtrl, u"");
    if (m_materialCtrl) {
        m_materialCtrl->SetBaseFolder(pt::toUtf16(m_context.dataFolder.toStdString()).c_str());
    }
    layoutAll();
    createViews();
    createMaterialWindows();
    if (m_ctrl && m_materialCtrl)
        m_ctrl->SetMaterialCtrl(m_materialCtrl);
    createPanels();

    m_sync = std::make_unique<TavoMainUISync>(*this);
    if (m_ctrl)
        m_syncRegistered = m_ctrl->AddSyncView(m_sync.get()) == 0;
    m_sync->fullScreen().SetWindows(this, m_panelPreview);
    setupSafety();

    if (!m_context.projectToOpen.isEmpty())
        openFrom(m_context.projectToOpen);
    m_modified = false;
    updateActions();
    updateTitle();
}

void TMainForm::createViews() {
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
    if (m_ctrl) {
        if (m_storyboard)
            m_storyboard->SetPictavoCtrl(m_ctrl);
        if (m_timeline)
            m_timeline->SetPictavoCtrl(m_ctrl);
        if (m_preview)
            m_preview->SetPictavoCtrl(m_ctrl);
    }
}

void TMainForm::createMaterialWindows() {
    if (!m_materialCtrl)
        return;
    m_materialCtrl->GetVideoWnd(&m_videoWnd);
    m_materialCtrl->GetAudioWnd(&m_audioWnd);
    const QString audioPoster = m_context.dataFolder + QStringLiteral("Resource/Audio/Audio_Poster.jpg");
    m_materialCtrl->SetAudioPoster(pt::toUtf16(audioPoster.toStdString()).c_str());
    const auto path = [this](const char* relative) {
        return pt::toUtf16(
            (m_context.dataFolder + QStringLiteral("Skins/MaterialUI/") + QLatin1String(relative))
                .toStdString());
    };
    const struct {
        ITavoMaterialWnd* wnd;
        const char16_t* prompt;
        const char16_t* addHint;
        QWidget* panel;
        uint32_t id;
    } windows[] = {{m_videoWnd, u"Search Video", u"Add Video Group", m_tabPanels[0], 1},
                   {m_audioWnd, u"Search Audio", u"Add Audio Group", m_tabPanels[1], 2}};
    for (const auto& w : windows) {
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

void TMainForm::Teardown() {
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_convertTimer.stop();
    closeEngine();
    m_settings.reset();
    if (m_sync) {
        m_sync->fullScreen().LeaveFullScreen();
        if (m_ctrl && m_syncRegistered)
            m_ctrl->RemoveSyncView(m_sync.get());
        m_sync.reset();
    }
    if (m_ctrl)
        m_ctrl->SetMaterialCtrl(nullptr);
    if (m_videoWnd)
        m_videoWnd->Destroy();
    if (m_audioWnd)
        m_audioWnd->Destroy();
    m_videoWnd = m_audioWnd = nullptr;
    if (m_materialCtrl)
        CloseTavoMaterialCtrl(&m_materialCtrl);
    if (m_libsStarted)
        UninitTavoMeterialLib();
    if (m_materialUI && m_transitionFormCreated) {
        QWidget* form = m_transitionForm;
        m_materialUI->DestroyPanel(&form);
    }
    if (m_propertyUI && m_propertyFormCreated) {
        QWidget* form = m_propertyForm;
        m_propertyUI->DestroyPanel(&form);
    }
    m_transitionFormCreated = m_propertyFormCreated = false;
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
    if (m_safety) {
        m_safety->SetListener(nullptr);
        m_safety = nullptr;
    }
    if (m_ctrl) {
        m_ctrl->CloseProject();
        m_ctrl->Release();
        m_ctrl = nullptr;
    }
    setProperty("pictavoCtrl", QVariant());
    m_materialUI.reset();
    m_propertyUI.reset();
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
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    showMode(false);
    showTab(0);
    showView(0);
    prepareOutputPath();
    layoutAll();
    // Work an editor could not save is offered once the window is there.
    if (!qApp->property("pictavo.noRecoveryOffer").toBool())
        QTimer::singleShot(0, this, [this] { OfferRecovery(); });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keep the splitters within their limits when the window shrinks.
    m_leftWidth = std::max(kMinLeft, std::min(m_leftWidth, width() - 14 - kMinRightWidth));
    layoutAll();
}

void TMainForm::layoutAll() {
    const int w = width(), h = height();
    m_panelTool->setGeometry(0, 0, w, kToolHeight);
    m_btnEdit->setGeometry(12, 1, 135, 54);
    m_btnEditMenu->setGeometry(147, 1, 18, 54);
    m_sep1->setGeometry(171, 1, 2, 54);
    m_btnCreate->setGeometry(179, 1, 135, 54);
    m_sep2->setGeometry(320, 1, 2, 54);
    m_btnHelp->setGeometry(w - 100, 14, 80, 28);
    m_panelEdit->setGeometry(0, kToolHeight, w, h - kToolHeight);
    m_panelCreate->setGeometry(0, kToolHeight, w, h - kToolHeight);
    layoutEdit();
    layoutCreate();
}

void TMainForm::layoutEdit() {
    const int w = m_panelEdit->width(), h = m_panelEdit->height();
    const int left = m_leftWidth;
    m_panelLeft->setGeometry(0, 0, left, h);
    m_splitterParallel->setGeometry(left, 0, kSplitter, h);
    m_panelRight->setGeometry(left + kSplitter, 0, w - left - kSplitter, h);

    const QRect manage(5, 5, left - 5, h - 10);
    m_panelManage->setGeometry(manage);
    m_panelHint->setGeometry(manage);
    const int tabWidth = (manage.width() - 10 - 3 * 2) / 4;
    for (int i = 0; i < 4; ++i) {
        m_tabButtons[i]->setGeometry(5 + i * (tabWidth + 2), 2, tabWidth, kTabRow - 2);
        m_tabSeparators[i]->setGeometry(5 + i * (tabWidth + 2) + tabWidth, 8, 2, kTabRow - 14);
        m_tabPanels[i]->setGeometry(5, kTabRow, manage.width() - 10, manage.height() - 44);
    }
    const QSize hintSize(250, 470);
    const QPoint hintOrigin((manage.width() - hintSize.width()) / 2,
                            (manage.height() - hintSize.height()) / 2);
    m_btnBackToEdit->setGeometry(QRect(hintOrigin + QPoint(35, 260), QSize(180, 40)));
    m_btnStopPreviewAndCreate->setGeometry(QRect(hintOrigin + QPoint(35, 407), QSize(180, 40)));

    const int rw = m_panelRight->width() - 5, rh = m_panelRight->height() - 10;
    m_panelRightManage->setGeometry(0, 5, rw, rh);
    m_lowerHeight = std::max(kMinLower, std::min(m_lowerHeight, rh - kSplitter - kMinPreviewHeight));
    const int previewHeight = rh - kSplitter - m_lowerHeight;
    m_panelPreview->setGeometry(0, 0, rw, previewHeight);
    m_splitterVertical->setGeometry(0, previewHeight, rw, kSplitter);
    m_panelStoryAndTime->setGeometry(0, previewHeight + kSplitter, rw, m_lowerHeight);
    m_storyMenu->setGeometry(0, 0, rw, kStripHeight);
    int x = 6;
    for (int i = 0; i < 5; ++i) {
        const int bw = i < 3 ? m_stripButtons[i]->sizeHint().width() + 8 : 26;
        m_stripButtons[i]->setGeometry(x, 1, bw, kStripHeight - 2);
        x += bw + (i == 2 ? 14 : 4);
    }
    m_btnStoryboard->setGeometry(rw - 140, 1, 66, kStripHeight - 2);
    m_btnTimeline->setGeometry(rw - 70, 1, 66, kStripHeight - 2);
    m_panelStoryboard->setGeometry(0, kStripHeight, rw, m_lowerHeight - kStripHeight);
    m_panelTimeline->setGeometry(0, kStripHeight, rw, m_lowerHeight - kStripHeight);

    // Every view, material window and panel form follows its panel.
    const auto follow = [](ITavoUIWnd* wnd, QWidget* panel) {
        if (wnd && wnd->GetHwnd())
            wnd->SetWindowPos(nullptr, 0, 0, panel->width(), panel->height(), kShowWindow);
    };
    follow(m_storyboard, m_panelStoryboard);
    follow(m_timeline, m_panelTimeline);
    if (!(m_sync && m_sync->fullScreen().isOn()))
        follow(m_preview, m_panelPreview);
    for (auto [wnd, panel] : {std::pair{m_videoWnd, m_tabPanels[0]}, std::pair{m_audioWnd, m_tabPanels[1]}})
        if (wnd && wnd->GetHwnd())
            wnd->SetWindowPos(nullptr, 0, 0, panel->width(), panel->height(), kShowWindow);
    if (m_transitionFormCreated && m_transitionForm)
        m_transitionForm->setGeometry(m_tabPanels[2]->rect());
    if (m_propertyFormCreated && m_propertyForm)
        m_propertyForm->setGeometry(m_tabPanels[3]->rect());
}

bool TMainForm::MoveParallelSplitter(int newLeftWidth) {
    if (newLeftWidth < kMinLeft || width() - newLeftWidth - 14 < kMinRightWidth)
        return false;
    m_leftWidth = newLeftWidth;
    layoutEdit();
    return true;
}

bool TMainForm::MoveVerticalSplitter(int newLowerHeight) {
    if (newLowerHeight < kMinLower ||
        m_panelRightManage->height() - kSplitter - newLowerHeight < kMinPreviewHeight)
        return false;
    m_lowerHeight = newLowerHeight;
    layoutEdit();
    return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panelConverting && event->type() == QEvent::Resize)
        placePreviewImage();
    return QWidget::eventFilter(watched, event);
}

// ---- modes, tabs, views ----

void TMainForm::commitPendingEdits() {
    if (m_ctrl)
        CommitTavoUIPendingEdits(m_ctrl); // what is being typed counts before the question or switch
}

void TMainForm::showMode(bool create) {
    commitPendingEdits();
    m_createMode = create;
    m_panelEdit->setVisible(!create);
    m_panelCreate->setVisible(create);
    m_btnEdit->setChecked(!create);
    m_btnCreate->setChecked(create);
    m_btnEditMenu->setVisible(!create);
    updateActions();
}

void TMainForm::showTab(int tab) {
    m_tab = tab;
    for (int i = 0; i < 4; ++i) {
        m_tabPanels[i]->setVisible(i == tab);
        m_tabButtons[i]->setChecked(i == tab);
    }
}

void TMainForm::showView(int view) {
    m_view = view;
    m_panelStoryboard->setVisible(view == 0);
    m_panelTimeline->setVisible(view == 1);
    m_btnStoryboard->setChecked(view == 0);
    m_btnTimeline->setChecked(view == 1);
}

int64_t TMainForm::renderDuration() const {
    ITavoProject* project = nullptr;
    if (!m_ctrl || m_ctrl->GetProject(&project) < 0 || !project)
        return 0;
    return project->GetRenderDuration();
}

void TMainForm::updateActions() {
    const auto enable = [this](const char* name, bool on) {
        if (QAction* a = findChild<QAction*>(QLatin1String(name)))
            a->setEnabled(on);
    };
    ITavoProject* project = nullptr;
    const bool hasProject = m_ctrl && m_ctrl->GetProject(&project) >= 0 && project;
    const bool notEmpty = hasProject && project->GetRenderDuration() != 0;
    enable("PrjEdit", !m_converting);
    enable("PrjConvert", notEmpty && !m_playing);
    // A project emptied by deleting every clip can still be saved.
    enable("PrjSave", notEmpty || (hasProject && m_modified));
    enable("PrjSaveAs", notEmpty || (hasProject && m_modified));
    enable("PrjClose", notEmpty);
    enable("PrjNew", m_ctrl != nullptr && !m_engine);
    enable("PrjOpen", m_ctrl != nullptr && !m_engine);
    enable("PrjAddVideo", !m_playing && hasProject);
    enable("PrjAddAudio", !m_playing && hasProject);
    enable("PrjAddText", !m_playing && hasProject);
}

void TMainForm::updateTitle() {
    QString name = m_projectPath.isEmpty() ? tr("Untitled") : QFileInfo(m_projectPath).fileName();
    if (isReadOnlyProject())
        name += tr(" (read-only)");
    setWindowTitle(name + QStringLiteral("[*] \u2013 ") + m_context.productTitle);
    setWindowModified(m_modified);
}

void TMainForm::PrjEdit() {
    if (!m_converting)
        showMode(false);
}

void TMainForm::PrjConvert() {
    if (renderDuration() == 0)
        return;
    showMode(true);
}

void TMainForm::ActBtnVideo() {
    showTab(0);
}
void TMainForm::ActBtnAudio() {
    showTab(1);
}
void TMainForm::ActBtnTransition() {
    if (m_transitionSelected)
        showTab(2);
}
void TMainForm::ActBtnProperties() {
    if (m_itemSelected)
        showTab(3);
}

// ---- the sync view's reactions ----

void TMainForm::forgetPanelTransition() {
    if (m_materialUI && m_transitionFormCreated)
        m_materialUI->ShowTransition(nullptr);
    m_panelTransition = nullptr;
}

void TMainForm::OnProjectSync(uint32_t event) {
    if (event == SyncProjectClosing) {
        // Every object of the project goes (also when undo puts an earlier state in its place):
        // the transition panel must not keep one.
        forgetPanelTransition();
        return;
    }
    if (event == SyncPlayStarted) {
        m_playing = true;
        showView(1);
        m_panelHint->show();
        m_panelManage->hide();
        m_btnCreate->setEnabled(false);
    } else if (event == SyncPlayStopped) {
        m_panelHint->hide();
        m_panelManage->show();
        m_btnCreate->setEnabled(true);
        m_playing = false;
    } else {
        return;
    }
    updateActions();
}

void TMainForm::OnClipSync(uint32_t classCode, uint32_t event, void* object) {
    const bool transition = classCode == 0x3000000;
    switch (event) {
    case SyncReset:
        if (classCode == 0x2000000)
            showTab(0);
        else if (transition)
            ActBtnTransition();
        else if (classCode == 0x5000000)
            showTab(1);
        break;
    case SyncSelected:
        if (transition) {
            if (m_sync)
                m_sync->setSelectedTransition(static_cast<ITavoVideoTrans*>(object));
            // The panel shows the transition before its tab appears.
            if (m_materialUI && m_transitionFormCreated) {
                m_materialUI->ShowTransition(static_cast<ITavoVideoTrans*>(object));
                m_panelTransition = object;
            }
            m_transitionSelected = true;
            ActBtnTransition();
        } else {
            m_itemSelected = true;
            ActBtnProperties();
        }
        break;
    case SyncRemoving:
        // A clip takes its outgoing transition with it.
        if (classCode == 0x2000000 && object && m_panelTransition) {
            ITavoVideoTrans* next = nullptr;
            if (static_cast<ITavoVideoClip*>(object)->GetNextTransition(&next) == S_OK && next == m_panelTransition)
                forgetPanelTransition();
        }
        break;
    case SyncDeselected:
        if (transition) {
            if (m_sync)
                m_sync->setSelectedTransition(nullptr);
            m_transitionSelected = false;
        } else {
            m_itemSelected = false;
        }
        break;
    default:
        break;
    }
}

void TMainForm::OnProjectChanged() {
    // With the control's history the modified state is the history's (undoing back to the saved
    // state clears it); it is told through onSafetyChanged.
    if (m_safety) {
        onSafetyChanged(); // a change in progress counts at once
    } else if (!m_modified) {
        m_modified = true;
        updateTitle();
    }
    updateActions();
}

void TMainForm::BtnBackToEdit() {
    if (!m_playing)
        return;
    if (m_preview)
        m_preview->StopPlayback();
    m_panelHint->hide();
    m_panelManage->show();
}

void TMainForm::BtnStopPreviewAndCreate() {
    if (!m_playing)
        return;
    BtnBackToEdit();
    PrjConvert();
}

// ---- project commands ----

QString TMainForm::projectsFolder() const {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return (docs.isEmpty() ? QDir::homePath() : docs) + u'/' + QLatin1String(kVendorFolderName);
}

QString TMainForm::askProjectFile(bool save, const QString& proposedName) {
    QDir().mkpath(projectsFolder());
    QFileDialog dialog(this, save ? tr("Save Project") : tr("Open Project"), projectsFolder());
    dialog.setObjectName(save ? QStringLiteral("SaveProjectDialog") : QStringLiteral("OpenProjectDialog"));
    dialog.setNameFilter(tr("Pictavo project File (*.ptprj *.PTPRJ)"));
    dialog.setDefaultSuffix(QStringLiteral("ptprj"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(proposedName);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

namespace {
QString reasonOf(HRESULT hr, const QString& path, bool save) {
    QFileInfo info(path);
    if (!save && !info.exists())
        return QObject::tr("the file does not exist");
    if (!save && !info.isReadable())
        return QObject::tr("the file cannot be read (permission denied)");
    if (save && info.exists() && (hr == E_WRITE_PROTECT || !info.isWritable()))
        return QObject::tr("the file is write-protected");
    if (save && hr == E_DISK_FULL)
        return QObject::tr("the disk is full");
    if (save && (hr == E_WRITE_PROTECT || !QFileInfo(info.absolutePath()).isWritable()))
        return QObject::tr("the folder cannot be written to");
    if (hr == static_cast<HRESULT>(0x80070002))
        return QObject::tr("the file cannot be found");
    return save ? QObject::tr("the file could not be written (error 0x%1)")
                      .arg(uint32_t(hr), 8, 16, QChar(u'0'))
                : QObject::tr("it is not a Pictavo project or it is damaged (error 0x%1)")
                      .arg(uint32_t(hr), 8, 16, QChar(u'0'));
}
} // namespace

bool TMainForm::saveTo(const QString& path) {
    if (!m_ctrl)
        return false;
    const HRESULT hr = m_ctrl->SaveProject(pt::toUtf16(path.toStdString()).c_str());
    if (hr < 0) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The project could not be saved to \"%1\": %2.").arg(path, reasonOf(hr, path, true)));
        return false; // the old file is intact and the project stays marked as changed
    }
    m_projectPath = path;
    m_modified = false;
    addRecent(QFileInfo(path).absoluteFilePath());
    updateTitle();
    return true;
}

bool TMainForm::openFrom(const QString& path) {
    if (!m_ctrl)
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The project \"%1\" could not be opened: %2.").arg(path, reasonOf(E_FAIL, path, false)));
        return false;
    }
    const QString absolute = info.absoluteFilePath();
    const std::u16string path16 = pt::toUtf16(absolute.toStdString());
    HRESULT hr = m_ctrl->OpenProject(path16.c_str());
    if (hr == TAVOUI_E_PROJECT_LOCKED && m_safety) {
        QMessageBox box(QMessageBox::Question, m_context.productTitle,
                        tr("\"%1\" is open in another Pictavo window.").arg(info.fileName()),
                        QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("ProjectLockedBox"));
        box.setInformativeText(tr("You can open it read-only and save your changes under another name."));
        QPushButton* readOnly = box.addButton(tr("Open Read-Only"), QMessageBox::AcceptRole);
        box.setDefaultButton(readOnly);
        box.exec();
        if (box.clickedButton() != readOnly)
            return false; // the open project stays
        hr = m_safety->OpenProjectReadOnly(path16.c_str());
    }
    if (hr < 0) {
        QMessageBox::warning(
            this, m_context.productTitle,
            tr("The project \"%1\" could not be opened: %2.").arg(path, reasonOf(hr, path, false)));
        return false; // the control keeps the open project when the new one cannot be opened
    }
    m_projectPath = absolute;
    m_modified = false;
    m_textCounter = 0;
    addRecent(absolute);
    updateTitle();
    updateActions();
    OfferRelink();
    return true;
}

void TMainForm::newProject() {
    m_ctrl->CloseProject();
    m_ctrl->NewProject();
    m_projectPath.clear();
    m_modified = false;
    updateTitle();
    updateActions();
}

bool TMainForm::maybeSave() {
    commitPendingEdits();
    if (!m_modified)
        return true;
    const QString name =
        m_projectPath.isEmpty() ? tr("the new project") : QFileInfo(m_projectPath).fileName();
    QMessageBox box(QMessageBox::Warning, m_context.productTitle, tr("Save changes to \"%1\"?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save: {
        QString path = m_projectPath;
        if (path.isEmpty())
            path = askProjectFile(true, QStringLiteral("PtProject.ptprj"));
        return !path.isEmpty() && saveTo(path);
    }
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void TMainForm::PrjNew() {
    if (!m_ctrl)
        return;
    commitPendingEdits();
    if (m_modified) {
        // The save question covers the confirmation: Discard or Save is the answer yes.
        if (!maybeSave())
            return;
    } else if (renderDuration() != 0) {
        if (QMessageBox::question(this, m_context.productTitle,
                                  tr("Are you sure to close current project to begin a new project?"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    newProject();
}

void TMainForm::PrjClose() {
    PrjNew();
}

void TMainForm::PrjOpen() {
    if (!m_ctrl || !maybeSave())
        return;
    const QString path = askProjectFile(false, {});
    if (!path.isEmpty())
        openFrom(path);
}

void TMainForm::PrjSave() {
    if (!m_ctrl)
        return;
    if (m_projectPath.isEmpty() || isReadOnlyProject()) {
        const QString path = askProjectFile(true, QStringLiteral("PtProject.ptprj"));
        if (!path.isEmpty())
            saveTo(path);
    } else {
        saveTo(m_projectPath);
    }
}

void TMainForm::PrjSaveAs() {
    if (!m_ctrl)
        return;
    const QString path = askProjectFile(true, QStringLiteral("*.ptprj"));
    if (!path.isEmpty())
        saveTo(path);
}

void TMainForm::PrjAddVideo() {
    if (m_ctrl && !m_playing)
        m_ctrl->BrowseAddVisual(0, -1);
}

void TMainForm::PrjAddAudio() {
    if (m_ctrl && !m_playing)
        m_ctrl->BrowseAddAudio(0, -1);
}

void TMainForm::PrjAddText() {
    if (!m_ctrl || m_playing)
        return;
    m_ctrl->AddSampleText(m_textCounter % 3, -1);
    ++m_textCounter;
    showView(1);
}

// The timeline keeps the one zoom factor (Ctrl+wheel changes it too, and it stops at the
// scale's limits); the buttons start from it.
void TMainForm::ZoomIn() {
    if (m_timeline)
        m_timeline->SetZoom(m_timeline->GetZoom() / 2);
    showView(1);
}

void TMainForm::ZoomOut() {
    if (m_timeline)
        m_timeline->SetZoom(m_timeline->GetZoom() * 2);
    showView(1);
}

void TMainForm::ZoomToFit() {
    showView(1);
    if (m_timeline)
        m_timeline->ZoomToFit();
}

void TMainForm::setRatio(int mode) {
    if (m_preview)
        m_preview->SetAspectRatio(mode);
    (mode == 0 ? m_ratio43 : m_ratio169)->setChecked(true);
    OptionFile file;
    if (!file.valid())
        return;
    file.load(userOptionFile(m_context, "Profile/preferences.xml"));
    file->SetText(u"general\\previewRatio", mode == 0 ? u"4:3" : u"16:9");
    file->SaveFile();
}

void TMainForm::Ratio43() {
    setRatio(0);
}
void TMainForm::Ratio169() {
    setRatio(1);
}

void TMainForm::ActHelpContent() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_context.dataFolder + QStringLiteral("help/index.html")));
}
void TMainForm::ActSupport() {
    QDesktopServices::openUrl(QUrl(m_context.support));
}
void TMainForm::ActHomepage() {
    QDesktopServices::openUrl(QUrl(m_context.homePage));
}
void TMainForm::ActAbout() {
    TAboutForm about(m_context, this);
    about.exec();
}

void TMainForm::AppExit() {
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_engine && !exitConversion()) {
        event->ignore();
        return;
    }
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    event->accept();
}
