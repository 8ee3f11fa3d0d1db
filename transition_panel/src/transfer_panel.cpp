/*
 * Lets the user pick a transition effect from an icon list, edit its parameters in a two-column
 * grid and write effect, parameters and length back to a transition. ShowTransition copies the
 * transition's parameters into m_params, finds its action and selects the matching list item with
 * m_loading set, so onSelectionChanged only changes which rows are visible; fillRows, showMask and
 * showLength then fill the editors. A selection made by the user instead clears m_params, stores
 * the item's defaults and previews them. Each row edit goes through putReplacing and previews
 * again, and Apply sends one edit request. The grid's signal lambdas hold references into m_rows,
 * so those connections are made only after every row exists.
 */
#include "transfer_panel.h"

#include "data/params.h"
#include "data/project.h"
#include "data/property.h"
#include "data/tavo_data.h"
#include "settings/keys.h"
#include "settings/transition_presets.h"
#include "ui/qt_text.h"
#include "ui/tavo_ui.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cfenv>
#include <dlfcn.h>
#include <filesystem>
#include <variant>

namespace transfer {
namespace {

using pt::settings::Key;

constexpr int kFormWidth = 245;
constexpr int kFormHeight = 528;
constexpr int kGridHeight = 150;
constexpr int kStripHeight = 66;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 28;
constexpr int kButtonTop = 16;
// Opaque fuchsia in ARGB; it marks the background of the button picture.
constexpr QRgb kMaskColour = 0xFFFF00FF; // clFuchsia

// The data folder: <application folder>/sys/soft/Pictavo, the application folder being the parent of
// the folder that holds this module.
QString dataFolder() {
    Dl_info info{};
    // dladdr on a function of this module yields the module's own file. For example
    // <app>/PlugDll/lib.so gives <app>/sys/soft/Pictavo.
    if (dladdr(reinterpret_cast<void*>(&dataFolder), &info) && info.dli_fname) {
        std::error_code ec;
        auto self = std::filesystem::weakly_canonical(info.dli_fname, ec);
        if (!ec)
            return QString::fromStdString((self.parent_path().parent_path() / "sys/soft/Pictavo").string());
    }
    // Fallback when the module path cannot be found or resolved: a path relative to the working
    // directory.
    return QStringLiteral("sys/soft/Pictavo");
}

using tavoui::qs;

// One parameter name holds one value: a write of one type removes a value of another type under
// the same name (the set has no remove operation, so it is rebuilt without that entry).
using ParamValue = std::variant<std::u16string, int32_t, uint32_t, int64_t, double>;
void putReplacing(ITavoDataParams* params, const char16_t* name, const ParamValue& value) {
    const std::u16string_view wanted(name);
    // The variant's alternative order must match the order of the type constants: an int32_t
    // (index 1) maps to type 2, kTavoTypeLong.
    const int32_t newType = int32_t(value.index()) + 1; // kTavoTypeString … kTavoTypeDouble
    struct Entry {
        std::u16string name;
        ParamValue value;
    };
    std::vector<Entry> kept;
    bool clash = false;
    // When enumeration cannot start, no clash is seen and the value is simply written.
    if (params->ResetEnum()) {
        const char16_t* n = nullptr;
        int32_t type = 0;
        const void* v = nullptr;
        while (params->Next(&n, &type, &v) == S_OK) {
            // Only an entry with the same name and a different type is dropped; one with the same
            // type is kept and overwritten by the final put.
            if (wanted == n && type != newType) {
                clash = true;
                continue;
            }
            switch (type) {
            case kTavoTypeString:
                kept.push_back({n, std::u16string(static_cast<const char16_t*>(v))});
                break;
            case kTavoTypeLong:
                kept.push_back({n, *static_cast<const int32_t*>(v)});
                break;
            case kTavoTypeULong:
                kept.push_back({n, *static_cast<const uint32_t*>(v)});
                break;
            case kTavoTypeInt64:
                kept.push_back({n, *static_cast<const int64_t*>(v)});
                break;
            case kTavoTypeDouble:
                kept.push_back({n, *static_cast<const double*>(v)});
                break;
            // Entries of any other type are not collected, so a rebuild after a clash leaves them
            // out.
            default:
                break;
            }
        }
    }
    auto put = [params](const char16_t* n, const ParamValue& v) {
        if (auto* s = std::get_if<std::u16string>(&v))
            params->PutString(n, s->c_str());
        else if (auto* l = std::get_if<int32_t>(&v))
            params->PutLong(n, *l);
        else if (auto* u = std::get_if<uint32_t>(&v))
            params->PutULong(n, *u);
        else if (auto* i = std::get_if<int64_t>(&v))
            params->PutInt64(n, *i);
        else
            params->PutDouble(n, std::get<double>(v));
    };
    // Without a clash the set is left as it is and the final put adds or overwrites the entry.
    if (clash) {
        params->Clear();
        for (const Entry& e : kept)
            put(e.name.c_str(), e.value);
    }
    put(name, value);
}

// The text a row shows for the stored value of its parameter, whatever type it was stored with;
// empty when the parameter is absent.
QString storedText(ITavoDataParams* params, const RowDef& def) {
    HRESULT hr = E_FAIL;
    if (def.type == RowType::Text) {
        const char16_t* s = params->GetStringValue(def.param, &hr);
        return hr == S_OK && s ? qs(s) : QString();
    }
    // Integer storage is tried first, then double. A Real row stored as long 2 shows "2.0"; an
    // Integer row stored as double 3.7 shows "3".
    const int32_t l = params->GetLongValue(def.param, &hr);
    if (hr == S_OK)
        return def.type == RowType::Real ? QString::number(double(l), 'f', 1) : QString::number(l);
    const double d = params->GetDoubleValue(def.param, &hr);
    if (hr == S_OK) {
        if (def.type != RowType::Real)
            return QString::number(int32_t(d));
        // The list's own spelling when the value is one of its choices ("0.25", "1.0").
        for (const char* v : def.values)
            if (QString::fromLatin1(v).toDouble() == d)
                return QString::fromLatin1(v);
        return QString::number(d);
    }
    return {};
}

// BtnApply: a skinned image button whose picture holds three equal frames (normal, mouse over,
// pressed); the pixels of the mask colour in the first frame are left out of its shape.
class TptSkinButton final : public QAbstractButton {
public:
    // The frame width is a third of the picture, e.g. 243 pixels wide gives an 81-pixel button.
    TptSkinButton(const QImage& frames, QWidget* parent) : QAbstractButton(parent), m_frames(frames) {
        const int w = m_frames.width() / 3;
        setFixedSize(w, m_frames.height());
        setAttribute(Qt::WA_Hover);
        const QImage first = m_frames.copy(0, 0, w, m_frames.height());
        // The shape comes from the first frame only, so every frame is drawn inside that one
        // outline.
        setMask(QBitmap::fromImage(first.createMaskFromColor(kMaskColour, Qt::MaskInColor)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const int w = width();
        // Pressed takes precedence over hover: frame 2 when down, 1 under the mouse, else 0.
        const int frame = isDown() ? 2 : underMouse() ? 1 : 0;
        // Copies the slice starting at frame × width, e.g. x = 162 for the pressed frame of an
        // 81-pixel button.
        QPainter(this).drawImage(0, 0, m_frames, frame * w, 0, w, height());
    }

private:
    QImage m_frames;
};

// The picture of BtnApply, painted here so the look lives in one place: three rounded frames on the
// mask colour.
QImage paintApplyFrames() {
    QImage img(kButtonWidth * 3, kButtonHeight, QImage::Format_ARGB32);
    img.fill(kMaskColour);
    const QColor tops[] = {QColor(0x3C, 0x7F, 0xD8), QColor(0x55, 0x96, 0xEA), QColor(0x2A, 0x5F, 0xAA)};
    for (int f = 0; f < 3; ++f) {
        QPainter p(&img);
        // No smoothing at the edge: every pixel is either the mask colour or the button's own.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Frame f starts at f × 81; one pixel less in each direction keeps the outline pen inside
        // its own frame.
        const QRect r(f * kButtonWidth, 0, kButtonWidth - 1, kButtonHeight - 1);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, tops[f].lighter(125));
        g.setColorAt(1, tops[f]);
        p.fillPath(path, g);
        p.setPen(tops[f].darker(140));
        p.drawPath(path);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(9);
        font.setBold(true);
        p.setFont(font);
        // The pressed frame moves the caption down one pixel.
        p.drawText(r.translated(0, f == 2 ? 1 : 0), Qt::AlignCenter, QStringLiteral("Apply"));
    }
    return img;
}

} // namespace

TTavoPanelTransferUI::TTavoPanelTransferUI(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TTavoPanelTransferUI"));
    // Fixed starting size of 245 × 528; layoutStrip splits it into the upper part and the bottom
    // strip.
    resize(kFormWidth, kFormHeight);
    // m_params is created here and released in the destructor; every other method relies on it
    // existing.
    CreateTavoParams(&m_params);

    // m_top and m_strip are direct children placed by layoutStrip, not by a layout of the form.
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("TntPanel1"));
    auto* column = new QVBoxLayout(m_top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);

    m_list = new QListWidget(m_top);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setFont(arial);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(96, 96));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setSpacing(4);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible while the list has no focus (the style keeps the highlight).
    m_list->setDragEnabled(false);
    column->addWidget(m_list, 1);

    m_grid = new QTreeWidget(m_top);
    m_grid->setObjectName(QStringLiteral("VGTrans"));
    m_grid->setFont(arial);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setColumnCount(2);
    m_grid->setHeaderHidden(true);
    m_grid->setRootIsDecorated(false);
    m_grid->setIndentation(0);
    m_grid->setFixedHeight(kGridHeight);
    m_grid->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->header()->setStretchLastSection(true);
    column->addWidget(m_grid);

    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("TntPanel2"));
    m_strip->setAutoFillBackground(true);
    QPalette pal = m_strip->palette();
    pal.setColor(QPalette::Window, QColor(0xE1, 0xE1, 0xE1));
    m_strip->setPalette(pal);
    m_apply = new TptSkinButton(paintApplyFrames(), m_strip);
    m_apply->setObjectName(QStringLiteral("BtnApply"));
    m_apply->setToolTip(tr("Apply the effect, duration and settings to the selected transition"));
    // Each click runs Apply, which does nothing while no transition is shown.
    connect(m_apply, &QAbstractButton::clicked, this, [this] { Apply(); });

    m_wipeNames = wipeNameTable();
    buildList();
    buildGrid();
    // Connected after buildList, so adding the items does not run onSelectionChanged.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { onSelectionChanged(); });
    // Places the parts for the starting size before any resize event arrives.
    layoutStrip();

    // Effects and scaling work in floating point on this thread; no operation may trap.
    fedisableexcept(FE_ALL_EXCEPT);
}

TTavoPanelTransferUI::~TTavoPanelTransferUI() {
    // Releases the parameter set created in the constructor.
    RemoveTavoParams(&m_params);
}

void TTavoPanelTransferUI::buildList() {
    const QString icons = dataFolder() + QStringLiteral("/Skins/TavoUI/Images/Transitions/");
    const auto& presets = pt::settings::transitionPresets();
    // Item i takes its icon from preset i, so the preset table must hold at least kItemCount
    // entries. A missing or unreadable file leaves the item with its caption only.
    for (int i = 0; i < kItemCount; ++i) {
        auto* item = new QListWidgetItem(QString::fromLatin1(items()[i].caption), m_list);
        QPixmap icon(icons + QString::fromLatin1(presets[i].name) + QStringLiteral(".png"));
        if (!icon.isNull())
            item->setIcon(QIcon(icon));
        item->setSizeHint(QSize(104, 118));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
}

void TTavoPanelTransferUI::buildGrid() {
    for (const RowDef& def : rows()) {
        Row row;
        row.def = &def;
        // Column 0 shows the parameter name; the row's own name is kept under Qt::UserRole.
        row.item = new QTreeWidgetItem(m_grid, {qs(def.param)});
        row.item->setData(0, Qt::UserRole, QString::fromLatin1(def.row));
        QWidget* editor = nullptr;
        // List rows get a fixed choice box of the definition's values; every other row gets a spin
        // box bounded by low and high.
        if (def.editor == Editor::List) {
            row.list = new QComboBox(m_grid);
            row.list->setEditable(false); // fixed lists, no free text
            for (const char* v : def.values)
                row.list->addItem(QString::fromLatin1(v));
            editor = row.list;
        } else {
            row.spin = new QSpinBox(m_grid);
            row.spin->setRange(def.low, def.high);
            row.spin->setKeyboardTracking(false); // a typed number counts once it is complete
            editor = row.spin;
        }
        editor->setObjectName(QString::fromLatin1(def.row));
        m_grid->setItemWidget(row.item, 1, editor);
        // push_back may still move the vector here, so no reference to a row is taken in this
        // loop.
        m_rows.push_back(row);
    }
    // Connect after every row exists: m_rows does not move any more.
    for (Row& row : m_rows) {
        if (row.list)
            connect(row.list, &QComboBox::currentIndexChanged, this, [this, &row] { onRowEdited(row); });
        else
            connect(row.spin, &QSpinBox::valueChanged, this, [this, &row] { onRowEdited(row); });
    }
    // Every editor starts at its reset value and only the Duration row is visible until an item is
    // chosen.
    resetRows();
    showRowsOf(-1);
}

TTavoPanelTransferUI::Row* TTavoPanelTransferUI::rowNamed(const char* name) {
    for (Row& r : m_rows)
        if (std::string_view(r.def->row) == name)
            return &r;
    // Null when no row has that name; callers check it, except Apply.
    return nullptr;
}

void TTavoPanelTransferUI::setRowText(Row& row, const QString& text) {
    if (row.list) {
        // Blocked so a value set by the code does not run onRowEdited and write back into
        // m_params.
        const QSignalBlocker block(row.list);
        const int i = row.list->findText(text);
        if (i >= 0) {
            row.list->setCurrentIndex(i);
        } else {
            // A value outside the list (a mask code no name carries): shown as it is, not offered.
            row.list->setCurrentIndex(-1);
            row.list->setPlaceholderText(text);
        }
    } else {
        const QSignalBlocker block(row.spin);
        // Text that is not a number becomes 0; the spin box clamps values outside its range.
        row.spin->setValue(text.toInt());
    }
}

QString TTavoPanelTransferUI::rowText(const Row& row) const {
    // A choice box with no current entry gives an empty string.
    return row.list ? row.list->currentText() : QString::number(row.spin->value());
}

void TTavoPanelTransferUI::resetRows() {
    for (Row& r : m_rows)
        setRowText(r, QString::fromLatin1(r.def->reset));
}

void TTavoPanelTransferUI::showRowsOf(int item) {
    // Duration is always visible; an out-of-range item (such as -1) shows only that row.
    std::vector<const char*> shown = {"Duration"};
    if (item >= 0 && item < kItemCount)
        shown.insert(shown.end(), items()[item].rows.begin(), items()[item].rows.end());
    for (Row& r : m_rows) {
        bool visible = false;
        for (const char* s : shown)
            visible = visible || std::string_view(s) == r.def->row;
        r.item->setHidden(!visible);
    }
}

void TTavoPanelTransferUI::fillRows() {
    for (Row& r : m_rows) {
        // Mask rows are not read by parameter name; showMask fills them from the stored code.
        if (r.def->type == RowType::Mask)
            continue; // set from "MaskNum" by showMask
        const QString text = storedText(m_params, *r.def);
        // An absent parameter leaves the row at whatever it showed, normally its reset value.
        if (!text.isEmpty())
            setRowText(r, text);
    }
}

int TTavoPanelTransferUI::showMask(int32_t code) {
    // The name is found by a reverse search of the name-to-code table. A code no name carries
    // gives an empty name.
    const int group = wipeGroupOf(code);
    QString name;
    for (const auto& [n, c] : m_wipeNames)
        if (c == code) {
            name = QString::fromStdString(n);
            break;
        }
    // Group 3, for example, targets the row "DirectShowGrp3"; without such a row nothing changes,
    // but the group is still returned.
    if (Row* row = rowNamed(("DirectShowGrp" + std::to_string(group)).c_str()))
        setRowText(*row, name);
    return group;
}

int TTavoPanelTransferUI::selectedItem() const {
    const auto selected = m_list->selectedItems();
    // -1 when nothing is selected, otherwise the list row of the first selected item.
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

void TTavoPanelTransferUI::preview(const char16_t* action) {
    // Without a preview window the call does nothing.
    if (m_preview)
        m_preview->PreviewTransition(action, m_params);
}

void TTavoPanelTransferUI::onSelectionChanged() {
    const int k = selectedItem();
    // A cleared selection changes nothing; the last rows and parameters stay as they were.
    if (k < 0)
        return;
    m_lastIndex = k;
    showRowsOf(k);
    // While ShowTransition selects the item, m_params already holds the transition's values and
    // must not be replaced by defaults.
    if (m_loading)
        return;
    // The user chose an effect: the parameters start from scratch with the default duration and
    // the item's defaults.
    m_params->Clear();
    resetRows();
    const ItemDef& item = items()[k];
    m_action = transfer::actions()[item.actionIndex];
    m_params->PutLong(u"Duration", kDurationDefault);
    for (const DefaultParam& d : item.defaults) {
        if (auto* s = std::get_if<const char16_t*>(&d.value))
            m_params->PutString(d.name, *s);
        else if (auto* l = std::get_if<int32_t>(&d.value))
            m_params->PutLong(d.name, *l);
        else
            m_params->PutDouble(d.name, std::get<double>(d.value));
    }
    // The rows show what was stored, not only their reset values ("overlap" 0.25, mask 201).
    fillRows();
    showLength();
    HRESULT hr = E_FAIL;
    const int32_t mask = m_params->GetLongValue(u"MaskNum", &hr);
    // Only when the defaults include a mask code is the matching group row set.
    if (hr == S_OK)
        showMask(mask);
    preview(m_action.c_str());
}

void TTavoPanelTransferUI::onRowEdited(Row& row) {
    const RowDef& def = *row.def;
    const QString text = rowText(row);
    switch (def.type) {
    case RowType::Mask: {
        // A name already in the table keeps its code; a name not in it is added with code 0 and
        // that 0 is stored.
        auto [it, added] = m_wipeNames.emplace(text.toStdString(), 0);
        putReplacing(m_params, u"MaskNum", it->second);
        break;
    }
    case RowType::Text:
        putReplacing(m_params, def.param, text.toStdU16String());
        break;
    case RowType::Integer:
        putReplacing(m_params, def.param, int32_t(text.toInt()));
        break;
    case RowType::Real:
        putReplacing(m_params, def.param, text.toDouble());
        break;
    }
    // The preview follows the selected item's action, not m_action.
    const int k = selectedItem();
    if (k >= 0)
        preview(transfer::actions()[items()[k].actionIndex]);
}

void TTavoPanelTransferUI::ShowTransition(ITavoVideoTrans* transition) {
    // Remembered even when null, which leaves Apply and showLength with nothing to act on.
    m_shown = transition;
    m_params->Clear();
    if (!transition)
        return;
    if (ITavoDataParams* source = transition->GetParams())
        m_params->CopyFrom(source);
    HRESULT hr = E_FAIL;
    IPtDataPropertyBag* bag = transition->GetPropertyBag();
    const char16_t* action =
        bag ? bag->GetStringValue(pt::settings::path(Key::TransitionAction), &hr) : nullptr;
    // A missing bag, key or value gives an empty action, which matches no entry below.
    m_action = hr == S_OK && action ? action : u"";
    const auto list = transfer::actions();
    for (int i = 0; i < kActionCount; ++i) {
        // When no entry matches, the list selection and the rows are left as they were.
        if (m_action != list[i])
            continue;
        // Set so the selection change below only updates visible rows and keeps m_params.
        m_loading = true;
        int item = i;
        if (i == 17) {
            HRESULT r = E_FAIL;
            const int32_t code = m_params->GetLongValue(u"MaskNum", &r);
            // For action index 17 the list item is 16 plus the mask's group, e.g. group 2 selects
            // item 18; an absent code is looked up as 0.
            item = 16 + showMask(r == S_OK ? code : 0);
        }
        m_list->setCurrentRow(item, QItemSelectionModel::ClearAndSelect);
        showRowsOf(item); // also when the item was selected already
        fillRows();
        showLength();
        // Leaves no grid row current after loading.
        m_grid->setCurrentItem(nullptr);
        m_loading = false;
        return;
    }
}

void TTavoPanelTransferUI::showLength() {
    // The Duration row is the transition's own length (the effect's "Duration" parameter is only
    // the preset a new transition starts with).
    Row* duration = rowNamed("Duration");
    if (!m_shown || !duration)
        return;
    HRESULT hr = E_FAIL;
    IPtDataPropertyBag* bag = m_shown->GetPropertyBag();
    const int64_t length = bag ? bag->GetInt64Value(pt::settings::path(Key::RenderDuration), &hr) : 0;
    if (hr == S_OK && length > 0)
        setRowText(*duration, QString::number(length / kTavoOneSecond));
}

void TTavoPanelTransferUI::Apply() {
    if (!m_shown)
        return;
    Row* duration = rowNamed("Duration");
    // Commits text still being typed, since keyboard tracking is off for spin boxes.
    duration->spin->interpretText(); // a number still being typed counts
    // The spin box holds seconds; the request takes the length in kTavoOneSecond units.
    const int64_t d = int64_t(duration->spin->value()) * kTavoOneSecond;
    // Effect, parameters and length are one request: all of them or none.
    if (FAILED(RequestTavoTransitionEdit(m_shown, d, m_action.c_str(), m_params))) {
        QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("The Duration is invalid"),
                        QMessageBox::Ok, this);
        // Modal; the rows keep their values so the user can correct them.
        box.exec();
    }
}

void TTavoPanelTransferUI::showEvent(QShowEvent* event) {
    // The form's first show puts every row at its reset value; later shows (the tab coming back)
    // keep what the rows show.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Rows are reset only when no item is selected, so a selection made before the first show
        // keeps its values.
        if (selectedItem() < 0)
            resetRows();
    }
    QWidget::showEvent(event);
}

void TTavoPanelTransferUI::resizeEvent(QResizeEvent* event) {
    layoutStrip();
    QWidget::resizeEvent(event);
}

void TTavoPanelTransferUI::layoutStrip() {
    // The upper part takes all but the bottom 66 pixels and never gets a negative height.
    m_top->setGeometry(0, 0, width(), std::max(0, height() - kStripHeight));
    m_strip->setGeometry(0, height() - kStripHeight, width(), kStripHeight);
    // Centred horizontally: a 245-pixel strip and 81-pixel button put it at x = 82, 16 pixels from
    // the top.
    m_apply->move((m_strip->width() - m_apply->width()) / 2, kButtonTop);
}

} // namespace transfer
