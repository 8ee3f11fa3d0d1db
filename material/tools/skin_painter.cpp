// Paints the material windows' skin: the header strip (search icon, the three frame pieces of the
// search box), the add-group and delete buttons in three states (normal, under the mouse, pressed)
// and the expand and collapse glyphs of group headers. One palette with the editing controls' skin:
// light surfaces, one blue accent.
//
// Usage: material-skin-painter <output folder>. The glyphs keep the names the main window uses
// ("Plus.gif", "Minus.gif") but hold PNG data: readers recognise the picture by its content.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kHeader = 24;
const QColor kSurface(0xF4, 0xF6, 0xF9);
const QColor kEdge(0xB8, 0xC2, 0xCE);
const QColor kAccent(0x2F, 0x6F, 0xD6);
const QColor kGlyph(0x44, 0x50, 0x5E);

QImage canvas(int w, int h, const QColor& fill = kSurface) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

bool save(const QImage& img, const QString& path, const char* format = "PNG") {
    if (!img.save(path, format)) {
        std::fprintf(stderr, "material-skin-painter: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The search box's frame: a rounded white field with a thin edge, cut in three pieces.
QImage searchField(int w) {
    QImage img = canvas(w, kHeader);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath field;
    field.addRoundedRect(QRectF(0.5, 3.5, w - 1, kHeader - 7), 8, 8);
    p.fillPath(field, Qt::white);
    p.setPen(kEdge);
    p.drawPath(field);
    return img;
}

QImage searchIcon() {
    QImage img = canvas(29, kHeader);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGlyph, 2));
    p.drawEllipse(QRectF(8, 5, 10, 10));
    p.drawLine(QPointF(16.5, 13.5), QPointF(21.5, 18.5));
    return img;
}

// A round button with a plus or a minus; state 0 normal, 1 under the mouse, 2 pressed.
QImage button(bool plus, int state) {
    QImage img = canvas(19, kHeader);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = state == 0   ? kSurface
                        : state == 1 ? QColor(0xDD, 0xE8, 0xF8)
                                     : QColor(0xC2, 0xD5, 0xF2);
    const QRectF r(1.5, 4.5, 16, 16);
    p.setBrush(fill);
    p.setPen(state == 0 ? kEdge : kAccent);
    p.drawEllipse(r);
    p.setPen(QPen(state == 0 ? kGlyph : kAccent, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center() + (state == 2 ? QPointF(0.5, 0.5) : QPointF());
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    if (plus)
        p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
    return img;
}

QImage glyph(bool plus) {
    QImage img(10, 12, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(kEdge);
    p.setBrush(Qt::white);
    p.drawRect(0, 1, 9, 9);
    p.setPen(kGlyph);
    p.drawLine(2, 5, 7, 5);
    if (plus)
        p.drawLine(4, 3, 4, 8);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: material-skin-painter <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "material-skin-painter: cannot make %s\n", argv[1]);
        return 1;
    }
    const QImage field = searchField(60);
    bool ok = save(searchIcon(), out + "/search.png") &&
              save(field.copy(0, 0, 8, kHeader), out + "/lframe.png") &&
              save(field.copy(20, 0, 4, kHeader), out + "/mframe.png") &&
              save(field.copy(53, 0, 7, kHeader), out + "/rframe.png");
    for (int s = 0; s < 3 && ok; ++s)
        ok = save(button(true, s), out + QString("/+%1.png").arg(s + 1)) &&
             save(button(false, s), out + QString("/-%1.png").arg(s + 1));
    ok = ok && save(glyph(true), out + "/Plus.gif") && save(glyph(false), out + "/Minus.gif");
    return ok ? 0 : 1;
}
