// Drawing on a Bitmap: filled and outlined rectangles, bitmaps scaled with bilinear filtering,
// glyph-outline text laid out in a box, paths filled with a colour or a tiling picture and
// stroked with a pen.
//
// Threads: a Graphics, Path or Brush is used by one thread at a time. Everything that involves
// fonts (Path::addString, Graphics::drawString) needs a QGuiApplication: when the process has no
// QCoreApplication at all, the first text call creates a QGuiApplication (on the "offscreen"
// platform when no display is set) that lives until the process ends; when the process already
// has a plain QCoreApplication, text calls fail with E_FAIL (create a QGuiApplication instead).
// Nothing else here needs an application object.
#pragma once

#include "component/export.h"
#include "component/hresult.h"
#include "imaging/bitmap.h"
#include "imaging/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pt::imaging {

// How drawn pixels meet the pixels below: blended by alpha (SourceOver), or replacing them,
// alpha included (SourceCopy). With anti-aliasing, partly covered edge pixels are mixed by their
// coverage in both modes.
enum class CompositingMode : int32_t { SourceOver = 0, SourceCopy = 1 };

enum class StringAlignment : int32_t { Near = 0, Center = 1, Far = 2 };

// Horizontal (alignment) and vertical (lineAlignment) placement of text in its layout box.
struct StringFormat {
    StringAlignment alignment = StringAlignment::Near;
    StringAlignment lineAlignment = StringAlignment::Near;
};

enum FontStyle : int32_t {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

enum class FontUnit : int32_t { Pixel = 0, Point = 1 }; // points are taken at 96 pixels per inch

// A font request: family name as given (fontconfig finds the nearest installed face, so "Arial"
// gets a metric-compatible one), em size, style flags (FontStyle bits) and the size's unit.
struct Font {
    std::u16string family;
    float size = 12;
    int32_t style = FontStyleRegular;
    FontUnit unit = FontUnit::Pixel;
};

enum class LineJoin : int32_t { Miter = 0, Bevel = 1, Round = 2 };

struct Pen {
    Color color;
    float width = 1;
    LineJoin lineJoin = LineJoin::Miter;
};

// A solid colour, or a picture repeated in both directions from the bitmap's origin.
class PT_EXPORT Brush {
public:
    Brush(Color color = Color{}); // solid
    // A tiling brush over a copy of the picture; a null picture gives a fully transparent brush.
    static Brush texture(const Bitmap& picture);
    // A tiling brush over a picture file; on failure `out` is left unchanged and the result and
    // `why` are those of Bitmap::load.
    static HRESULT textureFromFile(std::u16string_view path, Brush& out, std::string* why = nullptr);

    ~Brush();
    Brush(const Brush&);
    Brush& operator=(const Brush&);

    bool isTexture() const;
    Color color() const;

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

// A geometric path in pixel coordinates (y down), filled with the non-zero winding rule.
class PT_EXPORT Path {
public:
    Path();
    ~Path();
    Path(const Path&);
    Path& operator=(const Path&);

    void addRectangle(const RectF& rect);
    // Adds the glyph outlines of `text`, laid out in `layout`: lines break as wrapText says; each line
    // is placed by format.alignment, the block of lines by format.lineAlignment (lines that do
    // not fit the box still get outlines, overflowing it). An empty text adds nothing and
    // succeeds. E_INVALIDARG for a size that is not positive or a box without width; E_FAIL
    // when fonts are unavailable (see the header comment).
    HRESULT addString(std::u16string_view text, const Font& font, const RectF& layout,
                      const StringFormat& format = {});

    bool isEmpty() const;
    RectF bounds() const;
    // Whether a point lies inside the filled path.
    bool contains(double x, double y) const;

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

// A drawing context on a bitmap, open from construction to destruction. The bitmap must outlive
// it and must not be rotated, moved or reassigned meanwhile. Defaults: no anti-aliasing,
// SourceOver. Operations on a null bitmap do nothing and return E_FAIL.
class PT_EXPORT Graphics {
public:
    explicit Graphics(Bitmap& target);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    void setAntiAlias(bool on);
    void setCompositingMode(CompositingMode mode);

    // Sets every pixel to the colour, whatever the compositing mode.
    HRESULT clear(Color color);
    HRESULT fillRectangle(const Brush& brush, const RectF& rect);
    HRESULT drawRectangle(const Pen& pen, const RectF& rect);
    HRESULT fillPath(const Brush& brush, const Path& path);
    HRESULT drawPath(const Pen& pen, const Path& path);

    // Draws the part `source` of `image` scaled into `dest` with bilinear filtering; samples
    // never reach outside the source rectangle's pixels. A destination pixel is drawn when its
    // centre lies inside `dest`. An empty or out-of-image source draws nothing (S_FALSE).
    // E_INVALIDARG when `image` is this graphics' own bitmap or a coordinate is not finite.
    HRESULT drawImage(const Bitmap& image, const RectF& dest, const RectF& source);
    // The whole image into `dest`.
    HRESULT drawImage(const Bitmap& image, const RectF& dest);

    // Text as filled glyph outlines (Path::addString followed by fillPath).
    HRESULT drawString(std::u16string_view text, const Font& font, const RectF& layout,
                       const StringFormat& format, const Brush& brush);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One line of laid-out text: the characters it shows (without its line break and the spaces it
// ends with) and its natural width in pixels.
struct TextLine {
    std::u16string text;
    double width = 0;
};

// The lines Path::addString lays `text` out in for a box `width` pixels wide: a line ends at each
// line break (CR LF, LF, CR, U+2028 and U+2029 are one break each) and before a word that would
// not fit on it; a word wider than the box by itself starts a line and is broken where the box
// ends. Empty for an empty text, a size that is not positive, no width, or when fonts are
// unavailable (see the header comment).
PT_EXPORT std::vector<TextLine> wrapText(std::u16string_view text, const Font& font, double width);

} // namespace pt::imaging
