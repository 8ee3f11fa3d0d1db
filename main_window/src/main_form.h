// TMainForm, the application's main window: the tool row with the edit and create modes, the left
// panels (material windows, transition panel, property panel) under four tabs, the preview and the
// storyboard or timeline on the right, the create mode with the conversion run, and every project
// command. It owns the editing controls (project control, three views), the material control and
// the panels' plug-ins, and tears them down in the reverse order of their creation.
//
// Controls carry the object names of the product's forms (ptBtEdit, PanelVideo, …) and every
// command is a QAction named after it (PrjNew, PrjSave, StartConvert, …), so that tests and the
// snapshot tool can find them. The dynamic property "pictavoCtrl" holds the project control
// (IPictavoCtrl*, as quintptr) while the window lives.
//
// Pieces that other modules deliver (the views of libTavoUI, the material windows, the two panel
// plug-ins) are optional: a missing one leaves its place empty and the rest works.
//
// Threads: the user-interface thread only; the project control notifies synchronously on it.
#pragma once

#include "data/media_format.h"
#include "engine/pictavo_engine.h"
#include "main_window/i_pictavo_settings.h"
#include "mui_context.h"
#include "material/i_tavo_material_wnd.h"
#include "ui/tavo_ui_safety.h"
#include "property_panel/i_property_ui.h"
#include "transition_panel/i_material_ui.h"
#include "plug/plug_auto_ptr.h"
#include "ui/tavo_ui.h"

#include <array>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class SkinButton;
class SkinPanel;
class ConvertProgress;
class ConversionRun;
class RecentProjects;
class SafetyUi;
class QStackedWidget;
class TavoMainUISync;
class ITavoMaterialCtrl;

class TMainForm : public QWidget {
    Q_OBJECT
    // Read-only state, for tests and the snapshot tool.
    Q_PROPERTY(double zoomFactor READ zoomFactor)
    Q_PROPERTY(bool modifiedProject READ isModifiedProject)
    Q_PROPERTY(QString projectPath READ projectPath)
    Q_PROPERTY(bool playing READ isPlaying)
    Q_PROPERTY(bool converting READ isConverting)
    Q_PROPERTY(bool hasEngine READ hasEngine)
    Q_PROPERTY(int currentTab READ currentTab)
    Q_PROPERTY(int currentView READ currentView)
    Q_PROPERTY(bool createMode READ isCreateMode)
    Q_PROPERTY(int leftWidth READ leftWidth)
    Q_PROPERTY(int lowerHeight READ lowerHeight)
    Q_PROPERTY(int textCounter READ textCounter)
    Q_PROPERTY(QStringList recentProjects READ recentProjects)
    Q_PROPERTY(bool readOnlyProject READ isReadOnlyProject)
public:
    // Construction: the three plug-ins, the settings plug-in's profiles and the controls.
    explicit TMainForm(MuiContext& context);
    ~TMainForm() override;

    // The create handler: filters, libraries, configuration, project control, views, material
    // control and windows, panels and the sync view. Run calls it once before showing the window.
    void CreateHandler();
    // The teardown, in the reverse order of CreateHandler; also run by the destructor.
    void Teardown();

    // Reactions of the sync view (see TavoMainUISync).
    void OnProjectSync(uint32_t event);
    void OnClipSync(uint32_t classCode, uint32_t event, void* object);
    void OnProjectChanged();

    // State for tests and the sync view.
    IPictavoCtrl* pictavoCtrl() const { return m_ctrl; }
    IPtPreviewCtrl* previewCtrl() const { return m_preview; }
    double zoomFactor() const { return m_timeline ? m_timeline->GetZoom() : 1.0; }
    bool isModifiedProject() const { return m_modified; }
    const QString& projectPath() const { return m_projectPath; }
    bool isPlaying() const { return m_playing; }
    bool isConverting() const;
    bool hasEngine() const;
    int currentTab() const { return m_tab; }
    int currentView() const { return m_view; }
    bool isCreateMode() const { return m_createMode; }
    // Moves the left splitter to a new left width / the lower splitter to a new lower height;
    // false, changing nothing, when the move breaks the size limits.
    Q_INVOKABLE bool MoveParallelSplitter(int newLeftWidth);
    Q_INVOKABLE bool MoveVerticalSplitter(int newLowerHeight);
    int textCounter() const { return m_textCounter; }
    int leftWidth() const { return m_leftWidth; }
    int lowerHeight() const { return m_lowerHeight; }

    // What keeps the user's work safe (main_form_safety.cpp): undo and redo, recovery of automatic
    // saves, read-only opening of a project another editor holds, relinking missing media and the
    // recent projects (kept in $XDG_CONFIG_HOME/Pictavo/recent-projects, ten entries).
    Q_INVOKABLE void Undo();
    Q_INVOKABLE void Redo();
    // Offers the automatic saves left by an editor that did not close; true when one was recovered.
    Q_INVOKABLE bool OfferRecovery();
    // Offers to locate the open project's missing media files (after an open or a recovery).
    Q_INVOKABLE void OfferRelink();
    QStringList recentProjects() const;
    bool isReadOnlyProject() const;

    // The power-off of the shut-down dialog: logind's, unless the application object's property
    // "pictavo.powerOff" names a QObject whose slot powerOff() stands in for it (tests).
    void PowerOff();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SplitterHandle;

    // Construction of the widgets.
    QAction* makeAction(const char* name, const QString& text, void (TMainForm::*slot)());
    void buildToolRow();
    void buildEditPanels();
    void buildCreatePanels();
    void buildMenus();
    void buildModes();
    void layoutAll();
    void layoutEdit();

    // The transition panel forgets the transition it shows (before that transition can go away).
    void forgetPanelTransition();

    // Safety (main_form_safety.cpp, on SafetyUi).
    void setupSafety();
    void onSafetyChanged();

    // The create handler's steps.
    void registerFilters();
    void createViews();
    void createMaterialWindows();
    void createPanels();

    // Modes, tabs and views.
    void showMode(bool create);
    void showTab(int tab);
    void showView(int view);
    void updateActions();
    void updateTitle();

    // Project commands.
    void PrjEdit();
    void PrjConvert();
    void PrjNew();
    void PrjOpen();
    void PrjSave();
    void PrjSaveAs();
    void PrjClose();
    void PrjAddVideo();
    void PrjAddAudio();
    void PrjAddText();
    void ZoomIn();
    void ZoomOut();
    // The whole project in the timeline's visible width (Ctrl+0).
    void ZoomToFit();
    void Ratio43();
    void Ratio169();
    void ActHelpContent();
    void ActSupport();
    void ActHomepage();
    void ActAbout();
    void AppExit();
    void ActBtnVideo();
    void ActBtnAudio();
    void ActBtnTransition();
    void ActBtnProperties();
    void BtnBackToEdit();
    void BtnStopPreviewAndCreate();

    void setRatio(int mode);
    // The fit mode new pictures and videos take (0 stretch … 3 fit on a blurred fill): handed to
    // the project data, shown in the Edit menu and, with save, written to the preferences.
    void setNewClipFit(uint32_t mode, bool save);
    // The person's choice from the preferences (fit on a blurred fill when none is stored).
    void loadNewClipFit();
    // The preview's picture area takes the shape of the chosen output profile's frame.
    void applyProfileShape();
    int64_t renderDuration() const;
    // Asks whether to save a changed project; false when the user cancelled (or a save failed).
    bool maybeSave();
    // Has every in-place editor write the text it holds (before questions, saves and mode switches).
    void commitPendingEdits();
    bool saveTo(const QString& path);
    bool openFrom(const QString& path);
    void newProject();
    QString askProjectFile(bool save, const QString& proposedName);
    QString projectsFolder() const;

    // Create mode (the conversion run).
    void fillProfileGroups();
    void selectGroup();
    void selectProfile();
    ProfileSetting* currentProfile() const;
    void adaptOutputPath();
    void prepareOutputPath();
    void sBtnSettings();
    void sBtnBrowse();
    void sBtnOpenFolder();
    void buildSettingsRow();
    void buildConvertRow();
    void StartConvert();
    void PauseConvert();
    void ContinueConvert();
    void StopConvert();
    void showProgress(int percent, double elapsed, double remaining);
    void finishConversion(bool ok, const QString& file, const QString& why);
    void showConversionFailure(const QString& file, const QString& why);
    // "The movie is ready" with Play, Open Folder and Close (not modal).
    Q_INVOKABLE void showMovieReady(const QString& file);
    // Exit during a conversion: pauses it and asks whether to stop it; true for yes (the run is
    // left paused for the caller to stop), false with the run going again. pausedHere tells
    // whether this call paused it.
    bool askStopConversion(bool& pausedHere);
    // True while a conversion runs: nothing may change the project then.
    bool conversionBusy() const;
    void showConvertPanel(bool converting);
    void placePreviewImage();
    QRect previewImageRect() const;
    // The default name of the movie: the project file's name without its extension.
    QString movieName() const;
    void followProjectName();

    MuiContext& m_context;

    // Plug-ins (construction) and the controls (create handler).
    PlugPtr<I_MaterialUI> m_materialUI;
    PlugPtr<I_PropertyUI> m_propertyUI;
    PlugPtr<I_PictavoSettings> m_settings;
    QPointer<QWidget> m_transitionForm, m_propertyForm;
    bool m_transitionFormCreated = false, m_propertyFormCreated = false;
    IPictavoCtrl* m_ctrl = nullptr;
    IPtStoryboardCtrl* m_storyboard = nullptr;
    IPtTimelineCtrl* m_timeline = nullptr;
    IPtPreviewCtrl* m_preview = nullptr;
    ITavoMaterialCtrl* m_materialCtrl = nullptr;
    ITavoMaterialWnd* m_videoWnd = nullptr;
    ITavoMaterialWnd* m_audioWnd = nullptr;
    std::unique_ptr<TavoMainUISync> m_sync;
    bool m_syncRegistered = false;
    bool m_created = false, m_tornDown = false, m_shown = false;
    bool m_libsStarted = false;

    void* m_panelTransition = nullptr; // the transition the transition panel was last shown
    SafetyUi* m_safetyUi = nullptr;
    RecentProjects* m_recentProjects = nullptr;

    // Window state.
    QString m_projectPath;
    bool m_modified = false;
    QString m_autosaveProblem; // the failed automatic save last told of
    bool m_transitionSelected = false;
    bool m_itemSelected = false;
    bool m_playing = false;
    bool m_createMode = false;
    int m_tab = 0;
    int m_view = 0;
    int m_textCounter = 0;
    int m_leftWidth = 280;
    int m_lowerHeight = 216;

    // Widgets (object names as the form's controls).
    SkinPanel* m_panelTool = nullptr;
    SkinButton* m_btnEdit = nullptr;
    SkinButton* m_btnEditMenu = nullptr;
    SkinButton* m_btnCreate = nullptr;
    SkinButton* m_btnHelp = nullptr;
    QStackedWidget* m_modes = nullptr;
    SkinPanel* m_panelEdit = nullptr;
    SkinPanel* m_panelCreate = nullptr;
    SkinPanel* m_panelLeft = nullptr;
    QWidget* m_splitterParallel = nullptr;
    SkinPanel* m_panelRight = nullptr;
    SkinPanel* m_panelManage = nullptr;
    SkinPanel* m_panelHint = nullptr;
    SkinButton* m_tabButtons[4] = {};
    QWidget* m_tabSeparators[4] = {};
    SkinPanel* m_tabPanels[4] = {};
    SkinButton* m_btnBackToEdit = nullptr;
    SkinButton* m_btnStopPreviewAndCreate = nullptr;
    SkinPanel* m_panelRightManage = nullptr;
    SkinPanel* m_panelPreview = nullptr;
    QWidget* m_splitterVertical = nullptr;
    SkinPanel* m_panelStoryAndTime = nullptr;
    SkinPanel* m_storyMenu = nullptr;
    // Add videos, audio, text; zoom in, out and to fit the project.
    static constexpr int kStripButtons = 6;
    SkinButton* m_stripButtons[kStripButtons] = {};
    SkinButton* m_btnStoryboard = nullptr;
    SkinButton* m_btnTimeline = nullptr;
    SkinPanel* m_panelStoryboard = nullptr;
    SkinPanel* m_panelTimeline = nullptr;
    QMenu* m_menuEdit = nullptr;
    QMenu* m_menuHelp = nullptr;
    QAction* m_ratio43 = nullptr;
    QAction* m_ratio169 = nullptr;
    std::array<QAction*, 4> m_newClipFit{}; // by fit mode

    // Create mode.
    SkinPanel* m_panelConverting = nullptr;
    SkinPanel* m_imagePreview = nullptr;
    QStackedWidget* m_rows = nullptr;
    SkinPanel* m_panelConverted = nullptr;
    SkinPanel* m_panelConvert = nullptr;
    QComboBox* m_cmbProfileGrp = nullptr;
    QComboBox* m_cmbProfile = nullptr;
    QLineEdit* m_edtOutputPath = nullptr;
    ConvertProgress* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_progressTime = nullptr;
    QCheckBox* m_cbShutDown = nullptr;
    QCheckBox* m_cbOpenFolder = nullptr;
    SkinButton* m_btnPause = nullptr;
    SkinButton* m_btnContinue = nullptr;
    SkinButton* m_btnStop = nullptr;
    std::vector<int32_t> m_groupIds, m_profileIds;
    int32_t m_lastProfileId = -1;
    ConversionRun* m_run = nullptr;
    QString m_autoName; // the movie name last chosen for the user (followed by the project's name)
    bool m_fillingProfiles = false;
};
