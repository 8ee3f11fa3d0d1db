#include "caption.h"

#include "imaging/graphics.h"

#include <algorithm>

namespace pt::text {

namespace im = pt::imaging;

namespace {

uint8_t alphaOf(uint32_t v) {
    return static_cast<uint8_t>(std::min<uint32_t>(v, 255));
}

im::StringAlignment align(const std::u16string& v, const char16_t* centre, const char16_t* far) {
    if (v == centre)
        return im::StringAlignment::Center;
    if (v == far)
        return im::StringAlignment::Far;
    return im::StringAlignment::Near;
}

} // namespace

int32_t captionFontSize(uint32_t size, int32_t frameHeight) {
    const double scale = frameHeight / 240.0;
    return static_cast<int32_t>(size * scale);
}

void drawCaption(im::Bitmap& frame, const CaptionStyle& s) {
    if (frame.isNull())
        return;
    const double w = frame.width(), h = frame.height();
    im::Graphics g(frame);
    im::StringFormat format;
    format.alignment = align(s.hAlign, u"Center", u"Right");
    format.lineAlignment = align(s.vAlign, u"Middle", u"Bottom");
    im::Font font;
    font.family = s.fontName;
    font.size = float(captionFontSize(s.fontSize, frame.height()));
    font.style = (s.bold ? im::FontStyleBold : 0) | (s.italic ? im::FontStyleItalic : 0) |
                 (s.underline ? im::FontStyleUnderline : 0);
    font.unit = im::FontUnit::Pixel;
    const im::RectF box{w * s.left, h * s.top, w * s.width, h * s.height};

    im::Path glyphs;
    glyphs.addString(s.caption, font, box, format); // a failure leaves the path empty: no text

    g.setAntiAlias(true);
    g.setCompositingMode(im::CompositingMode::SourceCopy);
    if (s.background)
        g.fillRectangle(im::Brush(im::Color::fromRgb(s.backgroundColor, alphaOf(s.backgroundAlpha))), box);
    if (s.shadow) {
        im::Path shadow;
        const im::RectF moved{box.x + w * s.shadowX, box.y + h * s.shadowY, box.width, box.height};
        shadow.addString(s.caption, font, moved, format);
        g.fillPath(im::Brush(im::Color::fromRgb(s.shadowColor, alphaOf(s.shadowAlpha))), shadow);
    }
    if (s.texture) {
        im::Brush texture;
        if (SUCCEEDED(im::Brush::textureFromFile(s.texturePath, texture)))
            g.fillPath(texture, glyphs);
    } else {
        g.fillPath(im::Brush(im::Color::fromRgb(s.foregroundColor, alphaOf(s.foregroundOpacity))), glyphs);
    }
    if (s.halo) {
        im::Pen pen;
        pen.color = im::Color::fromRgb(s.haloColor, alphaOf(s.foregroundOpacity));
        pen.width = float(s.haloSize);
        pen.lineJoin = im::LineJoin::Round;
        g.drawPath(pen, glyphs);
    }
}

} // namespace pt::text
