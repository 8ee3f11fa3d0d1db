// mainui-painter: paints every picture of the main window's skin (Skins/MainUI) and the application
// icon. The look lives here: the editing controls' calm dark slate, one blue accent, light glyphs;
// the left tab panels and the preview area stay light. Pictures are painted at twice their size
// on screen so they stay crisp when scaled.
//
//   mainui-painter <Skins/MainUI folder> <application icon file> [<icon theme folder>]
//
// With an icon theme folder it also paints the installed icons there, in the hicolor theme's
// layout: the application's ("pictavo") and the project files' ("application-x-pictavo-project")
// at 48, 128 and 256 pixels and as scalable pictures.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Darkest shade of the palette: the lower end of the toolbar and about-banner gradients, the line
// under bg-right, the progress track, the far end of the application icon's body gradient and the
// play mark on its badge.
const QColor kWindow(0x1D, 0x21, 0x28);
// Upper end of the toolbar gradient and lower end of the bg-right gradient.
const QColor kPanel(0x25, 0x2A, 0x32);
// Face of an unselected tab, the hint card, and the upper end of the bg-right gradient.
const QColor kSurface(0x2E, 0x34, 0x3E);
// One step lighter than kSurface: the selected mode button's face, an unselected view button, the
// hint's screen, the "Back to Edit" face and the start of the about banner's gradient.
const QColor kRaised(0x38, 0x3F, 0x4B);
// Hairlines and outlines: the toolbar's bottom line, both menu separators, the Help outline, the
// progress track's edge, the project sheet's outline and the hint's divider.
const QColor kLine(0x45, 0x4D, 0x5A);
// Glyph and label colour of every unselected control and of the small icons.
const QColor kGlyph(0xC8, 0xCE, 0xD8);
// Face of a selected tab, which has to match the light panel below it, and the project icon's
// sheet.
const QColor kLight(0xEC, 0xEC, 0xEC);
// Same value as kSurface, used as the glyph colour on a selected tab's light face.
const QColor kInk(0x2E, 0x34, 0x3E);
// The one accent: selected glyphs and underline, the selected view button, the plus badge, the OK
// and "Stop and Create" faces, the top of the progress and start gradients, and the about banner's
// rule.
const QColor kAccent(0x3D, 0xA3, 0xE8);
// Lower end of the progress and start gradients, and the hills in the application icon.
const QColor kAccentDark(0x2A, 0x7F, 0xBD);
// Used only for the sun in the application icon.
const QColor kWarm(0xE8, 0xA3, 0x3D);
// Factor picture() applies by default: callers draw in on-screen units and the file gets kScale
// times the pixels, so a 135×54 mode button is saved at 270×108.
constexpr int kScale = 2;

// Skins folder from argv[1], set in main before the first picture; every name that does not start
// with '/' is written under it.
QString g_root;
// Set by any failed write. Painting then goes on, so the other files are still produced, and main
// returns 1 at the end.
bool g_failed = false;

using Paint = std::function<void(QPainter&)>;

// Allocates a transparent image of w*scale by h*scale pixels and scales the painter so fn draws in
// on-screen units. It saves the image as PNG, creating missing parent folders first. themeIcon
// passes scale 1 because its sizes are already pixel sizes.
void picture(const QString& name, int w, int h, const Paint& fn, int scale = kScale) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Set after the render hints and before fn runs, so every coordinate and pen width in fn
        // is in on-screen units; a pen of 1.6 becomes 3.2 pixels on disk.
        p.scale(scale, scale);
        fn(p);
    }
    // A name starting with '/' is used as it stands; anything else, including a relative path
    // given on the command line, is joined to g_root.
    const QString path = name.startsWith(u'/') ? name : g_root + u'/' + name;
    // Creates nested folders as needed, for example the "48x48/apps" levels of a theme path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "mainui-painter: cannot write %s\n", qPrintable(path));
        g_failed = true;
    }
}

// Every label uses this family at a point size; the painter's scale also enlarges the text, so it
// stays proportional to the shapes.
QFont font(double size, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Outline only, with round caps and joins so short strokes such as the plus and chevron arms end
// softly; the width is in on-screen units.
void stroke(QPainter& p, const QPainterPath& path, const QColor& c, double w) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Fill only, without an outline, so shapes keep their exact geometric edge.
void fill(QPainter& p, const QPainterPath& path, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// ---- glyphs, drawn into the square r ----

void filmGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    // Inset 8% at the sides but 18% at top and bottom, so the frame is wider than tall inside a
    // square r.
    QPainterPath frame;
    frame.addRoundedRect(
        r.adjusted(r.width() * 0.08, r.height() * 0.18, -r.width() * 0.08, -r.height() * 0.18), 2, 2);
    stroke(p, frame, c, 1.6);
    QPainterPath tri;
    // Box 0.28 of the width by 0.3 of the height, starting 0.12 of the width left of centre. The
    // triangle therefore sits slightly right of centre and points right, from the box's left
    // corners to the middle of its right edge.
    const QRectF t(r.center().x() - r.width() * 0.12, r.center().y() - r.height() * 0.15, r.width() * 0.28,
                   r.height() * 0.3);
    tri.moveTo(t.topLeft());
    tri.lineTo(t.right(), t.center().y());
    tri.lineTo(t.bottomLeft());
    tri.closeSubpath();
    fill(p, tri, c);
}

void noteGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    // Every offset is a fraction of the width, including vertical ones, so the glyph assumes r is
    // square.
    const double s = r.width();
    QPainterPath stem;
    stem.moveTo(r.left() + s * 0.38, r.top() + s * 0.72);
    stem.lineTo(r.left() + s * 0.38, r.top() + s * 0.18);
    // The beam rises from the left stem's top (0.18) to the right stem's top (0.10), and the right
    // stem ends higher (0.64 against 0.72).
    stem.lineTo(r.left() + s * 0.80, r.top() + s * 0.10);
    stem.lineTo(r.left() + s * 0.80, r.top() + s * 0.64);
    stroke(p, stem, c, 1.6);
    QPainterPath heads;
    // Flattened heads (0.12 by 0.09) centred just left of each stem's lower end.
    heads.addEllipse(QPointF(r.left() + s * 0.28, r.top() + s * 0.74), s * 0.12, s * 0.09);
    heads.addEllipse(QPointF(r.left() + s * 0.70, r.top() + s * 0.66), s * 0.12, s * 0.09);
    fill(p, heads, c);
}

void transitionGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const double s = r.width();
    QPainterPath a, b;
    // Two equal cards overlapping between 0.40 and 0.60 of the width; the back one is filled and
    // the front one is outlined.
    a.addRoundedRect(QRectF(r.left() + s * 0.08, r.top() + s * 0.22, s * 0.52, s * 0.44), 2, 2);
    b.addRoundedRect(QRectF(r.left() + s * 0.40, r.top() + s * 0.36, s * 0.52, s * 0.44), 2, 2);
    // Back card in the same colour at alpha 110 out of 255, so it reads as fainter than the front
    // outline.
    fill(p, a, QColor(c.red(), c.green(), c.blue(), 110));
    stroke(p, b, c, 1.6);
}

void slidersGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const double s = r.width();
    // Three tracks at 25%, 50% and 75% of the height.
    for (int i = 0; i < 3; ++i) {
        const double y = r.top() + s * (0.25 + 0.25 * i);
        QPainterPath line;
        line.moveTo(r.left() + s * 0.12, y);
        line.lineTo(r.right() - s * 0.12, y);
        stroke(p, line, c, 1.4);
        // Knob positions per row: row 0 at 0.34, row 1 at 0.66, row 2 at 0.48 of the width.
        const double x = r.left() + s * (i == 1 ? 0.66 : (i == 0 ? 0.34 : 0.48));
        QPainterPath knob;
        knob.addEllipse(QPointF(x, y), s * 0.09, s * 0.09);
        fill(p, knob, c);
    }
}

void gridGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    // Cells of 0.3 of the width with a gap of 0.08. The origin is pulled back by s + g/2 from the
    // centre, so the 2×2 block (2s+g = 0.68 of the width) is centred; at 18 units that is 5.4-unit
    // cells with a 1.44 gap.
    const double s = r.width() * 0.3, g = r.width() * 0.08;
    const QPointF o(r.center().x() - s - g / 2, r.center().y() - s - g / 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            QPainterPath cell;
            cell.addRoundedRect(QRectF(o.x() + i * (s + g), o.y() + j * (s + g), s, s), 1.5, 1.5);
            fill(p, cell, c);
        }
}

void linesGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const double s = r.width();
    // Start and end of each bar as fractions of the width; the rows sit at 0.18, 0.42 and 0.66 of
    // the height, each 0.15 tall.
    const double rows[3][2] = {{0.12, 0.70}, {0.30, 0.88}, {0.12, 0.52}};
    for (int i = 0; i < 3; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(r.left() + s * rows[i][0], r.top() + s * (0.18 + 0.24 * i),
                                  s * (rows[i][1] - rows[i][0]), s * 0.15),
                           1.5, 1.5);
        fill(p, bar, c);
    }
}

void textGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(c);
    // Bold, at a point size of 0.55 of the box height.
    p.setFont(font(r.height() * 0.55, true));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("T"));
}

void plusBadge(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath circle;
    // Radius 0.2 of the width around a point 0.18 in from the bottom-right corner, so the circle
    // reaches 0.02 of the width past r's right and bottom edges; in icon() that part falls off the
    // image.
    circle.addEllipse(QPointF(r.right() - r.width() * 0.18, r.bottom() - r.height() * 0.18), r.width() * 0.2,
                      r.width() * 0.2);
    fill(p, circle, kAccent);
    QPainterPath plus;
    const QPointF m(r.right() - r.width() * 0.18, r.bottom() - r.height() * 0.18);
    const double a = r.width() * 0.1;
    plus.moveTo(m.x() - a, m.y());
    plus.lineTo(m.x() + a, m.y());
    plus.moveTo(m.x(), m.y() - a);
    plus.lineTo(m.x(), m.y() + a);
    // Chooses white for a light colour and the given colour otherwise; every call here passes
    // kGlyph, which is light, so the plus is white on the accent circle.
    stroke(p, plus, c.lightness() > 128 ? QColor(Qt::white) : c, 1.3);
}

void magnifier(QPainter& p, const QRectF& r, const QColor& c, bool plus) {
    const double s = r.width();
    QPainterPath lens;
    // Lens centred at 0.42 with radius 0.27; the handle starts just outside it at 0.62 and is
    // drawn thicker.
    lens.addEllipse(QPointF(r.left() + s * 0.42, r.top() + s * 0.42), s * 0.27, s * 0.27);
    stroke(p, lens, c, 1.6);
    QPainterPath handle;
    handle.moveTo(r.left() + s * 0.62, r.top() + s * 0.62);
    handle.lineTo(r.left() + s * 0.88, r.top() + s * 0.88);
    stroke(p, handle, c, 2.2);
    QPainterPath sign;
    // Horizontal bar of the sign across the lens centre, from 0.30 to 0.54; plus adds the matching
    // vertical bar, so the same function gives both zoom-out and zoom-in.
    sign.moveTo(r.left() + s * 0.30, r.top() + s * 0.42);
    sign.lineTo(r.left() + s * 0.54, r.top() + s * 0.42);
    if (plus) {
        sign.moveTo(r.left() + s * 0.42, r.top() + s * 0.30);
        sign.lineTo(r.left() + s * 0.42, r.top() + s * 0.54);
    }
    stroke(p, sign, c, 1.5);
}

// Zoom to fit: two arrow heads pointing out to the ends of a bar, the whole project in view.
void fitGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const double s = r.width();
    const double y = r.top() + s * 0.5;
    QPainterPath ends;
    ends.moveTo(r.left() + s * 0.08, r.top() + s * 0.22);
    ends.lineTo(r.left() + s * 0.08, r.top() + s * 0.78);
    ends.moveTo(r.left() + s * 0.92, r.top() + s * 0.22);
    ends.lineTo(r.left() + s * 0.92, r.top() + s * 0.78);
    stroke(p, ends, c, 1.6);
    QPainterPath bar;
    bar.moveTo(r.left() + s * 0.2, y);
    bar.lineTo(r.left() + s * 0.8, y);
    for (const double tip : {0.2, 0.8}) {
        // Pushes each head's arms back toward the middle: for tip 0.2 they lie to the right so the
        // head points left, and for tip 0.8 they lie to the left so it points right.
        const double back = tip < 0.5 ? s * 0.14 : -s * 0.14;
        bar.moveTo(r.left() + s * tip + back, y - s * 0.14);
        bar.lineTo(r.left() + s * tip, y);
        bar.lineTo(r.left() + s * tip + back, y + s * 0.14);
    }
    stroke(p, bar, c, 1.5);
}

// A V of width 2a and height a, centred on m and pointing down.
void chevronDown(QPainter& p, const QPointF& m, double a, const QColor& c) {
    QPainterPath v;
    v.moveTo(m.x() - a, m.y() - a / 2);
    v.lineTo(m.x(), m.y() + a / 2);
    v.lineTo(m.x() + a, m.y() - a / 2);
    stroke(p, v, c, 1.6);
}

void gearGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    const double ro = r.width() * 0.42, ri = r.width() * 0.30;
    QPainterPath gear;
    // Sixteen points every 22.5°, even ones on the outer radius and odd ones on the inner, give a
    // zigzag rim with eight teeth.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double rr = (i % 2 == 0) ? ro : ri;
        const QPointF pt(m.x() + rr * std::cos(a), m.y() + rr * std::sin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    gear.addEllipse(m, r.width() * 0.13, r.width() * 0.13);
    // Needed for the centre circle to become a hole, because it sits wholly inside the rim path.
    gear.setFillRule(Qt::OddEvenFill);
    fill(p, gear, c);
}

void folderGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    const double s = r.width();
    QPainterPath f;
    // Tab from 0.08 to 0.40 of the width at 0.24, sloping down to the body's top edge at 0.34,
    // then around the body.
    f.moveTo(r.left() + s * 0.08, r.top() + s * 0.24);
    f.lineTo(r.left() + s * 0.40, r.top() + s * 0.24);
    f.lineTo(r.left() + s * 0.50, r.top() + s * 0.34);
    f.lineTo(r.right() - s * 0.08, r.top() + s * 0.34);
    f.lineTo(r.right() - s * 0.08, r.bottom() - s * 0.18);
    f.lineTo(r.left() + s * 0.08, r.bottom() - s * 0.18);
    f.closeSubpath();
    fill(p, f, c);
}

void dotsGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    for (int i = 0; i < 3; ++i) {
        QPainterPath d;
        // Three dots on the middle line at 25%, 50% and 75% of the width.
        d.addEllipse(QPointF(r.left() + r.width() * (0.25 + 0.25 * i), r.center().y()), r.width() * 0.08,
                     r.width() * 0.08);
        fill(p, d, c);
    }
}

void pauseGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath bars;
    // Two bars, each 0.18 wide and 0.64 tall, starting at 0.24 and 0.58 of the width with an even
    // gap between them.
    bars.addRoundedRect(
        QRectF(r.left() + r.width() * 0.24, r.top() + r.height() * 0.18, r.width() * 0.18, r.height() * 0.64),
        1.5, 1.5);
    bars.addRoundedRect(
        QRectF(r.left() + r.width() * 0.58, r.top() + r.height() * 0.18, r.width() * 0.18, r.height() * 0.64),
        1.5, 1.5);
    fill(p, bars, c);
}

void playGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath tri;
    // Triangle from 0.28 to 0.82 of the width and from 0.16 to 0.84 of the height, pointing right.
    tri.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.16);
    tri.lineTo(r.right() - r.width() * 0.18, r.center().y());
    tri.lineTo(r.left() + r.width() * 0.28, r.bottom() - r.height() * 0.16);
    tri.closeSubpath();
    fill(p, tri, c);
}

void stopGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath sq;
    // Rounded square inset 22% on every side.
    sq.addRoundedRect(r.adjusted(r.width() * 0.22, r.height() * 0.22, -r.width() * 0.22, -r.height() * 0.22),
                      2, 2);
    fill(p, sq, c);
}

// ---- pictures ----

// A mode button of the tool row: glyph above its name; "selected" sits raised with an accent line.
void modeButton(const QString& name, const QString& label, bool selected,
                const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    // 135×54 on screen; an unselected button has no face and shows only glyph and label on the
    // toolbar beneath.
    picture(name, 135, 54, [&](QPainter& p) {
        if (selected) {
            QPainterPath face;
            face.addRoundedRect(QRectF(2, 3, 131, 48), 6, 6);
            fill(p, face, kRaised);
            QPainterPath line;
            // Underline 75 wide from x 30, so it is centred on the 135-wide button (30 + 37.5 =
            // 67.5).
            line.addRoundedRect(QRectF(30, 48, 75, 3), 1.5, 1.5);
            fill(p, line, kAccent);
        }
        // Selected: white label with an accent glyph; unselected: both in kGlyph.
        const QColor c = selected ? QColor(Qt::white) : kGlyph;
        glyph(p, QRectF(20, 13, 28, 28), selected ? kAccent : c);
        p.setPen(c);
        p.setFont(font(12, true));
        // Label box starts at x 52, just right of the glyph square, which ends at 48.
        p.drawText(QRectF(52, 0, 80, 54), Qt::AlignVCenter | Qt::AlignLeft, label);
    });
}

// A tab button of the left panel: a glyph; the selected tab takes the light colour of the panel
// below it, so tab and panel read as one.
void tabButton(const QString& name, bool selected,
               const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    // Glyph square of 22 centred in the 66-wide button (22 + 11 = 33).
    picture(name, 66, 37, [&](QPainter& p) {
        QPainterPath face;
        face.addRoundedRect(QRectF(1, 2, 64, 45), 6, 6); // the bottom corners fall outside
        // Selected tabs take kLight so they join the light panel; unselected ones sit on kSurface.
        fill(p, face, selected ? kLight : kSurface);
        glyph(p, QRectF(22, 9, 22, 22), selected ? kInk : kGlyph);
    });
}

void viewButton(const QString& name, bool selected,
                const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    picture(name, 66, 23, [&](QPainter& p) {
        QPainterPath face;
        // Rounded face inset 1 unit, with the 18-unit glyph centred in it (24 + 9 = 33 across, 2.5
        // + 9 = 11.5 down).
        face.addRoundedRect(QRectF(1, 1, 64, 21), 5, 5);
        fill(p, face, selected ? kAccent : kRaised);
        glyph(p, QRectF(24, 2.5, 18, 18), selected ? QColor(Qt::white) : kGlyph);
    });
}

// Square picture whose painter gets the whole square as r, so glyph fractions map onto the full
// icon.
void icon(const QString& name, int size, const std::function<void(QPainter&, const QRectF&)>& fn) {
    picture(name, size, size, [&](QPainter& p) { fn(p, QRectF(0, 0, size, size)); });
}

void wideButton(const QString& name, int w, int h, const QString& label, const QColor& face,
                const QColor& text) {
    picture(name, w, h, [&](QPainter& p) {
        QPainterPath path;
        // Inset half a unit so the edge stays crisp; a radius of h/2 − 2 gives nearly a pill, 18
        // for a 40-high button.
        path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2.0 - 2, h / 2.0 - 2);
        QLinearGradient g(0, 0, 0, h);
        // Top of the gradient is 12% lighter than the face, shading downward.
        g.setColorAt(0, face.lighter(112));
        g.setColorAt(1, face);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(path);
        p.setPen(text);
        p.setFont(font(10, true));
        p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, label);
    });
}

// Scales wholly with r's width, so the same drawing serves the 128-unit icon file, the about
// picture at 96, the project icon's inset and the theme sizes.
void appIcon(QPainter& p, const QRectF& r) {
    const double s = r.width();
    QPainterPath body;
    body.addRoundedRect(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.2, s * 0.2);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x38, 0x3F, 0x4B));
    g.setColorAt(1, kWindow);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(body);
    // A picture frame with a sun and hills, and the play mark of a movie.
    const QRectF frame(r.left() + s * 0.18, r.top() + s * 0.24, s * 0.64, s * 0.48);
    QPainterPath f;
    f.addRoundedRect(frame, s * 0.05, s * 0.05);
    fill(p, f, QColor(0x3D, 0xA3, 0xE8));
    QPainterPath hills;
    // Two quadratic humps across the frame, then the path follows the frame's bottom corners with
    // the same 0.05 radius so the hills stay inside its rounded edge.
    hills.moveTo(frame.left(), frame.bottom() - s * 0.08);
    hills.quadTo(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.45, frame.center().x(),
                 frame.bottom() - s * 0.12);
    hills.quadTo(frame.right() - frame.width() * 0.2, frame.top() + frame.height() * 0.55, frame.right(),
                 frame.bottom() - s * 0.1);
    hills.lineTo(frame.right(), frame.bottom() - s * 0.05);
    hills.quadTo(frame.right(), frame.bottom(), frame.right() - s * 0.05, frame.bottom());
    hills.lineTo(frame.left() + s * 0.05, frame.bottom());
    hills.quadTo(frame.left(), frame.bottom(), frame.left(), frame.bottom() - s * 0.05);
    hills.closeSubpath();
    fill(p, hills, kAccentDark);
    QPainterPath sun;
    sun.addEllipse(QPointF(frame.right() - s * 0.14, frame.top() + s * 0.12), s * 0.06, s * 0.06);
    fill(p, sun, kWarm);
    QPainterPath badge;
    // Badge at 72% across and down with radius 0.17, and a play mark in a centred 0.2 box.
    const QPointF m(r.left() + s * 0.72, r.top() + s * 0.72);
    badge.addEllipse(m, s * 0.17, s * 0.17);
    fill(p, badge, Qt::white);
    playGlyph(p, QRectF(m.x() - s * 0.1, m.y() - s * 0.1, s * 0.2, s * 0.2), kWindow);
}

// A project file: a sheet with a folded corner that carries the application's picture.
void projectIcon(QPainter& p, const QRectF& r) {
    const double s = r.width();
    // Sheet inset 16% at the sides and 5% at top and bottom; fold is the size of the cut top-right
    // corner.
    const double l = r.left() + s * 0.16, t = r.top() + s * 0.05, rt = r.right() - s * 0.16,
                 b = r.bottom() - s * 0.05, fold = s * 0.2;
    QPainterPath sheet;
    sheet.moveTo(l, t);
    sheet.lineTo(rt - fold, t);
    sheet.lineTo(rt, t + fold);
    sheet.lineTo(rt, b);
    sheet.lineTo(l, b);
    sheet.closeSubpath();
    fill(p, sheet, kLight);
    stroke(p, sheet, kLine, s * 0.02);
    QPainterPath corner;
    // The folded-back triangle, filled in a darker grey than the sheet and outlined to match it.
    corner.moveTo(rt - fold, t);
    corner.lineTo(rt - fold, t + fold);
    corner.lineTo(rt, t + fold);
    corner.closeSubpath();
    fill(p, corner, QColor(0xC8, 0xCE, 0xD8));
    stroke(p, corner, kLine, s * 0.02);
    // Application picture at 0.56 of the size, from 22% to 78% across and 36% to 92% down, inside
    // the sheet's bottom at 95%.
    appIcon(p, QRectF(r.left() + s * 0.22, r.top() + s * 0.36, s * 0.56, s * 0.56));
}

// One icon of the theme: PNG pictures at the theme's fixed sizes and a scalable SVG picture.
void themeIcon(const QString& themeFolder, const QString& context, const QString& name,
               void (*paint)(QPainter&, const QRectF&)) {
    // PNGs at scale 1 because the sizes are pixel sizes. The first arg fills %1 and the second
    // fills both %2, so 48 gives "<theme>/48x48/apps/pictavo.png".
    for (const int size : {48, 128, 256})
        picture(QStringLiteral("%1/%2x%2/%3/%4.png").arg(themeFolder).arg(size).arg(context, name), size, size,
                [&](QPainter& p) { paint(p, QRectF(0, 0, size, size)); }, 1);
    // Scalable copy at "<theme>/scalable/<context>/<name>.svg"; picture() is not used, so its
    // folder is created here.
    const QString svg = QStringLiteral("%1/scalable/%2/%3.svg").arg(themeFolder, context, name);
    QDir().mkpath(QFileInfo(svg).absolutePath());
    QSvgGenerator generator;
    generator.setFileName(svg);
    // Size and view box both 128, so paint draws in the same 0..128 coordinates as the 128-pixel
    // PNG.
    generator.setSize(QSize(128, 128));
    generator.setViewBox(QRect(0, 0, 128, 128));
    generator.setTitle(name);
    QPainter p;
    // A failed begin is reported and counted like a failed PNG write, and this icon's SVG is
    // skipped.
    if (!p.begin(&generator)) {
        std::fprintf(stderr, "mainui-painter: cannot write %s\n", qPrintable(svg));
        g_failed = true;
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(0, 0, 128, 128));
    // Ending the painter completes the SVG output.
    p.end();
}

} // namespace

int main(int argc, char** argv) {
    // Text drawing with QFont needs a QGuiApplication to exist, so it is created before any
    // picture.
    QGuiApplication app(argc, argv);
    // Without both required arguments nothing is painted, and the exit code 2 tells a usage error
    // apart from a write failure (1).
    if (argc < 3) {
        std::fprintf(stderr, "usage: mainui-painter <Skins/MainUI folder> <application icon file> [<icon theme folder>]\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);

    // Toolbar strip 1024×56 with a gradient and a one-unit line along its bottom edge.
    picture(QStringLiteral("toolbar.png"), 1024, 56, [](QPainter& p) {
        QLinearGradient g(0, 0, 0, 56);
        g.setColorAt(0, kPanel);
        g.setColorAt(1, kWindow);
        p.fillRect(QRectF(0, 0, 1024, 56), g);
        p.fillRect(QRectF(0, 55, 1024, 1), kLine);
    });
    // Each mode has a plain picture and a "-1" picture for its selected state.
    modeButton(QStringLiteral("edit.png"), QStringLiteral("Edit"), false, gridGlyph);
    modeButton(QStringLiteral("edit-1.png"), QStringLiteral("Edit"), true, gridGlyph);
    modeButton(QStringLiteral("create.png"), QStringLiteral("Create"), false, filmGlyph);
    modeButton(QStringLiteral("create-1.png"), QStringLiteral("Create"), true, filmGlyph);
    // A lone chevron centred in an 18×54 strip beside the Edit button.
    picture(QStringLiteral("edit_menu.png"), 18, 54,
            [](QPainter& p) { chevronDown(p, QPointF(9, 27), 4, kGlyph); });
    picture(QStringLiteral("help.png"), 80, 28, [](QPainter& p) {
        QPainterPath face;
        face.addRoundedRect(QRectF(0.5, 0.5, 79, 27), 13, 13);
        stroke(p, face, kLine, 1);
        p.setPen(kGlyph);
        p.setFont(font(10, true));
        // Label in the left 58 units, with the chevron at x 62 to its right.
        p.drawText(QRectF(0, 0, 58, 28), Qt::AlignCenter, QStringLiteral("Help"));
        chevronDown(p, QPointF(62, 14), 3.5, kGlyph);
    });
    picture(QStringLiteral("menu_separate1.png"), 2, 54, [](QPainter& p) {
        // Gradient fades to transparent at both ends, so the separator dims toward top and bottom.
        QLinearGradient g(0, 0, 0, 54);
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(0.5, kLine);
        g.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(0.5, 6, 1, 42), g);
    });
    picture(QStringLiteral("menu_separate2.png"), 2, 27,
            [](QPainter& p) { p.fillRect(QRectF(0.5, 4, 1, 19), kLine); });
    // Each entry gives the file base name and glyph of one tab; the loop writes "<name>.png" and
    // "<name>-1.png".
    const struct {
        const char* name;
        std::function<void(QPainter&, const QRectF&, const QColor&)> glyph;
    } tabs[] = {{"video", filmGlyph},
                {"audio", noteGlyph},
                {"transitions", transitionGlyph},
                {"properties", slidersGlyph}};
    for (const auto& t : tabs) {
        tabButton(QString::fromLatin1(t.name) + QStringLiteral(".png"), false, t.glyph);
        tabButton(QString::fromLatin1(t.name) + QStringLiteral("-1.png"), true, t.glyph);
    }
    picture(QStringLiteral("bg-right.png"), 1024, 25, [](QPainter& p) {
        QLinearGradient g(0, 0, 0, 25);
        g.setColorAt(0, kSurface);
        g.setColorAt(1, kPanel);
        p.fillRect(QRectF(0, 0, 1024, 25), g);
        p.fillRect(QRectF(0, 24, 1024, 1), kWindow);
    });
    viewButton(QStringLiteral("storyboard.png"), false, gridGlyph);
    viewButton(QStringLiteral("storyboard-1.png"), true, gridGlyph);
    viewButton(QStringLiteral("timeline.png"), false, linesGlyph);
    viewButton(QStringLiteral("timeline-1.png"), true, linesGlyph);
    // Glyph plus a plus badge in the bottom-right corner.
    icon(QStringLiteral("add_video.png"), 18, [](QPainter& p, const QRectF& r) {
        filmGlyph(p, r, kGlyph);
        plusBadge(p, r, kGlyph);
    });
    icon(QStringLiteral("add_audio.png"), 18, [](QPainter& p, const QRectF& r) {
        noteGlyph(p, r, kGlyph);
        plusBadge(p, r, kGlyph);
    });
    icon(QStringLiteral("add_text.png"), 18, [](QPainter& p, const QRectF& r) {
        // Same size but moved 2 units up and left, so the T clears the badge.
        textGlyph(p, r.adjusted(-2, -2, -2, -2), kGlyph);
        plusBadge(p, r, kGlyph);
    });
    icon(QStringLiteral("zoom_out.png"), 18,
         [](QPainter& p, const QRectF& r) { magnifier(p, r, kGlyph, false); });
    icon(QStringLiteral("zoom_in.png"), 18,
         [](QPainter& p, const QRectF& r) { magnifier(p, r, kGlyph, true); });
    icon(QStringLiteral("zoom_fit.png"), 18, [](QPainter& p, const QRectF& r) { fitGlyph(p, r, kGlyph); });
    // Card 250×470; its texts and the divider at y 310 are laid out by fixed coordinates.
    picture(QStringLiteral("hint.png"), 250, 470, [](QPainter& p) {
        QPainterPath card;
        card.addRoundedRect(QRectF(0, 0, 250, 470), 10, 10);
        fill(p, card, kSurface);
        QPainterPath screen;
        screen.addRoundedRect(QRectF(65, 40, 120, 80), 8, 8);
        fill(p, screen, kRaised);
        playGlyph(p, QRectF(105, 60, 40, 40), kAccent);
        p.setPen(Qt::white);
        p.setFont(font(12, true));
        p.drawText(QRectF(10, 140, 230, 30), Qt::AlignCenter, QStringLiteral("Preview is playing"));
        p.setPen(kGlyph);
        p.setFont(font(9.5));
        p.drawText(QRectF(25, 180, 200, 70), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Stop the preview to go on arranging your clips."));
        p.drawText(QRectF(25, 325, 200, 70), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Happy with your movie? Turn it into a video file."));
        p.fillRect(QRectF(40, 310, 170, 1), kLine);
    });
    wideButton(QStringLiteral("back_to_edit.png"), 180, 40, QStringLiteral("Back to Edit"), kRaised,
               Qt::white);
    wideButton(QStringLiteral("stop_and_create.png"), 180, 40, QStringLiteral("Stop and Create"), kAccent,
               Qt::white);
    picture(QStringLiteral("imageview.png"), 420, 260, [](QPainter& p) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(60, 20, 300, 170), 14, 14);
        fill(p, frame, QColor(0xE2, 0xE5, 0xEA));
        filmGlyph(p, QRectF(170, 65, 80, 80), QColor(0x9A, 0xA3, 0xB0));
        p.setPen(QColor(0x6A, 0x73, 0x80));
        p.setFont(font(11, true));
        p.drawText(QRectF(0, 200, 420, 26), Qt::AlignCenter,
                   QStringLiteral("Your movie appears here while it is created"));
        p.setFont(font(9));
        p.drawText(QRectF(0, 226, 420, 22), Qt::AlignCenter,
                   QStringLiteral("Choose a profile and a destination below, then press Start."));
    });
    // Track and fill share one rounded rectangle, so a filled bar lines up exactly with its track.
    picture(QStringLiteral("progress_bg.png"), 831, 24, [](QPainter& p) {
        QPainterPath track;
        track.addRoundedRect(QRectF(0.5, 0.5, 830, 23), 11.5, 11.5);
        fill(p, track, kWindow);
        stroke(p, track, kLine, 1);
    });
    picture(QStringLiteral("progress.png"), 831, 24, [](QPainter& p) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0.5, 0.5, 830, 23), 11.5, 11.5);
        QLinearGradient g(0, 0, 0, 24);
        g.setColorAt(0, kAccent.lighter(115));
        g.setColorAt(1, kAccentDark);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(bar);
    });
    icon(QStringLiteral("settings.png"), 16, [](QPainter& p, const QRectF& r) { gearGlyph(p, r, kGlyph); });
    icon(QStringLiteral("browse.png"), 16, [](QPainter& p, const QRectF& r) { dotsGlyph(p, r, kGlyph); });
    icon(QStringLiteral("open_folder.png"), 16,
         [](QPainter& p, const QRectF& r) { folderGlyph(p, r, kGlyph); });
    icon(QStringLiteral("pause.png"), 18, [](QPainter& p, const QRectF& r) { pauseGlyph(p, r, kGlyph); });
    icon(QStringLiteral("continue.png"), 18, [](QPainter& p, const QRectF& r) { playGlyph(p, r, kAccent); });
    icon(QStringLiteral("stop.png"), 18,
         [](QPainter& p, const QRectF& r) { stopGlyph(p, r, QColor(0xE0, 0x6C, 0x5A)); });
    picture(QStringLiteral("start.png"), 90, 80, [](QPainter& p) {
        QPainterPath disc;
        disc.addEllipse(QPointF(45, 32), 27, 27);
        // Gradient spans the disc's top and bottom (32 − 27 = 5 and 32 + 27 = 59).
        QLinearGradient g(0, 5, 0, 59);
        g.setColorAt(0, kAccent.lighter(112));
        g.setColorAt(1, kAccentDark);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(disc);
        playGlyph(p, QRectF(31, 18, 30, 28), Qt::white);
        p.setPen(Qt::white);
        p.setFont(font(10, true));
        p.drawText(QRectF(0, 60, 90, 20), Qt::AlignCenter, QStringLiteral("Start"));
    });
    // Light page with a 180-high banner, ending in a three-unit accent rule at y 180.
    picture(QStringLiteral("about.png"), 463, 292, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 463, 292), QColor(0xF3, 0xF3, 0xF3));
        QLinearGradient g(0, 0, 463, 180);
        g.setColorAt(0, kRaised);
        g.setColorAt(1, kWindow);
        p.fillRect(QRectF(0, 0, 463, 180), g);
        appIcon(p, QRectF(34, 40, 96, 96));
        p.setPen(Qt::white);
        p.setFont(font(26, true));
        p.drawText(QRectF(150, 50, 300, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pictavo"));
        p.setPen(kGlyph);
        p.setFont(font(10.5));
        p.drawText(QRectF(152, 96, 300, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Turn your pictures, videos, music and captions into a movie."));
        p.fillRect(QRectF(0, 180, 463, 3), kAccent);
    });
    wideButton(QStringLiteral("ok.png"), 88, 27, QStringLiteral("OK"), kAccent, Qt::white);

    // The application icon, beside the data folder's files.
    picture(QString::fromLocal8Bit(argv[2]), 128, 128,
            [](QPainter& p) { appIcon(p, QRectF(0, 0, 128, 128)); });
    // The icon theme folder is optional; without it only the skin and icon file are written.
    if (argc > 3) {
        const QString theme = QString::fromLocal8Bit(argv[3]);
        themeIcon(theme, QStringLiteral("apps"), QStringLiteral("pictavo"), appIcon);
        themeIcon(theme, QStringLiteral("mimetypes"), QStringLiteral("application-x-pictavo-project"), projectIcon);
    }
    // Returns 1 if any file could not be written, and 0 otherwise.
    return g_failed ? 1 : 0;
}
