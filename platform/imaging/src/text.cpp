// Text as glyph outlines: QTextLayout breaks and shapes the lines, the glyphs' outlines are
// added to the path at the positions our box alignment gives.
#include "internal.h"
#include "text_layout.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <mutex>

namespace pt::imaging {

bool ensureFontSupport() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (QCoreApplication* app = QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(app) != nullptr;
    // A headless process (a tool, a test) gets the off-screen platform instead of failing for
    // want of a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char arg0[] = "pictavo";
    static char* argv[] = {arg0, nullptr};
    // Lives until the process ends: destroying it at exit, after other libraries' statics are
    // gone, is not safe, and the font database must outlive every text call.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app != nullptr;
}

namespace {

double alignOffset(StringAlignment a, double room) {
    switch (a) {
    case StringAlignment::Center:
        return room / 2;
    case StringAlignment::Far:
        return room;
    default:
        return 0;
    }
}

QString captionText(std::u16string_view text) {
    QString s = toQString(text);
    // Paragraph breaks in any convention become line separators, the only break QTextLayout
    // honours (it would draw a paragraph separator as an invisible character inside the line).
    s.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    s.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return s;
}

double pixelSize(const Font& font) {
    return font.unit == FontUnit::Point ? font.size * 96.0 / 72.0 : font.size;
}

QFont outlineFont(const Font& font, double pixels) {
    QFont qfont(toQString(font.family));
    qfont.setPixelSize(std::max(1, int(std::lround(pixels))));
    qfont.setBold((font.style & FontStyleBold) != 0);
    qfont.setItalic((font.style & FontStyleItalic) != 0);
    qfont.setKerning(true);
    // Outlines are wanted, not hinted bitmaps.
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::ForceOutline));
    return qfont;
}

struct LineBox {
    QTextLine line;
    double y;
};

// Breaks the layout's text into lines `width` wide; returns them with their tops, and the height
// of them all.
std::vector<LineBox> breakLines(QTextLayout& tl, double width, double& height) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); // our own alignment is applied later
    tl.setTextOption(option);
    tl.setCacheEnabled(true);
    std::vector<LineBox> lines;
    height = 0;
    tl.beginLayout();
    for (QTextLine line = tl.createLine(); line.isValid(); line = tl.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        lines.push_back({line, height});
        height += line.height();
    }
    tl.endLayout();
    return lines;
}

} // namespace

std::vector<TextLine> wrapText(std::u16string_view text, const Font& font, double width) {
    const double pixels = pixelSize(font);
    if (!(pixels > 0) || !(width > 0) || text.empty() || !ensureFontSupport())
        return {};
    const QString shown = captionText(text);
    QTextLayout tl(shown, outlineFont(font, pixels));
    double height = 0;
    std::vector<TextLine> out;
    for (const LineBox& lb : breakLines(tl, width, height)) {
        QString part = shown.mid(lb.line.textStart(), lb.line.textLength());
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        out.push_back({part.toStdU16String(), lb.line.naturalTextWidth()});
    }
    return out;
}

HRESULT addTextOutlines(QPainterPath& path, std::u16string_view text, const Font& font, const RectF& layout,
                        const StringFormat& format) {
    const double pixels = pixelSize(font);
    if (!(pixels > 0) || !(layout.width > 0))
        return E_INVALIDARG;
    if (text.empty())
        return S_OK;
    if (!ensureFontSupport())
        return E_FAIL;

    const QFont qfont = outlineFont(font, pixels);
    QTextLayout tl(captionText(text), qfont);
    double height = 0;
    std::vector<LineBox> lines = breakLines(tl, layout.width, height);

    const double top = layout.y + alignOffset(format.lineAlignment, layout.height - height);
    const QFontMetricsF metrics(qfont);
    for (LineBox& lb : lines) {
        const double x = layout.x + alignOffset(format.alignment, layout.width - lb.line.naturalTextWidth());
        lb.line.setPosition(QPointF(0, 0));
        const QPointF origin(x, top + lb.y);
        for (const QGlyphRun& run : lb.line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
                glyph.translate(origin + positions[i]);
                path.addPath(glyph);
            }
        }
        // Underline and strikeout are rectangles across the line's text.
        const double width = lb.line.naturalTextWidth();
        const double baseline = origin.y() + lb.line.ascent();
        const double thickness = std::max(1.0, metrics.lineWidth());
        if ((font.style & FontStyleUnderline) && width > 0)
            path.addRect(QRectF(x, baseline + metrics.underlinePos() - thickness / 2, width, thickness));
        if ((font.style & FontStyleStrikeout) && width > 0)
            path.addRect(QRectF(x, baseline - metrics.strikeOutPos() - thickness / 2, width, thickness));
    }
    return S_OK;
}

} // namespace pt::imaging
