// The main window's widgets and their places: the tool row, the edit mode's panels with the two
// splitters, the menus, and the modes, tabs and views.
#include "main_form.h"

#include "main_ui_sync.h"
#include "recent_projects.h"
#include "safety_ui.h"
#include "skin_button.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Flags passed with every SetWindowPos call that layoutEdit makes on a hosted view or material
// window.
constexpr uint32_t kShowWindow = 0x40;
// Fixed height of the tool row: the 54-pixel buttons plus the row's 1-pixel top and bottom margins
// make 1 + 54 + 1 = 56.
constexpr int kToolHeight = 56;
// Height of the strip over the storyboard and timeline. Its buttons get 25 − 2 = 23 pixels at y =
// 1, and both view panels start just below it.
constexpr int kStripHeight = 25;
// Thickness of both splitter handles. layoutEdit subtracts it from the space it shares out between
// the panels.
constexpr int kSplitter = 5;
// Height of the tab row. The tab buttons are 37 pixels high at y = 2, and every tab panel starts
// at y = 39.
constexpr int kTabRow = 39;
// Lower bound for m_leftWidth. Both the clamp in layoutEdit and the check in MoveParallelSplitter
// use it.
constexpr int kMinLeft = 280;
constexpr int kMinRightWidth = 730; // form width − left width − 14
// The preview keeps at least this height. The lower panel (kMinLower) is sized by the user, and
// the preview takes what is left.
constexpr int kMinPreviewHeight = 400;
constexpr int kMinLower = 216;

} // namespace


// The 5-pixel bar between two panels; dragging asks the window to move it.
class SplitterHandle : public QWidget {
public:
    // With vertical true the handle sits between the preview and the lower panel and drives its
    // height. With false it sits between the left and right panels and drives the left width.
    SplitterHandle(TMainForm& form, bool vertical, QWidget* parent, const QString& name)
        : QWidget(parent), m_form(form), m_vertical(vertical) {
        setObjectName(name);
        setCursor(vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background: #4C5B6E;"));
    }

protected:
    // The press stores the global point and the splitter's current value, so every later move is
    // measured from the press. Moving the handle under the cursor therefore cannot skew the drag.
    void mousePressEvent(QMouseEvent* e) override {
        m_start = e->globalPosition().toPoint();
        m_startValue = m_vertical ? m_form.lowerHeight() : m_form.leftWidth();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Only drags with the left button held move the splitter.
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const QPoint d = e->globalPosition().toPoint() - m_start;
        // The lower panel lies below the handle, so dragging up grows it. For example, a value of
        // 216 at the press plus a 30-pixel upward drag asks for 246. A rejected value leaves the
        // layout as it was, and the next move is still measured from the press.
        if (m_vertical)
            m_form.MoveVerticalSplitter(m_startValue - d.y());
        else
            m_form.MoveParallelSplitter(m_startValue + d.x());
    }

private:
    // Held by reference. The handle is a child of a panel that is itself inside the form, so Qt
    // deletes it with the form.
    TMainForm& m_form;
    bool m_vertical;
    QPoint m_start;
    int m_startValue = 0;
};

namespace {
// Ties a button to an action: a click triggers it and the button follows its enabled state.
void bind(SkinButton* button, QAction* action) {
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    // The button takes the action's enabled state only when the action emits changed. Nothing
    // copies that state at bind time.
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    // A tooltip that is already set wins. Any tooltip set after bind replaces the action's text.
    if (button->toolTip().isEmpty())
        button->setToolTip(action->text());
}
} // namespace

void TMainForm::buildToolRow() {
    // The tool row is the form's top strip: edit toggle, project drop-down, separators, create
    // toggle and, at the right, Help.
    m_panelTool = new SkinPanel(mainui::kToolbar, this, QStringLiteral("PanelTool"));
    m_panelTool->setPicture(QStringLiteral("toolbar.png"), true);
    m_btnEdit = new SkinButton(QStringLiteral("edit.png"), QStringLiteral("edit-1.png"), m_panelTool);
    m_btnEdit->setObjectName(QStringLiteral("ptBtEdit"));
    m_btnEdit->setCheckable(true);
    m_btnEditMenu = new SkinButton(QStringLiteral("edit_menu.png"), {}, m_panelTool);
    m_btnEditMenu->setObjectName(QStringLiteral("ptBtEditMenu"));
    m_btnEditMenu->setToolTip(tr("Project"));
    auto* sep1 = new SkinPanel(Qt::transparent, m_panelTool, QStringLiteral("ImgSeparate1"));
    sep1->setPicture(QStringLiteral("menu_separate1.png"), true);
    m_btnCreate = new SkinButton(QStringLiteral("create.png"), QStringLiteral("create-1.png"), m_panelTool);
    m_btnCreate->setObjectName(QStringLiteral("ptBtCreate"));
    m_btnCreate->setCheckable(true);
    auto* sep2 = new SkinPanel(Qt::transparent, m_panelTool, QStringLiteral("ImgSeparate2"));
    sep2->setPicture(QStringLiteral("menu_separate1.png"), true);
    m_btnHelp = new SkinButton(QStringLiteral("help.png"), {}, m_panelTool);
    m_btnHelp->setObjectName(QStringLiteral("btnHelp"));
    m_btnHelp->setToolTip(tr("Help"));

    m_panelTool->setFixedHeight(kToolHeight);
    m_btnEdit->setFixedSize(135, 54);
    m_btnEditMenu->setFixedSize(18, 54);
    m_btnCreate->setFixedSize(135, 54);
    sep1->setFixedSize(2, 54);
    sep2->setFixedSize(2, 54);
    m_btnHelp->setFixedSize(80, 28);
    auto* row = new QHBoxLayout(m_panelTool);
    // Left 12, right 20, top and bottom 1, giving the 56-pixel row height with 54-pixel buttons.
    row->setContentsMargins(12, 1, 20, 1);
    row->setSpacing(0);
    row->addWidget(m_btnEdit);
    row->addWidget(m_btnEditMenu);
    row->addSpacing(6);
    row->addWidget(sep1);
    row->addSpacing(6);
    row->addWidget(m_btnCreate);
    row->addSpacing(6);
    row->addWidget(sep2);
    // The stretch pushes Help to the right edge whatever the window width.
    row->addStretch(1);
    row->addWidget(m_btnHelp, 0, Qt::AlignVCenter);

    // The Edit and Create buttons are checkable, but their checked state is set by showMode, not
    // by the click alone.
    bind(m_btnEdit, makeAction("PrjEdit", tr("Edit"), &TMainForm::PrjEdit));
    bind(m_btnCreate, makeAction("PrjConvert", tr("Create"), &TMainForm::PrjConvert));
    // Set after bind, so these texts replace the action text that bind used as the tooltip.
    m_btnEdit->setToolTip(tr("Edit your movie"));
    m_btnCreate->setToolTip(tr("Create the movie file"));
}

void TMainForm::buildEditPanels() {
    // Edit mode is placed by hand, not by layouts. These panels are only created here, and
    // layoutEdit gives every one of them its geometry.
    m_panelEdit = new SkinPanel(mainui::kFrame, this, QStringLiteral("PanelEdit"));
    m_panelLeft = new SkinPanel(mainui::kFrame, m_panelEdit, QStringLiteral("PanelLeft"));
    m_splitterParallel = new SplitterHandle(*this, false, m_panelEdit, QStringLiteral("SplitterParallel"));
    m_panelRight = new SkinPanel(mainui::kFrame, m_panelEdit, QStringLiteral("PanelRight"));

    // The manage panel and the hint panel get the same rectangle in layoutEdit. The hint starts
    // hidden and covers the tabs when shown.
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

    // The table order fixes each tab's index: 0 video, 1 audio, 2 transitions, 3 properties.
    // layoutEdit hosts the video and audio windows and the transition and property forms in panels
    // 0 to 3 by that index, and showTab uses it too.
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
    // Each action takes its text from the table's hint, so the action text matches the button's
    // tooltip.
    QAction* tabActions[4] = {makeAction("ActBtnVideo", tabs[0].hint, &TMainForm::ActBtnVideo),
                              makeAction("ActBtnAudio", tabs[1].hint, &TMainForm::ActBtnAudio),
                              makeAction("ActBtnTransition", tabs[2].hint, &TMainForm::ActBtnTransition),
                              makeAction("ActBtnProperties", tabs[3].hint, &TMainForm::ActBtnProperties)};
    for (int i = 0; i < 4; ++i) {
        const QString pic = QString::fromLatin1(tabs[i].picture);
        // Each button gets two pictures built from the base name, for example "video.png" and
        // "video-1.png".
        m_tabButtons[i] =
            new SkinButton(pic + QStringLiteral(".png"), pic + QStringLiteral("-1.png"), m_panelManage);
        m_tabButtons[i]->setObjectName(QString::fromLatin1(tabs[i].button));
        m_tabButtons[i]->setCheckable(true);
        m_tabButtons[i]->setToolTip(tabs[i].hint);
        bind(m_tabButtons[i], tabActions[i]);
        auto* sep = new SkinPanel(Qt::transparent, m_panelManage, QString::fromLatin1(tabs[i].separator));
        sep->setPicture(QStringLiteral("menu_separate2.png"), true);
        m_tabSeparators[i] = sep;
        // All tab panels start hidden; showTab shows one at a time.
        m_tabPanels[i] = new SkinPanel(mainui::kTabPanel, m_panelManage, QString::fromLatin1(tabs[i].panel));
        m_tabPanels[i]->hide();
    }

    // The right side nests the preview, the vertical splitter and the story/time panel inside
    // m_panelRightManage. MoveVerticalSplitter measures against that panel's height.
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
    } const strip[kStripButtons] = {
        {"BtnAddVideo", "add_video.png", tr("Add Videos or Images"), &TMainForm::PrjAddVideo, "PrjAddVideo"},
        {"BtnAddAudio", "add_audio.png", tr("Add Audios"), &TMainForm::PrjAddAudio, "PrjAddAudio"},
        {"BtnAddText", "add_text.png", tr("Add Text"), &TMainForm::PrjAddText, "PrjAddText"},
        {"ZoomIn", "zoom_in.png", tr("Zoom In"), &TMainForm::ZoomIn, "ZoomIn"},
        {"ZoomOut", "zoom_out.png", tr("Zoom Out"), &TMainForm::ZoomOut, "ZoomOut"},
        {"ZoomFit", "zoom_fit.png", tr("Zoom to Fit the Project"), &TMainForm::ZoomToFit, "ZoomToFit"},
    };
    for (int i = 0; i < kStripButtons; ++i) {
        // Zoom buttons get an empty caption and show only their picture and tooltip. layoutEdit
        // gives them a fixed 26-pixel width, while the captioned add buttons are sized from their
        // size hint.
        const bool zoom = i >= 3;
        m_stripButtons[i] = new SkinButton(QString::fromLatin1(strip[i].picture), {}, m_storyMenu,
                                           zoom ? QString() : strip[i].text);
        m_stripButtons[i]->setObjectName(QString::fromLatin1(strip[i].name));
        m_stripButtons[i]->setToolTip(strip[i].text);
        // These actions, including "ZoomToFit", are looked up by name in buildMenus, so this
        // function must run before buildMenus.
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
    // The view buttons call showView directly with 0 for the storyboard and 1 for the timeline;
    // they have no actions.
    connect(m_btnStoryboard, &QAbstractButton::clicked, this, [this] { showView(0); });
    connect(m_btnTimeline, &QAbstractButton::clicked, this, [this] { showView(1); });
    m_panelStoryboard =
        new SkinPanel(mainui::kTabPanel, m_panelStoryAndTime, QStringLiteral("PanelStoryboard"));
    m_panelTimeline = new SkinPanel(mainui::kTabPanel, m_panelStoryAndTime, QStringLiteral("PanelTimeline"));
    // Only the storyboard panel starts visible; both panels share one rectangle in layoutEdit.
    m_panelTimeline->hide();
}

void TMainForm::buildMenus() {
    m_menuEdit = new QMenu(this);
    m_menuEdit->setObjectName(QStringLiteral("PopMenuEdit"));
    QAction* undo = makeAction("ActUndo", tr("Undo"), &TMainForm::Undo);
    QAction* redo = makeAction("ActRedo", tr("Redo"), &TMainForm::Redo);
    undo->setShortcut(QKeySequence::Undo);
    // Redo answers to both Ctrl+Shift+Z and Ctrl+Y.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // SafetyUi receives the undo and redo actions, and its changed signal is routed to
    // onSafetyChanged.
    m_safetyUi = new SafetyUi(this, m_context.productTitle, undo, redo);
    connect(m_safetyUi, &SafetyUi::changed, this, &TMainForm::onSafetyChanged);
    m_menuEdit->addAction(undo);
    m_menuEdit->addAction(redo);
    m_menuEdit->addSeparator();
    m_menuEdit->addAction(makeAction("PrjNew", tr("New Project"), &TMainForm::PrjNew));
    m_menuEdit->addAction(makeAction("PrjOpen", tr("Open Project"), &TMainForm::PrjOpen));
    QMenu* recentMenu = m_menuEdit->addMenu(tr("Recent Projects"));
    recentMenu->setObjectName(QStringLiteral("MenuRecent"));
    m_recentProjects = new RecentProjects(recentMenu, this);
    connect(m_recentProjects, &RecentProjects::openRequested, this, [this](const QString& path) {
        // Short-circuit order matters here. maybeSave is asked only when a controller exists and
        // no conversion is running, so no save prompt appears during a conversion. If any test
        // fails, the request is dropped.
        if (m_ctrl && !conversionBusy() && maybeSave())
            openFrom(path);
    });
    m_menuEdit->addAction(makeAction("PrjSave", tr("Save Project"), &TMainForm::PrjSave));
    m_menuEdit->addAction(makeAction("PrjSaveAs", tr("Save Project as"), &TMainForm::PrjSaveAs));
    m_menuEdit->addAction(makeAction("PrjClose", tr("Close Project"), &TMainForm::PrjClose));
    m_menuEdit->addSeparator();
    QMenu* ratio = m_menuEdit->addMenu(tr("Preview Ratio"));
    // The group is exclusive, so exactly one ratio stays checked. 4:3 is checked at start.
    auto* group = new QActionGroup(this);
    m_ratio43 = makeAction("Ratio43", tr("4:3"), &TMainForm::Ratio43);
    m_ratio169 = makeAction("Ratio169", tr("16:9"), &TMainForm::Ratio169);
    for (QAction* a : {m_ratio43, m_ratio169}) {
        a->setCheckable(true);
        group->addAction(a);
        ratio->addAction(a);
    }
    m_ratio43->setChecked(true);
    // How pictures and videos of another shape than the movie's are shown when they are added.
    QMenu* fitMenu = m_menuEdit->addMenu(tr("New Pictures and Videos"));
    fitMenu->setObjectName(QStringLiteral("MenuNewClipFit"));
    auto* fitGroup = new QActionGroup(this);
    // fitLabels is indexed by mode, so m_newClipFit must hold no more than these four entries.
    const QString fitLabels[] = {tr("Stretch to the Frame"), tr("Fit inside the Frame"), tr("Fill the Frame"),
                                 tr("Fit on a Blurred Fill")};
    for (uint32_t mode = 0; mode < m_newClipFit.size(); ++mode) {
        QAction* a = new QAction(fitLabels[mode], this);
        a->setObjectName(QStringLiteral("NewClipFit%1").arg(mode));
        a->setCheckable(true);
        fitGroup->addAction(a);
        fitMenu->addAction(a);
        // mode is captured by value, so each action passes its own index to setNewClipFit.
        connect(a, &QAction::triggered, this, [this, mode] { setNewClipFit(mode, true); });
        m_newClipFit[mode] = a;
    }
    // Runs after every fit action is stored in m_newClipFit, so it can check the saved one.
    loadNewClipFit();
    m_menuEdit->addSeparator();
    m_menuEdit->addAction(makeAction("AppExit", tr("Exit"), &TMainForm::AppExit));
    // findChild returns null when no child has the name, so each named action must already exist.
    // PrjNew, PrjOpen, PrjSave and AppExit come from this function.
    findChild<QAction*>(QStringLiteral("PrjNew"))->setShortcut(QKeySequence::New);
    findChild<QAction*>(QStringLiteral("PrjOpen"))->setShortcut(QKeySequence::Open);
    findChild<QAction*>(QStringLiteral("PrjSave"))->setShortcut(QKeySequence::Save);
    findChild<QAction*>(QStringLiteral("AppExit"))->setShortcut(QKeySequence::Quit);
    // The strip's Zoom-to-fit button has the action; Ctrl+0 as in other editors.
    findChild<QAction*>(QStringLiteral("ZoomToFit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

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
        // Subtracting the menu's width aligns its right edge with the button's right edge. For
        // example, a button ending at global x 318 and a 180-pixel menu give x 138.
        m_menuEdit->popup(corner - QPoint(m_menuEdit->sizeHint().width(), 0));
    });
    connect(m_btnHelp, &QAbstractButton::clicked, this,
            [this] { m_menuHelp->popup(m_btnHelp->mapToGlobal(QPoint(0, m_btnHelp->height()))); });
}

// The tool row above the two modes, which share one place (only one shows).
void TMainForm::buildModes() {
    // Index 0 is the edit panel and index 1 the create panel. m_panelCreate must already exist
    // when this runs.
    m_modes = new QStackedWidget(this);
    m_modes->addWidget(m_panelEdit);
    m_modes->addWidget(m_panelCreate);
    // This vertical layout becomes the form's layout(), which layoutAll activates.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_panelTool);
    column->addWidget(m_modes, 1);
    // The form's own eventFilter receives the edit panel's events.
    m_panelEdit->installEventFilter(this);
}

void TMainForm::layoutAll() {
    // Activating the layout first gives m_panelEdit its current size before layoutEdit reads it.
    layout()->activate();
    layoutEdit();
}

// Edit mode keeps the sizes of its form by hand: the left panel's width and the lower panel's
// height are the user's (the splitters), within their limits.
void TMainForm::layoutEdit() {
    const int w = m_panelEdit->width(), h = m_panelEdit->height();
    // Keep the splitters within their limits when the window shrinks.
    m_leftWidth = std::max(kMinLeft, std::min(m_leftWidth, w - 14 - kMinRightWidth));
    const int left = m_leftWidth;
    m_panelLeft->setGeometry(0, 0, left, h);
    m_splitterParallel->setGeometry(left, 0, kSplitter, h);
    // The right panel takes the rest: w − left − 5.
    m_panelRight->setGeometry(left + kSplitter, 0, w - left - kSplitter, h);

    // Inset 5 pixels at the left, top and bottom; no right margin, because the splitter follows.
    const QRect manage(5, 5, left - 5, h - 10);
    m_panelManage->setGeometry(manage);
    m_panelHint->setGeometry(manage);
    // The manage width, less the 10 pixels of margin and three 2-pixel gaps, is split in four with
    // integer division. With left = 280, (275 − 16) / 4 = 64, placing tabs at x = 5, 71, 137 and
    // 203.
    const int tabWidth = (manage.width() - 10 - 3 * 2) / 4;
    for (int i = 0; i < 4; ++i) {
        m_tabButtons[i]->setGeometry(5 + i * (tabWidth + 2), 2, tabWidth, kTabRow - 2);
        // Each separator sits at its tab's right edge, 8 pixels down and 25 pixels high.
        m_tabSeparators[i]->setGeometry(5 + i * (tabWidth + 2) + tabWidth, 8, 2, kTabRow - 14);
        // All tab panels share the area below the tab row, so only visibility tells them apart.
        m_tabPanels[i]->setGeometry(5, kTabRow, manage.width() - 10, manage.height() - 44);
    }
    const QSize hintSize(250, 470);
    // The hint's 250×470 area is centred in the manage rectangle, and the origin goes negative
    // when that rectangle is smaller. With 275×700 the origin is (12, 115), so the back button
    // lands at (47, 375).
    const QPoint hintOrigin((manage.width() - hintSize.width()) / 2,
                            (manage.height() - hintSize.height()) / 2);
    m_btnBackToEdit->setGeometry(QRect(hintOrigin + QPoint(35, 260), QSize(180, 40)));
    m_btnStopPreviewAndCreate->setGeometry(QRect(hintOrigin + QPoint(35, 407), QSize(180, 40)));

    // The panel is inset 5 pixels at the right, top and bottom.
    const int rw = m_panelRight->width() - 5, rh = m_panelRight->height() - 10;
    m_panelRightManage->setGeometry(0, 5, rw, rh);
    // Same clamp order as the width: kMinLower wins on a short window. With rh = 700 the lower
    // height stays within 216 to 295.
    m_lowerHeight = std::max(kMinLower, std::min(m_lowerHeight, rh - kSplitter - kMinPreviewHeight));
    // The preview takes the rest. With rh 700 and a lower height of 250, the preview is 445 high,
    // the splitter sits at 445 and the lower panel at 450.
    const int previewHeight = rh - kSplitter - m_lowerHeight;
    m_panelPreview->setGeometry(0, 0, rw, previewHeight);
    m_splitterVertical->setGeometry(0, previewHeight, rw, kSplitter);
    m_panelStoryAndTime->setGeometry(0, previewHeight + kSplitter, rw, m_lowerHeight);
    m_storyMenu->setGeometry(0, 0, rw, kStripHeight);
    int x = 6;
    for (int i = 0; i < kStripButtons; ++i) {
        // Add buttons are their size hint plus 8 pixels, and zoom buttons 26. A 14-pixel gap after
        // the third button separates the two groups; the other gaps are 4.
        const int bw = i < 3 ? m_stripButtons[i]->sizeHint().width() + 8 : 26;
        m_stripButtons[i]->setGeometry(x, 1, bw, kStripHeight - 2);
        x += bw + (i == 2 ? 14 : 4);
    }
    // Both view buttons hang from the right edge: 66 pixels wide, 140 and 70 pixels in, leaving
    // 4-pixel gaps.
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
    // Skipped while full screen is on, so the panel size does not overwrite the preview's
    // full-screen size.
    if (!(m_sync && m_sync->fullScreen().isOn()))
        follow(m_preview, m_panelPreview);
    // The video and audio material windows follow tab panels 0 and 1 under the same handle check.
    for (auto [wnd, panel] : {std::pair{m_videoWnd, m_tabPanels[0]}, std::pair{m_audioWnd, m_tabPanels[1]}})
        if (wnd && wnd->GetHwnd())
            wnd->SetWindowPos(nullptr, 0, 0, panel->width(), panel->height(), kShowWindow);
    // The forms are placed only once their created flags are set. rect() gives the panel-local
    // area at 0,0.
    if (m_transitionFormCreated && m_transitionForm)
        m_transitionForm->setGeometry(m_tabPanels[2]->rect());
    if (m_propertyFormCreated && m_propertyForm)
        m_propertyForm->setGeometry(m_tabPanels[3]->rect());
}

bool TMainForm::MoveParallelSplitter(int newLeftWidth) {
    // A rejected width changes nothing and returns false. The check uses the form's width, while
    // layoutEdit uses the edit panel's. With width 1280, 600 fails because 1280 − 600 − 14 = 666 <
    // 730, and 500 passes.
    if (newLeftWidth < kMinLeft || width() - newLeftWidth - 14 < kMinRightWidth)
        return false;
    m_leftWidth = newLeftWidth;
    layoutEdit();
    return true;
}

bool TMainForm::MoveVerticalSplitter(int newLowerHeight) {
    // Measured against the right manage panel's height. With 700, a lower height of 300 fails
    // because 700 − 5 − 300 = 395 < 400.
    if (newLowerHeight < kMinLower ||
        m_panelRightManage->height() - kSplitter - newLowerHeight < kMinPreviewHeight)
        return false;
    m_lowerHeight = newLowerHeight;
    layoutEdit();
    return true;
}

// ---- modes, tabs, views ----

void TMainForm::showMode(bool create) {
    // Runs before m_createMode changes, so pending edits are committed while the old mode is still
    // set.
    commitPendingEdits();
    m_createMode = create;
    m_modes->setCurrentWidget(create ? m_panelCreate : m_panelEdit);
    m_btnEdit->setChecked(!create);
    m_btnCreate->setChecked(create);
    // The project drop-down shows only in edit mode.
    m_btnEditMenu->setVisible(!create);
    // Runs after the new mode is stored, so the actions are updated for the new mode.
    updateActions();
}

void TMainForm::showTab(int tab) {
    // There is no range check. A tab outside 0 to 3 is stored, and every panel is hidden and every
    // button unchecked.
    m_tab = tab;
    for (int i = 0; i < 4; ++i) {
        m_tabPanels[i]->setVisible(i == tab);
        m_tabButtons[i]->setChecked(i == tab);
    }
}

void TMainForm::showView(int view) {
    // 0 shows the storyboard and 1 the timeline. Any other value is stored and hides both views.
    m_view = view;
    m_panelStoryboard->setVisible(view == 0);
    m_panelTimeline->setVisible(view == 1);
    m_btnStoryboard->setChecked(view == 0);
    m_btnTimeline->setChecked(view == 1);
}
