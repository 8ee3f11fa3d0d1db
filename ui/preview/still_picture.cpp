/*
 * Builds the preview's still pictures: a picture file drawn at the picture area's size, either
 * stretched or fitted with its shape kept, with its visual effects applied, and captions drawn on
 * black or keyed over a picture beneath them. CPtStillComposer keeps two decode caches, each keyed
 * on file, size and the file's modification time. One holds the file drawn over the whole size,
 * for stretched pictures. The other holds the file shrunk with its shape kept, for the other fit
 * modes. A reload of either cache drops m_last, the last finished image, which is kept with the
 * fit mode and effects it was made with so that a repaint with the same settings returns it
 * unchanged. Every result is flattened onto black by ToOpaqueImage into opaque RGB32.
 */
#include "still_picture.h"

#include "caption.h"
#include "imaging/graphics.h"
#include "frame_compose.h"
#include "visual_effects.h"

#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <ctime>

namespace tavoui {

namespace im = pt::imaging;

namespace {

constexpr im::Color kOpaqueBlack = im::Color::fromArgb(255, 0, 0, 0);

// A null bitmap is returned untouched, without clearing; callers test isNull before drawing into
// it.
im::Bitmap blackBitmap(QSize size) {
    im::Bitmap b(size.width(), size.height());
    if (!b.isNull())
        im::Graphics(b).clear(kOpaqueBlack);
    return b;
}

} // namespace

// A null or non-Bgra32 bitmap gives a null image. The view wraps the bitmap's bytes without
// copying them; painting it into the new image out makes the result independent of the bitmap's
// lifetime.
QImage ToOpaqueImage(const im::Bitmap& bitmap) {
    if (bitmap.isNull() || bitmap.format() != im::PixelFormat::Bgra32)
        return {};
    // Bgra32 is QImage::Format_ARGB32 in memory (straight alpha): drawing it over black weighs each
    // colour by its alpha, as the video source flattens pictures.
    const QImage view(bitmap.bits(), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_ARGB32);
    QImage out(view.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, view);
    return out;
}

const im::Bitmap& CPtStillComposer::base(const QString& file, QSize size) {
    // A file that cannot be found has an invalid time; a failed load still leaves a black,
    // non-null base, so the black picture stays cached until the file's time, name or size
    // changes.
    const QDateTime modified = QFileInfo(file).lastModified();
    if (!m_base.isNull() && file == m_file && size == m_size && modified == m_modified)
        return m_base;
    m_file = file;
    m_size = size;
    m_modified = modified;
    m_base = blackBitmap(size);
    // The last composed image was made from the old base and must not be returned for the new one.
    m_last = QImage();
    im::Bitmap picture;
    // Large JPEG pictures are decoded reduced, never below the size they are drawn at.
    if (SUCCEEDED(im::Bitmap::loadAtLeast(file.toStdU16String(), size.width(), size.height(), picture)) &&
        !picture.isNull() && !m_base.isNull()) {
        im::Graphics g(m_base);
        g.drawImage(picture, im::RectF{0, 0, double(size.width()), double(size.height())});
    }
    return m_base;
}

const im::Bitmap& CPtStillComposer::shapedBase(const QString& file, QSize size) {
    const QDateTime modified = QFileInfo(file).lastModified();
    if (!m_shaped.isNull() && file == m_shapedFile && size == m_shapedSize && modified == m_shapedModified)
        return m_shaped;
    m_shapedFile = file;
    m_shapedSize = size;
    m_shapedModified = modified;
    m_shaped = im::Bitmap();
    m_last = QImage();
    // As the video source: every view shows at least 87.5 % of the picture.
    const int32_t needW = int32_t(std::ceil(size.width() / 0.875));
    const int32_t needH = int32_t(std::ceil(size.height() / 0.875));
    im::Bitmap picture;
    if (FAILED(im::Bitmap::loadAtLeast(file.toStdU16String(), needW, needH, picture)) || picture.isNull())
        return m_shaped;
    int32_t w = 0, h = 0;
    // When coverSize keeps the decoded size, the picture is moved in as it is; otherwise it is
    // shrunk to w × h.
    pt::video::coverSize(picture.width(), picture.height(), needW, needH, &w, &h);
    m_shaped = w == picture.width() && h == picture.height() ? std::move(picture) : picture.shrunk(w, h);
    return m_shaped;
}

// The reuse test does not compare file or size: shapedBase clears m_last whenever either changes,
// so a surviving m_last always comes from the current shaped base. Noise effects are always
// redone, because their seed changes every second.
QImage CPtStillComposer::fitted(const QString& file, QSize size, const pt::settings::VisualEffects* effects,
                                pt::settings::FitMode fit) {
    const im::Bitmap& source = shapedBase(file, size);
    const bool hasEffects = effects && !pt::video::isNeutral(*effects);
    if (!m_last.isNull() && m_lastFit == fit && hasEffects == m_lastHadEffects &&
        (!hasEffects || *effects == m_lastEffects) && !(hasEffects && effects->pixels.noise)) {
        // The rectangle saved with m_last is restored, so LastPictureRect matches the returned
        // image.
        m_pictureRect = m_lastPictureRect;
        return m_last;
    }
    // Until a picture is composed, the picture rectangle is the whole size, as it stays for a file
    // that could not be read.
    m_pictureRect = QRectF(QPointF(0, 0), QSizeF(size));
    im::Bitmap frame = blackBitmap(size);
    if (!source.isNull() && !frame.isNull()) {
        // The cached shaped base is cloned so that effects and flattening never alter it for later
        // calls.
        im::Bitmap working = source.clone();
        if (hasEffects)
            pt::video::applyVisualEffects(working, *effects, static_cast<uint32_t>(std::time(nullptr)));
        pt::video::flattenOnBlack(working);
        im::Bitmap fill;
        // A blurred fill is made only when the picture's shape differs from the area's; otherwise
        // fill stays empty.
        if (fit == pt::settings::FitMode::BlurFill &&
            !pt::video::sameShape(working.width(), working.height(), size.width(), size.height()))
            fill = pt::video::makeBlurredFill(working, {}, size.width(), size.height());
        const pt::video::FrameRect whole{0, 0, double(working.width()), double(working.height())};
        pt::video::composeFitted(working, whole, fit, &fill, frame);
        // Under Fill this rectangle is larger than size and starts at negative offsets.
        const pt::video::FrameRect r = pt::video::pictureRectInFrame(fit, working.width(), working.height(),
                                                                     size.width(), size.height());
        m_pictureRect = QRectF(r.x, r.y, r.width, r.height);
    }
    m_last = ToOpaqueImage(frame);
    m_lastPictureRect = m_pictureRect;
    m_lastFit = fit;
    m_lastHadEffects = hasEffects;
    if (hasEffects)
        m_lastEffects = *effects;
    return m_last;
}

// Order of cases: an empty size gives a null image, an empty file name a black picture of size,
// any fit other than Stretch goes to fitted, and Stretch uses the whole-size base.
QImage CPtStillComposer::Picture(const QString& file, QSize size, const pt::settings::VisualEffects* effects,
                                 pt::settings::FitMode fit) {
    if (size.isEmpty())
        return {};
    m_pictureRect = QRectF(QPointF(0, 0), QSizeF(size));
    if (file.isEmpty())
        return ToOpaqueImage(blackBitmap(size));
    if (fit != pt::settings::FitMode::Stretch)
        return fitted(file, size, effects, fit);
    // A fitted m_last from another mode must not be returned as a stretched picture.
    if (m_lastFit != fit)
        m_last = QImage();
    m_lastFit = fit;
    const im::Bitmap& source = base(file, size);
    // Repaints and drags of the edit frame come back with the same effects: nothing to redo
    // (the noise effect changes its pattern every second, as in the video source).
    const bool hasEffects = effects && !pt::video::isNeutral(*effects);
    // Returns the previous stretched image when the effects are unchanged; base already cleared
    // m_last if the file, size or time changed.
    if (!m_last.isNull() && hasEffects == m_lastHadEffects && (!hasEffects || *effects == m_lastEffects) &&
        !(hasEffects && effects->pixels.noise))
        return m_last;
    im::Bitmap working = source.clone();
    if (hasEffects) {
        // The same seed rule as the video source (the current time in seconds) for the noise.
        pt::video::applyVisualEffects(working, *effects, static_cast<uint32_t>(std::time(nullptr)));
        // Only a quarter turn changes the bitmap's size here; drawing it back over size keeps the
        // result exactly size.
        if (working.width() != size.width() || working.height() != size.height()) {
            // A quarter turn swapped the sides: the picture area keeps its shape.
            im::Bitmap fitted = blackBitmap(size);
            im::Graphics(fitted).drawImage(working,
                                           im::RectF{0, 0, double(size.width()), double(size.height())});
            working = std::move(fitted);
        }
    }
    m_last = ToOpaqueImage(working);
    m_lastHadEffects = hasEffects;
    if (hasEffects)
        m_lastEffects = *effects;
    return m_last;
}

// Two paths. With no picture beneath and no separate movie size, the caption is drawn straight
// onto black. Otherwise it is drawn alone on a transparent frame and keyed over the picture. For
// example, with movie 1280 × 720 and size 480 × 270, the layout happens at 1280 × 720 and the text
// is scaled down to 480 × 270.
QImage CPtStillComposer::Caption(const pt::settings::CaptionStyle& style, QSize size, const QImage& under,
                                 QSize movie) {
    if (size.isEmpty())
        return {};
    const bool atMovieSize = !movie.isEmpty() && movie != size;
    if (under.isNull() && !atMovieSize) {
        im::Bitmap frame = blackBitmap(size);
        pt::text::drawCaption(frame, style);
        return ToOpaqueImage(frame);
    }
    // The caption alone, on a transparent frame (at the movie's size, then brought down), keyed
    // over the picture by its alpha.
    const QSize layout = atMovieSize ? movie : size;
    im::Bitmap caption(layout.width(), layout.height());
    if (caption.isNull())
        return {};
    im::Graphics(caption).clear(im::Color::fromArgb(0, 0, 0, 0));
    pt::text::drawCaption(caption, style);
    // The QImage wraps the caption bitmap's bytes; caption stays alive until text has been drawn,
    // and scaled returns its own copy.
    QImage text(caption.bits(), caption.width(), caption.height(), caption.stride(), QImage::Format_ARGB32);
    if (atMovieSize)
        text = text.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The picture beneath is converted and scaled to size whatever size it came in at.
    QImage out = under.isNull() ? QImage(size, QImage::Format_RGB32) : under.convertToFormat(QImage::Format_RGB32).scaled(size);
    if (under.isNull())
        out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, text);
    return out;
}

// With the names and bitmaps emptied, the next base or shapedBase call misses its cache and
// decodes the file again.
void CPtStillComposer::Clear() {
    m_shapedFile.clear();
    m_shaped = im::Bitmap();
    m_file.clear();
    m_size = {};
    m_base = im::Bitmap();
    m_last = QImage();
}

} // namespace tavoui
