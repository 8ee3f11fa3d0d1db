/*
 * Builds and drives the property panel's grid. showObject reads the selected object's schema and
 * bag, and addGroup walks the schema recursively, making a bold header item for each displayed
 * group and a PropertyRow for each displayed entity. Each row picks its editor in makeEditor and
 * stores in m_show how to show the bag's value. Edits go out through RequestTavoClipValue, and a
 * failed request reloads the stored value. The sync handler rebuilds, clears or rereads the rows
 * as the project control reports selections, removals, property changes and time changes.
 */
#include "property_panel.h"

#include "data/project.h"
#include "data/property.h"
#include "data/property_info.h"
#include "labels.h"
#include "settings/keys.h"
#include "ui/qt_text.h"
#include "ui/tavo_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>
#include <functional>

namespace propui {
namespace {

using pt::settings::Key;

using tavoui::qs;

QString timeText(int64_t t) {
    return tavoui::TimeText(t, true, false);
}

// The choices of the list rows, by path.
struct Choice {
    const char* label;
    uint32_t value;
};
// Only these three keys get a fixed list. Any other key returns an empty list, and for such a row
// makeEditor skips the combo box.
std::vector<Choice> choicesFor(Key key) {
    switch (key) {
    case Key::RotateDegree:
        return {{"0°", 0}, {"90°", 90}, {"180°", 180}, {"270°", 270}};
    case Key::MotionStyle:
        return {{"None", 0},           {"Pan and zoom 1", 1}, {"Pan and zoom 2", 2},  {"Pan and zoom 3", 3},
                {"Pan and zoom 4", 4}, {"Pan and zoom 5", 5}, {"Pan and zoom 6", 6},  {"Pan and zoom 7", 7},
                {"Pan and zoom 8", 8}, {"Pan and zoom 9", 9}, {"Pan and zoom 10", 10}};
    case Key::FitMode:
        return {{"Stretch", 0}, {"Fit", 1}, {"Fill", 2}, {"Fit on a blurred fill", 3}};
    default:
        return {};
    }
}

// Rows with one of these two keys get a colour button even when their input kind is not colour.
bool isColourKey(Key key) {
    return key == Key::HorzBlindsColor || key == Key::VertBlindsColor;
}

} // namespace

// One row: a schema property, its editor, and the writes into the bag. A refused write shows the
// stored value again at once.
class PropertyRow {
public:
    PropertyRow(IPtDataPropertyBag* bag, IPtDPropertyInfoEntity* info, uint32_t classCode, void* object,
                uint32_t mediaKind, QTreeWidget* grid, QTreeWidgetItem* parent)
        : m_bag(bag), m_class(classCode), m_object(object), m_path(info->GetPath()), m_type(info->GetValueType()), m_input(info->GetInputKind()),
          m_writable(info->GetAccess() & kTavoAccessWrite) {
        // The first column shows the readable label. The full path is kept both as the tooltip and
        // as user data, which is how rows are found by path.
        m_item = new QTreeWidgetItem(parent, {readableLabel(qs(info->GetPath()))});
        m_item->setToolTip(0, qs(info->GetPath()));
        m_item->setData(0, Qt::UserRole, qs(info->GetPath()));
        double lo = 0, hi = 0;
        // When GetPropertyRange fails, m_min and m_max stay 0, m_hasRange is false, and each
        // editor falls back to its own default limits.
        m_hasRange = GetPropertyRange(classCode, mediaKind, m_path.c_str(), &lo, &hi) == S_OK;
        m_min = lo;
        m_max = hi;
        // makeEditor must run before load(), because makeEditor is what sets m_show.
        QWidget* editor = makeEditor(grid);
        editor->setObjectName(qs(info->GetPath()));
        // A row that cannot be written is disabled unless its input kind is none.
        editor->setEnabled(m_writable || m_input == kTavoInputNone);
        grid->setItemWidget(m_item, 1, editor);
        m_editor = editor;
        load();
    }

    // The editor goes first, so that none of its signals reaches a row that is gone.
    ~PropertyRow() { delete m_editor.data(); }
    PropertyRow(const PropertyRow&) = delete;
    PropertyRow& operator=(const PropertyRow&) = delete;

    const std::u16string& path() const { return m_path; }

    // Shows the stored value without writing anything.
    void load() {
        // While m_loading is set, the write methods return at once. This keeps editor signals
        // fired while showing the stored value from turning into edit requests.
        m_loading = true;
        m_show();
        m_loading = false;
    }

private:
    // Range of integer editors: the monitor's, else the value type's.
    int lowInt() const { return m_hasRange ? int(m_min) : (m_type == kTavoTypeULong ? 0 : INT_MIN); }
    // Without a monitor range, an integer spin box spans the whole int range, and ULong rows start
    // at 0.
    int highInt() const { return m_hasRange ? int(m_max) : INT_MAX; }

    int64_t readInt() {
        switch (m_type) {
        case kTavoTypeLong:
            return m_bag->GetLongValue(m_path.c_str(), nullptr);
        case kTavoTypeULong:
            return m_bag->GetULongValue(m_path.c_str(), nullptr);
        case kTavoTypeInt64:
            return m_bag->GetInt64Value(m_path.c_str(), nullptr);
        case kTavoTypeDouble:
            // Double values are truncated toward zero for the integer editors.
            return int64_t(m_bag->GetDoubleValue(m_path.c_str(), nullptr));
        default:
            return 0;
        }
    }
    QString readString() {
        HRESULT hr = E_FAIL;
        const char16_t* s = m_bag->GetStringValue(m_path.c_str(), &hr);
        // Any read failure shows as an empty string.
        return hr == S_OK ? qs(s) : QString();
    }
    double readDouble() { return m_bag->GetDoubleValue(m_path.c_str(), nullptr); }

    // One edit request per value; the row springs back when it is refused.
    HRESULT request(int64_t integer, double number, const char16_t* text) {
        // Only the argument that matches m_type carries the value; the others are passed as 0 or
        // null.
        return RequestTavoClipValue(m_class, m_object, m_path.c_str(), uint32_t(m_type), integer, number, text);
    }
    void writeInt(int64_t v) {
        if (m_loading)
            return;
        HRESULT hr = E_FAIL;
        switch (m_type) {
        case kTavoTypeLong:
            // A value outside the 32-bit range of the type is refused here without any request. It
            // is then reloaded like any other refusal.
            hr = v < INT32_MIN || v > INT32_MAX ? E_FAIL : request(v, 0, nullptr);
            break;
        case kTavoTypeULong:
            hr = v < 0 || v > UINT32_MAX ? E_FAIL : request(v, 0, nullptr);
            break;
        case kTavoTypeInt64:
            hr = request(v, 0, nullptr);
            break;
        case kTavoTypeDouble:
            // A double row edited through an integer editor sends its value as a number.
            hr = request(0, double(v), nullptr);
            break;
        default:
            break;
        }
        // On failure the editor is reset to the stored value. For example, a slider moved past
        // what the monitor accepts shows the old value again.
        if (FAILED(hr))
            load();
    }
    void writeDouble(double v) {
        if (m_loading)
            return;
        if (FAILED(request(0, v, nullptr)))
            load();
    }
    void writeString(const QString& v) {
        if (m_loading)
            return;
        if (FAILED(request(0, 0, v.toStdU16String().c_str())))
            load();
    }

    QWidget* makeEditor(QTreeWidget* grid) {
        const Key key = pt::settings::keyOf(m_path);
        // Rows that cannot be written, and rows whose input kind is none, user or blob, get a
        // selectable label and no write path.
        if (!m_writable || m_input == kTavoInputNone || m_input == kTavoInputUser ||
            m_input == kTavoInputBlob) {
            auto* label = new QLabel(grid);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_show = [this, label] {
                if (m_type == kTavoTypeString) {
                    const QString s = readString();
                    // File inputs and absolute paths show only the file name, with the full string
                    // kept in the tooltip.
                    label->setText(m_input == kTavoInputFile || s.startsWith(QLatin1Char('/'))
                                       ? QFileInfo(s).fileName()
                                       : s);
                    label->setToolTip(s);
                } else if (m_type == kTavoTypeDouble) {
                    label->setText(QString::number(readDouble(), 'g', 6));
                } else if (m_input == kTavoInputTime) {
                    label->setText(timeText(readInt()));
                } else {
                    label->setText(QString::number(readInt()));
                }
            };
            return label;
        }
        if (m_input == kTavoInputColor || isColourKey(key)) {
            auto* button = new QPushButton(grid);
            button->setFlat(true);
            m_show = [this, button] {
                // Only the low 24 bits of the stored integer are used as the RGB colour, and only
                // those bits are written back.
                const QColor c = QColor::fromRgb(QRgb(readInt()) & 0xFFFFFF);
                QPixmap swatch(28, 14);
                swatch.fill(c);
                button->setIcon(QIcon(swatch));
                button->setText(c.name().toUpper());
            };
            QObject::connect(button, &QPushButton::clicked, button, [this, button] {
                const QColor c = QColorDialog::getColor(QColor::fromRgb(QRgb(readInt()) & 0xFFFFFF), button);
                // A cancelled dialog returns an invalid colour, so nothing is written.
                if (c.isValid())
                    writeInt(c.rgb() & 0xFFFFFF);
            });
            return button;
        }
        if (m_input == kTavoInputCheck) {
            auto* box = new QCheckBox(grid);
            // Any nonzero stored value shows as checked, and toggling the box writes 1 or 0.
            m_show = [this, box] { box->setChecked(readInt() != 0); };
            QObject::connect(box, &QCheckBox::toggled, box, [this](bool on) { writeInt(on ? 1 : 0); });
            return box;
        }
        if (m_input == kTavoInputFont && m_type == kTavoTypeString) {
            auto* fonts = new QFontComboBox(grid);
            // The stored string is a font family, and picking a font writes that font's family
            // name.
            m_show = [this, fonts] { fonts->setCurrentFont(QFont(readString())); };
            QObject::connect(fonts, &QFontComboBox::currentFontChanged, fonts,
                             [this](const QFont& f) { writeString(f.family()); });
            return fonts;
        }
        if (m_input == kTavoInputFile && m_type == kTavoTypeString) {
            auto* box = new QWidget(grid);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLineEdit(box);
            name->setReadOnly(true);
            auto* browse = new QPushButton(QStringLiteral("…"), box);
            browse->setFixedWidth(28);
            row->addWidget(name, 1);
            row->addWidget(browse);
            // The line edit shows only the file name; the full path goes in the tooltip.
            m_show = [this, name] {
                name->setText(QFileInfo(readString()).fileName());
                name->setToolTip(readString());
            };
            QObject::connect(browse, &QPushButton::clicked, browse, [this, browse] {
                const QString file =
                    QFileDialog::getOpenFileName(browse, QString(), QFileInfo(readString()).path());
                if (!file.isEmpty())
                    writeString(file);
            });
            return box;
        }
        if (m_input == kTavoInputTime) {
            auto* edit = new QLineEdit(grid);
            m_show = [this, edit] { edit->setText(timeText(readInt())); };
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, edit] {
                // Text is written only when it parses and differs from the stored time. Anything
                // else, such as "soon", puts the stored time back into the box.
                if (const auto t = parseTimeText(edit->text()); t && *t != readInt())
                    writeInt(*t);
                else
                    load();
            });
            return edit;
        }
        // Select inputs whose key has no list fall through to the numeric or string editors below.
        if (m_input == kTavoInputSelect && !choicesFor(key).empty()) {
            auto* list = new QComboBox(grid);
            for (const Choice& c : choicesFor(key))
                list->addItem(QString::fromUtf8(c.label), c.value);
            // A stored value that is not among the choices gives index -1, which leaves the
            // selection empty.
            m_show = [this, list] { list->setCurrentIndex(list->findData(uint32_t(readInt()))); };
            QObject::connect(list, &QComboBox::currentIndexChanged, list,
                             [this, list](int i) { writeInt(list->itemData(i).toUInt()); });
            return list;
        }
        if (m_input == kTavoInputSlider && m_type != kTavoTypeString) {
            // A slider within the monitor's range and a box where any number can be typed; the
            // monitor has the last word.
            auto* box = new QWidget(grid);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, box);
            slider->setObjectName(QString::fromStdU16String(m_path) + QStringLiteral("#slider"));
            // Without a monitor range, the slider spans 0 to 100.
            slider->setRange(m_hasRange ? int(m_min) : 0, m_hasRange ? int(m_max) : 100);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QString::fromStdU16String(m_path) + QStringLiteral("#edit"));
            edit->setFixedWidth(44);
            edit->setAlignment(Qt::AlignRight);
            row->addWidget(slider, 1);
            row->addWidget(edit);
            m_show = [this, slider, edit] {
                // The blocker keeps setValue from emitting valueChanged, which would otherwise
                // overwrite the edit box. m_loading on its own would already stop the write.
                const QSignalBlocker block(slider);
                const int64_t v = readInt();
                slider->setValue(int(v));
                edit->setText(QString::number(v));
            };
            // Each slider step updates the number box and sends its own edit request.
            QObject::connect(slider, &QSlider::valueChanged, slider, [this, edit](int v) {
                edit->setText(QString::number(v));
                writeInt(v);
            });
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, edit] {
                bool ok = false;
                // Typed numbers are not limited to the slider's range; the monitor decides whether
                // to accept them and can refuse them.
                const qlonglong v = edit->text().trimmed().toLongLong(&ok);
                // Text that cannot be parsed, or that matches the stored value, just restores the
                // stored value.
                if (ok && v != readInt())
                    writeInt(v);
                else
                    load();
            });
            return box;
        }
        if (m_type == kTavoTypeDouble) {
            auto* spin = new QDoubleSpinBox(grid);
            spin->setDecimals(3);
            spin->setSingleStep(0.01);
            // Without a monitor range, the box allows values from -1e9 to 1e9 with three decimals.
            spin->setRange(m_hasRange ? m_min : -1e9, m_hasRange ? m_max : 1e9);
            // With keyboard tracking off, valueChanged fires only when typing is committed, not on
            // every keystroke. Each commit therefore sends one request.
            spin->setKeyboardTracking(false);
            m_show = [this, spin] { spin->setValue(readDouble()); };
            QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [this](double v) { writeDouble(v); });
            return spin;
        }
        if (m_type == kTavoTypeString) {
            auto* edit = new QLineEdit(grid);
            m_show = [this, edit] { edit->setText(readString()); };
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, edit] {
                // Unchanged text sends nothing, and unlike the other line edits it is not reloaded
                // either.
                if (edit->text() != readString())
                    writeString(edit->text());
            });
            return edit;
        }
        // Every other row gets an integer spin box limited by lowInt and highInt.
        auto* spin = new QSpinBox(grid);
        spin->setRange(lowInt(), highInt());
        spin->setKeyboardTracking(false);
        m_show = [this, spin] { spin->setValue(int(readInt())); };
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int v) { writeInt(v); });
        return spin;
    }

    IPtDataPropertyBag* m_bag;
    uint32_t m_class;
    void* m_object;
    std::u16string m_path;
    int32_t m_type;
    int32_t m_input;
    bool m_writable;
    bool m_hasRange = false;
    double m_min = 0, m_max = 0;
    bool m_loading = false;
    QTreeWidgetItem* m_item = nullptr;
    // This is a QPointer, so the destructor does nothing when the grid has already deleted the
    // editor.
    QPointer<QWidget> m_editor;
    // makeEditor sets this once, and load calls it to copy the stored value into the editor.
    std::function<void()> m_show;
};

TPropertyPanel::TPropertyPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PropertyPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("PropertyTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_grid = new QTreeWidget(this);
    m_grid->setObjectName(QStringLiteral("PropertyGrid"));
    m_grid->setColumnCount(2);
    m_grid->setHeaderLabels({tr("Property"), tr("Value")});
    m_grid->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->header()->setStretchLastSection(true);
    m_grid->setIndentation(12);
    m_grid->setUniformRowHeights(false);
    m_grid->setAlternatingRowColors(true);
    column->addWidget(m_grid, 1);
    // The panel starts empty, showing the placeholder title.
    clearObject();
}

TPropertyPanel::~TPropertyPanel() {
    // Unregisters from the control so that the control never calls back into a destroyed panel.
    SetPictavoCtrl(nullptr);
}

void TPropertyPanel::SetPictavoCtrl(IPictavoCtrl* ctrl) {
    // Setting the same control again keeps the current rows. A different control clears the panel,
    // and its selection appears only on its next SyncSelected.
    if (m_ctrl == ctrl)
        return;
    if (m_ctrl)
        m_ctrl->RemoveSyncView(this);
    clearObject();
    m_ctrl = ctrl;
    if (m_ctrl)
        m_ctrl->AddSyncView(this);
}

HRESULT TPropertyPanel::OnLanguageChanged() {
    return S_OK;
}

HRESULT TPropertyPanel::OnSyncNotify(ITavoUISyncView*, uint32_t classCode, uint32_t event, void* object) {
    switch (event) {
    case SyncSelected:
        // Selections of any other kind are ignored, and the panel keeps whatever it is showing.
        if (classCode == kTavoKindVideoClip || classCode == kTavoKindTransition ||
            classCode == kTavoKindTextClip || classCode == kTavoKindAudioClip)
            showObject(classCode, object);
        break;
    case SyncDeselected:
    case SyncRemoving:
        // Only the object currently shown is forgotten. A null object or a different object leaves
        // the panel as it is.
        if (object && object == m_object)
            clearObject();
        break;
    case SyncProjectClosing:
    case SyncProjectOpened:
        clearObject();
        break;
    case SyncPropertyChanged:
    case SyncTimeChanged:
        // Values are reread in place; the rows are not rebuilt.
        if (m_object)
            RefreshValues();
        break;
    case SyncCommitPending:
        commitFocusedEditor();
        break;
    case SyncCtrlReleasing:
        // Unregisters and clears the panel, so it keeps no pointer into the control that is being
        // released.
        SetPictavoCtrl(nullptr);
        break;
    default:
        break;
    }
    return S_OK;
}

void TPropertyPanel::commitFocusedEditor() {
    QWidget* focus = QApplication::focusWidget();
    // Nothing happens when no object is shown, or when the focus is outside the grid.
    if (!m_object || !focus || !m_grid->isAncestorOf(focus))
        return;
    // The editors write on editingFinished (line edits) and on a changed value (spin boxes).
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        spin->interpretText();
    else if (auto* edit = qobject_cast<QLineEdit*>(focus))
        emit edit->editingFinished();
}

void TPropertyPanel::RefreshValues() {
    for (auto& row : m_rows)
        row->load();
}

void TPropertyPanel::clearObject() {
    // The rows are cleared before the grid items, so each row deletes its editor while its item
    // still exists. grid->clear then deletes the items.
    m_rows.clear();
    m_grid->clear();
    m_object = nullptr;
    m_bag = nullptr;
    m_class = m_mediaKind = 0;
    m_title->setText(tr("Select a clip or a transition to see its properties."));
}

void TPropertyPanel::showObject(uint32_t classCode, void* object) {
    // Every selection rebuilds the grid from scratch, even when the object is already shown.
    clearObject();
    if (!object)
        return;
    IPtDPropertyInfoGroup* schema = nullptr;
    QString title;
    switch (classCode) {
    case kTavoKindVideoClip: {
        auto* clip = static_cast<ITavoVideoClip*>(object);
        schema = clip->GetPropertyInfo();
        m_bag = clip->GetPropertyBag();
        m_mediaKind = clip->GetMediaKind();
        // Video clips are titled Picture or Video according to their media kind. For the other
        // kinds m_mediaKind stays 0, and that 0 is what GetPropertyRange receives.
        title = m_mediaKind == kTavoMediaPicture ? tr("Picture") : tr("Video");
        break;
    }
    case kTavoKindTransition: {
        auto* t = static_cast<ITavoVideoTrans*>(object);
        schema = t->GetPropertyInfo();
        m_bag = t->GetPropertyBag();
        title = tr("Transition");
        break;
    }
    case kTavoKindTextClip: {
        auto* t = static_cast<ITavoTextClip*>(object);
        schema = t->GetPropertyInfo();
        m_bag = t->GetPropertyBag();
        title = tr("Caption");
        break;
    }
    case kTavoKindAudioClip: {
        auto* a = static_cast<ITavoAudioClip*>(object);
        schema = a->GetPropertyInfo();
        m_bag = a->GetPropertyBag();
        title = tr("Audio");
        break;
    }
    default:
        return;
    }
    // Without a schema or a bag, the grid stays empty and the placeholder title remains.
    if (!schema || !m_bag)
        return;
    m_object = object;
    m_class = classCode;
    HRESULT hr = E_FAIL;
    const char16_t* file = m_bag->GetStringValue(pt::settings::path(Key::SourceFile), &hr);
    // The source file name is appended only when the read succeeds and the name is non-empty,
    // giving for example "Picture: meadow.png".
    if (hr == S_OK && file && *file)
        title += QStringLiteral(": ") + QFileInfo(qs(file)).fileName();
    m_title->setText(title);
    // Repaints are held off while all the rows are added, and then the whole tree is expanded at
    // once.
    m_grid->setUpdatesEnabled(false);
    addGroup(schema, nullptr);
    m_grid->expandAll();
    m_grid->setUpdatesEnabled(true);
}

void TPropertyPanel::addGroup(IPtDPropertyInfoGroup* group, QTreeWidgetItem* parent) {
    // A schema group that cannot be enumerated adds nothing.
    if (group->ResetEnum() != S_OK)
        return;
    IPtDPropertyInfoNode* node = nullptr;
    // Enumeration stops at the first failure or the first null node.
    while (group->Next(&node) == S_OK && node) {
        if (!node->IsDisplayed())
            continue;
        if (IPtDPropertyInfoGroup* sub = node->AsGroup()) {
            // Top-level groups become top-level items, and nested groups become children of their
            // parent group's header.
            auto* header = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_grid);
            header->setText(0, readableLabel(qs(node->GetPath())));
            header->setData(0, Qt::UserRole, qs(node->GetPath()));
            QFont f = header->font(0);
            f.setBold(true);
            header->setFont(0, f);
            // The header spans both columns, because a group has no editor.
            header->setFirstColumnSpanned(true);
            addGroup(sub, header);
            continue;
        }
        if (IPtDPropertyInfoEntity* entity = node->AsEntity()) {
            // Entities outside any group go under the invisible root, which makes them top-level
            // rows.
            QTreeWidgetItem* holder = parent ? parent : m_grid->invisibleRootItem();
            m_rows.push_back(
                std::make_unique<PropertyRow>(m_bag, entity, m_class, m_object, m_mediaKind, m_grid, holder));
        }
    }
}

} // namespace propui
