/*
 * Implements a material window: a widget with a painted header strip, a search box, add and delete
 * buttons and a CGroupListCtrl, all backed by a CTavoMaterialCtrl catalogue for one kind of
 * material (mainId 1 uses the visual calls and video names, any other value the audio ones).
 * Setters store pictures, hints and layout numbers whether or not the widget exists, and Create
 * applies what was stored. LayoutChildren and PaintHeader both read the same eleven metrics.
 * Commands from the buttons, keys and list go to the catalogue first and change the list only when
 * the catalogue call succeeds. Drags out carry a tab-separated payload under the kind's MIME type,
 * and one process-wide session records what a drop took, so a finished move deletes just those
 * materials.
 */
#include "material_wnd.h"

#include "component/text.h"
#include "graph/media_type.h"
#include "ui/tavo_ui.h"

#include <QDrag>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <span>

namespace material::wnd {
namespace {

// A bit of the style passed to Create: when it is set the widget is shown, otherwise it is hidden.
constexpr uint32_t kVisibleStyle = 0x10000000;
// Dropped file paths longer than this many UTF-16 units are skipped in OnDrop.
constexpr size_t kMaxDroppedPath = 1023;

// When setMessageBoxFn installs a function, ask calls it in place of the modal QMessageBox; null
// keeps the real box.
MessageBoxFn g_messageBox = nullptr;

QString qs(std::u16string_view s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
// A null pointer gives an empty QString rather than being read.
QString qs(const char16_t* s) {
    return s ? QString::fromUtf16(s) : QString();
}
std::u16string u16(const QString& s) {
    return s.toStdU16String();
}

// The drag that this process is running: its payload object and the materials a target took.
struct DragSession {
    // Set by StartDrag; OnDrop compares a dropped payload's address with it to tell this process's
    // drag from a foreign one.
    const QMimeData* mime = nullptr;
    // Original material ids that OnDrop copied into a group; FinishDrag deletes them only when the
    // drag ended as a move.
    std::vector<int32_t> taken;
};
// A single session for the whole process, so a drag started in one window and dropped in another
// window of the same process is still recognised; FinishDrag empties it.
DragSession g_drag;

// The window's widget: paints the header strip and lays the children out on resize.
class MaterialWndWidget final : public QWidget {
public:
    MaterialWndWidget(CTavoMaterialWnd& wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd) {
        setObjectName(QStringLiteral("MaterialWnd"));
        setAutoFillBackground(true);
    }

protected:
    // The whole header strip is painted by the window; the child widgets paint over it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_wnd.PaintHeader(p);
    }
    // Each resize places the buttons, search box and list again from the stored metrics.
    void resizeEvent(QResizeEvent*) override { m_wnd.LayoutChildren(); }

private:
    CTavoMaterialWnd& m_wnd;
};

// The search box: its prompt shows as a tip under the pointer until it is first clicked.
class CPtMSearchEdit final : public QLineEdit {
public:
    CPtMSearchEdit(bool* clicked, QWidget* parent) : QLineEdit(parent), m_clicked(clicked) {
        setObjectName(QStringLiteral("SearchBox"));
        setFrame(false);
        setClearButtonEnabled(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        *m_clicked = true;
        setToolTip(QString());
        QLineEdit::mousePressEvent(e);
    }

private:
    bool* m_clicked;
};

// The built-in names whose captions follow the language.
struct BuiltInName {
    const char16_t* stored;
    const char* key;
};
// UpdateLanguage matches a built-in group's stored name against these names, and the key picks its
// caption from the skin file; 'Animals' is in both tables with the same key.
constexpr BuiltInName kVideoNames[] = {
    {u"Animals", "TextAnimal"},   {u"Christmas", "TextChristmas"}, {u"Halloween", "TextHalloween"},
    {u"My Video", "TextMyVideo"}, {u"Plants", "TextPlants"},       {u"Scenery", "TextScenery"},
    {u"Season", "TextSeason"},    {u"Wedding", "TextWedding"},
};
constexpr BuiltInName kAudioNames[] = {
    {u"Animals", "TextAnimal"},  {u"Festival", "TextFestival"}, {u"Instrument", "TextInstrument"},
    {u"Natural", "TextNatural"}, {u"My Audio", "TextMyAudio"},
};

} // namespace

void setMessageBoxFn(MessageBoxFn fn) {
    g_messageBox = fn;
}

// One line per item, 'id TAB file LF' with the file as UTF-8; material 12 with C:/a.mp4 gives
// "12\tC:/a.mp4\n". An empty list gives an empty array.
QByteArray encodeDragItems(const std::vector<DragItem>& items) {
    QByteArray out;
    for (const DragItem& item : items)
        out += QByteArray::number(item.materialId) + '\t' + item.file.toUtf8() + '\n';
    return out;
}

std::vector<DragItem> decodeDragItems(const QByteArray& bytes) {
    std::vector<DragItem> items;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Skips lines without a tab or with nothing before it, which includes the empty piece
        // after the final newline.
        if (tab <= 0)
            continue;
        bool ok = false;
        // The id is the text before the first tab; any later tab stays part of the file name.
        const int32_t id = line.left(tab).toInt(&ok);
        // An unparsable or negative id drops only that line; the other lines still decode.
        if (!ok || id < 0)
            continue;
        items.push_back({id, QString::fromUtf8(line.mid(tab + 1))});
    }
    return items;
}

// ---------------------------------------------------------------------------------------------------
// The header buttons

CPtTriStateButton2::CPtTriStateButton2(QWidget* parent) : QAbstractButton(parent) {
    // Makes Qt repaint when the pointer enters or leaves, so paintEvent can switch to the hover
    // picture.
    setAttribute(Qt::WA_Hover);
    // Clicking a header button leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void CPtTriStateButton2::setPictures(const QString& normal, const QString& hover, const QString& pressed) {
    // Index 0 is normal, 1 hover, 2 pressed; a path that fails to load gives a null pixmap, which
    // paintEvent skips.
    m_pictures = {QPixmap(normal), QPixmap(hover), QPixmap(pressed)};
    update();
}

void CPtTriStateButton2::paintEvent(QPaintEvent*) {
    // Pressed wins over hover, and hover over normal.
    const QPixmap& pm = isDown() ? m_pictures[2] : underMouse() ? m_pictures[1] : m_pictures[0];
    if (!pm.isNull())
        QPainter(this).drawPixmap(rect(), pm);
}

// ---------------------------------------------------------------------------------------------------
// The window

CTavoMaterialWnd::CTavoMaterialWnd(CTavoMaterialCtrl& ctrl, int32_t mainId)
    : m_ctrl(ctrl), m_mainId(mainId) {}

CTavoMaterialWnd::~CTavoMaterialWnd() {
    // Deleting the widget also deletes the child widgets and runs the destroyed handler installed
    // by Create, which clears their pointers.
    delete m_widget.data();
}

QString CTavoMaterialWnd::MimeType() const {
    // Video windows (mainId 1) and audio windows use different types, so a StartDrag payload of
    // the other kind fails ownFormat, carries no URLs, and is refused by dragEffect.
    return QString::fromLatin1(m_mainId == 1 ? kMaterialVideoMime : kMaterialAudioMime);
}

QString CTavoMaterialWnd::text(const char* key) const {
    return qs(m_ctrl.LookupText(u16(QString::fromLatin1(key))));
}

QString CTavoMaterialWnd::skinText(const char* key) const {
    // Looks the key up in the skin file set by SetSkinFile, whereas text asks the catalogue's own
    // lookup.
    return qs(CTavoMaterialCtrl::LookupTextIn(u16(m_skinFile), u16(QString::fromLatin1(key))));
}

QString CTavoMaterialWnd::translateTip(const QString& description) const {
    QString tip = description;
    const std::pair<const char*, const char*> labels[] = {
        {"Video", "TextVideo"}, {"Audio", "TextAudio"}, {"Duration", "TextDuration"}, {"Size", "TextSize"}};
    // Each English label is replaced wherever it occurs by the skin's text for its key; a label
    // whose lookup is empty stays in English, so 'Size: 3 MB' becomes the localised label followed
    // by ': 3 MB'.
    for (const auto& [label, key] : labels) {
        const QString localised = skinText(key);
        if (!localised.isEmpty())
            tip.replace(QString::fromLatin1(label), localised);
    }
    return tip;
}

QMessageBox::StandardButton CTavoMaterialWnd::ask(QMessageBox::Icon icon, const char* titleKey,
                                                  const char* textKey, QMessageBox::StandardButtons buttons,
                                                  const QString& detail) {
    const QString title = text(titleKey);
    // A detail, when given, goes on its own line under the looked-up body text, as
    // OnItemDoubleClick does with the failed file.
    const QString body = detail.isEmpty() ? text(textKey) : text(textKey) + u'\n' + detail;
    // The installed function takes over the whole dialog and its answer is returned unchanged.
    if (g_messageBox)
        return g_messageBox(m_widget, icon, title, body, buttons);
    QMessageBox box(icon, title, body, buttons, m_widget);
    // exec runs the modal loop and returns the pressed button as an int, cast back to the enum
    // here.
    return QMessageBox::StandardButton(box.exec());
}

QString CTavoMaterialWnd::resolvedFile(const MaterialRecord& m) const {
    return qs(m_ctrl.ResolvePath(m, m.file));
}

GroupCell CTavoMaterialWnd::cellOf(const MaterialRecord& m) const {
    GroupCell c;
    c.id = m.id;
    c.name = qs(m.name);
    // The poster path is resolved the same way as the material file; a missing poster file is
    // handled later through the list's poster maker.
    c.poster = qs(m_ctrl.ResolvePath(m, m.poster));
    c.description = qs(m.description);
    return c;
}

QString CTavoMaterialWnd::remakePoster(int32_t materialId) {
    std::u16string poster;
    // An empty result tells the list that no poster could be made.
    return m_ctrl.RemakePoster(materialId, poster) ? qs(poster) : QString();
}

HRESULT CTavoMaterialWnd::SetSkinFile(const char16_t* path) {
    if (!path)
        return E_POINTER;
    m_skinFile = qs(path);
    return S_OK;
}

HRESULT CTavoMaterialWnd::SetGroupGlyphs(const char16_t* expanded, const char16_t* collapsed) {
    if (!expanded || !collapsed)
        return E_POINTER;
    // Both glyphs must load as images before either is stored, so one bad path leaves the previous
    // pair in place.
    if (QImage(qs(expanded)).isNull() || QImage(qs(collapsed)).isNull())
        return E_FAIL;
    m_glyphExpanded = qs(expanded);
    m_glyphCollapsed = qs(collapsed);
    // Before Create there is no list; Create applies the stored paths then.
    if (m_list)
        m_list->setGlyphs(QPixmap(m_glyphExpanded), QPixmap(m_glyphCollapsed));
    return S_OK;
}

HRESULT CTavoMaterialWnd::SetLayout(int32_t m0, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5,
                                    int32_t m6, int32_t m7, int32_t m8, int32_t m9, int32_t m10) {
    // As used below: 0 is the header height, 5 and 6 the add and delete button widths, 1, 2 and 4
    // widths of header pieces, 7 and 8 the search box's left and top, 9 an offset added to the
    // widget width for its right edge, 10 its bottom.
    m_m = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10};
    return Relayout();
}

HRESULT CTavoMaterialWnd::SetSearchBox(const char16_t* icon, const char16_t* leftFrame,
                                       const char16_t* middleFrame, const char16_t* rightFrame,
                                       const char16_t* prompt) {
    if (!icon || !leftFrame || !middleFrame || !rightFrame || !prompt)
        return E_POINTER;
    const char16_t* paths[] = {icon, leftFrame, middleFrame, rightFrame};
    for (size_t i = 0; i < m_header.size(); ++i)
        m_header[i] = *paths[i] ? QImage(qs(paths[i])) : QImage();
    return SetSearchPrompt(prompt);
}

HRESULT CTavoMaterialWnd::SetAddButton(const char16_t* normal, const char16_t* hover, const char16_t* pressed,
                                       const char16_t* hint) {
    if (!normal || !hover || !pressed || !hint)
        return E_POINTER;
    m_addPictures = {qs(normal), qs(hover), qs(pressed)};
    // Stored first so that Create can apply them later; applyPictures touches only buttons that
    // exist.
    applyPictures();
    return SetAddHint(hint);
}

HRESULT CTavoMaterialWnd::SetDeleteButton(const char16_t* normal, const char16_t* hover,
                                          const char16_t* pressed, const char16_t* hint) {
    if (!normal || !hover || !pressed || !hint)
        return E_POINTER;
    m_deletePictures = {qs(normal), qs(hover), qs(pressed)};
    applyPictures();
    return SetDeleteHint(hint);
}

HRESULT CTavoMaterialWnd::SetSearchPrompt(const char16_t* text) {
    if (!text)
        return E_POINTER;
    m_prompt = qs(text);
    if (m_search) {
        m_search->setPlaceholderText(m_prompt);
        // Once the user has clicked the box, the prompt stays only as placeholder text.
        if (!m_searchClicked)
            m_search->setToolTip(m_prompt);
    }
    return S_OK;
}

HRESULT CTavoMaterialWnd::SetAddHint(const char16_t* text) {
    if (!text)
        return E_POINTER;
    m_addHint = qs(text);
    if (m_add)
        m_add->setToolTip(m_addHint);
    return S_OK;
}

HRESULT CTavoMaterialWnd::SetDeleteHint(const char16_t* text) {
    if (!text)
        return E_POINTER;
    m_deleteHint = qs(text);
    if (m_delete)
        m_delete->setToolTip(m_deleteHint);
    return S_OK;
}

void CTavoMaterialWnd::applyPictures() {
    if (m_add)
        m_add->setPictures(m_addPictures[0], m_addPictures[1], m_addPictures[2]);
    if (m_delete)
        m_delete->setPictures(m_deletePictures[0], m_deletePictures[1], m_deletePictures[2]);
}

HRESULT CTavoMaterialWnd::UpdateLanguage() {
    if (!m_list)
        return S_OK;
    // The name table follows the window's kind.
    const std::span<const BuiltInName> names =
        m_mainId == 1 ? std::span<const BuiltInName>(kVideoNames) : std::span<const BuiltInName>(kAudioNames);
    for (ListGroup& g : m_list->groups()) {
        // Only built-in groups get translated captions; user groups keep the names they were
        // given.
        if (m_ctrl.IsBuiltInGroup(g.id) == 0)
            continue;
        MaterialGroup stored;
        // The stored name, not the current caption, is matched, so a second language change still
        // finds the group.
        if (!m_ctrl.GetGroup(g.id, stored) || stored.id != g.id)
            continue;
        // A stored name that is not in the table leaves the caption unchanged.
        for (const BuiltInName& n : names)
            if (stored.name == n.stored) {
                g.caption = skinText(n.key);
                break;
            }
    }
    // Captions change in place without changing any size, so a repaint is enough and no relayout
    // is needed.
    m_list->viewport()->update();
    return S_OK;
}

HRESULT CTavoMaterialWnd::Relayout() {
    if (m_widget)
        LayoutChildren();
    return S_OK;
}

void CTavoMaterialWnd::LayoutChildren() {
    if (!m_widget)
        return;
    const int w = m_widget->width();
    const int h = m_widget->height();
    const auto& m = m_m;
    // Both buttons sit at the right edge with delete outermost: width 400 with m[5] = m[6] = 24
    // puts delete at 376 and add at 352, each as tall as the header.
    m_delete->setGeometry(w - m[6], 0, m[6], m[0]);
    m_add->setGeometry(w - m[6] - m[5], 0, m[5], m[0]);
    // With w = 400, m[7] = 30 and m[9] = -70 the box is 300 wide; width and height clamp at zero,
    // so a narrow window gives an empty box rather than a negative size.
    m_search->setGeometry(m[7], m[8], std::max(0, w + m[9] - m[7]), std::max(0, m[10] - m[8]));
    // The list fills everything below the header.
    m_list->setGeometry(0, m[0], w, std::max(0, h - m[0]));
}

void CTavoMaterialWnd::PaintHeader(QPainter& p) {
    const auto& m = m_m;
    const int w = m_widget->width();
    const int h = m[0];
    // A solid fill first, so any gap between the pictures shows a plain background.
    p.fillRect(0, 0, w, h, QColor(0xF4, 0xF6, 0xF9));
    // Each piece is stretched into its slot and drawn one pixel wider, overlapping the next.
    if (!m_header[0].isNull())
        p.drawImage(QRect(0, 0, m[1] + 1, h), m_header[0]);
    if (!m_header[1].isNull())
        p.drawImage(QRect(m[1], 0, m[2] + 1, h), m_header[1]);
    // f is where the right frame starts, left of both buttons and of the frame's own width m[4]:
    // 400 - 24 - 24 - 10 = 342.
    const int f = w - m[6] - m[5] - m[4];
    if (!m_header[2].isNull() && m_header[2].width() > 0) {
        // The middle piece is stretched to the header height only and then tiled; the width check
        // keeps the loop from stepping by zero, and the last tile is cut at f, so 16-pixel tiles
        // from 30 end with an 8-pixel piece at 334.
        const QImage tile = m_header[2].scaled(m_header[2].width(), h);
        for (int x = m[1] + m[2]; x < f; x += tile.width())
            p.drawImage(x, 0, tile, 0, 0, std::min(tile.width(), f - x), h);
    }
    if (!m_header[3].isNull())
        p.drawImage(QRect(f, 0, m[4] + 1, h), m_header[3]);
}

HRESULT CTavoMaterialWnd::Create(uint32_t style, const pt::Rect* rect, QWidget* parent, uint32_t id) {
    // A second Create keeps the first widget and reports S_FALSE.
    if (m_widget)
        return S_FALSE;
    if (!parent)
        return E_FAIL;
    auto* widget = new MaterialWndWidget(*this, parent);
    widget->setProperty("controlId", id);
    m_search = new CPtMSearchEdit(&m_searchClicked, widget);
    m_add = new CPtTriStateButton2(widget);
    m_add->setObjectName(QStringLiteral("AddGroupButton"));
    m_delete = new CPtTriStateButton2(widget);
    m_delete->setObjectName(QStringLiteral("DeleteButton"));
    m_list = new CGroupListCtrl(this, widget);
    // The list calls back into the window to remake posters through the catalogue and to translate
    // tips through the skin file.
    m_list->setPosterMaker([this](int32_t id) { return remakePoster(id); });
    m_list->setTipTranslator([this](const QString& d) { return translateTip(d); });
    if (!m_glyphExpanded.isEmpty())
        m_list->setGlyphs(QPixmap(m_glyphExpanded), QPixmap(m_glyphCollapsed));
    QObject::connect(m_add, &QAbstractButton::clicked, widget, [this] { AddGroup(); });
    QObject::connect(m_delete, &QAbstractButton::clicked, widget, [this] { DeleteSelection(); });
    // Every text change filters the list at once.
    QObject::connect(m_search, &QLineEdit::textChanged, widget,
                     [this](const QString& t) { m_list->setFilter(t); });
    // The widget may be deleted by its parent: the children's pointers go with it.
    QObject::connect(widget, &QObject::destroyed, [this] {
        m_search = nullptr;
        m_add = m_delete = nullptr;
        m_list = nullptr;
    });
    m_widget = widget;
    applyPictures();
    // Strings stored before Create go back through the public setters, which now find the
    // children; the click flag is still false here, so the prompt becomes the search box's tip.
    SetSearchPrompt(u16(m_prompt).c_str());
    SetAddHint(u16(m_addHint).c_str());
    SetDeleteHint(u16(m_deleteHint).c_str());
    if (rect)
        widget->setGeometry(rect->left, rect->top, rect->width(), rect->height());
    // LayoutChildren does nothing without m_widget, so it must follow the assignment above.
    LayoutChildren();
    // Visibility depends only on the kVisibleStyle bit; no other style bit is read.
    widget->setVisible(style & kVisibleStyle);
    return S_OK;
}

HRESULT CTavoMaterialWnd::Destroy() {
    if (!m_widget)
        return E_FAIL;
    delete m_widget.data();
    return S_OK;
}

QWidget* CTavoMaterialWnd::GetHwnd() {
    return m_widget;
}

HRESULT CTavoMaterialWnd::Invalidate() {
    if (!m_widget)
        return E_FAIL;
    m_widget->update();
    m_list->viewport()->update();
    return S_OK;
}

HRESULT CTavoMaterialWnd::SetWindowPos(QWidget* insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                       uint32_t flags) {
    if (!m_widget)
        return E_FAIL;
    // Each bit of flags changes one step: 0x2 skips the move, 0x1 the resize, 0x4 the restacking;
    // 0x80 hides and then 0x40 shows, so both set together leave the widget shown.
    if (!(flags & 0x2))
        m_widget->move(x, y);
    if (!(flags & 0x1))
        m_widget->resize(cx, cy);
    if (insertAfter && !(flags & 0x4))
        m_widget->stackUnder(insertAfter);
    if (flags & 0x80)
        m_widget->hide();
    if (flags & 0x40)
        m_widget->show();
    return S_OK;
}

HRESULT CTavoMaterialWnd::Refresh() {
    if (!m_list)
        return S_OK;
    // Painting is off while the list is emptied and refilled, so no frame shows a half-built list.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    std::vector<MaterialGroup> groups;
    m_ctrl.ListGroups(m_mainId, groups);
    std::vector<MaterialRecord> materials;
    for (const MaterialGroup& g : groups) {
        const int gi = m_list->addGroup(qs(g.name), g.id);
        // An empty group still gets its header but no listing call.
        if (m_ctrl.CountMaterials(g.id) <= 0)
            continue;
        m_ctrl.ListMaterials(g.id, materials);
        m_list->groups()[gi].cells.reserve(materials.size());
        for (const MaterialRecord& m : materials)
            m_list->addCell(gi, cellOf(m));
    }
    // The current search text is applied again so new cells follow the filter; setFilter lays out
    // only when a visibility changed, and the explicit relayout covers the other case.
    m_list->setFilter(m_search ? m_search->text() : QString());
    m_list->relayout();
    m_list->setUpdatesEnabled(true);
    return S_OK;
}

HRESULT CTavoMaterialWnd::ClearSearch() {
    if (m_search)
        m_search->clear();
    if (m_list)
        m_list->setFilter(QString());
    return E_NOTIMPL;
}

HRESULT CTavoMaterialWnd::AddFile(const char16_t* path) {
    if (!path)
        return E_POINTER;
    // The first argument passed is the same number as the kind's mainId.
    return m_mainId == 1 ? m_ctrl.AddVisualFile(1, path) : m_ctrl.AddAudioFile(2, path);
}

HRESULT CTavoMaterialWnd::Reserved() {
    return S_OK;
}

void CTavoMaterialWnd::OnMaterialAdded(const MaterialRecord& material) {
    if (!m_list)
        return;
    // A material whose group is not shown in this list is ignored.
    const int gi = m_list->indexOfGroup(material.groupId);
    if (gi < 0)
        return;
    m_list->addCell(gi, cellOf(material));
    m_list->relayout();
}

// ---------------------------------------------------------------------------------------------------
// Commands

int CTavoMaterialWnd::AddGroup() {
    MaterialGroup g;
    // The catalogue proposes the name; nothing is added when it cannot make one.
    if (!m_ctrl.MakeNewGroupName(g.name))
        return 0;
    g.mainId = m_mainId;
    g.buildIn = 0;
    if (!m_ctrl.AddGroup(g))
        return 0;
    // The new group's id is taken as the highest group id now in the catalogue.
    const int32_t id = m_ctrl.GetMaxGroupId();
    // Returns 1 once the catalogue holds the group, even when the list could not show it.
    if (id == -1 || !m_list)
        return 1;
    const int gi = m_list->addGroup(qs(g.name), id);
    m_list->relayout();
    m_list->scrollToBottom();
    // The new group is scrolled into view and its caption opened for editing at once.
    m_list->startRename(gi);
    return 1;
}

int CTavoMaterialWnd::DeleteSelection() {
    if (!m_list)
        return 0;
    // Selected cells come first: a group is deleted only when no cell is selected.
    const auto cells = m_list->selectedCells();
    if (!cells.empty()) {
        if (ask(QMessageBox::Question, "TextWarn", "DeleteMaterial", QMessageBox::Ok | QMessageBox::Cancel) !=
            QMessageBox::Ok)
            return 1;
        // From the back, so the indices of the cells still to go stay valid.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            auto& list = m_list->groups()[it->first].cells;
            // A cell leaves the list only when the catalogue deleted its material; the others stay
            // where they are.
            if (m_ctrl.DeleteMaterial(list[it->second].id))
                list.erase(list.begin() + it->second);
        }
        m_list->relayout();
        return 1;
    }
    const int gi = m_list->selectedGroup();
    // Returns 0 only when nothing is selected; every other path returns 1, Cancel included.
    if (gi < 0)
        return 0;
    const int32_t id = m_list->groups()[gi].id;
    // Built-in groups are never deleted; the user is told why.
    if (m_ctrl.IsBuiltInGroup(id) != 0) {
        ask(QMessageBox::Warning, "TextError", "DeleteBuildInGrp", QMessageBox::Ok);
        return 1;
    }
    if (ask(QMessageBox::Question, "TextWarn", "DeleteGrp", QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return 1;
    if (m_ctrl.DeleteGroup(id)) {
        // The group and its cells leave the list, and the selection is cleared because the old
        // index no longer names that group.
        m_list->groups().erase(m_list->groups().begin() + gi);
        m_list->selectGroup(-1);
        m_list->relayout();
    }
    return 1;
}

bool CTavoMaterialWnd::OnGroupRenamed(int32_t groupId, const char16_t* name) {
    if (!name)
        return false;
    // A duplicate name is refused before the built-in check; each refusal shows a message and
    // returns false.
    if (m_ctrl.GroupNameExists(name)) {
        ask(QMessageBox::Warning, "TextWarn", "GrpNameDuplication", QMessageBox::Ok);
        return false;
    }
    if (m_ctrl.IsBuiltInGroup(groupId) == 0)
        return m_ctrl.RenameGroup(name, groupId);
    ask(QMessageBox::Warning, "TextWarn", "ChangeBuilidInGrpName", QMessageBox::Ok);
    return false;
}

HRESULT CTavoMaterialWnd::OnDeleteKey() {
    DeleteSelection();
    return S_OK;
}

HRESULT CTavoMaterialWnd::OnItemDoubleClick(int32_t materialId) {
    // Without a project there is nowhere to add the file.
    IPictavoCtrl* project = m_ctrl.PictavoCtrl();
    if (!project)
        return S_FALSE;
    MaterialRecord m;
    // The catalogue must return a record with the same id, otherwise E_FAIL.
    if (!m_ctrl.GetMaterial(materialId, m) || m.id != materialId)
        return E_FAIL;
    const std::u16string file = m_ctrl.ResolvePath(m, m.file);
    const HRESULT hr = m_mainId == 1 ? project->AddVisualFile(0, -1, file.c_str(), 0)
                                     : project->AddAudioFile(0, -1, file.c_str(), 0);
    // Said as the editing views say it: nothing is added while the project plays, and a file that
    // cannot be added is named.
    if (hr == TAVOUI_E_PLAYING)
        ask(QMessageBox::Information, "TextWarn", "ProjectPlaying", QMessageBox::Ok);
    else if (FAILED(hr))
        ask(QMessageBox::Warning, "TextError", "AddToProjectFailed", QMessageBox::Ok, qs(file));
    // The project's result is returned even after a message was shown.
    return hr;
}

// ---------------------------------------------------------------------------------------------------
// Drags

QMimeData* CTavoMaterialWnd::StartDrag() {
    if (!m_list)
        return nullptr;
    std::vector<DragItem> items;
    // Only selected cells whose material the catalogue still knows are carried, each with its
    // resolved file.
    for (const auto& [gi, ci] : m_list->selectedCells()) {
        MaterialRecord m;
        const int32_t id = m_list->groups()[gi].cells[ci].id;
        if (m_ctrl.GetMaterial(id, m) && m.id == id)
            items.push_back({id, resolvedFile(m)});
    }
    if (items.empty())
        return nullptr;
    // setMimeData in OnBeginDrag hands ownership of this object to the QDrag.
    auto* mime = new QMimeData;
    mime->setData(MimeType(), encodeDragItems(items));
    // Starts a fresh session, dropping whatever an earlier one had recorded.
    g_drag = {mime, {}};
    return mime;
}

void CTavoMaterialWnd::FinishDrag(Qt::DropAction result) {
    // The session is emptied first, so every path out leaves no stale payload pointer behind.
    const std::vector<int32_t> taken = std::exchange(g_drag, {}).taken;
    if (result != Qt::MoveAction || !m_list)
        return;
    // Only what the target took goes; a material it refused (one dropped back on its own group)
    // stays where it was.
    for (int32_t id : taken) {
        // A material the catalogue will not delete keeps its cells in the list.
        if (!m_ctrl.DeleteMaterial(id))
            continue;
        // Every cell with that id goes, whichever group shows it.
        for (ListGroup& g : m_list->groups())
            std::erase_if(g.cells, [id](const GroupCell& c) { return c.id == id; });
    }
    m_list->relayout();
}

HRESULT CTavoMaterialWnd::OnBeginDrag() {
    QMimeData* mime = StartDrag();
    if (!mime)
        return S_FALSE;
    // The drag is parented to the list widget; exec below blocks until the drop ends.
    auto* drag = new QDrag(m_list);
    drag->setMimeData(mime);
    const auto cells = m_list->selectedCells();
    if (!cells.empty()) {
        const GroupCell& c = m_list->groups()[cells.front().first].cells[cells.front().second];
        QPixmap pm(c.poster);
        // Shows the first selected cell's poster, shrunk to fit 64 x 64, when its file loads.
        if (!pm.isNull())
            drag->setPixmap(pm.scaled(64, 64, Qt::KeepAspectRatio));
    }
    // Move is the default action; a target that answers with a copy makes FinishDrag delete
    // nothing.
    FinishDrag(drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction));
    return S_OK;
}

bool CTavoMaterialWnd::ownFormat(const QMimeData* data) const {
    return data && data->hasFormat(MimeType());
}

uint32_t CTavoMaterialWnd::dragEffect(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) {
    uint32_t effect = Qt::IgnoreAction;
    if (ownFormat(data))
        effect = (keyState & 0x8) ? Qt::CopyAction : Qt::MoveAction;
    else if (data && data->hasUrls())
        effect = Qt::CopyAction;
    if (m_list)
        m_list->setDropGroup(effect ? m_list->groupAt(QPoint(x, y)) : -1);
    return effect;
}

uint32_t CTavoMaterialWnd::OnDragEnter(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) {
    return dragEffect(data, keyState, x, y);
}

uint32_t CTavoMaterialWnd::OnDragOver(const QMimeData* data, uint32_t keyState, int32_t x, int32_t y) {
    return dragEffect(data, keyState, x, y);
}

HRESULT CTavoMaterialWnd::OnDragLeave() {
    if (m_list)
        m_list->setDropGroup(-1);
    return S_OK;
}

int32_t CTavoMaterialWnd::OnDropMenu() {
    return -1;
}
uint32_t CTavoMaterialWnd::OnDragScroll() {
    return 0x80000000u;
}

HRESULT CTavoMaterialWnd::OnFilesDropped(int32_t groupId, const char16_t* path) {
    if (!path)
        return E_POINTER;
    return m_mainId == 1 ? m_ctrl.AddVisualFile(groupId, path) : m_ctrl.AddAudioFile(groupId, path);
}

bool CTavoMaterialWnd::OnDrop(const QMimeData* data, uint32_t effect, int32_t x, int32_t y) {
    if (!m_list || !data)
        return false;
    // The highlight is removed whatever the outcome.
    m_list->setDropGroup(-1);
    int gi = m_list->groupAt(QPoint(x, y));
    if (ownFormat(data)) {
        // An own payload needs a group under the point.
        if (gi < 0)
            return false;
        const int32_t target = m_list->groups()[gi].id;
        // Address equality means the payload came from this process's drag; only then are
        // originals recorded for deletion.
        const bool fromHere = g_drag.mime == data;
        for (const DragItem& item : decodeDragItems(data->data(MimeType()))) {
            // The payload names a material; it is taken only when the catalogue knows it with
            // this very file.
            MaterialRecord source;
            if (!m_ctrl.GetMaterial(item.materialId, source) || source.id != item.materialId ||
                resolvedFile(source) != item.file)
                continue;
            int32_t newId = -1;
            if (!m_ctrl.CopyMaterial(item.materialId, target, &newId))
                continue; // refused: the group holds this file already
            MaterialRecord copy;
            // The copy is shown only if the catalogue returns it under its new id.
            if (m_ctrl.GetMaterial(newId, copy) && copy.id == newId)
                m_list->addCell(gi, cellOf(copy));
            if (fromHere)
                g_drag.taken.push_back(item.materialId);
        }
        (void)effect;
        // Returns true even when every item was skipped.
        m_list->relayout();
        return true;
    }
    if (!data->hasUrls())
        return false;
    // Files dropped below the last header go to the last group.
    if (gi < 0)
        gi = int(m_list->groups().size()) - 1;
    if (gi < 0)
        return false;
    const int32_t target = m_list->groups()[gi].id;
    for (const QUrl& url : data->urls()) {
        // Only local files are passed on, and the result of OnFilesDropped is not checked.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Length is counted in UTF-16 units, not bytes.
        if (size_t(path.size()) > kMaxDroppedPath)
            continue;
        OnFilesDropped(target, u16(path).c_str());
    }
    // The target group is expanded so its new materials are visible once listed.
    m_list->groups()[gi].expanded = true;
    m_list->relayout();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The two kinds, made by the control's view factory

namespace {

ITavoMaterialView* makeView(CTavoMaterialCtrl& ctrl, int32_t mainId) {
    // mainId 1 makes the video kind, 2 the audio kind, and any other value makes nothing.
    if (mainId == 1)
        return new CTavoMaterialVideoWnd(ctrl);
    if (mainId == 2)
        return new CTavoMaterialAudioWnd(ctrl);
    return nullptr;
}

// Installed while the library loads, before any control can be made.
const bool g_factoryInstalled = [] {
    // The lambda is invoked in the initializer, so this runs during static initialisation of this
    // file's objects.
    CTavoMaterialCtrl::SetViewFactory(&makeView);
    return true;
}();

} // namespace

} // namespace material::wnd
