// tavoui-skin-painter: paints every picture of the editing controls' skin (the files that
// Skins/TavoUI/config.xml names) into a folder. The look lives here, in one place: one palette, one
// set of glyphs, three button states. Transition icons are frames part-way through each transition
// of the catalogue, rendered by the transition effects themselves between two small pictures.
//
//   tavoui-skin-painter <Images folder>
#include "transition_catalog.h"
#include "transitions/transitions.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <span>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The palette: calm dark slate surfaces, one blue accent, soft light glyphs.
const QColor kWindow(0x1D, 0x21, 0x28);
// The surface colours step lighter from kWindow through kPanel and kSurface. kLine is the outline
// and track colour. The three glyph colours match the idle, hovered and disabled button states,
// and kWarm marks the trim handles and the seek thumb.
const QColor kPanel(0x25, 0x2A, 0x32);
const QColor kSurface(0x2E, 0x34, 0x3E);
const QColor kRaised(0x38, 0x3F, 0x4B);
const QColor kLine(0x45, 0x4D, 0x5A);
const QColor kGlyph(0xC8, 0xCE, 0xD8);
const QColor kGlyphHot(0xFF, 0xFF, 0xFF);
const QColor kGlyphOff(0x5C, 0x63, 0x70);
const QColor kAccent(0x3D, 0xA3, 0xE8);
// The accent at alpha 0x48. It is the hovered button plate, drawn under a border in the full
// kAccent.
const QColor kAccentSoft(0x3D, 0xA3, 0xE8, 0x48);
const QColor kWarm(0xE8, 0xA3, 0x3D);

// canvas multiplies a picture's size by this and paint scales the painter by the same factor, so
// drawing code keeps on-screen units. panel, the preview background, the grab bars, the timeline
// tiles and the transition icons pass 1 instead and draw in pixels.
constexpr int kScale = 2; // pictures are painted at twice their size on screen, for crisp scaling

// The output folder from the command line. main sets it before any picture is painted, because
// save builds every path from it.
QString g_root;
// Counts pictures written successfully; main prints it only when no save failed.
int g_written = 0;
// Set by any failed save. Painting continues with the other pictures, and main then returns 1
// instead of printing the count.
bool g_failed = false;

// Names may hold subfolders, as in "Preview/background.png", so the path is the root, a slash and
// the name. The picture's folder is created first; without mkpath a save into a fresh Images
// folder would fail.
void save(const QImage& image, const QString& name) {
    const QString path = g_root + u'/' + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The PNG format is passed explicitly, so the extension in the name does not choose it.
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "tavoui-skin-painter: cannot write %s\n", qPrintable(path));
        g_failed = true;
        return;
    }
    ++g_written;
}

// Returns a transparent image of the on-screen size times scale; for example, canvas(24, 24) is 48
// by 48 pixels. The fill is needed because a new QImage holds undefined pixels.
QImage canvas(int w, int h, int scale = kScale) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Paints with logical coordinates of the picture's on-screen size.
void paint(QImage& img, int scale, const std::function<void(QPainter&)>& fn) {
    // The painter lives only for this call, so it has finished with the image before the caller
    // saves it. The scale makes one logical unit cover scale pixels.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    fn(p);
}

// ---- glyphs, drawn into a square of side s centred in the rect ----

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// A triangle inside r, pointing right with its apex at the middle of the right edge, or mirrored
// to point left when right is false.
QPainterPath triangle(const QRectF& r, bool right = true) {
    QPainterPath path;
    if (right) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.left(), r.bottom());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left(), r.center().y());
        path.lineTo(r.right(), r.bottom());
    }
    path.closeSubpath();
    return path;
}

// A square of side f times r's shorter side, centred on r. For example, r of 32 by 32 and f of
// 0.42 give a 13.44 square from 9.28 to 22.72 on each axis.
QRectF inner(const QRectF& r, double f) {
    const double s = std::min(r.width(), r.height()) * f;
    return QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
}

// Pen and brush share the colour, so a filled shape also gets a 1.2-unit rounded outline. That
// outline widens the shape by 0.6 on every side and softens its corners.
void fillPath(QPainter& p, const QPainterPath& path, const QColor& c) {
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(path);
}

// Outline only: the brush is cleared, since open paths such as brackets or chevrons would
// otherwise be filled between their ends.
void strokePath(QPainter& p, const QPainterPath& path, const QColor& c, double width) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

const Glyph kPlay = [](QPainter& p, const QRectF& r, const QColor& c) {
    QRectF g = inner(r, 0.42);
    g.translate(g.width() * 0.08, 0);
    fillPath(p, triangle(g), c);
};
const Glyph kPause = [](QPainter& p, const QRectF& r, const QColor& c) {
    const QRectF g = inner(r, 0.38);
    QPainterPath path;
    // Each bar takes 34% of the square's width, one at the left edge and one at the right, leaving
    // a 32% gap between them.
    path.addRoundedRect(QRectF(g.left(), g.top(), g.width() * 0.34, g.height()), 1, 1);
    path.addRoundedRect(QRectF(g.right() - g.width() * 0.34, g.top(), g.width() * 0.34, g.height()), 1, 1);
    fillPath(p, path, c);
};
const Glyph kStop = [](QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath path;
    path.addRoundedRect(inner(r, 0.34), 1.5, 1.5);
    fillPath(p, path, c);
};
// Two right-pointing triangles side by side, each half the square's width; kSlow below mirrors
// them to point left.
const Glyph kFast = [](QPainter& p, const QRectF& r, const QColor& c) {
    const QRectF g = inner(r, 0.42);
    fillPath(p, triangle(QRectF(g.left(), g.top(), g.width() / 2, g.height())), c);
    fillPath(p, triangle(QRectF(g.center().x(), g.top(), g.width() / 2, g.height())), c);
};
const Glyph kSlow = [](QPainter& p, const QRectF& r, const QColor& c) {
    const QRectF g = inner(r, 0.42);
    fillPath(p, triangle(QRectF(g.left(), g.top(), g.width() / 2, g.height()), false), c);
    fillPath(p, triangle(QRectF(g.center().x(), g.top(), g.width() / 2, g.height()), false), c);
};
const Glyph kNextFrame = [](QPainter& p, const QRectF& r, const QColor& c) {
    const QRectF g = inner(r, 0.4);
    // The triangle takes the left 68% of the square and the bar the right 20%, leaving a 12% gap
    // between them.
    fillPath(p, triangle(QRectF(g.left(), g.top(), g.width() * 0.68, g.height())), c);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(g.right() - g.width() * 0.2, g.top(), g.width() * 0.2, g.height()), 1, 1);
    fillPath(p, bar, c);
};
// With in true, draws a "[" bracket 30% in from the left with arms 22% of the side long, and a
// right-pointing triangle starting just left of the centre. With in false, everything mirrors to a
// "]" with a left-pointing triangle.
Glyph bracket(bool in) {
    return [in](QPainter& p, const QRectF& r, const QColor& c) {
        const QRectF g = inner(r, 0.44);
        QPainterPath path;
        const double x0 = in ? g.left() + g.width() * 0.3 : g.right() - g.width() * 0.3;
        const double x1 = in ? x0 + g.width() * 0.22 : x0 - g.width() * 0.22;
        path.moveTo(x1, g.top());
        path.lineTo(x0, g.top());
        path.lineTo(x0, g.bottom());
        path.lineTo(x1, g.bottom());
        strokePath(p, path, c, 2.0);
        const QRectF t(in ? g.center().x() - g.width() * 0.02 : g.left() + g.width() * 0.02,
                       g.top() + g.height() * 0.28, g.width() * 0.3, g.height() * 0.44);
        fillPath(p, triangle(t, in), c);
    };
}
// Unlike bracket, the two brackets sit on the square's edges with fixed 3-unit arms, so their
// length does not grow with the button. The triangle between them is 55% of the square.
const Glyph kPlaySection = [](QPainter& p, const QRectF& r, const QColor& c) {
    const QRectF g = inner(r, 0.46);
    QPainterPath left, right;
    left.moveTo(g.left() + 3, g.top());
    left.lineTo(g.left(), g.top());
    left.lineTo(g.left(), g.bottom());
    left.lineTo(g.left() + 3, g.bottom());
    right.moveTo(g.right() - 3, g.top());
    right.lineTo(g.right(), g.top());
    right.lineTo(g.right(), g.bottom());
    right.lineTo(g.right() - 3, g.bottom());
    strokePath(p, left, c, 1.8);
    strokePath(p, right, c, 1.8);
    fillPath(p, triangle(inner(g, 0.55).translated(g.width() * 0.04, 0)), c);
};
// Four corner marks, each arm 34% of the side. Every corner begins with moveTo, so the marks stay
// separate strokes instead of one joined outline.
const Glyph kFullScreen = [](QPainter& p, const QRectF& r, const QColor& c) {
    const QRectF g = inner(r, 0.42);
    const double k = g.width() * 0.34;
    QPainterPath path;
    path.moveTo(g.left(), g.top() + k);
    path.lineTo(g.left(), g.top());
    path.lineTo(g.left() + k, g.top());
    path.moveTo(g.right() - k, g.top());
    path.lineTo(g.right(), g.top());
    path.lineTo(g.right(), g.top() + k);
    path.moveTo(g.right(), g.bottom() - k);
    path.lineTo(g.right(), g.bottom());
    path.lineTo(g.right() - k, g.bottom());
    path.moveTo(g.left() + k, g.bottom());
    path.lineTo(g.left(), g.bottom());
    path.lineTo(g.left(), g.bottom() - k);
    strokePath(p, path, c, 2.0);
};
// A speaker body in the left half of the square. With on, two arcs of radius 20% and 38% of the
// side are centred on the body's front edge and run from -45 to +45 degrees, opening to the right;
// Qt counts angles anticlockwise from three o'clock. Otherwise a cross 28% of the side wide is
// drawn right of the body.
Glyph speaker(bool on) {
    return [on](QPainter& p, const QRectF& r, const QColor& c) {
        const QRectF g = inner(r, 0.46);
        QPainterPath body;
        body.moveTo(g.left(), g.top() + g.height() * 0.34);
        body.lineTo(g.left() + g.width() * 0.22, g.top() + g.height() * 0.34);
        body.lineTo(g.left() + g.width() * 0.5, g.top() + g.height() * 0.1);
        body.lineTo(g.left() + g.width() * 0.5, g.bottom() - g.height() * 0.1);
        body.lineTo(g.left() + g.width() * 0.22, g.bottom() - g.height() * 0.34);
        body.lineTo(g.left(), g.bottom() - g.height() * 0.34);
        body.closeSubpath();
        fillPath(p, body, c);
        if (on) {
            for (int i = 0; i < 2; ++i) {
                const double rad = g.width() * (0.2 + 0.18 * i);
                QPainterPath wave;
                const QRectF arc(g.left() + g.width() * 0.5 - rad, g.center().y() - rad, 2 * rad, 2 * rad);
                wave.arcMoveTo(arc, -45);
                wave.arcTo(arc, -45, 90);
                strokePath(p, wave, c, 1.6);
            }
        } else {
            QPainterPath cross;
            const double x = g.left() + g.width() * 0.66, y = g.center().y(), d = g.width() * 0.14;
            cross.moveTo(x, y - d);
            cross.lineTo(x + 2 * d, y + d);
            cross.moveTo(x + 2 * d, y - d);
            cross.lineTo(x, y + d);
            strokePath(p, cross, c, 1.8);
        }
    };
}
// An open chevron pointing right, or left when right is false, drawn in a square 34% of the
// button. Its tip is 15% in from the far side.
Glyph chevron(bool right) {
    return [right](QPainter& p, const QRectF& r, const QColor& c) {
        const QRectF g = inner(r, 0.34);
        QPainterPath path;
        const double x0 = right ? g.left() + g.width() * 0.25 : g.right() - g.width() * 0.25;
        const double x1 = right ? g.right() - g.width() * 0.15 : g.left() + g.width() * 0.15;
        path.moveTo(x0, g.top());
        path.lineTo(x1, g.center().y());
        path.lineTo(x0, g.bottom());
        strokePath(p, path, c, 2.2);
    };
}

// A button picture in its three states: idle (glyph only, on a faint round plate), under the mouse
// (accent plate, white glyph), disabled (dim glyph).
void button(const QString& name, int w, int h, const Glyph& glyph, bool round = true) {
    struct State {
        const char* suffix;
        QColor plate, border, glyph;
    };
    // Each state's suffix becomes part of the file name: button("Panel/play", ...) writes
    // Panel/play_normal.png, Panel/play_active.png and Panel/play_disable.png. The disabled plate
    // and border are fully transparent, so only the dim glyph shows.
    const State states[] = {{"normal", QColor(255, 255, 255, 10), QColor(255, 255, 255, 18), kGlyph},
                            {"active", kAccentSoft, kAccent, kGlyphHot},
                            {"disable", QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), kGlyphOff}};
    for (const State& s : states) {
        QImage img = canvas(w, h);
        paint(img, kScale, [&](QPainter& p) {
            // Inset by one unit so the 1-unit border is not cut off by the image edge; the glyph
            // below gets the full rect without the inset.
            const QRectF r(1, 1, w - 2, h - 2);
            p.setPen(QPen(s.border, 1));
            p.setBrush(s.plate);
            // A round button draws a circle of the inset rect's shorter side, centred; otherwise a
            // rounded rectangle covers the whole inset rect.
            if (round)
                p.drawEllipse(inner(r, 1.0));
            else
                p.drawRoundedRect(r, 4, 4);
            glyph(p, QRectF(0, 0, w, h), s.glyph);
        });
        save(img, name + u'_' + QLatin1String(s.suffix) + QLatin1String(".png"));
    }
}

// The slider's pictures: a rounded empty track, the filled (accent) track, and a round thumb.
void slider(const QString& name, int trackW, int thumbW, int thumbH) {
    // With height 6 and corner radius 3, both tracks have fully round ends.
    const int trackH = 6;
    QImage blank = canvas(trackW, trackH), full = canvas(trackW, trackH);
    paint(blank, kScale, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kLine);
        p.drawRoundedRect(QRectF(0, 0, trackW, trackH), 3, 3);
    });
    paint(full, kScale, [&](QPainter& p) {
        // The gradient runs along the track's length, from a darker accent at the left to the full
        // accent at the right.
        QLinearGradient g(0, 0, trackW, 0);
        g.setColorAt(0, kAccent.darker(130));
        g.setColorAt(1, kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, trackW, trackH), 3, 3);
    });
    save(blank, name + QLatin1String("_blank.png"));
    save(full, name + QLatin1String("_full.png"));
    // Three thumb states, written as name_thumb_normal.png, name_thumb_active.png and
    // name_thumb_disable.png beside name_blank.png and name_full.png.
    const std::pair<const char*, QColor> states[] = {
        {"normal", kGlyph}, {"active", kGlyphHot}, {"disable", kGlyphOff}};
    for (const auto& [suffix, color] : states) {
        QImage img = canvas(thumbW, thumbH);
        paint(img, kScale, [&](QPainter& p) {
            // The thumb is a circle whose diameter is the shorter side less 2, centred; a 14 by 18
            // thumb gives d of 12 placed at (1, 3).
            const double d = std::min(thumbW, thumbH) - 2;
            const QRectF c((thumbW - d) / 2, (thumbH - d) / 2, d, d);
            p.setPen(QPen(QColor(0, 0, 0, 90), 1));
            p.setBrush(color);
            p.drawEllipse(c);
            // Only the hovered thumb gets an accent ring, inset by one unit inside the dark
            // outline.
            if (std::string(suffix) == "active") {
                p.setPen(QPen(kAccent, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c.adjusted(1, 1, -1, -1));
            }
        });
        save(img, name + QLatin1String("_thumb_") + QLatin1String(suffix) + QLatin1String(".png"));
    }
}

// A flat background with a faint top highlight and a hairline at the bottom.
QImage panel(int w, int h, const QColor& base) {
    // Painted at scale 1, so w and h are pixels. The half-pixel y values put the one-pixel
    // highlight and hairline on pixel centres, where antialiasing keeps them sharp.
    QImage img = canvas(w, h, 1);
    paint(img, 1, [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, h);
        // The top is 8% lighter and the gradient fades to the base colour at the bottom.
        g.setColorAt(0, base.lighter(108));
        g.setColorAt(1, base);
        p.fillRect(QRectF(0, 0, w, h), g);
        p.setPen(QColor(255, 255, 255, 14));
        p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
        p.setPen(QColor(0, 0, 0, 70));
        p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    });
    return img;
}

// An empty slot: a dark screen with a soft film-frame glyph.
QImage emptySlot(int w, int h) {
    // The frame glyph is 1.4 s wide and s high, with s at 28% of the shorter side. For example,
    // 368 by 207 gives s of 57.96 and a frame about 81.1 by 58, with a play triangle in its middle
    // 45%.
    QImage img = canvas(w, h);
    paint(img, kScale, [&](QPainter& p) {
        p.setPen(QPen(kLine, 1));
        p.setBrush(QColor(0x15, 0x18, 0x1D));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
        const double s = std::min(w, h) * 0.28;
        const QRectF f(w / 2.0 - s * 0.7, h / 2.0 - s / 2, s * 1.4, s);
        p.setPen(QPen(kLine.lighter(120), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(f, 2, 2);
        p.setBrush(kLine.lighter(120));
        p.setPen(Qt::NoPen);
        p.drawPath(triangle(inner(f, 0.45).translated(s * 0.03, 0)));
    });
    return img;
}

void preview() {
    // The window behind the three slots: a dark stage with a soft light falling on the centre.
    QImage bg = canvas(640, 300, 1);
    // The dark stage brightens under a radial light centred at (320, 120) with radius 320. The
    // three outlines are 5 units larger than the slot pictures saved next, which are 368 by 207
    // and 104 by 78.
    paint(bg, 1, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 640, 300), kWindow);
        QRadialGradient light(QPointF(320, 120), 320);
        light.setColorAt(0, QColor(0x2A, 0x31, 0x3C));
        light.setColorAt(1, kWindow);
        p.fillRect(QRectF(0, 0, 640, 300), light);
        p.setPen(QColor(0, 0, 0, 80));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(133.5, 21.5, 373, 212), 6, 6);
        p.drawRoundedRect(QRectF(13.5, 85.5, 109, 83), 5, 5);
        p.drawRoundedRect(QRectF(517.5, 85.5, 109, 83), 5, 5);
    });
    save(bg, QStringLiteral("Preview/background.png"));
    save(emptySlot(368, 207), QStringLiteral("Preview/current_default.png"));
    save(emptySlot(104, 78), QStringLiteral("Preview/side_default.png"));
    button(QStringLiteral("Preview/nav_prev"), 24, 24, chevron(false));
    button(QStringLiteral("Preview/nav_next"), 24, 24, chevron(true));
    // The grab bar: a thin strip with a centred grip.
    const std::pair<const char*, QColor> grips[] = {
        {"normal", kLine}, {"active", kAccent}, {"disable", kPanel}};
    // Grab bar strips are 640 by 12 at scale 1. The 48-wide grip starts at 296, so its middle is
    // at 320, the strip's centre. The disabled grip takes the strip's own colour and so does not
    // show.
    for (const auto& [suffix, color] : grips) {
        QImage img = canvas(640, 12, 1);
        paint(img, 1, [&](QPainter& p) {
            p.fillRect(QRectF(0, 0, 640, 12), kPanel);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(296, 4, 48, 4), 2, 2);
        });
        save(img, QStringLiteral("Preview/grabbar_") + QLatin1String(suffix) + QLatin1String(".png"));
    }
}

void trimEditor() {
    save(panel(640, 96, kPanel), QStringLiteral("Trim/background.png"));
    // The progress slider's track is 594 wide, 14 narrower than the 608-wide trim bar painted
    // below.
    slider(QStringLiteral("Trim/progress"), 594, 14, 18);
    QImage bar = canvas(608, 14);
    paint(bar, kScale, [&](QPainter& p) {
        p.setPen(QPen(kLine, 1));
        p.setBrush(kSurface);
        p.drawRoundedRect(QRectF(0.5, 2.5, 607, 9), 3, 3);
        p.setPen(QPen(QColor(255, 255, 255, 16), 1));
        // Faint ticks every 16 units from 16 to 592, which makes 37 of them with none at either
        // end.
        for (int x = 16; x < 608; x += 16)
            p.drawLine(QPointF(x, 5), QPointF(x, 9));
    });
    save(bar, QStringLiteral("Trim/trimbar.png"));
    // Two handle shapes, each in three states. The start handle has its upright at the left (1 to
    // 4) with its top arm reaching right to 9. The end handle mirrors it, with its upright from 6
    // to 9 and its arm reaching left to 1. Files are named Trim/trim_start_normal.png and so on.
    for (bool start : {true, false}) {
        const std::pair<const char*, QColor> states[] = {
            {"normal", kWarm}, {"active", kWarm.lighter(125)}, {"disable", kGlyphOff}};
        for (const auto& [suffix, color] : states) {
            QImage img = canvas(10, 14);
            paint(img, kScale, [&](QPainter& p) {
                QPainterPath path;
                if (start) {
                    path.moveTo(1, 0);
                    path.lineTo(9, 0);
                    path.lineTo(9, 3);
                    path.lineTo(4, 3);
                    path.lineTo(4, 14);
                    path.lineTo(1, 14);
                } else {
                    path.moveTo(9, 0);
                    path.lineTo(1, 0);
                    path.lineTo(1, 3);
                    path.lineTo(6, 3);
                    path.lineTo(6, 14);
                    path.lineTo(9, 14);
                }
                path.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                p.drawPath(path);
            });
            save(img, QStringLiteral("Trim/") +
                          (start ? QLatin1String("trim_start_") : QLatin1String("trim_end_")) +
                          QLatin1String(suffix) + QLatin1String(".png"));
        }
    }
    // Every trim button is a round 28 by 28 button, so each name here yields three files.
    button(QStringLiteral("Trim/play"), 28, 28, kPlay);
    button(QStringLiteral("Trim/pause"), 28, 28, kPause);
    button(QStringLiteral("Trim/nextframe"), 28, 28, kNextFrame);
    button(QStringLiteral("Trim/markin"), 28, 28, bracket(true));
    button(QStringLiteral("Trim/markout"), 28, 28, bracket(false));
    button(QStringLiteral("Trim/playsection"), 28, 28, kPlaySection);
    button(QStringLiteral("Trim/stop"), 28, 28, kStop);
}

void controlPanel() {
    // The panel buttons are 32 by 32, larger than the trim editor's 28, and the volume slider's
    // track is 98 wide.
    save(panel(640, 44, kPanel), QStringLiteral("Panel/background.png"));
    button(QStringLiteral("Panel/fullscreen"), 32, 32, kFullScreen);
    button(QStringLiteral("Panel/stop"), 32, 32, kStop);
    button(QStringLiteral("Panel/slow"), 32, 32, kSlow);
    button(QStringLiteral("Panel/fast"), 32, 32, kFast);
    button(QStringLiteral("Panel/play"), 32, 32, kPlay);
    button(QStringLiteral("Panel/pause"), 32, 32, kPause);
    button(QStringLiteral("Panel/speakeron"), 32, 32, speaker(true));
    button(QStringLiteral("Panel/speakeroff"), 32, 32, speaker(false));
    slider(QStringLiteral("Panel/volume"), 98, 14, 18);
}

void storyboard() {
    // One cell of the strip: the clip card on the left, the transition's place on the right.
    QImage img = canvas(150, 132);
    // The cell fills its own background, then draws a card 103 by 119 with a darker 92 by 69
    // picture area inset in it. The dashed 31-unit square on the right is the transition's place.
    // The two short lines at y 66 join the card's right edge to that square, and the square to the
    // cell's right edge.
    paint(img, kScale, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 150, 132), kWindow);
        p.setPen(QPen(kLine, 1));
        p.setBrush(kSurface);
        p.drawRoundedRect(QRectF(4.5, 6.5, 103, 119), 6, 6);
        p.setBrush(QColor(0x15, 0x18, 0x1D));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(10, 12, 92, 69), 3, 3);
        p.setPen(QPen(kLine, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(112.5, 42.5, 31, 31), 5, 5);
        p.setPen(QPen(kLine, 1));
        p.drawLine(QPointF(108, 66), QPointF(112, 66));
        p.drawLine(QPointF(144, 66), QPointF(150, 66));
    });
    save(img, QStringLiteral("Storyboard/cell_strip.png"));
}

// Timeline bands (y ranges of the configuration): scale 0-24, video 26-74, its sound 76-92, text
// 94-150 in three bands, music 152-170; compact, so that every line shows in the main window's
// lower panel at its smallest height.
struct Band {
    // Logical y and height inside a tile that is kTimelineHeight tall.
    double top, height;
    int icon; // 0 none, 1 film, 2 sound, 3 text, 4 music
};
// Label and content tiles are 172 high, with the time scale in the top 24; every band ends by 170.
constexpr double kTimelineHeight = 172, kScaleHeight = 24;
// Each band's top plus height stays below the next top. Video ends at 26+48=74 before 76, its
// sound ends at 92, the three text bands end at 112, 131 and 150, and music ends at 170.
const Band kBands[] = {{26, 48, 1}, {76, 16, 2}, {94, 18, 3}, {113, 18, 3}, {132, 18, 3}, {152, 18, 4}};

// Draws the icon numbered icon, centred on c; 0 and any unknown number draw nothing.
void bandIcon(QPainter& p, int icon, const QPointF& c, const QColor& color) {
    switch (icon) {
    // A film frame 18 by 12 with a small right-pointing triangle inside it.
    case 1: {
        const QRectF f(c.x() - 9, c.y() - 6, 18, 12);
        p.setPen(QPen(color, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(f, 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(triangle(QRectF(c.x() - 2.5, c.y() - 3.5, 6, 7)));
        break;
    }
    case 2:
        // Reuses the sounding speaker glyph in a 14-unit square around c, so the sound band
        // matches the speaker-on button.
        speaker(true)(p, QRectF(c.x() - 7, c.y() - 7, 14, 14), color);
        break;
    case 3: {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(c.x() - 8, c.y() - 9, 16, 18), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case 4: {
        // A note: a stem rising from c.x()+3, a short flag to the right at its top, and an oval
        // head at the stem's foot.
        p.setPen(QPen(color, 1.6));
        p.drawLine(QPointF(c.x() + 3, c.y() - 6), QPointF(c.x() + 3, c.y() + 4));
        p.drawLine(QPointF(c.x() + 3, c.y() - 6), QPointF(c.x() + 7, c.y() - 4));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x() + 0.5, c.y() + 4.5), 3, 2.4);
        break;
    }
    default:
        break;
    }
}

void timeline() {
    // Two passes. With ex false it paints the tiles behind the lines; with ex true it paints the
    // plainer extension tiles, 6% lighter, whose file names get _ex.
    for (bool ex : {false, true}) {
        const QColor base = ex ? kPanel.lighter(106) : kPanel;
        QImage label = canvas(96, int(kTimelineHeight), 1);
        paint(label, 1, [&](QPainter& p) {
            p.fillRect(QRectF(0, 0, 96, kTimelineHeight), base);
            // The extension tiles fill the space below the lines (a taller window): plain.
            if (!ex)
                p.fillRect(QRectF(0, 0, 96, kScaleHeight), kWindow);
            // An empty span in the extension pass skips the bands, so the extension label has only
            // its base colour and its right divider.
            for (const Band& b : ex ? std::span<const Band>() : std::span<const Band>(kBands)) {
                p.setPen(Qt::NoPen);
                p.setBrush(kSurface);
                // A rounded plate inset 6 units on each side of the 96-wide label and 1 unit above
                // and below each band. The band's icon sits at its centre, x 48.
                p.drawRoundedRect(QRectF(6, b.top + 1, 84, b.height - 2), 3, 3);
                bandIcon(p, b.icon, QPointF(48, b.top + b.height / 2), kGlyph);
            }
            p.setPen(QColor(0, 0, 0, 90));
            // The divider at x 95.5 lies on the last pixel column of the 96-wide label, kept sharp
            // by the half-pixel offset.
            p.drawLine(QPointF(95.5, 0), QPointF(95.5, kTimelineHeight));
        });
        // The content tile is 64 wide; the extension version is a plain fill and returns right
        // after it.
        QImage content = canvas(64, int(kTimelineHeight), 1);
        paint(content, 1, [&](QPainter& p) {
            p.fillRect(QRectF(0, 0, 64, kTimelineHeight), ex ? kWindow.lighter(106) : kWindow);
            if (ex)
                return;
            p.fillRect(QRectF(0, 0, 64, kScaleHeight), kPanel);
            // Band rows get a faint white tint of alpha 7, each shrunk by one unit at top and
            // bottom so neighbouring bands stay apart.
            for (const Band& b : kBands)
                p.fillRect(QRectF(0, b.top + 1, 64, b.height - 2), QColor(255, 255, 255, 7));
            p.setPen(QColor(255, 255, 255, 12));
            // A faint light line runs down the tile's left column below the scale, and a dark
            // hairline runs along the scale's bottom edge.
            p.drawLine(QPointF(0.5, kScaleHeight), QPointF(0.5, kTimelineHeight));
            p.setPen(QColor(0, 0, 0, 90));
            p.drawLine(QPointF(0, kScaleHeight - 0.5), QPointF(64, kScaleHeight - 0.5));
        });
        save(label, ex ? QStringLiteral("Timeline/label_ex.png") : QStringLiteral("Timeline/label.png"));
        save(content,
             ex ? QStringLiteral("Timeline/content_ex.png") : QStringLiteral("Timeline/content.png"));
    }
    // The seek thumb, 15 by 16 at kScale, is a pentagon pointing down. It has a flat top from 1.5
    // to 13.5, and its point at (7.5, 15) is the middle of the width.
    QImage thumb = canvas(15, 16);
    paint(thumb, kScale, [&](QPainter& p) {
        QPainterPath path;
        path.moveTo(1.5, 1.5);
        path.lineTo(13.5, 1.5);
        path.lineTo(13.5, 9);
        path.lineTo(7.5, 15);
        path.lineTo(1.5, 9);
        path.closeSubpath();
        p.setPen(QPen(kWarm.darker(140), 1));
        p.setBrush(kWarm);
        p.drawPath(path);
    });
    save(thumb, QStringLiteral("Timeline/seek_thumb.png"));
}

// The two pictures every transition icon blends: a warm evening and a cool mountain morning.
QImage iconPictureA(int s) {
    // ARGB32 without premultiplying, the same format and size as the frame it is rendered into.
    // The opaque fillRect covers every pixel, so no transparent fill is needed.
    QImage img(s, s, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, s);
    sky.setColorAt(0, QColor(0xF2, 0x8A, 0x3C));
    sky.setColorAt(1, QColor(0xB8, 0x3B, 0x5E));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x8A));
    p.drawEllipse(QPointF(s * 0.35, s * 0.42), s * 0.16, s * 0.16);
    p.setBrush(QColor(0x5A, 0x23, 0x3E));
    p.drawRect(QRectF(0, s * 0.72, s, s * 0.28));
    return img;
}

QImage iconPictureB(int s) {
    QImage img(s, s, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, s);
    sky.setColorAt(0, QColor(0x7C, 0xC4, 0xF0));
    sky.setColorAt(1, QColor(0xD8, 0xEE, 0xFA));
    p.fillRect(img.rect(), sky);
    QPainterPath mountain;
    mountain.moveTo(0, s);
    mountain.lineTo(s * 0.38, s * 0.38);
    mountain.lineTo(s * 0.58, s * 0.62);
    mountain.lineTo(s * 0.74, s * 0.48);
    mountain.lineTo(s, s * 0.8);
    mountain.lineTo(s, s);
    mountain.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2F, 0x6B, 0x5A));
    p.drawPath(mountain);
    return img;
}

void transitionIcons() {
    const int size = 64, radius = 8;
    const QImage a = iconPictureA(size), b = iconPictureB(size);
    // One icon per catalogue entry. Its preset values become the effect's parameters, the effect
    // blends picture A into picture B at a fixed progress, and the frame is clipped to a rounded
    // square.
    for (const tavoui::CatalogEntry& entry : tavoui::TransitionCatalog()) {
        std::vector<pt::transitions::Param> params;
        for (const tavoui::PresetParam& preset : entry.params) {
            // Starts as an integer 0 and is then overwritten with the preset's own alternative.
            pt::transitions::Param param{preset.name, int64_t(0)};
            // Strings are copied into owned u16strings and 32-bit integers widened to 64 bits.
            // Anything else is read as a double, so std::get throws std::bad_variant_access if the
            // preset holds another alternative.
            if (const auto* s = std::get_if<const char16_t*>(&preset.value))
                param.value = std::u16string(*s);
            else if (const auto* l = std::get_if<int32_t>(&preset.value))
                param.value = int64_t(*l);
            else
                param.value = std::get<double>(preset.value);
            params.push_back(std::move(param));
        }
        // The effect is chosen by the entry's class id, not by its display name.
        auto effect = pt::transitions::createTransition(std::u16string_view(entry.classId), params);
        QImage frame(size, size, QImage::Format_ARGB32);
        // Part-way, where both pictures and the effect's shape show; the fade passes through black,
        // so it is caught early, while the first picture is still dimming.
        const double progress = std::string_view(entry.name) == "Fade" ? 0.22 : 0.45;
        // A, B and frame share width and format and so share their stride, which is why a's
        // bytesPerLine serves all three buffers.
        effect->render(a.constBits(), b.constBits(), frame.bits(), size, size,
                       static_cast<int>(a.bytesPerLine()), progress);
        QImage icon = canvas(size, size, 1);
        paint(icon, 1, [&](QPainter& p) {
            QPainterPath clip;
            // Clipped at a 0.5 inset with radius 8. The outline is drawn after clipping is
            // switched off, so its whole 1-pixel width shows rather than only its inner half.
            clip.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), radius, radius);
            p.setClipPath(clip);
            p.drawImage(0, 0, frame);
            p.setClipping(false);
            p.setPen(QPen(QColor(0, 0, 0, 110), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(clip);
        });
        // Files are named after the entry's name, so the entry named Fade is written to
        // Transitions/Fade.png.
        save(icon, QStringLiteral("Transitions/") + QLatin1String(entry.name) + QLatin1String(".png"));
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts for the few glyphs drawn as text
    // Exit codes are 2 for a missing folder argument, 1 when any picture could not be written, and
    // 0 otherwise.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavoui-skin-painter <Images folder>\n");
        return 2;
    }
    // Set before the painting calls, since save joins every name onto it.
    g_root = QString::fromLocal8Bit(argv[1]);
    // Each section writes into its own subfolder: Preview, Trim, Panel, Storyboard, Timeline and
    // Transitions. A failed save in one does not stop the later ones.
    preview();
    trimEditor();
    controlPanel();
    storyboard();
    timeline();
    transitionIcons();
    if (g_failed)
        return 1;
    std::printf("tavoui-skin-painter: %d pictures in %s\n", g_written, qPrintable(g_root));
    return 0;
}
