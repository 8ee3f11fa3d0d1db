// The material windows on a real catalogue, offscreen: layout, filter, renaming, deleting, moving and
// copying between groups by drops, files dropped from the file manager, double clicks, and posters
// made again after the cache was cleared.
#include "graph/media_type.h"
#include "group_list.h"
#include "material_wnd.h"
#include "media/tavo_media.h"
#include "test_env.h"
#include "test_support.h"
#include "ui/tavo_ui.h"

#include <QApplication>
#include <QDropEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>
#include <QUrl>

namespace {

using uitest::app;

using namespace material_test;
using material::wnd::CGroupListCtrl;
using material::wnd::CTavoMaterialWnd;

// Every message box is answered by the test: the keys' texts are recorded, the answer is `g_answer`.
std::vector<QString> g_boxes;
QMessageBox::StandardButton g_answer = QMessageBox::Ok;
QMessageBox::StandardButton answerBox(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                      QMessageBox::StandardButtons) {
    g_boxes.push_back(text);
    return g_answer;
}

// Stands in for the project control: records the files it is asked to add.
class RecordingProject final : public IPictavoCtrl {
public:
    std::vector<std::pair<std::string, std::u16string>> added; // (operation, path)
    HRESULT answer = S_OK;                                     // of every addition

    HRESULT AddVisualFile(int32_t track, int32_t index, const char16_t* path, int32_t toLibrary) override {
        EXPECT_EQ(track, 0);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(toLibrary, 0);
        added.emplace_back("visual", path);
        return answer;
    }
    HRESULT AddAudioFile(int32_t track, int32_t index, const char16_t* path, int32_t toLibrary) override {
        EXPECT_EQ(track, 0);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(toLibrary, 0);
        added.emplace_back("audio", path);
        return answer;
    }
    HRESULT Release() override { return S_OK; }
    HRESULT UpdateLanguage() override { return S_OK; }
    HRESULT SetMaterialCtrl(ITavoMaterialCtrl*) override { return S_OK; }
    HRESULT NewProject() override { return S_OK; }
    HRESULT OpenProject(const char16_t*) override { return S_OK; }
    HRESULT SaveProject(const char16_t*) override { return S_OK; }
    HRESULT CloseProject() override { return S_OK; }
    HRESULT GetProject(ITavoProject**) override { return E_FAIL; }
    HRESULT AddSyncView(ITavoUISyncView*) override { return S_OK; }
    HRESULT RemoveSyncView(ITavoUISyncView*) override { return S_OK; }
    HRESULT Notify(ITavoUISyncView*, uint32_t, uint32_t, void*) override { return S_OK; }
    HRESULT BrowseAddVisual(int32_t, int32_t) override { return S_OK; }
    HRESULT AddSampleText(int32_t, int32_t) override { return S_OK; }
    HRESULT BrowseAddAudio(int32_t, int32_t) override { return S_OK; }
    HRESULT AddFile(int32_t, int32_t, const char16_t*, int32_t) override { return S_OK; }
    HRESULT AddText(int32_t, int32_t, const char16_t*) override { return S_OK; }
    HRESULT InsertVideoCopy(int32_t, int32_t, ITavoVideoClip*) override { return S_OK; }
    HRESULT InsertTextCopy(int32_t, int32_t, ITavoTextClip*) override { return S_OK; }
    HRESULT InsertAudioCopy(int32_t, int32_t, ITavoAudioClip*) override { return S_OK; }
    HRESULT RemoveVideoClip(int32_t, int32_t) override { return S_OK; }
    HRESULT RemoveTextClip(int32_t, int32_t) override { return S_OK; }
    HRESULT RemoveAudioClip(int32_t, int32_t) override { return S_OK; }
    int64_t GetStartPosition() override { return 0; }
    HRESULT SetStartPosition(int64_t) override { return S_OK; }
    HRESULT GetPlayPosition(int64_t*, int64_t*) override { return S_OK; }
    HRESULT SetPlayPosition(int64_t) override { return S_OK; }
};

class MaterialWnd : public CatalogTest {
protected:
    static void SetUpTestSuite() {
        app();
        ASSERT_EQ(InitTavoMediaLib(), S_OK);
        material::wnd::setMessageBoxFn(&answerBox);
    }
    static void TearDownTestSuite() { UninitTavoMediaLib(); }

    void SetUp() override {
        CatalogTest::SetUp();
        const std::u16string texts =
            pt::toUtf16((deliveredDataFolder() / "Skins/TavoUI/messagebox.xml").string());
        ASSERT_EQ(m_ctrl->SetTextFile(texts.c_str()), S_OK);
        m_temp = pt::toUtf16((m_dir / "cache").string()) + u"/";
        ASSERT_EQ(m_ctrl->SetTempFolder(m_temp.c_str()), S_OK);
        ITavoMaterialWnd* wnd = nullptr;
        ASSERT_EQ(m_ctrl->GetVideoWnd(&wnd), S_OK);
        m_wnd = dynamic_cast<CTavoMaterialWnd*>(wnd);
        ASSERT_NE(m_wnd, nullptr);
        ASSERT_EQ(m_wnd->SetSkinFile(texts.c_str()), S_OK);
        const pt::Rect rect{0, 0, 340 + 16, 600}; // a list 340 wide besides its scroll bar
        ASSERT_EQ(m_wnd->Create(0x50000000, &rect, &m_host, 1), S_OK);
        EXPECT_EQ(m_wnd->Create(0x50000000, &rect, &m_host, 1), S_FALSE);
        m_host.resize(500, 700);
        m_host.show();
        // The list's viewport 340 wide: the window is that plus the scroll bar.
        const int bar = list().verticalScrollBar()->sizeHint().width();
        ASSERT_EQ(m_wnd->SetWindowPos(nullptr, 0, 0, 340 + bar, 600, 0), S_OK);
        g_boxes.clear();
        g_answer = QMessageBox::Ok;
    }
    void TearDown() override {
        if (m_wnd)
            m_wnd->Destroy();
    }

    CGroupListCtrl& list() { return *m_wnd->List(); }
    // A picture file made here, of a given colour.
    std::u16string picture(const std::string& name, QColor colour = Qt::darkCyan) {
        const fs::path path = m_dir / name;
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(QString::fromStdString(path.string())));
        return pt::toUtf16(path.string());
    }
    int32_t addPicture(int32_t group, const std::string& name, QColor colour = Qt::darkCyan) {
        EXPECT_EQ(m_ctrl->AddVisualFile(group, picture(name, colour)), S_OK);
        return m_ctrl->GetMaxMaterialId();
    }
    int group(int32_t id) { return list().indexOfGroup(id); }
    std::vector<int32_t> cellIds(int32_t groupId) {
        std::vector<int32_t> ids;
        for (const auto& c : list().groups()[group(groupId)].cells)
            ids.push_back(c.id);
        return ids;
    }
    QPoint headerOf(int32_t groupId) {
        const QRect r = list().groups()[group(groupId)].rect;
        return QPoint(r.left() + 60, r.top() + 10 - list().verticalScrollBar()->value());
    }
    QPoint cellPoint(int32_t groupId, size_t k) {
        return list().groups()[group(groupId)].cells[k].rect.center() -
               QPoint(0, list().verticalScrollBar()->value());
    }
    // Sends the drop events that a drag of `data` onto `to` produces.
    void drop(QMimeData& data, QPoint to, Qt::KeyboardModifiers mods) {
        QWidget* vp = list().viewport();
        QDragEnterEvent enter(to, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(to, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        QDropEvent dropped(to, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &dropped);
    }
    void select(int32_t groupId, size_t k) {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, cellPoint(groupId, k));
    }

    QWidget m_host;
    CTavoMaterialWnd* m_wnd = nullptr;
    std::u16string m_temp;
};

TEST(MaterialLayout, ColumnsAndHeightsFollowTheWidth) {
    EXPECT_EQ(material::wnd::columnsFor(340), 3);
    EXPECT_EQ(material::wnd::columnsFor(123), 1);
    EXPECT_EQ(material::wnd::columnsFor(10), 1);
    EXPECT_EQ(material::wnd::groupHeight(7, 3, true), 420);
    EXPECT_EQ(material::wnd::groupHeight(7, 3, false), 20);
    EXPECT_EQ(material::wnd::groupHeight(0, 3, true), 20);
}

TEST_F(MaterialWnd, RefreshListsTheCatalogueInItsLayout) {
    const int32_t g = addUserGroup(u"Holiday");
    for (int i = 0; i < 7; ++i)
        addPicture(g, "p" + std::to_string(i) + ".png");
    ASSERT_EQ(m_wnd->Refresh(), S_OK);
    ASSERT_EQ(list().viewport()->width(), 340);
    std::vector<QString> captions;
    for (const auto& lg : list().groups())
        captions.push_back(lg.caption);
    EXPECT_EQ(captions, (std::vector<QString>{"My Video", "Sample pictures", "Sample videos", "Holiday"}));
    const auto& holiday = list().groups()[group(g)];
    EXPECT_EQ(holiday.rect.height(), 420);
    EXPECT_EQ(holiday.rect.width(), 3 * 104 + 20);
    EXPECT_EQ(holiday.cells[4].rect.topLeft() - holiday.rect.topLeft(), QPoint(20 + 104, 40 + 120));
    // The sample posters are read after the first paint, not during it.
    list().viewport()->grab();
    QTRY_VERIFY(list().postersLoaded() >= 4);
}

TEST_F(MaterialWnd, SearchFilterIgnoresLetterCaseAndBlanks) {
    const int32_t g = addUserGroup(u"Pets");
    addPicture(g, "hotdog stand.png");
    addPicture(g, "cat.png");
    m_wnd->Refresh();
    const auto visible = [&] {
        std::vector<bool> v;
        for (const auto& c : list().groups()[group(g)].cells)
            v.push_back(c.visible);
        return v;
    };
    QTest::keyClicks(m_wnd->SearchBox(), "  DOG ");
    EXPECT_EQ(visible(), (std::vector<bool>{true, false}));
    EXPECT_EQ(list().groups()[group(g)].rect.height(), 20 + 120 + 40);
    m_wnd->ClearSearch();
    EXPECT_EQ(visible(), (std::vector<bool>{true, true}));
}

TEST_F(MaterialWnd, RenamingFollowsTheCatalogueRules) {
    const int32_t g = addUserGroup(u"Trips");
    m_wnd->Refresh();
    // Names are unique across both kinds: an audio group's name is refused in the video window.
    EXPECT_FALSE(m_wnd->OnGroupRenamed(g, u"Sample music"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes.back().startsWith("A group with this name already exists"));
    MaterialGroup stored;
    m_ctrl->GetGroup(g, stored);
    EXPECT_EQ(stored.name, u"Trips");
    EXPECT_FALSE(m_wnd->OnGroupRenamed(3, u"Pictures"));
    EXPECT_EQ(g_boxes.back(), "Built-in groups cannot be renamed.");

    // The in-place editor, ended by Return.
    list().startRename(group(g));
    auto* editor = list().findChild<QLineEdit*>("GroupNameEdit");
    ASSERT_NE(editor, nullptr);
    editor->setText("Summer 2026");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(list().groups()[group(g)].caption, "Summer 2026");
    m_ctrl->GetGroup(g, stored);
    EXPECT_EQ(stored.name, u"Summer 2026");
}

TEST_F(MaterialWnd, AddGroupAppendsAndStartsRenaming) {
    m_wnd->Refresh();
    const size_t before = list().groups().size();
    EXPECT_EQ(m_wnd->AddGroup(), 1);
    ASSERT_EQ(list().groups().size(), before + 1);
    EXPECT_EQ(list().groups().back().caption, "New Group0");
    EXPECT_EQ(list().groups().back().id, m_ctrl->GetMaxGroupId());
    EXPECT_NE(list().findChild<QLineEdit*>("GroupNameEdit"), nullptr);
}

TEST_F(MaterialWnd, DeletingABuiltInGroupIsRefusedButItsMaterialsGo) {
    m_wnd->Refresh();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, headerOf(3));
    EXPECT_EQ(list().selectedGroup(), group(3));
    EXPECT_EQ(m_wnd->DeleteSelection(), 1);
    EXPECT_EQ(g_boxes,
              (std::vector<QString>{"Built-in groups cannot be deleted. You can delete the materials inside "
                                    "them."}));
    EXPECT_EQ(m_ctrl->CountMaterials(3), 3);

    select(3, 0);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, cellPoint(3, 2));
    EXPECT_EQ(list().selectedCells().size(), 2u);
    g_answer = QMessageBox::Cancel;
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(m_ctrl->CountMaterials(3), 3);
    g_answer = QMessageBox::Ok;
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(m_ctrl->CountMaterials(3), 1);
    EXPECT_EQ(cellIds(3), (std::vector<int32_t>{2}));

    // A user group goes with its materials after the confirmation.
    const int32_t g = addUserGroup(u"Scratch");
    addPicture(g, "x.png");
    m_wnd->Refresh();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, headerOf(g));
    EXPECT_EQ(m_wnd->DeleteSelection(), 1);
    EXPECT_EQ(list().indexOfGroup(g), -1);
    MaterialGroup gone;
    m_ctrl->GetGroup(g, gone);
    EXPECT_EQ(gone.id, -1);
}

TEST_F(MaterialWnd, SelectionFollowsTheControlKeyRules) {
    m_wnd->Refresh();
    select(3, 0);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, cellPoint(3, 1));
    EXPECT_EQ(list().selectedCells().size(), 2u);
    // Pressing a selected cell keeps the multi-selection (for a drag); releasing selects it alone.
    QTest::mousePress(list().viewport(), Qt::LeftButton, {}, cellPoint(3, 1));
    EXPECT_EQ(list().selectedCells().size(), 2u);
    QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, cellPoint(3, 1));
    EXPECT_EQ(list().selectedCells(), (std::vector<std::pair<int, int>>{{group(3), 1}}));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, cellPoint(3, 1));
    EXPECT_TRUE(list().selectedCells().empty());
}

// Fault: cells hidden by the search filter or a collapsed group kept their selection, and Delete
// or a drag acted on them.
TEST_F(MaterialWnd, HiddenCellsAreNotActedOn) {
    m_wnd->Refresh();
    select(3, 0);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, cellPoint(3, 1));
    ASSERT_EQ(list().selectedCells().size(), 2u);
    list().setFilter(QStringLiteral("no material is called this"));
    EXPECT_TRUE(list().selectedCells().empty());
    g_answer = QMessageBox::Ok;
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(m_ctrl->CountMaterials(3), 3);
    list().setFilter(QString());
    EXPECT_TRUE(list().selectedCells().empty()) << "the selection does not come back with the cells";

    select(3, 0);
    ASSERT_EQ(list().selectedCells().size(), 1u);
    const QPoint header = headerOf(3);
    const QRect glyph(list().groups()[size_t(group(3))].rect.left() + 5, 0, 10, 0);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, QPoint(glyph.left() + 3, header.y()));
    ASSERT_FALSE(list().groups()[size_t(group(3))].expanded);
    EXPECT_TRUE(list().selectedCells().empty());
    EXPECT_EQ(m_wnd->StartDrag(), nullptr);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(m_ctrl->CountMaterials(3), 3);
}

TEST_F(MaterialWnd, DropsMoveOrCopyBetweenGroupsAndNeverDeleteWhatStayed) {
    const int32_t a = addUserGroup(u"A");
    const int32_t b = addUserGroup(u"B");
    const int32_t moved = addPicture(a, "m.png");
    const int32_t copied = addPicture(a, "c.png");
    m_wnd->Refresh();

    // Without Control: a move. The target gets a new material, the source's goes.
    select(a, 0);
    std::unique_ptr<QMimeData> data(m_wnd->StartDrag());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(m_wnd->MimeType()),
              QByteArray::number(moved) + '\t' +
                  QString::fromStdU16String(m_ctrl->MakeMaterialInfo(moved)->GetFilePath()).toUtf8() + '\n');
    drop(*data, headerOf(b), {});
    m_wnd->FinishDrag(Qt::MoveAction);
    EXPECT_EQ(cellIds(a), (std::vector<int32_t>{copied}));
    ASSERT_EQ(cellIds(b).size(), 1u);
    EXPECT_GT(cellIds(b)[0], copied);
    EXPECT_EQ(m_ctrl->CountMaterials(a), 1);
    EXPECT_EQ(m_ctrl->CountMaterials(b), 1);

    // With Control: a copy; both stay.
    select(a, 0);
    data.reset(m_wnd->StartDrag());
    drop(*data, headerOf(b), Qt::ControlModifier);
    m_wnd->FinishDrag(Qt::CopyAction);
    EXPECT_EQ(m_ctrl->CountMaterials(a), 1);
    EXPECT_EQ(m_ctrl->CountMaterials(b), 2);

    // Dropped back on its own group as a move: the group refuses it and it stays.
    select(a, 0);
    data.reset(m_wnd->StartDrag());
    drop(*data, headerOf(a), {});
    m_wnd->FinishDrag(Qt::MoveAction);
    EXPECT_EQ(cellIds(a), (std::vector<int32_t>{copied}));
    EXPECT_EQ(m_ctrl->CountMaterials(a), 1);

    // A payload naming a material with another file is not taken.
    QMimeData forged;
    forged.setData(m_wnd->MimeType(), QByteArray::number(copied) + "\t/etc/passwd\n");
    drop(forged, headerOf(b), Qt::ControlModifier);
    EXPECT_EQ(m_ctrl->CountMaterials(b), 2);
}

TEST_F(MaterialWnd, FilesFromTheFileManagerAreAddedToTheGroupUnderThePoint) {
    const int32_t a = addUserGroup(u"Incoming");
    m_wnd->Refresh();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdU16String(picture("dropped.png"))),
                   QUrl::fromLocalFile(QString::fromStdString((m_dir / "notes.txt").string()))});
    drop(files, headerOf(a), {});
    ASSERT_EQ(cellIds(a).size(), 1u);
    EXPECT_EQ(list().groups()[group(a)].cells[0].name, "dropped.png");
    EXPECT_EQ(m_ctrl->CountMaterials(a), 1);
}

TEST_F(MaterialWnd, DoubleClickAppendsToTheProjectThroughTheProjectControl) {
    m_wnd->Refresh();
    ASSERT_EQ(m_ctrl->PictavoCtrl(), nullptr);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, cellPoint(3, 0));
    EXPECT_EQ(m_wnd->OnItemDoubleClick(1), S_FALSE); // no project control: nothing happens
    EXPECT_EQ(m_ctrl->CountMaterials(3), 3);

    RecordingProject project;
    m_ctrl->SetPictavoCtrl(&project);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, cellPoint(3, 1));
    ITavoMaterialWnd* audio = nullptr;
    ASSERT_EQ(m_ctrl->GetAudioWnd(&audio), S_OK);
    EXPECT_EQ(dynamic_cast<CTavoMaterialWnd*>(audio)->OnItemDoubleClick(5), S_OK);
    const std::u16string samples = pt::toUtf16((deliveredDataFolder() / "Resource/Samples/").string());
    EXPECT_EQ(project.added, (std::vector<std::pair<std::string, std::u16string>>{
                                 {"visual", samples + u"Fractal.jpg"}, {"audio", samples + u"Chime.mp3"}}));
    EXPECT_TRUE(g_boxes.empty());

    // Refused while the project plays, or failed: said, not swallowed.
    project.answer = TAVOUI_E_PLAYING;
    EXPECT_EQ(m_wnd->OnItemDoubleClick(1), TAVOUI_E_PLAYING);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].contains(QStringLiteral("playing"))) << g_boxes[0].toStdString();
    project.answer = E_FAIL;
    EXPECT_EQ(m_wnd->OnItemDoubleClick(1), E_FAIL);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_TRUE(g_boxes[1].contains(QStringLiteral("could not be added"))) << g_boxes[1].toStdString();
    EXPECT_TRUE(g_boxes[1].contains(QString::fromStdU16String(project.added.back().second)))
        << "the file is named";
    m_ctrl->SetPictavoCtrl(nullptr);
}

TEST_F(MaterialWnd, APosterMissingFromTheCacheIsMadeAgainWhenShown) {
    const int32_t g = addUserGroup(u"Cache");
    const int32_t id = addPicture(g, "red.png", Qt::red);
    MaterialRecord m;
    m_ctrl->GetMaterial(id, m);
    ASSERT_FALSE(m.poster.empty());
    fs::remove(pt::toUtf8(m.poster));
    m_wnd->Refresh();
    list().scrollToBottom();
    list().viewport()->grab();
    QTRY_VERIFY(fs::exists(pt::toUtf8(m.poster)));
    const QImage poster(QString::fromStdU16String(m.poster));
    EXPECT_GT(qRed(poster.pixel(48, 48)), 200);
}

TEST_F(MaterialWnd, BuiltInCaptionsFollowTheLanguage) {
    m_wnd->Refresh();
    const fs::path french = m_dir / "texts.xml";
    writeFile(french, "<Texts><TextMyVideo>Mes vidéos</TextMyVideo><TextVideo>Vidéo</TextVideo></Texts>");
    m_wnd->SetSkinFile(pt::toUtf16(french.string()).c_str());
    m_wnd->UpdateLanguage();
    EXPECT_EQ(list().groups()[group(1)].caption, QString::fromUtf8("Mes vidéos"));
    EXPECT_EQ(list().groups()[group(3)].caption, "Sample pictures"); // not a name of the table

    // A cell's tip is its description with the labels of the skin file.
    const QPoint at = cellPoint(4, 0);
    QHelpEvent help(QEvent::ToolTip, at, list().viewport()->mapToGlobal(at));
    QApplication::sendEvent(list().viewport(), &help);
    EXPECT_TRUE(QToolTip::text().startsWith(QString::fromUtf8("Vidéo: 320*240")))
        << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains("Duration: 4sec"));
}

} // namespace
