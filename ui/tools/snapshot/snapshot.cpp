// tavoui-snapshot: renders the skinned widgets of the editing controls offscreen into PNG files,
// with the shipped configuration, so that a person can look at them.
//
//   QT_QPA_PLATFORM=offscreen tavoui-snapshot <config.xml> <output folder>
//
// Writes control-panel.png (the preview's control panel with its buttons and volume slider),
// trim-editor.png (the trim editor's slider, trim bar and buttons), button-states.png (every button
// picture idle, under the mouse and disabled) and transitions.png (the 21 transition icons with
// their names) and views.png (the backgrounds and tiles of the three views, laid out), the
// storyboard and the timeline with a sample project (storyboard.png, timeline.png,
// timeline-zoom.png), and the preview window in its states: preview-empty.png, preview-crop.png,
// preview-caption.png, preview-caption-edit.png and preview-trim.png.
#include "board_views.h"
#include "transition_catalog.h"
#include "ui_config.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <vector>

// The preview window in its states (preview_snapshot.cpp).
bool SnapshotPreview(const QString& out);

namespace {

// Processes pending events once before grabbing, unlike the timed settling used in the other
// snapshot files.
bool save(QWidget& w, const QString& path) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(path, "PNG");
    if (!ok)
        std::fprintf(stderr, "tavoui-snapshot: cannot write %s\n", qPrintable(path));
    return ok;
}

// A widget that paints one skin picture as its background.
class Backdrop : public QWidget {
public:
    // The picture path is loaded into a QPixmap. A missing or unreadable file gives a null pixmap.
    Backdrop(const QString& picture, QSize size, QWidget* parent = nullptr)
        : QWidget(parent), m_picture(picture) {
        resize(size);
    }

protected:
    // The dark fill comes first, so a missing picture still leaves a dark rectangle of the right
    // size. A present picture is stretched over the whole widget.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1D, 0x21, 0x28));
        if (!m_picture.isNull())
            p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

// Exits with 2 on a usage error, and with 1 when the configuration cannot be read or any picture
// fails.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavoui-snapshot <config.xml> <output folder>\n");
        return 2;
    }
    CTavoUIConfig& config = TavoUIConfig();
    const HRESULT hr = config.Read(QString::fromLocal8Bit(argv[1]), QDir::tempPath());
    if (hr != S_OK) {
        // The HRESULT is printed as eight hex digits.
        std::fprintf(stderr, "tavoui-snapshot: cannot read %s (0x%08X)\n", argv[1], unsigned(hr));
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    bool ok = true;

    const auto& panelCfg = config.preview.ctrlPanel;
    // The child widgets below are created with new and parented to their Backdrop, so they are
    // deleted with it when main returns.
    Backdrop panel(panelCfg.background, panelCfg.size);
    // Only these six buttons are placed, at the positions in their configs. The pause and
    // speaker-off pictures appear only in button-states.png.
    for (const CPtButtonCfg* b : {&panelCfg.fullScreen, &panelCfg.stop, &panelCfg.slow, &panelCfg.play,
                                  &panelCfg.fast, &panelCfg.speakerOn})
        (new CPtTriStateButton(*b, 0, &panel))->SetTransparent(true);
    auto* volume = new CPtProgressBar(panelCfg.volume, 0, &panel);
    volume->SetPos(70);
    ok &= save(panel, out + QLatin1String("/control-panel.png"));

    const auto& trimCfg = config.preview.trimEdit;
    Backdrop trim(trimCfg.background, trimCfg.size);
    auto* progress = new CPtProgressBar(trimCfg.progressBar, 0, &trim);
    // A range of 0 to 1000 with position 380 puts the thumb 38% of the way along.
    progress->SetRange(0, 1000);
    progress->SetPos(380);
    // The trim bar is a child Backdrop placed at the configured trimBar rect. The handles are its
    // children, so x = 120 and x = 460 are measured from the bar's left edge.
    Backdrop* bar = new Backdrop(trimCfg.trimBarBackground, tavoui::ToQRect(trimCfg.trimBar).size(), &trim);
    bar->move(tavoui::ToQRect(trimCfg.trimBar).topLeft());
    for (const auto& [cfg, x] : {std::pair{&trimCfg.trimStart, 120}, std::pair{&trimCfg.trimEnd, 460}}) {
        auto* handle = new CPtTriStateButton(*cfg, 0, bar);
        handle->move(x, 0);
        handle->SetTransparent(true);
    }
    for (const CPtButtonCfg* b : {&trimCfg.play, &trimCfg.nextFrame, &trimCfg.markIn, &trimCfg.markOut,
                                  &trimCfg.playSection, &trimCfg.stop})
        (new CPtTriStateButton(*b, 0, &trim))->SetTransparent(true);
    // The two time texts at their longest (hours shown), so that a cut-off text shows here.
    for (const auto& [text, rect] :
         {std::pair{QStringLiteral("Trimmed 01:02:40.600"), trimCfg.trimTime},
          std::pair{QStringLiteral("01:00:12.400 / 01:05:00.000"), trimCfg.curTotal}}) {
        auto* label = new QLabel(text, &trim);
        // Each label takes its configured rect and is right-aligned within it.
        label->setGeometry(tavoui::ToQRect(rect));
        label->setStyleSheet(QStringLiteral("color: #C8CED8; font-size: 12px;"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    ok &= save(trim, out + QLatin1String("/trim-editor.png"));

    // Every button in its three states, one row each.
    const std::vector<const CPtButtonCfg*> buttons = {&panelCfg.fullScreen,
                                                      &panelCfg.stop,
                                                      &panelCfg.slow,
                                                      &panelCfg.fast,
                                                      &panelCfg.play,
                                                      &panelCfg.pause,
                                                      &panelCfg.speakerOn,
                                                      &panelCfg.speakerOff,
                                                      &trimCfg.play,
                                                      &trimCfg.pause,
                                                      &trimCfg.nextFrame,
                                                      &trimCfg.markIn,
                                                      &trimCfg.markOut,
                                                      &trimCfg.playSection,
                                                      &trimCfg.stop,
                                                      &config.preview.navPrevBtn,
                                                      &config.preview.navNextBtn};
    // Grid of 17 buttons across and three rows of 44-pixel cells, with a 12-pixel margin: 17·44 +
    // 12 = 760 wide and 3·44 + 12 = 144 high.
    QWidget states;
    states.setStyleSheet(QStringLiteral("background: #252A32;"));
    states.resize(static_cast<int>(buttons.size()) * 44 + 12, 3 * 44 + 12);
    for (int row = 0; row < 3; ++row)
        for (size_t i = 0; i < buttons.size(); ++i) {
            // A copy is made so that row 1 can use the hover picture as its normal one without
            // touching the shared config. Row 2 shows the unchanged picture disabled.
            CPtButtonCfg cfg = *buttons[i];
            if (row == 1)
                cfg.normal = cfg.active; // under the mouse
            auto* b = new CPtTriStateButton(cfg, 0, &states);
            // The placement comes from the grid but the size comes from the config, so a button
            // larger than 44 pixels overlaps its neighbour.
            b->setGeometry(12 + static_cast<int>(i) * 44, 12 + row * 44, cfg.position.width(),
                           cfg.position.height());
            b->SetTransparent(true);
            b->SetDisabled(row == 2);
        }
    ok &= save(states, out + QLatin1String("/button-states.png"));

    QWidget icons;
    icons.setStyleSheet(QStringLiteral("background: #1D2128; color: #C8CED8; font-size: 11px;"));
    // Seven columns of 104 pixels and three rows of 96, plus an 8-pixel margin, give 736×296.
    // Entry i goes to column i % 7 and row i / 7; for example, i = 9 lands at (216, 104).
    icons.resize(7 * 104 + 8, 3 * 96 + 8);
    const auto& catalog = tavoui::TransitionCatalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        const int x = 8 + static_cast<int>(i % 7) * 104, y = 8 + static_cast<int>(i / 7) * 96;
        auto* pic = new QLabel(&icons);
        // The configured icon list is read at the same index as the catalogue entry, so each icon
        // is paired with the name at the same position.
        pic->setPixmap(QPixmap(config.transition.icons[i]));
        pic->setGeometry(x + 20, y, 64, 64);
        auto* name = new QLabel(QString::fromLatin1(catalog[i].name), &icons);
        name->setAlignment(Qt::AlignCenter);
        name->setGeometry(x, y + 66, 104, 18);
    }
    ok &= save(icons, out + QLatin1String("/transitions.png"));

    // The backgrounds of the three views as the views will lay them out: the preview window with its
    // slots, a storyboard strip of five cells with transition icons, and the timeline's tiles.
    QImage views(760, 300 + 12 + 132 + 12 + 212, QImage::Format_ARGB32);
    views.fill(QColor(0x1D, 0x21, 0x28));
    {
        QPainter p(&views);
        // Smooth transforms are enabled because the pictures are scaled into their target rects.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto& pv = config.preview;
        p.drawPixmap(QRect(QPoint(0, 0), pv.backgroundSize), QPixmap(pv.background));
        p.drawPixmap(tavoui::ToQRect(pv.curItem.paintRect), QPixmap(pv.curItem.defaultImg));
        p.drawPixmap(tavoui::ToQRect(pv.prevItem.paintRect), QPixmap(pv.prevItem.defaultImg));
        p.drawPixmap(tavoui::ToQRect(pv.nextItem.paintRect), QPixmap(pv.nextItem.defaultImg));
        p.drawPixmap(tavoui::ToQRect(pv.navPrevBtn.position), QPixmap(pv.navPrevBtn.normal));
        // The next button is drawn with its active picture and the previous one with its normal
        // picture, so both looks appear side by side.
        p.drawPixmap(tavoui::ToQRect(pv.navNextBtn.position), QPixmap(pv.navNextBtn.active));
        p.drawPixmap(tavoui::ToQRect(pv.grabBar.position), QPixmap(pv.grabBar.normal));
        p.setPen(QColor(0x8A, 0x93, 0xA0));
        // The notice is bottom-aligned 24 pixels above the bottom edge of the current item's rect.
        p.drawText(tavoui::ToQRect(pv.curItem.paintRect).adjusted(0, 0, 0, -24),
                   Qt::AlignHCenter | Qt::AlignBottom, pv.curItem.notice);

        const auto& sb = config.storyboard;
        const int top = 312;
        // Five cells of videoboardSize placed side by side. The transition rect is offset into
        // each cell and the poster rect into the transition rect. The cells use icons 0, 4, 8, 12
        // and 16.
        for (int i = 0; i < 5; ++i) {
            const QPoint at(i * sb.videoboardSize.width(), top);
            p.drawPixmap(QRect(at, sb.videoboardSize), QPixmap(sb.videoboardBackground));
            const QRect trans = tavoui::ToQRect(sb.videoTrans.position).translated(at);
            const QRect icon = tavoui::ToQRect(sb.videoTrans.poster).translated(trans.topLeft());
            p.drawPixmap(icon, QPixmap(config.transition.icons[static_cast<size_t>(i * 4)]));
            const QRect clip = tavoui::ToQRect(sb.videoClip.position).translated(at);
            p.drawText(tavoui::ToQRect(sb.videoClip.renderEdit).translated(clip.topLeft()), Qt::AlignCenter,
                       QStringLiteral("00:05"));
            p.drawText(tavoui::ToQRect(sb.videoTrans.renderEdit).translated(trans.topLeft()), Qt::AlignCenter,
                       QStringLiteral("2s"));
        }

        const auto& tl = config.timeline;
        const int y = top + 132 + 12;
        const int label = tl.label.rect.width();
        p.drawPixmap(QRect(QPoint(0, y), tavoui::ToQRect(tl.label.rect).size()), QPixmap(tl.label.image));
        // Content tiles repeat from the end of the label up to 760, so the last tile may be cut
        // off at the image edge.
        for (int x = label; x < 760; x += tl.content.rect.width())
            p.drawPixmap(QRect(QPoint(x, y), tavoui::ToQRect(tl.content.rect).size()),
                         QPixmap(tl.content.image));
        // Uses the first configured scale unit, or a built-in one when the configuration lists
        // none.
        const CPtTimeScaleUnit unit = tl.units.empty() ? CPtTimeScaleUnit{64, 1000, 2, 0} : tl.units.front();
        // A tick falls every unit.pixels after the label. Every interval-th tick is labelled with
        // k·ms/1000 seconds, padded to two digits. For example, a unit of 64 pixels, 1000 ms and
        // interval 2 gives ticks every 64 pixels, with tick 4 labelled 00:04.
        for (int k = 0; label + k * unit.pixels < 760; ++k) {
            const int x = label + k * unit.pixels;
            p.fillRect(QRect(x, y + 20, 1, 8), QColor(0x5C, 0x63, 0x70));
            if (k % unit.interval == 0)
                p.drawText(QRect(x + 3, y + 2, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("00:%1").arg(k * unit.ms / 1000, 2, 10, QLatin1Char('0')));
        }
        // The seek line sits on the third tick, and the thumb is centred on it.
        const int seekX = label + 3 * unit.pixels;
        p.fillRect(QRect(seekX, y + tl.syncLine.top, 1, tl.syncLine.height()),
                   QColor::fromRgb(tl.syncLineColor));
        p.drawPixmap(
            QRect(seekX - tl.thumb.width() / 2, y + tl.thumb.top, tl.thumb.width(), tl.thumb.height()),
            QPixmap(tl.thumbFace));
    }
    // This image is saved directly rather than grabbed from a widget, so the failure message is
    // written out here.
    if (!views.save(out + QLatin1String("/views.png"), "PNG")) {
        std::fprintf(stderr, "tavoui-snapshot: cannot write views.png\n");
        ok = false;
    }
    // Both calls run even after an earlier failure, because &= still evaluates its right-hand
    // side.
    ok &= SnapshotBoardViews(out);
    ok &= SnapshotPreview(out);
    return ok ? 0 : 1;
}
